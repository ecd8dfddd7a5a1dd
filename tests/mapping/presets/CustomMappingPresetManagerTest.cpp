/*
 * Saves, lists, finds and deletes mapping presets in temporary folders and compares both the
 * returned values and the files. A display name is turned into a legal file name, and "user:" plus
 * that file's base name becomes the value by which a preset is found and deleted later. Listing
 * reads the files back and drops those that are no usable preset. The nesting scan works on raw
 * text and is checked separately, by hand-made cases and against the parser.
 */
#include <gtest/gtest.h>

#include "mapping/BuiltInMappings.h"
#include "mapping/presets/CustomMappingPresetManager.h"
#include "state/document/StateIdentifiers.h"
#include "support/TestEnvironment.h"

namespace
{
namespace ids = StateIdentifiers;
using Manager = CustomMappingPresetManager;

struct PresetFolders : ::testing::Test
{
    vantor::test::ScopedTempFolder temp;
    juce::File install = temp / "install";
    juce::File user = temp / "user";
    Manager manager { install, user };

    // Only the install folder is made here; saving has to create the user folder by itself.
    PresetFolders() { install.createDirectory(); }

    static juce::ValueTree mappingWithPreset (const juce::String& preset)
    {
        auto m = makeChromaticMapping();
        // Saving drops this property, while the unknown "custom" one below has to survive.
        m.setProperty (ids::preset, preset, nullptr);
        m.setProperty ("custom", 7, nullptr);
        return m;
    }

    static juce::String presetText (const juce::String& attributes)
    {
        // The smallest text that can be listed; the attributes are left to the caller, as they
        // decide whether it is accepted.
        return "<?xml version=\"1.0\"?><vantorMappingPreset " + attributes + "><mapping><triggerMap/></mapping></vantorMappingPreset>";
    }

    std::vector<juce::String> names()
    {
        // Keeps the order of the listing, so comparing the result checks the sorting too.
        std::vector<juce::String> result;
        for (const auto& p : manager.getUserPresets())
            result.push_back (p.getName());
        return result;
    }
};

TEST (MappingPresetValue, BaseNameOfThePath)
{
    // Only the last extension is cut, so "x.y" keeps its dot, and a dot in a folder name does not
    // count. A name that is nothing but the extension stays whole.
    const std::pair<const char*, const char*> cases[] = {
        { "/a/b/Live Set.vantorMapping", "user:Live Set" },
        { "/a/b/.vantorMapping", "user:.vantorMapping" },
        { "/a/b/x.y.vantorMapping", "user:x.y" },
        { "/a.b/noext", "user:noext" },
        { "plain", "user:plain" },
    };
    for (const auto& [path, value] : cases)
        EXPECT_EQ (Manager::getPresetValue (path), value) << path;
}

TEST_F (PresetFolders, SavedFileFormatAndNames)
{
    // The colon is dropped from the file name and from the value, but the name attribute keeps it
    // for display.
    const auto value = manager.savePreset (mappingWithPreset ("chromatic"), "Drums: Live");
    EXPECT_EQ (value, "user:Drums Live");

    const auto file = user.getChildFile ("Drums Live.vantorMapping");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("<vantorMappingPreset version=\"0\" name=\"Drums: Live\">\r\n"));
    // The stored mapping does not carry its preset value; the listing fills it in from the file
    // name, as checked below.
    EXPECT_FALSE (text.contains ("preset="));
    EXPECT_TRUE (text.contains ("custom=\"7\""));
    // Once each CR LF pair is taken out, a remaining line feed would be one written without its
    // carriage return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const auto presets = manager.getUserPresets();
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presets[0].getName(), "Drums: Live");
    EXPECT_EQ (presets[0].getMapping().getProperty (ids::preset).toString(), "user:Drums Live");
    EXPECT_EQ (presets[0].getMapping().getChildWithName (ids::triggerMap).getNumChildren(), 16);
    EXPECT_FALSE (presets[0].isReadOnly());

    // The same display name replaces the file; another name with the same file name gets a sibling.
    EXPECT_EQ (manager.savePreset (makeWhiteKeysMapping(), "Drums: Live"), "user:Drums Live");
    EXPECT_EQ (manager.savePreset (makeWhiteKeysMapping(), "Drums Live"), "user:Drums Live (2)");
    EXPECT_TRUE (user.getChildFile ("Drums Live (2).vantorMapping").existsAsFile());
    EXPECT_EQ (names(), (std::vector<juce::String> { "Drums Live", "Drums: Live" }));
    // The pattern matches any file name, so a temporary file left behind by a save would raise the
    // count above 2.
    EXPECT_EQ (user.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 2) << "no partial file left";

    // No character of this name is legal in a file name, so just the extension is left, and that
    // stays whole as in the table of paths above.
    EXPECT_EQ (manager.savePreset (makeChromaticMapping(), ":?*"), "user:.vantorMapping");
}

