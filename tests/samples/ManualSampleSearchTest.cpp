/*
 * Runs the manual search over real folders and checks which pads it relinks. Pads are recorded at
 * an old place while their samples lie elsewhere; once the pads have settled, the missing ones are
 * collected and a folder is searched. The number of relinked pads comes back through a callback
 * while the test pumps messages. A match can also teach where a whole library went, which lets
 * pads outside the searched folder be relinked.
 */
#include "samples/ManualSampleSearch.h"

#include <unistd.h>

#include "samples/MissingSamplesFixture.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
struct ManualSearchTest : ::testing::Test
{
    ScopedTempFolder temp;
    AudioProcessor processor { false, false };
    // Refers to the processor, so it must be declared after it and be destroyed first.
    ManualSampleSearch search { processor };

    // Records of the old library; the files themselves now live below `moved`.
    void addLibrary (const juce::File& old, const juce::File& moved, const juce::StringArray& names)
    {
        // Counting on from the pads already present lets a test call this twice without using a
        // slot again.
        int slot = processor.getState().getChildWithName (ids::sounds).getNumChildren();
        for (const auto& name : names)
        {
            // The slot sets the frequency, 100 for slot 0 and 150 for slot 1, so the files differ
            // in content and therefore in digest.
            const auto now = writeSample (moved.getChildFile (name), 100.0 + 50.0 * slot);
            addMissingPad (processor, slot++, old.getChildFile (name), now);
        }
    }

    int run (const juce::File& folder)
    {
        EXPECT_TRUE (waitForPads (processor));
        search.collectMissingSamples();
        // -1 stands for no answer yet, because 0 is a valid result when nothing was relinked.
        int relinked = -1;
        search.search (folder, [&] (int n) { relinked = n; });
        EXPECT_TRUE (pumpUntil ([&] { return relinked >= 0; }, 10000));
        return relinked;
    }

    juce::String location (int slot) { return soundTree (processor, slot).getProperty (ids::location).toString(); }
};
} // namespace

