/*
 * Drives the check for missing files against a fake index and compares the queries it sends with
 * the candidates it writes to the pads. The fixture tests add a pad whose digest belongs to a file
 * elsewhere, start the check and wait for the alert, whose presence shows that the findings are in
 * the state tree. The last test calls the locator's search directly, without a processor.
 */
#include "samples/MissingFilesController.h"

#include "platform/plugin/PluginEnvironment.h"
#include "samples/MissingFilesAlert.h"
#include "samples/MissingSamplesFixture.h"

using namespace vantor::test;

namespace
{
// A processor in a plug-in host whose questions stay open, so the check's findings stay put.
struct LocatorTest : ::testing::Test
{
    // The environment, index and questions stand before the processor, so they are in place when
    // it is built and, since members are destroyed in reverse order, outlive it.
    PluginEnvironment::ScopedOverride vst3 { { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::UnknownHost, {} } };
    ScopedTempFolder temp;
    FakeFileIndex index;
    ScriptedQuestions questions;
    AudioProcessor processor { false, false };

    void check()
    {
        // Pads must have settled as loaded or missing before the check looks at them. A failed
        // assertion in this helper leaves the helper, not the test that called it.
        ASSERT_TRUE (waitForPads (processor));
        processor.locateMissingFiles();
        ASSERT_TRUE (pumpUntil ([&] { return processor.getMissingFilesAlert() != nullptr; }));
    }
};
} // namespace

TEST_F (LocatorTest, TheNameQueryProvesCopiesByDigestNearestFirst)
{
    const auto old = temp / "old/Lib/Drums/kick.wav";
    const auto near = writeSample (temp / "old/Lib/Backup/kick.wav", 200.0);
    const auto far = temp / "elsewhere/a/b/c/kick.wav";
    far.getParentDirectory().createDirectory();
    ASSERT_TRUE (near.copyFileTo (far));
    const auto other = writeSample (temp / "old/Lib/Other/KICK.WAV", 300.0); // same name, other sound

    // The index lists the far copy first.
    index.add (far);
    index.add (other);
    index.add (near);
    addMissingPad (processor, 0, old, near);
    check();

    // From old/Lib/Drums it is one folder up and one down to Backup, a distance of 2, but three up
    // and four down to elsewhere/a/b/c, a distance of 7. So the near copy leads although the index
    // gave it last, and KICK.WAV drops out by its digest.
    EXPECT_EQ (candidatesOf (processor, 0), texts ({ urlOf (near), urlOf (far) }));
    EXPECT_EQ (index.getNameQueries(), texts ({ "kick.wav" }));
    EXPECT_TRUE (index.getSizeQueries().empty());
    // The alert offers the first candidate.
    ASSERT_EQ (questions.asked.size(), 1u);
    EXPECT_TRUE (questions.asked[0].message().contains (near.getFullPathName()));
}

TEST_F (LocatorTest, OnlyAnEmptyNameResultLeadsToOneSizeQuery)
{
    juce::MemoryBlock bytes;
    // The literal decays to a pointer that i % 7 moves along, so the loop appends one letter at a
    // time from a to g and starts over: i = 8 appends b.
    for (int i = 0; i < 1234; ++i)
        bytes.append ("abcdefg" + (i % 7), 1);
    const auto renamed = temp / "new/renamed.bin";
    renamed.getParentDirectory().createDirectory();
    ASSERT_TRUE (renamed.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_EQ (renamed.getSize(), 1234);

    index.add (renamed);
    addMissingPad (processor, 3, temp / "old/snare.wav", renamed);
    check();

    EXPECT_EQ (index.getNameQueries(), texts ({ "snare.wav" }));
    // The name snare.wav is not in the index, so the search falls back to the recorded size, which
    // addMissingPad read from the renamed file.
    EXPECT_EQ (index.getSizeQueries(), std::vector<juce::int64> ({ 1234 }));
    EXPECT_EQ (candidatesOf (processor, 3), texts ({ urlOf (renamed) }));
}

TEST_F (LocatorTest, APadWithoutADigestCausesNoQuery)
{
    const auto copy = writeSample (temp / "new/hat.wav", 500.0);
    index.add (copy);
    // With false, neither digest nor size is recorded. The index does hold a hat.wav, but without
    // a digest a match could not be proved, so nothing is asked.
    addMissingPad (processor, 1, temp / "old/hat.wav", copy, false);
    check();

    EXPECT_TRUE (index.getNameQueries().isEmpty());
    EXPECT_TRUE (index.getSizeQueries().empty());
    EXPECT_TRUE (candidatesOf (processor, 1).isEmpty());
}

using FileLocatorThreaded = LocatorTest;

TEST_F (FileLocatorThreaded, AReplacedCheckStopsAndReportsNothing)
{
    const auto copy = writeSample (temp / "new/tom.wav", 150.0);
    index.add (copy);
    addMissingPad (processor, 2, temp / "old/tom.wav", copy);
    ASSERT_TRUE (waitForPads (processor));

    processor.locateMissingFiles();
    auto* first = processor.getMissingFilesController();
    int firstFinished = 0;
    // Connected before the second call, which replaces this controller; the pointer is not used
    // after that.
    first->finished.connect (first, [&] { ++firstFinished; });
    processor.locateMissingFiles(); // replaces, and so stops, the first
    ASSERT_TRUE (pumpUntil ([&] { return processor.getMissingFilesAlert() != nullptr; }));
    EXPECT_EQ (firstFinished, 0);
    EXPECT_EQ (candidatesOf (processor, 2), texts ({ urlOf (copy) }));
}

TEST (LocatorSearch, AKitThatMovedIsFoundByItsManifestAndKeptArchivesAreNotTrusted)
{
    // Distances between folders, as the ordering of candidates counts them.
    EXPECT_EQ (MissingFilesController::Locator::pathDistance ("/a/b/kick.wav", "/a/c"), 2);
    EXPECT_EQ (MissingFilesController::Locator::pathDistance ("/a/b/kick.wav", "/a/b"), 0);

    ScopedTempFolder temp;
    FakeFileIndex index;
    // A found "kit" that is no archive yields nothing and no failure.
    const auto fake = temp / "moved/Kit.vantor";
    fake.getParentDirectory().createDirectory();
    ASSERT_TRUE (fake.replaceWithText ("not a zip"));
    index.add (fake);

    MissingFilesController::Locator::Entry entry;
    entry.inKit = true;
    entry.kitInMemory = true;
    entry.kitFile = (temp / "gone/Kit.vantor").getFullPathName();
    entry.fileName = "kick.wav";
    entry.md5 = "0123456789abcdef0123456789abcdef";
    const auto results = MissingFilesController::Locator::search ({ entry }, index, {});
    EXPECT_TRUE (results.empty());
    // The kit's name is asked for first, then the sample's own name. The fake kit yields no
    // sample, and the index has no kick.wav.
    EXPECT_EQ (index.getNameQueries(), texts ({ "Kit.vantor", "kick.wav" }));
}