TEST (MappingPresetSave, AFailedWriteAnswersEmpty)
{
    // A folder where no file can be created, even by root, and a folder that cannot be made.
    Manager unwritable { {}, juce::File ("/proc") };
    EXPECT_EQ (unwritable.savePreset (makeChromaticMapping(), "X"), "");

    vantor::test::ScopedTempFolder temp;
    (temp / "blocked").replaceWithText ("a file");
    // The user folder's path is taken by a plain file, so no folder can be made there, and the
    // failed save must leave that file as it was.
    Manager blocked { {}, temp / "blocked" };
    EXPECT_EQ (blocked.savePreset (makeChromaticMapping(), "X"), "");
    EXPECT_EQ ((temp / "blocked").loadFileAsString(), "a file");
}

TEST_F (PresetFolders, ListingSkipsWhatIsNoPreset)
{
    user.createDirectory();
    // Apart from the first two, each entry breaks one condition: version 0, the root tag, a
    // mapping child, or text that can be read. The "deep" entry is well formed but nests 100000
    // elements, which a recursive reader would pay for with as many stack frames.
    const std::pair<const char*, juce::String> files[] = {
        { "good", presetText ("version=\"0\" name=\"Good\"") },
        { "unnamed", presetText ("version=\"0\"") },
        { "v1", presetText ("version=\"1\" name=\"V1\"") },
        { "noversion", presetText ("name=\"None\"") },
        { "foreign", "<other version=\"0\" name=\"F\"><mapping/></other>" },
        { "nomapping", "<vantorMappingPreset version=\"0\" name=\"NM\"><x/></vantorMappingPreset>" },
        { "broken", "<vantorMappingPreset version=\"0\" name=\"B\"><mapping>" },
        { "deep", "<vantorMappingPreset version=\"0\" name=\"Deep\"><mapping>" + juce::String::repeatedString ("<a>", 100000)
                      + juce::String::repeatedString ("</a>", 100000) + "</mapping></vantorMappingPreset>" },
        // The framework's parser would never finish this one.
        { "instruction", "<vantorMappingPreset version=\"0\" name=\"PI\"><mapping>\n <?x ?>text</mapping></vantorMappingPreset>" },
    };
    for (const auto& [name, text] : files)
        user.getChildFile (juce::String (name) + ".vantorMapping").replaceWithText (text);
    user.getChildFile ("other.xml").replaceWithText (presetText ("version=\"0\" name=\"Xml\""));

    // A missing name does not exclude a preset: it is listed with an empty name, which sorts
    // first. The valid text in other.xml is passed over because of its extension.
    EXPECT_EQ (names(), (std::vector<juce::String> { "", "Good" }));
}

TEST_F (PresetFolders, NestingScan)
{
    // Depth 2 in all: b and c sit inside a. The "/>" in the quoted value and the tags in the
    // comment and the CDATA section do not count.
    EXPECT_TRUE (Manager::nestingWithin ("<a><b/><c x=\"/>\"><!-- <d><d><d> --><![CDATA[<e><e>]]></c></a>", 2));
    // The self-closing c still counts as a third level.
    EXPECT_FALSE (Manager::nestingWithin ("<a><b><c/></b></a>", 2));
    // Siblings do not add up, and the XML declaration is no level.
    EXPECT_TRUE (Manager::nestingWithin ("<?xml version=\"1.0\"?><a><b></b><b></b><b></b></a>", 2));
}

