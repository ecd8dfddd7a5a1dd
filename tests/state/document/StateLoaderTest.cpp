/*
 * Drives StateLoader from raw text, streams and ready trees into a live project tree and checks
 * both the tree and the reported status. A document first passes size, nesting and syntax checks,
 * then the check of root name and version, and its content is then merged into the existing
 * elements of the target. Refusals must leave the target as it was, so those tests compare it with
 * a copy taken beforehand. The helpers build documents, a stand-alone kit handle and a resolver
 * with predictable answers; the options given to the loader decide which parts of a document are
 * taken over.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/LogLine.h"
#include "state/document/LoadStatus.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/document/StateLocationResolver.h"
#include "state/document/StateSerialiser.h"
#include "state/document/ValueTreeSignaler.h"
#include "state/StateFixtures.h"
#include "support/TestEnvironment.h"

namespace ids = StateIdentifiers;
using namespace vantor::test;

namespace
{
constexpr StateLoader::Options allOptions {};
// The flags are positional, so a field inserted into Options would silently shift their meaning
// here and in the other braced lists below. With the first two off, a document's multiOut does not
// reach the target, as OptionsDecideMultiOutAndMappings shows.
constexpr StateLoader::Options kitOptions { false, false, true, true, true };

bool restoreText (StateLoader& loader, const juce::String& text, std::shared_ptr<Kit> kit = {})
{
    // The stream reads straight from the text's own buffer because the last argument asks for no
    // copy. That holds since text outlives the call and the restore has finished with the stream
    // when restoreState returns.
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    return loader.restoreState (stream, std::move (kit));
}

// The loader only passes the kit on to the resolver, so the tests need no real kit behind the handle.
std::shared_ptr<Kit> makeKitHandle()
{
    static auto owner = std::make_shared<int> (0);
    // The aliasing constructor shares ownership of the int but presents its address as a Kit. The
    // handle is non-null and keeps its owner alive, which is all the tests need; dereferencing it
    // would be undefined behaviour.
    return std::shared_ptr<Kit> (owner, reinterpret_cast<Kit*> (owner.get()));
}

// Gives fixed answers without touching the disk, so the expected locations can be written out in
// full. None of its methods escapes characters: an escaped name in a result was escaped before it
// got here.
struct FakeResolver : StateLocationResolver
{
    juce::String getKitFileUrl (const std::shared_ptr<Kit>&) const override { return "file:///kits/My%20Kit.vantor"; }
    juce::String getKitRelativeLocation (const std::shared_ptr<Kit>&, const juce::String& path) const override { return "file:///kits/" + path; }
    juce::String normaliseLocation (const juce::String& location, const std::shared_ptr<Kit>& kit) const override
    {
        if (kit != nullptr && location.isNotEmpty() && ! location.contains ("://"))
            return "kit:///kits/My%20Kit.vantor/" + location;
        if (location.startsWith ("unknown:"))
            return {};
        return location;
    }
    juce::String upgradeLegacyLocation (const juce::String& url) const override
    {
        return url.startsWith ("kit://") ? "kit://Factory/Samples/" + url.fromLastOccurrenceOf ("/", false, false) : url;
    }
};

juce::String stateDocument (const juce::String& rootAttributes, const juce::String& stateContent)
{
    // Both arguments go into the markup unescaped, so callers must pass well-formed attributes and
    // elements. The fixed instanceId differs from the one the live state is expected to carry.
    return "<vantor " + rootAttributes + "><state instanceId=\"ffeeddccbbaa99887766554433221100\">" + stateContent + "</state></vantor>";
}

juce::ValueTree soundsOf (const juce::ValueTree& target)
{
    return target.getChildWithName (ids::sounds);
}
} // namespace

TEST (StateLoader, MessageTable)
{
    // One row per outcome. Code 2 stands for a document that cannot be read or recognised, 3 for a
    // version that does not fit, and 0 for success, which may still carry a warning and a message.
    struct Case
    {
        juce::String text;
        bool result;
        int code;
        bool warning;
        juce::String message;
    };

    const juce::String newer ("The project you are trying to open was created with a newer version: ");
    // The version decides before the minor version does: 6 is refused as newer, while 5 with
    // minorVersion 2 loads with a warning and 5 with minorVersion 1 loads silently. A missing or
    // negative version counts as unrecognised, and the creator is quoted in the message, empty
    // brackets included when there is none.
    const Case cases[] = {
        { "not xml at all", false, 2, false, "Invalid project format" },
        { "<vantor version=\"5\"><state>", false, 2, false, "Invalid project format" },
        { "<!DOCTYPE vantor [<!ENTITY a \"aaaa\">]><vantor version=\"5\"><state label=\"&a;\"/></vantor>", false, 2, false, "Invalid project format" },
        { "<project version=\"5\"><state/></project>", false, 2, false, "The file you tried to load was not recognized." },
        { "<vantor version=\"6\" creator=\"Vantor 9.0\"><state/></vantor>", false, 3, false, newer + "Vantor 9.0. Yours is 2.1.1." },
        { "<vantor creator=\"Old\"><state/></vantor>", false, 3, false, "The project you are trying to open was created with an unrecognized version (Old). Yours is 2.1.1." },
        { "<vantor version=\"-2\"><state/></vantor>", false, 3, false, "The project you are trying to open was created with an unrecognized version (). Yours is 2.1.1." },
        // A root without content must not wipe the project.
        { "<vantor version=\"5\" minorVersion=\"1\" creator=\"Vantor 2.1.1\"/>", false, 2, false, "The file you tried to load was not recognized." },
        { "<vantor version=\"5\" minorVersion=\"1\"><meta creator=\"x\"/></vantor>", false, 2, false, "The file you tried to load was not recognized." },
        { "<vantor version=\"5\" minorVersion=\"2\" creator=\"Vantor 2.3.0\"><state/></vantor>", true, 0, true, newer + "Vantor 2.3.0. Some features won't be available." },
        { "<vantor version=\"5\" minorVersion=\"1\" creator=\"Vantor 2.1.1\"><state/></vantor>", true, 0, false, "" },
    };

    for (const auto& c : cases)
    {
        // Each row gets a fresh target and loader, so neither a status nor a restored element from
        // an earlier row can hide a failure.
        auto target = makeLiveState ({ 0, 5 });
        const auto before = target.createCopy();
        StateLoader loader (target, nullptr, allOptions);

        EXPECT_EQ (restoreText (loader, c.text), c.result) << c.text;
        EXPECT_EQ (loader.getStatus().getCode(), c.code) << c.text;
        EXPECT_EQ (loader.getStatus().isWarning(), c.warning) << c.text;
        EXPECT_EQ (loader.getStatus().getMessage(), c.message) << c.text;

        // A refusal must come before the first write to the target. Pads 0 and 5 are filled in so
        // that a partly cleared tree would differ from the copy.
        if (! c.result)
            EXPECT_TRUE (target.isEquivalentTo (before)) << "target changed by refused " << c.text;
    }
}

TEST (StateLoader, LogsRefusals)
{
    // The capture has to exist before the restores, since it collects the lines logged while it is
    // alive.
    LogLine::Capture capture;
    auto target = makeLiveState ({});
    StateLoader loader (target, nullptr, allOptions);
    restoreText (loader, "<vantor version=\"6\"><state/></vantor>");
    restoreText (loader, "garbage");

    const auto newer = capture.linesContaining ("Invalid file type or version");
    ASSERT_EQ (newer.size(), 1u);
    // The pieces carry the message, the root's name and the version found, so a log shows what was
    // refused. The text "garbage" has no root to name and is logged under a different message,
    // which is why both searches find exactly one line.
    EXPECT_EQ (newer[0].pieces, juce::StringArray ({ "Invalid file type or version", "vantor", "6" }));
    EXPECT_EQ (newer[0].level, 2);
    EXPECT_TRUE (newer[0].source.contains ("StateLoader::restoreState"));
    EXPECT_EQ (capture.linesContaining ("state is no valid xml document").size(), 1u);
}

TEST (StateLoader, RefusesInvalidTreeWithoutRootCheck)
{
    auto target = makeLiveState ({ 1 });
    const auto before = target.createCopy();
    // The fourth flag turns the root check off, the one check that would notice a tree without a
    // type. The invalid tree must still be refused, or its missing content would be taken for an
    // empty project and clear pad 1.
    StateLoader loader (target, nullptr, { true, true, true, false, true });

    EXPECT_FALSE (loader.restoreState (juce::ValueTree(), nullptr));
    EXPECT_EQ (loader.getStatus().getCode(), 2);
    EXPECT_TRUE (target.isEquivalentTo (before));
}

TEST (StateLoader, RefusesOversizedDocumentsBeforeParsing)
{
    // Claims a gigabyte but is never read: the size alone refuses it.
    struct HugeStream : juce::InputStream
    {
        juce::int64 getTotalLength() override { return juce::int64 (1) << 30; }
        bool isExhausted() override { return false; }
        // Returning 0 without setting the exhausted flag would stall a reader that loops until the
        // end. The counter shows that the loader decided from the announced length and never asked
        // for data.
        int read (void*, int) override { ++reads; return 0; }
        juce::int64 getPosition() override { return 0; }
        bool setPosition (juce::int64) override { return false; }
        int reads = 0;
    } huge;

    auto target = makeLiveState ({ 0 });
    const auto before = target.createCopy();
    StateLoader loader (target, nullptr, allOptions);
    EXPECT_FALSE (loader.restoreState (huge, nullptr));
    EXPECT_EQ (huge.reads, 0);
    EXPECT_EQ (loader.getStatus().getCode(), 2);
    EXPECT_EQ (loader.getStatus().getMessage(), "Invalid project format");

    // A stream of unknown length is read no further than one byte past the limit.
    struct EndlessStream : juce::InputStream
    {
        // A negative total length is how a juce stream says that its length is unknown, so the
        // loader has nothing to judge by until it reads.
        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return false; }
        // Delivers exactly the number of blanks asked for and never ends, so reading stops here
        // through the loader's own limit alone. position adds up what was handed out.
        int read (void* dest, int n) override { std::memset (dest, ' ', (size_t) n); position += n; return n; }
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64) override { return false; }
        juce::int64 position = 0;
    } endless;

    EXPECT_FALSE (loader.restoreState (endless, nullptr));
    // The bound leaves 65536 bytes of room past the limit, so the test does not depend on the
    // block size used for reading.
    EXPECT_LE (endless.position, StateLoader::maxDocumentBytes + 65536);
    EXPECT_EQ (loader.getStatus().getCode(), 2);
    EXPECT_TRUE (target.isEquivalentTo (before));
}

TEST (StateLoader, RefusesDeeplyNestedDocumentsBeforeParsing)
{
    auto target = makeLiveState ({ 0 });
    const auto before = target.createCopy();
    StateLoader loader (target, nullptr, allOptions);

    std::string deep ("<vantor version=\"5\"><state>");
    // A parser that calls itself for each nested element would run out of stack at 200000 levels,
    // so the depth must be found before parsing. The quoted ">" in each tag is not its end; a scan
    // that stopped there would misread where the tag closes.
    for (int i = 0; i < 200000; ++i)
        deep += "<a x='>'>";
    EXPECT_FALSE (restoreText (loader, juce::String (deep) + "</state></vantor>"));
    EXPECT_EQ (loader.getStatus().getCode(), 2);
    EXPECT_TRUE (target.isEquivalentTo (before));

    // Comments, declarations, quoted ">" and self-closing elements do not count as levels.
    juce::String shallow ("<?xml version=\"1.0\"?><!-- <a><a><a> --><vantor version=\"5\"><state label=\"a > b\">");
    // These are siblings, not levels. Counted as nested they would add up to 102 together with
    // vantor and state, while the real depth is 3. The CDATA section below holds tags that are
    // never closed and must not count either.
    for (int i = 0; i < 100; ++i)
        shallow << "<meta creator='<x>'/>";
    EXPECT_TRUE (restoreText (loader, shallow + "<![CDATA[<a><a>]]></state></vantor>"));
}

TEST (StateLoader, InstanceIdComesOnlyFromStateDocuments)
{
    const juce::String live ("00112233445566778899aabbccddeeff"), stored ("ffeeddccbbaa99887766554433221100");

    // The pointers refer to the two strings above, so a row states which id should win: the stored
    // one for a state, the live one for a kit or a fragment.
    struct Case { const char* text; const juce::String* expected; };
    const Case cases[] = {
        { "<vantor version=\"5\"><state instanceId=\"ffeeddccbbaa99887766554433221100\"/></vantor>", &stored },
        { "<vantor version=\"5\"><kit instanceId=\"ffeeddccbbaa99887766554433221100\"/></vantor>", &live },
        { "<vantor version=\"5\"><fragment instanceId=\"ffeeddccbbaa99887766554433221100\"/></vantor>", &live },
    };

    for (const auto& c : cases)
    {
        auto target = makeLiveState ({});
        StateLoader loader (target, nullptr, kitOptions);
        ASSERT_TRUE (restoreText (loader, c.text)) << c.text;
        EXPECT_EQ (target[ids::instanceId].toString(), *c.expected) << c.text;
    }
}

TEST (StateLoader, MarksSoundsOfOlderDocumentsWithShapeCompatibility)
{
    struct Case { const char* text; bool marked; };
    // The border lies at version 5 with minorVersion 1: whatever is older gets the mark, and a
    // missing minorVersion counts as 0. The old capitalised root with version 0 is the exception;
    // its sound is restored from note 36 but is not marked.
    const Case cases[] = {
        { "<vantor version=\"5\" minorVersion=\"0\"><state><sounds><sound slot=\"0\"/></sounds></state></vantor>", true },
        { "<vantor version=\"5\"><state><sounds><sound slot=\"0\"/></sounds></state></vantor>", true },
        { "<vantor version=\"4\"><state><sounds><sound slot=\"0\"/></sounds></state></vantor>", true },
        { "<vantor version=\"5\" minorVersion=\"1\"><state><sounds><sound slot=\"0\"/></sounds></state></vantor>", false },
        { "<Vantor version=\"0\"><sounds><sound note=\"36\"/></sounds></Vantor>", false },
    };

    for (const auto& c : cases)
    {
        auto target = makeLiveState ({});
        StateLoader loader (target, nullptr, allOptions);
        ASSERT_TRUE (restoreText (loader, c.text)) << c.text;
        // An assertion and not an expectation, because the lines below read child 0 and would say
        // nothing useful about a sound that was dropped.
        ASSERT_EQ (soundsOf (target).getNumChildren(), 1) << c.text;
        EXPECT_EQ (soundsOf (target).getChild (0).hasProperty (ids::shapeCompatibility), c.marked) << c.text;
        if (c.marked)
            EXPECT_EQ (soundsOf (target).getChild (0)[ids::shapeCompatibility].toString(), "5.0");
    }

    // A stored compatibility is kept.
    auto target = makeLiveState ({});
    StateLoader loader (target, nullptr, allOptions);
    // The value sits on the shape element in the document and moves to the sound as a property.
    // The default "5.0" for older documents must not overwrite it, so "4.0" has to come through.
    ASSERT_TRUE (restoreText (loader, "<vantor version=\"5\" minorVersion=\"0\"><state><sounds><sound slot=\"0\">"
                                      "<parameters><shape macro=\"0.5\" compatibility=\"4.0\"/></parameters></sound></sounds></state></vantor>"));
    EXPECT_EQ (soundsOf (target).getChild (0)[ids::shapeCompatibility].toString(), "4.0");
}

TEST (StateLoader, RestoresIntoTheTargetInPlace)
{
    auto target = makeLiveState ({ 0, 1, 2 });
    const auto sounds = soundsOf (target);
    // Attached before the restore, to the element that the target already holds. If the loader
    // swapped the sounds element for a new one, this listener would hear nothing and both counters
    // would stay 0.
    ValueTreeSignaler soundsSignaler (sounds);
    int added = 0, removed = 0;
    soundsSignaler.childAdded.connect ([&added] (juce::ValueTree) { ++added; });
    soundsSignaler.childRemoved.connect ([&removed] (juce::ValueTree, int) { ++removed; });

    StateLoader loader (target, nullptr, allOptions);
    // Slot 16 is past the last pad and the third sound has no slot, so of the four sounds those
    // for pads 4 and 9 remain.
    ASSERT_TRUE (restoreText (loader, stateDocument ("version=\"5\" minorVersion=\"1\"",
        "<sounds multiOut=\"1\"><sound slot=\"4\"/><sound slot=\"16\"/><sound/><sound slot=\"9\"/></sounds>"
        "<kit label=\"Restored\"/><viewState selectedSlot=\"4\"/>"
        "<auxiliaryPadMap><item auxiliaryPadSlot=\"0\" slot=\"4\"/></auxiliaryPadMap>")));

    // Comparing trees with == asks whether both handles refer to the same node, not whether their
    // contents match. Anything listening to the old element therefore still hears changes.
    EXPECT_EQ (soundsOf (target), sounds) << "the same element, followed by its listeners";
    // The old sounds of pads 0, 1 and 2 go, then pads 4 and 9 arrive. The two unusable sounds
    // never enter the target, not even briefly, or added would be larger.
    EXPECT_EQ (removed, 3);
    EXPECT_EQ (added, 2);
    ASSERT_EQ (sounds.getNumChildren(), 2);
    EXPECT_EQ ((int) sounds.getChild (0)[ids::slot], 4);
    EXPECT_EQ ((int) sounds.getChild (1)[ids::slot], 9);
    EXPECT_TRUE ((bool) sounds[ids::multiOut]);

    // Records take the restored attributes only; one the document lacks loses its attributes.
    EXPECT_EQ (target.getChildWithName (ids::kit)[ids::label].toString(), "Restored");
    EXPECT_FALSE (target.getChildWithName (ids::kit).hasProperty (ids::modified));
    EXPECT_EQ ((int) target.getChildWithName (ids::viewState)[ids::selectedSlot], 4);
    EXPECT_EQ (target.getChildWithName (ids::auxiliaryPadMap).getNumChildren(), 1);
    // The document has no meta and no importHistory. What the live project held there must not
    // survive into the restored one, so absence clears instead of meaning "leave as is".
    EXPECT_EQ (target.getChildWithName (ids::meta).getNumProperties(), 0);
    EXPECT_EQ (target.getChildWithName (ids::importHistory).getNumChildren(), 0);
    // The parameters element is replaced and stands last.
    EXPECT_EQ (target.indexOf (target.getChildWithName (ids::parameters)), target.getNumChildren() - 1);
    // The restored sounds carry no parameters, so the new list is empty; values left over from
    // pads 0 to 2 would otherwise apply to the new project.
    EXPECT_EQ (target.getChildWithName (ids::parameters).getNumChildren(), 0);
}

TEST (StateLoader, OptionsDecideMultiOutAndMappings)
{
    // Both variants ask for whiteKeys and multiOut; they differ in whether the kit brings its own
    // General MIDI mapping.
    const auto kitDocument = [] (bool withGeneralMidi) {
        return juce::String ("<vantor version=\"5\"><kit><sounds multiOut=\"1\"/>")
               + (withGeneralMidi ? "<generalMidiMapping><triggerMap><item midiNote=\"38\" slot=\"1\"/></triggerMap></generalMidiMapping>" : "")
               + "<mapping preset=\"whiteKeys\"/></kit></vantor>";
    };

    {
        auto target = makeLiveState ({});
        // The live project is set to General MIDI before a kit is loaded. That choice outranks the
        // kit's own preset: whiteKeys is ignored and the kit's trigger map for note 38 becomes the
        // content of the mapping.
        target.getChildWithName (ids::mapping).setProperty (ids::preset, "generalMidiMapping", nullptr);
        StateLoader loader (target, nullptr, kitOptions);
        ASSERT_TRUE (restoreText (loader, kitDocument (true)));

        const auto mapping = target.getChildWithName (ids::mapping);
        EXPECT_EQ (mapping[ids::preset].toString(), "generalMidiMapping");
        ASSERT_EQ (mapping.getNumChildren(), 1);
        EXPECT_EQ (mapping.getChild (0).getType(), ids::triggerMap);
        EXPECT_EQ ((int) mapping.getChild (0).getChild (0)[ids::midiNote], 38);
        EXPECT_FALSE ((bool) soundsOf (target)[ids::multiOut]);
    }
    {
        auto target = makeLiveState ({});
        target.getChildWithName (ids::mapping).setProperty (ids::preset, "generalMidiMapping", nullptr);
        StateLoader loader (target, nullptr, kitOptions);
        ASSERT_TRUE (restoreText (loader, kitDocument (false)));

        const auto mapping = target.getChildWithName (ids::mapping);
        // Without a General MIDI mapping in the kit the choice cannot be met. The preset name is
        // removed, so it does not claim a mapping that is not there, and the kit's whiteKeys is
        // not taken instead.
        EXPECT_FALSE (mapping.hasProperty (ids::preset));
        EXPECT_EQ (mapping.getNumChildren(), 1) << "keeps its own children";
    }
    {
        auto target = makeLiveState ({});
        // Here the first two flags are on and the third is off, and the document's own preset and
        // multiOut reach the target. The kit's General MIDI mapping must not be left behind as a
        // stray child of the target.
        StateLoader loader (target, nullptr, { true, true, false, true, true });
        ASSERT_TRUE (restoreText (loader, kitDocument (true)));
        EXPECT_FALSE (target.getChildWithName (ids::generalMidiMapping).isValid());
        EXPECT_EQ (target.getChildWithName (ids::mapping)[ids::preset].toString(), "whiteKeys");
        EXPECT_TRUE ((bool) soundsOf (target)[ids::multiOut]);
    }
}

TEST (StateLoader, TreeWithoutRootCheckIsCopiedUnchanged)
{
    auto source = makeLiveState ({ 2, 3 });
    // In a document read from text this placeholder would be expanded. Comparing the sounds
    // afterwards shows that a tree restored without the root check skips that step.
    source.getChildWithName (ids::sounds).getChild (0).setProperty (ids::location, "file://:home:/x.wav", nullptr);
    auto target = makeLiveState ({});
    StateLoader loader (target, nullptr, { false, true, true, false, true });

    ASSERT_TRUE (loader.restoreState (source, nullptr));
    EXPECT_TRUE (soundsOf (target).isEquivalentTo (soundsOf (source)));
    EXPECT_TRUE (target.getChildWithName (ids::parameters).isEquivalentTo (source.getChildWithName (ids::parameters)));
    // With the root check off no version is read, so callers cannot rely on getVersion after such
    // a restore.
    EXPECT_FALSE (loader.getVersion().isValid());
}

TEST (StateLoader, TurnsManifestReferencesIntoLocations)
{
    FakeResolver resolver;
    // Covers the ways a manifest can point to a sample: inside the kit, outside it, relative to
    // it, by a full address, and by an address that the resolver does not know.
    const juce::String manifest (R"(<vantor version="5"><kit><sounds>
        <sound slot="0" internal="Samples/Kick 1.wav"/>
        <sound slot="1" internal="Samples/a.wav" external="../Other/b.wav"/>
        <sound slot="2" location="Samples/snare.wav"/>
        <sound slot="3" location="file:///x/hat.wav"/>
        <sound slot="4" location="unknown://elsewhere/tom.wav"/>
    </sounds></kit></vantor>)");

    auto target = makeLiveState ({});
    StateLoader withKit (target, &resolver, kitOptions);
    ASSERT_TRUE (restoreText (withKit, manifest, makeKitHandle()));

    const auto sounds = soundsOf (target);
    // The blank in "Kick 1.wav" comes back as %20. The resolver escapes nothing, so the loader has
    // to do it for internal paths.
    EXPECT_EQ (sounds.getChild (0)[ids::location].toString(), "kit:///kits/My%20Kit.vantor/Samples/Kick%201.wav");
    EXPECT_EQ (sounds.getChild (1)[ids::location].toString(), "file:///kits/../Other/b.wav");
    EXPECT_EQ (sounds.getChild (2)[ids::location].toString(), "kit:///kits/My%20Kit.vantor/Samples/snare.wav");
    EXPECT_EQ (sounds.getChild (3)[ids::location].toString(), "file:///x/hat.wav");
    EXPECT_EQ (sounds.getChild (4)[ids::location].toString(), "unknown://elsewhere/tom.wav") << "unresolvable, kept as stored";
    for (const auto& sound : sounds)
        EXPECT_FALSE (sound.hasProperty (ids::internal) || sound.hasProperty (ids::external));

    StateLoader withoutKit (target, &resolver, kitOptions);
    ASSERT_TRUE (restoreText (withoutKit, manifest));
    // Without a kit there is nothing to resolve ../Other/b.wav against, so the sound gets no
    // location at all. The reference itself is removed as well, because it has no meaning in a
    // live project.
    EXPECT_FALSE (soundsOf (target).getChild (1).hasProperty (ids::location));
    EXPECT_FALSE (soundsOf (target).getChild (1).hasProperty (ids::external));
}

TEST (StateLoader, LoadStatusIsResetAndCheckedOnlyAfterSuccess)
{
    FakePadSounds pads;
    auto status = std::make_shared<LoadStatus> (&pads);
    int loaded = 0;
    // The counter stays valid for the whole test, and the signal is expected to arrive before
    // restoreState returns, since the checks below read it straight after each call.
    status->loaded.connect ([&loaded] { ++loaded; });

    auto target = makeLiveState ({});
    StateLoader loader (target, nullptr, allOptions);
    loader.setLoadStatus (status);

    EXPECT_FALSE (restoreText (loader, "<vantor version=\"9\"/>"));
    // A refused document must not announce a finished load, or a listener would react to content
    // that never arrived.
    EXPECT_EQ (loaded, 0);
    EXPECT_TRUE (restoreText (loader, "<vantor version=\"5\"><state/></vantor>"));
    EXPECT_EQ (loaded, 1);
    EXPECT_TRUE (restoreText (loader, "<vantor version=\"5\"><state/></vantor>"));
    EXPECT_EQ (loaded, 2) << "each restore resets the status";
}

TEST (StateLoader, ReadDocumentGivesEveryAttributeAsText)
{
    const juce::String fragment ("<vantor version=\"5\"><fragment date=\"2026\"><sounds><sound slot=\"3\" base64:x=\"AAAA\">text</sound></sounds></fragment></vantor>");
    juce::MemoryInputStream stream (fragment.toRawUTF8(), fragment.getNumBytesAsUTF8(), false);
    // Starts with a value that would fail the check below, so the call itself has to write none on
    // success.
    auto refusal = StateLoader::DocumentRefusal::notXml;
    const auto document = StateLoader::readDocument (stream, &refusal);

    EXPECT_EQ (refusal, StateLoader::DocumentRefusal::none);
    const auto sound = document.getChild (0).getChildWithName (ids::sounds).getChild (0);
    EXPECT_TRUE (sound[ids::slot].isString());
    // ValueTree::fromXml decodes attributes whose name starts with base64: into binary data under
    // the shortened name. readDocument has to keep both the name and the text as written.
    EXPECT_EQ (sound["base64:x"].toString(), "AAAA") << "no attribute is decoded behind the caller's back";
    EXPECT_EQ (sound.getNumChildren(), 0) << "text content has no place in the tree";

    const juce::String typed ("<!DOCTYPE x><vantor/>");
    juce::MemoryInputStream typedStream (typed.toRawUTF8(), typed.getNumBytesAsUTF8(), false);
    EXPECT_FALSE (StateLoader::readDocument (typedStream, &refusal).isValid());
    EXPECT_EQ (refusal, StateLoader::DocumentRefusal::documentType);
}

// Over-long forms pass the framework's own check of UTF-8 and are kept as they are; its strings then
// measure them as shorter than they are. Other malformed bytes it reads as Windows-1252.
TEST (StateLoader, ReadDocumentRefusesOverLongForms)
{
    // The literal is split after \x80 because a hex escape takes in as many hex digits as follow,
    // and the b would otherwise become part of it. One row has the bad bytes in an attribute, the
    // other in text between elements.
    const char* const overLong[] = { "<vantor version=\"5\" n=\"a\xc0\x80" "b\"><state/></vantor>",
                                     "<vantor version=\"5\"><state/>\xe0\x80\xaf</vantor>" };
    for (const auto* bytes : overLong)
    {
        auto refusal = StateLoader::DocumentRefusal::none;
        juce::MemoryInputStream stream (bytes, std::strlen (bytes), false);
        EXPECT_FALSE (StateLoader::readDocument (stream, &refusal).isValid()) << bytes;
        EXPECT_EQ (refusal, StateLoader::DocumentRefusal::notXml) << bytes;
    }

    // Counterpart to the refusals: proper UTF-8 and a numeric character reference pass through,
    // and in the second row the lone bytes 80 and e9 are read as Windows-1252 and come back as
    // valid UTF-8.
    const struct { const char* bytes; const char* value; } read[] = {
        { "<vantor version=\"5\" n=\"Caf\xc3\xa9 &#x2013;\"><state/></vantor>", "Caf\xc3\xa9 \xe2\x80\x93" },
        { "<vantor version=\"5\" n=\"\x80\xe9\"><state/></vantor>", "\xe2\x82\xac\xc3\xa9" },
    };
    for (const auto& c : read)
    {
        juce::MemoryInputStream stream (c.bytes, std::strlen (c.bytes), false);
        EXPECT_EQ (StateLoader::readDocument (stream)["n"].toString(), juce::String::fromUTF8 (c.value)) << c.bytes;
    }
}

// The framework's parser steps back over an instruction followed by text inside an element and
// meets it again for ever: such documents are refused before it sees them.
TEST (StateLoader, ReadDocumentRefusesInstructionsInsideElements)
{
    const struct
    {
        const char* text;
        StateLoader::DocumentRefusal refusal;
    } cases[] = {
        { "<vantor version=\"5\"><state><?x?>text</state></vantor>", StateLoader::DocumentRefusal::instructionInContent },
        { "<vantor version=\"5\">\n <?xml version=\"1.0\"?>x", StateLoader::DocumentRefusal::instructionInContent },
        { "<?xml version=\"1.0\"?><vantor version=\"5\"><state/><?x?></vantor>", StateLoader::DocumentRefusal::instructionInContent },
        { "<?xml version=\"1.0\"?>\n<!-- <?x?> --><vantor version=\"5\"><state/></vantor>", StateLoader::DocumentRefusal::none },
        { "<vantor version=\"5\" note=\"a ?&gt; b\"><state/></vantor>", StateLoader::DocumentRefusal::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const juce::String text (c.text);
        auto refusal = StateLoader::DocumentRefusal::notXml;
        // The failure guarded against is a parse that never returns, so the call runs under a time
        // limit and a relapse shows up as a failed test instead of a hung run.
        vantor::test::finishesWithin (5000, "reading the document", [&] {
            juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
            StateLoader::readDocument (stream, &refusal);
        });
        EXPECT_EQ (refusal, c.refusal);
    }

    // A host state of that kind is refused as a format it cannot read.
    auto target = makeLiveState ({ 1 });
    StateLoader loader (target, nullptr, {});
    const juce::String state ("<vantor version=\"5\"><state><sounds><?x?>y</sounds></state></vantor>");
    juce::MemoryInputStream stream (state.toRawUTF8(), state.getNumBytesAsUTF8(), false);
    EXPECT_FALSE (loader.restoreState (stream, nullptr));
    EXPECT_EQ (loader.getStatus().getCode(), 2);
}

TEST (StateLoader, NumbersThatAreNotFiniteOrWholeReadAsAbsent)
{
    // Pad 0 carries the damage; pad 1 the same values written properly.
    const juce::String content = R"(<sounds>
        <sound slot="0" sampleStart="nan" sampleEnd="1e999" fileSize="12 bytes">
          <parameters><volume db="nan"/><shape macro="inf"/><compression macro="-inf"/><tuning ct="1e999"/>
            <tone macro="0x10"/><pan position="nanL"/></parameters>
          <chokeGroup><item index="nan"/><item index="2.5"/><item index="16"/><item index="0"/></chokeGroup>
          <triggerGroup><item index="x"/><item index="1"/></triggerGroup>
        </sound>
        <sound slot="1" sampleStart="10" sampleEnd="-1">
          <parameters><volume db="-6.5"/><shape macro="0.25"/><compression macro="1e-1"/><tuning ct="-120"/>
            <tone macro=" 0.75 "/><pan position="12L"/></parameters>
        </sound>
        <sound slot="nan"/><sound slot="2.0"/><sound slot="3 pads"/><sound slot=""/><sound slot="-0"/>
      </sounds>
      <viewState selectedSlot="nan" auxGridSplitRatio="inf"/>
      <auxiliaryPadMap><item auxiliaryPadSlot="0" slot="nan"/><item auxiliaryPadSlot="9" slot="1"/><item auxiliaryPadSlot="1" slot="2"/></auxiliaryPadMap>)";

    auto target = makeLiveState ({});
    StateLoader loader (target, nullptr, allOptions);
    ASSERT_TRUE (restoreText (loader, stateDocument ("version=\"5\" minorVersion=\"1\"", content)));

    const auto sounds = soundsOf (target);
    ASSERT_EQ (sounds.getNumChildren(), 2) << "slots that are no whole pad number drop their sound; \"-0\" is pad 0, already taken";
    const auto damaged = sounds.getChild (0);
    // Sample positions and sizes that cannot be read are removed, not set to 0. 1e999 exceeds the
    // range of a double and would turn into infinity.
    for (const auto* name : { "sampleStart", "sampleEnd", "fileSize" })
        EXPECT_FALSE (damaged.hasProperty (name)) << name;
    // Of nan, 2.5, 16 and 0 just the last is a whole index within range. The good item stays
    // although its neighbours are dropped.
    EXPECT_EQ (damaged.getChildWithName (ids::chokeGroup).getNumChildren(), 1);
    EXPECT_EQ ((int) damaged.getChildWithName (ids::chokeGroup).getChild (0)[ids::index], 0);
    EXPECT_EQ (damaged.getChildWithName (ids::triggerGroup).getNumChildren(), 1);
    EXPECT_EQ ((int) sounds.getChild (1)[ids::sampleStart], 10);

    const auto parameters = target.getChildWithName (ids::parameters);
    for (const auto& name : { ids::volume, ids::shape, ids::compression, ids::tuning, ids::reserved0, ids::reserved1 })
        EXPECT_FALSE (findParameter (parameters, 0, name).isValid()) << name.toString() << ": the default applies";

    // Shows that strictness ends at real numbers: blanks around 0.75 and the exponent in 1e-1 are
    // accepted, and 12L becomes -12. The values are compared with a tolerance because 0.1 has no
    // exact binary form.
    const std::pair<juce::Identifier, double> good[] = { { ids::volume, -6.5 }, { ids::shape, 0.25 }, { ids::compression, 0.1 },
                                                         { ids::tuning, -120.0 }, { ids::reserved1, 0.75 }, { ids::reserved0, -12.0 } };
    for (const auto& [name, value] : good)
        EXPECT_NEAR ((double) findParameter (parameters, 1, name)[ids::value], value, 1e-6) << name.toString();

    const auto view = target.getChildWithName (ids::viewState);
    EXPECT_FALSE (view.hasProperty (ids::selectedSlot));
    EXPECT_FALSE (view.hasProperty (ids::auxGridSplitRatio));
    const auto aux = target.getChildWithName (ids::auxiliaryPadMap);
    // The first entry has no usable pad and the second names auxiliary slot 9, which is not
    // accepted, so the entry for pad 2 is left.
    ASSERT_EQ (aux.getNumChildren(), 1);
    EXPECT_EQ ((int) aux.getChild (0)[ids::slot], 2);

    // A flat parameter tree in the document is held to the same rule.
    auto flat = makeLiveState ({});
    StateLoader flatLoader (flat, nullptr, allOptions);
    // Flat nodes come with the pad in their id and bypass the nested layout, so their values need
    // the same check on a separate path. The node for pad 0 is dropped, while the one for pad 1
    // keeps its -3.
    ASSERT_TRUE (restoreText (flatLoader, stateDocument ("version=\"5\"", "<parameters><PARAM id=\"0:volume\" value=\"nan\"/>"
                                                                            "<PARAM id=\"1:volume\" value=\"-3\"/></parameters>")));
    EXPECT_FALSE (findParameter (flat.getChildWithName (ids::parameters), 0, ids::volume).isValid());
    EXPECT_EQ ((double) findParameter (flat.getChildWithName (ids::parameters), 1, ids::volume)[ids::value], -3.0);
}

TEST (StateLoader, KeepsTheFirstSoundOfEachPad)
{
    juce::MemoryOutputStream text;
    text << "<sounds><sound slot=\"5\" name=\"five\"/>";
    // Each copy gets its own name and volume, 0 for the first and -1999 for the last, so the
    // checks below can tell which copy was kept.
    for (int i = 0; i < 2000; ++i)
        text << "<sound slot=\"3\" name=\"copy " << i << "\"><parameters><volume db=\"" << -i << "\"/></parameters></sound>";
    text << "</sounds>";
    const auto sounds = text.toString();

    auto target = makeLiveState ({});
    StateLoader loader (target, nullptr, allOptions);
    LogLine::Capture capture;
    ASSERT_TRUE (restoreText (loader, stateDocument ("version=\"5\" minorVersion=\"1\"", sounds)));

    const auto restored = soundsOf (target);
    ASSERT_EQ (restored.getNumChildren(), 2);
    EXPECT_EQ (restored.getChild (0)[ids::name].toString(), "five");
    EXPECT_EQ (restored.getChild (1)[ids::name].toString(), "copy 0");
    // The dropped copies are summed up in one line with their number, 2000 - 1 = 1999, so a
    // damaged document does not flood the log.
    const auto lines = capture.linesContaining ("already has one dropped");
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (lines[0].text.contains ("1999"));

    // The first sound's values too, once: written back, the document has one sound per pad.
    const auto parameters = target.getChildWithName (ids::parameters);
    // Pad 5 has no parameters element and adds no nodes, so the seven belong to pad 3. Nodes from
    // the dropped copies would raise this to thousands and leave the pad with conflicting volumes.
    EXPECT_EQ (parameters.getNumChildren(), 7); // volume, mute, solo and the four reserved
    EXPECT_EQ ((double) findParameter (parameters, 3, ids::volume)[ids::value], 0.0);

    const auto written = StateSerialiser (target, StateSerialiser::serialiseSounds (target, nullptr)).serialise();
    const auto writtenSounds = written.getChildWithName (ids::state).getChildWithName (ids::sounds);
    ASSERT_EQ (writtenSounds.getNumChildren(), 2);
    // The live tree kept the order of the document, 5 before 3; the written one is ordered by
    // slot, so pad 3 comes first.
    EXPECT_EQ ((int) writtenSounds.getChild (0)[ids::slot], 3);
    // The seven flat nodes of pad 3 fold back into a single child, so the filled-in nodes do not
    // each add an element to the document.
    EXPECT_EQ (writtenSounds.getChild (0).getChildWithName (ids::parameters).getNumChildren(), 1);
}