TEST_F (ManualSearchTest, AMovedLibraryIsRelinkedThroughTheLearntFolders)
{
    const auto moved = temp / "new/Backup/Lib/Drums";
    addLibrary (temp / "old/Lib/Drums", moved, { "kick.wav", "snare.wav", "hat.wav" });
    // A loop back up the tree must not keep the walk going.
    ASSERT_EQ (::symlink ((temp / "new").getFullPathName().toRawUTF8(), (temp / "new/Backup/loop").getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (run (temp / "new"), 3);
    EXPECT_EQ (location (0), urlOf (moved.getChildFile ("kick.wav")));
    EXPECT_EQ (location (1), urlOf (moved.getChildFile ("snare.wav")));
    EXPECT_EQ (location (2), urlOf (moved.getChildFile ("hat.wav")));
    EXPECT_FALSE (search.hasMissingSamples());
}

TEST_F (ManualSearchTest, TheLearntFoldersReachBeyondTheSearchedFolder)
{
    addLibrary (temp / "old/Lib/Drums", temp / "new/Backup/Lib/Drums", { "kick.wav" });
    addLibrary (temp / "old/Lib/Perc", temp / "new/Backup/Lib/Perc", { "shaker.wav" });

    // Only the drums folder is walked; the shaker is where the learnt pair puts it.
    EXPECT_EQ (run (temp / "new/Backup/Lib/Drums"), 2);
    // Both kick.wav paths end in Lib/Drums/kick.wav. What remains is old on one side and
    // new/Backup on the other, and swapping the one for the other turns old/Lib/Perc/shaker.wav
    // into this path.
    EXPECT_EQ (location (1), urlOf (temp / "new/Backup/Lib/Perc/shaker.wav"));
}

TEST_F (ManualSearchTest, NamesMatchIgnoringCaseButTeachNoFolders)
{
    addLibrary (temp / "old/Lib/Drums", temp / "new/Lib/Drums", { "kick.wav" });
    addLibrary (temp / "old/Lib/Perc", temp / "new/Lib/Perc", { "shaker.wav" });
    ASSERT_TRUE ((temp / "new/Lib/Drums/kick.wav").moveFileTo (temp / "new/Lib/Drums/KICK.WAV"));

    EXPECT_EQ (run (temp / "new/Lib/Drums"), 1);
    EXPECT_EQ (location (0), urlOf (temp / "new/Lib/Drums/KICK.WAV"));
    // The layout is like the one in the test before, where the shaker was found. Here the kick
    // matched by ignoring case, so no folder pair was learnt and the shaker stays missing.
    EXPECT_EQ (search.getNumMissingSamples(), 1);
}

TEST_F (ManualSearchTest, TheDigestDecidesAndFoldersAreNeverHashed)
{
    // The true sample lies outside the walked folder, so both pads can meet nothing but false
    // matches there: a file with another digest and a folder.
    const auto recorded = writeSample (temp / "keep/kick.wav", 100.0);
    addMissingPad (processor, 0, temp / "old/kick.wav", recorded);
    addMissingPad (processor, 1, temp / "old/kick2.wav", recorded, true);
    writeSample (temp / "walk/a/kick.wav", 999.0);        // same name, other sound
    (temp / "walk/b/kick2.wav").createDirectory();        // a folder of the name

    EXPECT_EQ (run (temp / "walk"), 0);
    EXPECT_EQ (search.getNumMissingSamples(), 2);
}

TEST_F (ManualSearchTest, APadChangedDuringTheSearchKeepsTheUsersChoice)
{
    addLibrary (temp / "old", temp / "new", { "kick.wav" });
    ASSERT_TRUE (waitForPads (processor));
    // Collected while the pad is still missing and changed afterwards, so the search starts from a
    // record that no longer fits the pad.
    search.collectMissingSamples();
    const auto chosen = writeSample (temp / "mine/other.wav", 900.0);
    SampledSound::setSoundSource (soundTree (processor, 0), SampleSource (FilePath (chosen)), {});

    int relinked = -1;
    search.search (temp / "new", [&] (int n) { relinked = n; });
    ASSERT_TRUE (pumpUntil ([&] { return relinked >= 0; }));
    EXPECT_EQ (relinked, 0);
    EXPECT_EQ (location (0), urlOf (chosen));
}

TEST_F (ManualSearchTest, VolumesAndStartFolder)
{
    const auto kick = writeSample (temp / "lib/kick.wav", 100.0);
    // Pads 0 and 1 share a volume that is not mounted, while pad 2 lies in a folder that exists
    // although its file does not.
    addMissingPad (processor, 0, juce::File ("/media/nobody/STICK/kick.wav"), kick);
    addMissingPad (processor, 1, juce::File ("/media/nobody/STICK/snare.wav"), kick);
    addMissingPad (processor, 2, temp / "lib/gone.wav", kick);
    ASSERT_TRUE (waitForPads (processor));
    search.collectMissingSamples();

    const auto volumes = search.getDisconnectedVolumes();
    // Two pads on one volume give one entry.
    ASSERT_EQ (volumes.size(), 1u);
    EXPECT_EQ (volumes[0].name, "STICK");
    EXPECT_EQ (volumes[0].root, juce::File ("/media/nobody/STICK"));
    // The folder of pad 2 is the one recorded folder that can be opened here.
    EXPECT_EQ (search.getStartFolder(), temp / "lib");
}

using ManualSearchThreaded = ManualSearchTest;

TEST_F (ManualSearchThreaded, ASecondSearchReplacesTheFirst)
{
    addLibrary (temp / "old", temp / "new", { "kick.wav" });
    ASSERT_TRUE (waitForPads (processor));
    search.collectMissingSamples();
    int first = -1, second = -1;
    search.search (temp / "new", [&] (int n) { first = n; });
    search.search (temp / "new", [&] (int n) { second = n; });
    ASSERT_TRUE (pumpUntil ([&] { return second >= 0; }));
    // Keeps pumping after the second answer, so that a late report from the replaced search would
    // be seen.
    pumpFor (50);
    EXPECT_EQ (first, -1);
    EXPECT_EQ (second, 1);
}
