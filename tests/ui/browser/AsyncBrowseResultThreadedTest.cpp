#include "samples/UIProcessingThreadPool.h"
#include "ui/browser/AsyncBrowseResult.h"

#include "BrowserFixtures.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::pumpUntil;

struct NeighbourSearch : ::testing::Test
{
    NeighbourSearch() : pool (UIProcessingThreadPool::getInstance()) {}
    ~NeighbourSearch() override { UIProcessingThreadPool::release(); }

    SampleSource file (const juce::String& relative) const { return SampleSource (FilePath (folder / relative)); }

    // Runs one search to its end on the pool and gives what it found.
    SampleSource search (const SampleSource& start, AsyncBrowseResult::SearchDirection direction)
    {
        auto result = AsyncBrowseResult::create (start, direction);
        std::vector<SampleSource> calls;
        result->onResult = [&] (const SampleSource& s) { calls.push_back (s); };
        result->start (&pool->pool);
        EXPECT_TRUE (pumpUntil ([&] { return ! calls.empty(); }));
        EXPECT_TRUE (result->isFinished());
        return calls.empty() ? SampleSource() : calls.front();
    }

    UIProcessingThreadPool* pool;
    vantor::test::ScopedTempFolder folder;
};

TEST_F (NeighbourSearch, WalksDepthFirstAcrossFolderBoundaries)
{
    vantor::test::makeTree (folder.get(), { "P/A/a1.wav", "P/A/a2.wav", "P/B/sub/b1.wav", "P/B/b2.wav", "P/f1.wav", "P/f2.wav",
                                            "P/C/C1/c1.wav", "P/C/C2/c2.wav", "P/C/C2/c3.wav", "P/C/c0.wav" });
    struct Case
    {
        const char* start;
        int direction;
        const char* expected;
    };
    const Case cases[] = {
        { "P/A/a2.wav", 1, "P/B/sub/b1.wav" }, // the next folder's first file, depth first
        { "P/B/sub/b1.wav", 0, "P/A/a2.wav" },
        { "P/C/c0.wav", 0, "P/C/C2/c3.wav" },  // back from a folder's first file: the last file of its last sub-folder
        { "P/f1.wav", 0, "P/C/c0.wav" },
        { "P/f1.wav", 1, "P/f2.wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (search (file (c.start), c.direction).getFilePath().path, (folder / c.expected).getFullPathName())
            << c.start << " " << c.direction;
}

TEST_F (NeighbourSearch, BNextToFilesOnlyGoesOnToTheParentsFiles)
{
    vantor::test::makeTree (folder.get(), { "P/A/a1.wav", "P/B/deep/notes.txt", "P/f1.wav", "P/f2.wav" });
    EXPECT_EQ (search (file ("P/A/a1.wav"), 1), file ("P/f1.wav"));
}

TEST_F (NeighbourSearch, GivesUpBeyondSixteenLevelsAndForKitEntries)
{
    // From D/start/s.wav the walk climbs into D, descends the chain in "zdeep", then takes D's own file.
    auto chain = [] (const char* top, int levels)
    {
        juce::String path = juce::String (top) + "/zdeep/";
        for (int level = 0; level < levels; ++level)
            path += "L" + juce::String (level) + "/";
        return path + "found.wav";
    };
    const auto near = chain ("Near", 12), far = chain ("Far", 17);
    vantor::test::makeTree (folder.get(), { "Near/start/s.wav", near.toRawUTF8(), "Near/sentinel.wav",
                                            "Far/start/s.wav", far.toRawUTF8(), "Far/sentinel.wav" });
    EXPECT_EQ (search (file ("Near/start/s.wav"), 1), file (near));
    EXPECT_EQ (search (file ("Far/start/s.wav"), 1), file ("Far/sentinel.wav"));

    EXPECT_FALSE (search (SampleSource (nullptr, "Samples/kick.wav"), 1).isValid());
}

// A search whose listing never returns until it is told to stop.
AsyncBrowseResult::Search stalling (std::atomic<int>& running)
{
    return [&running] (const SampleSource&, int, const std::function<bool()>& stop)
    {
        ++running;
        while (! stop())
            juce::Thread::sleep (5);
        --running;
        return SampleSource (FilePath (juce::String ("/should/not/arrive.wav")));
    };
}

TEST_F (NeighbourSearch, AStalledSearchReportsNothingOnceAtTheTimeLimit)
{
    std::atomic<int> running { 0 };
    auto result = AsyncBrowseResult::create (file ("x.wav"), 1, stalling (running));
    EXPECT_EQ (result->getJobName(), "DirectoryTraversingSampleSearchJob: " + file ("x.wav").toURLText());
    std::vector<SampleSource> calls;
    result->onResult = [&] (const SampleSource& s) { calls.push_back (s); };
    const auto started = juce::Time::getMillisecondCounterHiRes();
    result->start (&pool->pool);

    ASSERT_TRUE (pumpUntil ([&] { return ! calls.empty(); }, 8000));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
    // The message-thread timer may fire a little early; it is the 5 s limit, not a quick give-up.
    EXPECT_GE (elapsed, AsyncBrowseResult::timeoutMs * 0.9);
    EXPECT_LT (elapsed, AsyncBrowseResult::timeoutMs + 1500);
    EXPECT_FALSE (calls[0].isValid());

    // The job was told to stop; nothing more arrives, and a later press sees "nothing found".
    EXPECT_TRUE (pumpUntil ([&] { return running.load() == 0; }));
    vantor::test::pumpFor (100);
    EXPECT_EQ (calls.size(), 1u);
    EXPECT_TRUE (result->isFinished());
    EXPECT_FALSE (result->getResult().isValid());
}

TEST_F (NeighbourSearch, DroppingARunningSearchNeitherWaitsNorReports)
{
    std::atomic<int> running { 0 };
    int calls = 0;
    {
        auto result = AsyncBrowseResult::create (file ("x.wav"), 0, stalling (running));
        result->onResult = [&] (const SampleSource&) { ++calls; };
        result->start (&pool->pool);
        ASSERT_TRUE (pumpUntil ([&] { return running.load() == 1; }));
        const auto before = juce::Time::getMillisecondCounterHiRes();
        result.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 50.0);
    }
    EXPECT_TRUE (pumpUntil ([&] { return running.load() == 0; }));
    vantor::test::pumpFor (50);
    EXPECT_EQ (calls, 0);

    // A search asked for its result after it ended answers at once, without a callback.
    vantor::test::makeTree (folder.get(), { "F/a.wav", "F/b.wav" });
    auto finished = AsyncBrowseResult::create (file ("F/a.wav"), 1);
    finished->start (&pool->pool);
    ASSERT_TRUE (pumpUntil ([&] { return finished->isFinished(); }));
    EXPECT_EQ (finished->getResult(), file ("F/b.wav"));
}

} // namespace
