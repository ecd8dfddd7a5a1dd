/*
 * Checks the document that StateSerialiser builds from a live state: its frame, the order of
 * sounds, what is left out, how parameters become elements and which locations are rewritten. The
 * helper write first serialises the sounds, then hands that result with the state and the folder
 * placeholders to the serialiser. The writtenSound and writtenParameters helpers then find one
 * slot in the finished document. The type of the root passed in, state or kit, decides which
 * content is kept.
 */
#include <gtest/gtest.h>

#include "state/document/StateIdentifiers.h"
#include "state/document/StateSerialiser.h"
#include "state/StateFixtures.h"

namespace ids = StateIdentifiers;
using namespace vantor::test;

namespace
{
// The second folder lies inside the first, so a location below it matches both prefixes.
const LocationPlaceholders folders ("file:///home/name", "file:///home/name/.config/Vantor/Samples");

// Without pads the shape, compression and tone elements have no settings from a live sound to
// carry.
juce::ValueTree write (const juce::ValueTree& state, const PadSoundSet* pads = nullptr)
{
    return StateSerialiser (state, StateSerialiser::serialiseSounds (state, pads), folders).serialise();
}

// Child 0 of the document is the state or kit element, so the same lookup serves both kinds. A
// missing slot gives an invalid tree, on which further lookups are harmless and report nothing
// found.
juce::ValueTree writtenSound (const juce::ValueTree& document, int slot)
{
    return document.getChild (0).getChildWithName (ids::sounds).getChildWithProperty (ids::slot, slot);
}

juce::ValueTree writtenParameters (const juce::ValueTree& document, int slot)
{
    return writtenSound (document, slot).getChildWithName (ids::parameters);
}
} // namespace

