/*
 * Checks how the pool turns sample sources into archive entry names, and what it stores when a
 * sample's own file cannot be used. Real files are added under slot numbers and the returned names
 * compared; an empty name means nothing was embedded. The second test goes on to write the pool
 * into an in-memory zip and reads the entry back.
 */
#include <gtest/gtest.h>

#include "state/KitFixtures.h"
#include "state/kits/SampleStoragePool.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

using vantor::test::KitFixtures;

namespace
{
// A different seed is passed for each file, so that files sharing a name are meant to differ in
// content.
SampleSource put (const juce::File& file, int seed)
{
    file.getParentDirectory().createDirectory();
    const auto bytes = KitFixtures::wav (seed);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return SampleSource (FilePath (file));
}
} // namespace

TEST (SampleStoragePool, NamesAreUniquePerSourceAndContent)
{
    vantor::test::ScopedTempFolder temp;
    SampleStoragePool pool;
    const auto kick = put (temp / "a/kick.wav", 1);
    const auto otherKick = put (temp / "b/kick.wav", 2);
    const auto thirdKick = put (temp / "c/kick.wav", 3);
    const auto snare = put (temp / "snare", 4);
    const auto otherSnare = put (temp / "d/snare", 5);
    const auto hidden = put (temp / ".wav", 6);
    const auto otherHidden = put (temp / "e/.wav", 7);

    EXPECT_EQ (pool.addSample (kick, 0, {}), "Samples/kick.wav");
    // The same source from another slot gets its existing name back instead of a second entry.
    EXPECT_EQ (pool.addSample (kick, 1, {}), "Samples/kick.wav");
    EXPECT_EQ (pool.addSample (otherKick, 2, {}), "Samples/kick_2.wav");
    EXPECT_EQ (pool.addSample (thirdKick, 3, {}), "Samples/kick_3.wav");
    // A hash that differs from the stored one makes the same path a new entry; _2 and _3 are
    // taken, so it becomes kick_4.
    EXPECT_EQ (pool.addSample (kick, 4, "ffffffffffffffffffffffffffffffff"), "Samples/kick_4.wav");
    EXPECT_EQ (pool.getEntries()[0].md5, juce::MD5 (temp / "a/kick.wav").toHexString());

    EXPECT_EQ (pool.addSample (hidden, 6, {}), "Samples/.wav");
    // The number goes between stem and extension; the stem is empty here, which leaves _2.wav.
    EXPECT_EQ (pool.addSample (otherHidden, 7, {}), "Samples/_2.wav");

    // Without an audio extension a file is not embedded; the pads' audio stands in when there is some.
    EXPECT_EQ (pool.addSample (snare, 5, {}), "");
    SampleStoragePool withPads ([] (int, const juce::File& wav)
    {
        return vantor::test::WavFixtures::write (wav, vantor::test::WavFixtures::silence (1, 100));
    });
    EXPECT_EQ (withPads.addSample (snare, 5, {}), "Samples/snare");
    EXPECT_EQ (withPads.addSample (otherSnare, 6, {}), "Samples/snare_2");
}

TEST (SampleStoragePool, MissingSamplesComeFromThePadsAudio)
{
    vantor::test::ScopedTempFolder temp;
    std::vector<int> asked;
    SampleStoragePool pool ([&asked] (int slot, const juce::File& wav)
    {
        asked.push_back (slot);
        // Audio exists for slot 3 alone; any other slot returns false before a WAV is written.
        return slot == 3 && vantor::test::WavFixtures::write (wav, vantor::test::WavFixtures::sine (2, 4800, 440.0, 48000.0));
    });

    const SampleSource missing (FilePath (temp / "gone/Kick 1.wav"));
    EXPECT_EQ (pool.addSample (missing, 2, {}), "");
    EXPECT_EQ (pool.addSample (missing, 3, {}), "Samples/Kick 1.wav");
    // Slot 99 gets no name and the callback is not asked, so the list below stays at 2 and 3.
    EXPECT_EQ (pool.addSample (missing, 99, {}), "");
    EXPECT_EQ (asked, (std::vector<int> { 2, 3 }));

    juce::MemoryOutputStream out;
    KitArchiveWriter archive (out);
    ASSERT_TRUE (pool.write (archive));
    ASSERT_TRUE (archive.finish());
    // The stream reads out's memory without copying it, so out has to outlive both in and zip.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    juce::ZipFile zip (in);
    ASSERT_EQ (zip.getNumEntries(), 1);
    std::unique_ptr<juce::InputStream> entry (zip.createStreamForEntry (0));
    EXPECT_EQ (entry->readEntireStreamAsString().substring (0, 4), "RIFF");
}
