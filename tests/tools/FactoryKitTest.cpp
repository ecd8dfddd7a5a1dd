/*
 * Loads the kit file the build has produced and restores it into a state tree, as a check that its
 * content survives the way from file to document. The kit is added to a KitManager first, then
 * loaded, and its state stream goes through a StateLoader that knows the same manager. The
 * resulting tree is then read for sounds, choke groups and the note mapping, where pads count from
 * 0.
 */
#include <gtest/gtest.h>

#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"

namespace ids = StateIdentifiers;

// The kit the build renders into its data folder.
TEST (FactoryKit, SixteenPadsWithNamesChokesAndTheChromaticMapping)
{
    // Read from the build folder, so the kit has to be built before this test runs.
    const juce::File file (juce::String (VANTOR_BUILD_DIR) + "/data/Factory Kits/Verir 808.vantor");
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    KitManager library;
    auto kit = std::make_shared<Kit> (file);
    library.addKit (kit);
    LoadError error;
    ASSERT_TRUE (kit->load (&error, false));
    EXPECT_EQ (kit->getName(), "Verir 808");
    EXPECT_EQ (kit->getSampleEntryNames().size(), 16);
    EXPECT_EQ (kit->getCreator(), "Vantor");

    juce::ValueTree state (ids::state);
    StateLoader loader (state, &library, StateLoader::Options { false, true, true, true, true });
    auto stream = kit->createStateStream();
    ASSERT_NE (stream, nullptr);
    ASSERT_TRUE (loader.restoreState (*stream, kit));

    const auto sounds = state.getChildWithName (ids::sounds);
    ASSERT_EQ (sounds.getNumChildren(), 16);
    for (int pad = 0; pad < 16; ++pad)
    {
        const auto sound = sounds.getChild (pad);
        // The order of the children is the order of the slots, which the lookups of children 6 and
        // 10 rely on.
        EXPECT_EQ ((int) sound.getProperty (ids::slot), pad);
        EXPECT_TRUE (sound.getProperty (ids::name).toString().isNotEmpty());
        const auto location = sound.getProperty (ids::location).toString();
        EXPECT_TRUE (location.startsWith ("kit:") && location.contains ("/Samples/")) << location;
        EXPECT_EQ (sound.getProperty (ids::playbackMode).toString(), "oneShot");
    }

    // The closed hat cuts the open hat.
    const auto closedHat = sounds.getChild (6).getChildWithName (ids::chokeGroup);
    EXPECT_EQ (sounds.getChild (6).getProperty (ids::name).toString(), "Closed Hat");
    bool chokesOpenHat = false;
    // Searches the whole group, as it may hold other pads too.
    for (auto item : closedHat)
        chokesOpenHat = chokesOpenHat || (int) item.getProperty (ids::index) == 10;
    EXPECT_TRUE (chokesOpenHat);

    const auto notes = state.getChildWithName (ids::generalMidiMapping).getChildWithName (ids::triggerMap);
    ASSERT_EQ (notes.getNumChildren(), 16);
    for (int k = 0; k < 16; ++k)
    {
        // Pad k answers to note 36 + k, so the last pad is on 51.
        EXPECT_EQ ((int) notes.getChild (k).getProperty (ids::midiNote), 36 + k);
        EXPECT_EQ ((int) notes.getChild (k).getProperty (ids::slot), k);
    }
}