TEST (StateSerialiser, WritesVersionedFrameWithSoundsInSlotOrder)
{
    // The slots are deliberately out of order: 3, 0, 7 must be written as 0, 3, 7.
    auto live = makeLiveState ({ 3, 0, 7 });
    const auto before = live.createCopy();
    // Attached after the state is built, so it counts changes made while writing and not those of
    // the setup.
    CallbackCounter liveCallbacks (live);

    const auto document = write (live);
    const auto text = StateSerialiser::toXmlText (document);

    EXPECT_EQ (document.getType(), ids::vantor);
    // Attributes are checked by index because their order is part of the expected text.
    EXPECT_EQ (document.getPropertyName (0), ids::version);
    EXPECT_EQ (document.getPropertyName (1), ids::minorVersion);
    EXPECT_EQ (document.getPropertyName (2), ids::creator);
    EXPECT_TRUE (text.contains ("<vantor version=\"5\" minorVersion=\"1\" creator=\"Vantor 2.1.1\">"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    ASSERT_EQ (document.getNumChildren(), 1);
    EXPECT_EQ (document.getChild (0).getType(), ids::state);
    // Parameters are written inside each sound, so no list of them may remain at state level.
    EXPECT_FALSE (document.getChild (0).getChildWithName (ids::parameters).isValid());

    const auto sounds = document.getChild (0).getChildWithName (ids::sounds);
    ASSERT_EQ (sounds.getNumChildren(), 3);
    EXPECT_EQ ((int) sounds.getChild (0)[ids::slot], 0);
    EXPECT_EQ ((int) sounds.getChild (1)[ids::slot], 3);
    EXPECT_EQ ((int) sounds.getChild (2)[ids::slot], 7);

    // Writing twice must give identical text. The two checks after it show that the live tree is
    // untouched: equal content alone would miss a change that was made and undone, which the
    // callback count would reveal.
    EXPECT_EQ (StateSerialiser::toXmlText (write (live)), text);
    EXPECT_TRUE (live.isEquivalentTo (before));
    EXPECT_EQ (liveCallbacks.count, 0);
}

TEST (StateSerialiser, LeavesOutRunTimeContent)
{
    auto live = makeLiveState ({ 0, 1 });
    auto sounds = live.getChildWithName (ids::sounds);
    auto pad0 = sounds.getChild (0), pad1 = sounds.getChild (1);
    // In a state document this flag is kept, while the kit document further down must drop it.
    pad0.setProperty (ids::wasTriggered, true, nullptr);
    // A false value is left out and a true one is written, as pad 1 shows with the text "1".
    pad0.setProperty (ids::sliced, false, nullptr);
    pad0.setProperty (ids::newSample, true, nullptr);
    pad0.setProperty (ids::shapeCompatibility, "5.1", nullptr);
    pad0.appendChild (juce::ValueTree (ids::substituteLocations), nullptr);
    pad1.setProperty (ids::sliced, true, nullptr);
    live.getChildWithName (ids::viewState).setProperty (ids::indexChangedOverlayObject, 3, nullptr);

    const auto state = write (live);
    const auto written0 = writtenSound (state, 0);
    EXPECT_TRUE (written0.hasProperty (ids::wasTriggered));
    EXPECT_FALSE (written0.hasProperty (ids::sliced));
    EXPECT_FALSE (written0.hasProperty (ids::newSample));
    EXPECT_FALSE (written0.hasProperty (ids::shapeCompatibility));
    EXPECT_FALSE (written0.getChildWithName (ids::substituteLocations).isValid());
    EXPECT_FALSE (written0.getChildWithName (ids::triggerGroup).isValid()); // empty list
    EXPECT_EQ (written0.getChildWithName (ids::chokeGroup).getNumChildren(), 1); // only its own item
    EXPECT_EQ (writtenSound (state, 1)[ids::sliced].toString(), "1");
    EXPECT_FALSE (state.getChild (0).getChildWithName (ids::viewState).hasProperty (ids::indexChangedOverlayObject));
    EXPECT_TRUE (state.getChild (0).getChildWithName (ids::mapping).isValid());

    // The kit kind: no pad flashes, mapping, history, view state, empty meta or modified flag.
    auto kit = live.createCopy();
    // Set on purpose, so that its absence from the manifest proves it was filtered out and not
    // merely never there.
    kit.getChildWithName (ids::kit).setProperty (ids::modified, true, nullptr);
    // The kind of document follows from the root type, so the same content is copied under a kit
    // root. Children are copied too, which leaves the source tree with its own.
    auto kitState = juce::ValueTree (ids::kit);
    kitState.copyPropertiesAndChildrenFrom (kit, nullptr);
    const auto manifest = write (kitState).getChild (0);
    EXPECT_EQ (manifest.getType(), ids::kit);
    EXPECT_FALSE (manifest.getChildWithName (ids::sounds).getChild (0).hasProperty (ids::wasTriggered));
    for (const auto& type : { ids::mapping, ids::importHistory, ids::viewState, ids::meta })
        EXPECT_FALSE (manifest.getChildWithName (type).isValid()) << type.toString();
    EXPECT_FALSE (manifest.getChildWithName (ids::kit).hasProperty (ids::modified));
    EXPECT_TRUE (manifest.getChildWithName (ids::generalMidiMapping).isValid());

    // An empty meta element was dropped above; a single property is enough for it to be written.
    kitState.getChildWithName (ids::meta).setProperty (ids::creator, "Someone", nullptr);
    EXPECT_TRUE (write (kitState).getChild (0).getChildWithName (ids::meta).isValid());
}

// Live parameters are flat entries keyed by pad and name, while the document nests one element per
// parameter in its sound. The inputs sit on the edges of that conversion, and slot 4 stays at its
// defaults for contrast.
TEST (StateSerialiser, WritesPerSoundParameterElements)
{
    auto live = makeLiveState ({ 3, 4 });
    setParameter (live, 3, ids::volume, -6.1);
    // A switch counts as on only above one half: 0.5 writes no mute element, while 0.51 writes
    // solo.
    setParameter (live, 3, ids::mute, 0.5);
    setParameter (live, 3, ids::solo, 0.51);
    // This is the live name behind the pan element: -25 becomes the position text "25L".
    setParameter (live, 3, ids::reserved0, -25.0);
    setParameter (live, 3, ids::tuning, 1200.0);
    setParameter (live, 3, ids::reserved2, 1.0);
    // An entry that uses the document's name instead of the live one must be ignored. Were it
    // taken, the position would not be "25L" or an eighth element would appear.
    live.getChildWithName (ids::parameters).appendChild (juce::ValueTree (ids::PARAM, { { ids::id, "3:pan" }, { ids::value, 10.0 } }), nullptr);
    // Child 0 is slot 3, the first slot requested, so its shape element gets the compatibility
    // mark and that of slot 4 does not.
    live.getChildWithName (ids::sounds).getChild (0).setProperty (ids::shapeCompatibility, "4.0", nullptr);

    const auto document = write (live);
    const auto p3 = writtenParameters (document, 3);

    // The expected value is -6.1 rounded to float and widened again, which differs from the double
    // -6.1.
    EXPECT_EQ ((double) p3.getChildWithName (ids::volume)[ids::db], (double) -6.1f);
    EXPECT_FALSE (p3.getChildWithName (ids::mute).isValid());
    EXPECT_TRUE (p3.getChildWithName (ids::solo).isValid());
    EXPECT_EQ (p3.getChildWithName (ids::pan)[ids::position].toString(), "25L");
    EXPECT_EQ ((double) p3.getChildWithName (ids::tuning)[ids::ct], 1200.0);
    EXPECT_EQ (p3.getChildWithName (ids::shape)[ids::compatibility].toString(), "4.0");
    EXPECT_FALSE (writtenParameters (document, 4).getChildWithName (ids::shape).hasProperty (ids::compatibility));
    EXPECT_EQ (p3.getNumChildren(), 7); // volume shape compression tuning solo pan tone: no reserved, no "3:pan"
    EXPECT_EQ (p3.getChildWithName (ids::shape).getNumChildren(), 0); // no live sound, no settings

    // Written as text, the single-precision value reads back unchanged.
    const auto reparsed = juce::ValueTree::fromXml (StateSerialiser::toXmlText (document));
    EXPECT_EQ ((float) (double) writtenParameters (reparsed, 3).getChildWithName (ids::volume)[ids::db], -6.1f);

    // With a sound object in slot 3, the elements that were empty before gain child elements taken
    // from it.
    FakePadSounds pads;
    pads.pads[3] = std::make_shared<FakePadSound>();
    const auto withSound = writtenParameters (write (live, &pads), 3);
    EXPECT_EQ ((double) withSound.getChildWithName (ids::shape).getChildWithName (ids::attack)[ids::ms], 5.0);
    EXPECT_TRUE (withSound.getChildWithName (ids::compression).getChildWithName (ids::bypassed).isValid());
    EXPECT_TRUE (withSound.getChildWithName (ids::tone).getChildWithName (ids::lowPass).isValid());
}

// One and the same address goes into several attributes, so any difference in the result comes
// from the attribute's name and not from the text.
TEST (StateSerialiser, RewritesOnlyLocationAttributes)
{
    auto live = makeLiveState ({ 0 });
    auto sound = live.getChildWithName (ids::sounds).getChild (0);
    sound.setProperty (ids::location, "file:///home/name/Music/kick.wav", nullptr);
    sound.setProperty (ids::origin, "file:///home/name/Music/kick.wav", nullptr);
    sound.setProperty (ids::locationOriginal, "file:///home/name/Music/kick.wav", nullptr);
    sound.setProperty (ids::name, "file:///home/name/Music/kick.wav", nullptr);
    live.getChildWithName (ids::kit).setProperty (ids::ref, "file:///home/name/Kits/a.vantor", nullptr);

    const auto document = write (live);
    const auto written = writtenSound (document, 0);
    // The home folder is replaced in two different notations: location keeps its file scheme with
    // a marker inside, whereas origin and the kit's ref get a scheme of their own.
    EXPECT_EQ (written[ids::location].toString(), "file://:home:/Music/kick.wav");
    EXPECT_EQ (written[ids::origin].toString(), "home:///Music/kick.wav");
    // The original location stays as it was, and so does a name that merely looks like a location.
    EXPECT_EQ (written[ids::locationOriginal].toString(), "file:///home/name/Music/kick.wav");
    EXPECT_EQ (written[ids::name].toString(), "file:///home/name/Music/kick.wav");
    EXPECT_EQ (document.getChild (0).getChildWithName (ids::kit)[ids::ref].toString(), "home:///Kits/a.vantor");
}

// Covers two degrees of emptiness. Invalid trees give a document without children, while a valid
// but empty state still yields its state element, with nothing in it.
TEST (StateSerialiser, MissingPiecesAreSkipped)
{
    EXPECT_EQ (StateSerialiser (juce::ValueTree(), juce::ValueTree(), folders).serialise().getNumChildren(), 0);

    juce::ValueTree bare (ids::state);
    const auto document = StateSerialiser (bare, StateSerialiser::serialiseSounds (bare, nullptr), folders).serialise();
    ASSERT_EQ (document.getNumChildren(), 1);
    EXPECT_EQ (document.getChild (0).getNumChildren(), 0);
}