// The scan against the framework's own reading of random documents.
TEST (MappingPresetNesting, ScanAgreesWithTheParsedDepth)
{
    // A fixed seed, so a failing document comes up again on the next run.
    juce::Random random (20261216);
    const std::function<std::unique_ptr<juce::XmlElement> (int)> makeElement = [&] (int depthLeft) {
        auto e = std::make_unique<juce::XmlElement> ("e" + juce::String (random.nextInt (3)));
        // Both values hold characters that look like markup, so the scan has to get past quoted
        // text correctly.
        if (random.nextBool())
            e->setAttribute ("a", random.nextBool() ? "x/>y" : "'<b>'");
        const int children = depthLeft > 0 ? random.nextInt (3) : 0;
        // The parent takes ownership of the raw pointer, hence the release().
        for (int i = 0; i < children; ++i)
            e->addChildElement (makeElement (depthLeft - 1).release());
        if (random.nextInt (4) == 0)
            e->addTextElement ("t > u");
        return e;
    };
    const std::function<int (const juce::XmlElement&)> depthOf = [&] (const juce::XmlElement& e) {
        int deepest = 0;
        // Text is a child element too in this library and has to be skipped: an element holding
        // only text has depth 1.
        for (auto* child : e.getChildIterator())
            if (! child->isTextElement())
                deepest = juce::jmax (deepest, depthOf (*child));
        return deepest + 1;
    };

    for (int round = 0; round < 300; ++round)
    {
        const auto root = makeElement (random.nextInt (8));
        auto text = root->toString();
        // Puts a comment with two unclosed tags into the text only. The depth is taken from the
        // tree, so it stays the same and the scan has to ignore the comment.
        if (random.nextBool())
            text = text.replace ("<e1", "<!-- <e9><e9> --><e1");
        const int depth = depthOf (*root);
        // Trees are 1 to 8 levels deep and limits run from 1 to 8, so both answers can occur.
        const int limit = 1 + random.nextInt (8);
        EXPECT_EQ (Manager::nestingWithin (text, limit), depth <= limit) << text;
    }
}

TEST_F (PresetFolders, OrderAndInstallFolder)
{
    for (const auto* name : { "Kit 10", "kit 2", "Kit 1" })
        manager.savePreset (makeChromaticMapping(), name);
    // Numbers compare by value and case is ignored: 2 comes before 10, and "kit" sorts among the
    // "Kit" names.
    EXPECT_EQ (names(), (std::vector<juce::String> { "Kit 1", "kit 2", "Kit 10" }));

    // Same base name in both folders: the install folder's preset is listed, read-only.
    install.getChildFile ("Shared.vantorMapping").replaceWithText (presetText ("version=\"0\" name=\"Shared\""));
    user.getChildFile ("Shared.vantorMapping").replaceWithText (presetText ("version=\"0\" name=\"Mine\""));
    // A new manager, made after the two files were written by hand. Three kits and one "Shared"
    // make the four presets expected below.
    Manager fresh { install, user };
    auto presets = fresh.getUserPresets();
    ASSERT_EQ (presets.size(), 4u);
    const auto shared = fresh.findPreset ("user:Shared");
    EXPECT_EQ (shared.getName(), "Shared");
    EXPECT_TRUE (shared.isReadOnly());

    fresh.deletePreset ("user:Shared");
    EXPECT_TRUE (install.getChildFile ("Shared.vantorMapping").existsAsFile());

    // The second call names a preset that is already gone and the third one without the "user:"
    // prefix; neither may remove anything, so 4 - 1 = 3 are left.
    fresh.deletePreset ("user:Kit 1");
    fresh.deletePreset ("user:Kit 1");
    fresh.deletePreset ("chromatic");
    EXPECT_FALSE (user.getChildFile ("Kit 1.vantorMapping").exists());
    EXPECT_EQ (fresh.getUserPresets().size(), 3u);
}

TEST_F (PresetFolders, SavingNeverOverwritesAnUnlistedFile)
{
    user.createDirectory();
    user.getChildFile ("Notes.vantorMapping").replaceWithText ("not a preset");
    // Occupies the file name "Live" under the display name "Live?". A save replaces a file only
    // when the display names match, so "Live" has to move on to "Live (2)".
    user.getChildFile ("Live.vantorMapping").replaceWithText (presetText ("version=\"0\" name=\"Live?\""));

    EXPECT_EQ (manager.savePreset (makeChromaticMapping(), "Notes"), "user:Notes (2)");
    EXPECT_EQ (user.getChildFile ("Notes.vantorMapping").loadFileAsString(), "not a preset");
    EXPECT_EQ (manager.savePreset (makeChromaticMapping(), "Live"), "user:Live (2)");
}

} // namespace
