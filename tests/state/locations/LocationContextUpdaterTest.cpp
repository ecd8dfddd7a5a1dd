/*
 * Checks that folder change reports are gathered into passes which refresh the location contexts
 * of the affected samples. Reports go in through addChangedFolder, listing work uses a thread
 * pool, and the updated signal marks the end of a pass. Fake samples count the contexts they
 * receive, while the tests pump messages until the expected passes have arrived. The last test
 * destroys the updater with work under way.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "engine/core/LogLine.h"
#include "state/kits/Kit.h"
#include "state/locations/LocationContextUpdater.h"
#include "support/TestEnvironment.h"

using vantor::test::pumpFor;
using vantor::test::pumpUntil;
using vantor::test::ScopedTempFolder;

namespace
{
// Stands in for a live sample. The context is guarded by the mutex because it may be set on
// another thread than the one reading it; the counter is atomic so that tests can read it without
// the lock.
struct FakeSample : LocationContextTarget
{
    explicit FakeSample (SampleSource s) : source (std::move (s)) {}

    FilePath getBoundFile() const override { return {}; }
    SampleSource getSampleSource() const override { return source; }
    void setLocationContext (const LocationContext& c) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        context = c;
        ++updates;
    }

    LocationContext getContext()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return context;
    }

    SampleSource source;
    std::mutex mutex;
    LocationContext context;
    std::atomic<int> updates { 0 };
};

void touch (const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText ("x");
}
} // namespace

TEST (LocationContextUpdaterThreaded, CoalescesReportsOfOneFolder)
{
    ScopedTempFolder temp;
    touch (temp / "Drums/1.wav");
    touch (temp / "Drums/2.wav");
    touch (temp / "Other/x.wav");

    auto inDrums = std::make_shared<FakeSample> (SampleSource (FilePath (temp / "Drums/1.wav")));
    auto inOther = std::make_shared<FakeSample> (SampleSource (FilePath (temp / "Other/x.wav")));
    juce::ThreadPool pool (1);
    // Declared after the pool and the samples, so it is destroyed before them; its callback refers
    // to the samples by reference.
    LocationContextUpdater updater (pool, [&] { return LocationContextUpdater::Targets { inDrums, inOther }; });

    std::vector<juce::uint32> passes;
    // The vector has no lock, so this relies on the signal arriving on the thread that pumps.
    updater.updated.connect ([&] { passes.push_back (juce::Time::getMillisecondCounter()); });

    const auto start = juce::Time::getMillisecondCounter();
    // Ten reports about 10 ms apart are meant to fall into one pass.
    for (int i = 0; i < 10; ++i)
    {
        updater.addChangedFolder ((temp / "Drums").getFullPathName());
        pumpFor (10);
    }

    // Measured from the last report: a slow machine (a sanitizer build) stretches the loop.
    const auto lastReport = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (pumpUntil ([&] { return ! passes.empty(); }, 2000));
    // Pumps on after the first pass, so that a wrongly scheduled second one would show up in the
    // count.
    pumpFor (300);
    ASSERT_EQ (passes.size(), 1u);
    // The pass must not run straight after the first report: at least 140 ms go by, which leaves
    // time to collect the others.
    EXPECT_GE (passes[0] - start, 140u);
    EXPECT_LT (passes[0] - lastReport, 600u);

    EXPECT_EQ (inDrums->updates.load(), 1);
    EXPECT_EQ (inOther->updates.load(), 0);
    const auto context = inDrums->getContext();
    EXPECT_TRUE (context.resolved);
    EXPECT_EQ (context.count, 2);
    EXPECT_EQ (context.next.getFileName(), "2.wav");
}

TEST (LocationContextUpdaterThreaded, LateReportsGetASecondPassAndKitsAreSkipped)
{
    ScopedTempFolder temp;
    touch (temp / "A/a.wav");
    auto kit = std::make_shared<Kit> (temp / "K.vantor");
    auto file = std::make_shared<FakeSample> (SampleSource (FilePath (temp / "A/a.wav")));
    auto entry = std::make_shared<FakeSample> (SampleSource (kit, "Samples/a.wav"));
    auto deleted = std::make_shared<FakeSample> (SampleSource (FilePath (temp / "A/deleted.wav")));

    juce::ThreadPool pool (1);
    LocationContextUpdater updater (pool, [&] { return LocationContextUpdater::Targets { file, entry, deleted }; });
    int passes = 0;
    updater.updated.connect ([&]
    {
        // Reports again from inside the first pass's own signal, which must lead to another pass
        // and not be lost. The check for 1 keeps this from repeating forever.
        if (++passes == 1)
            updater.addChangedFolder ((temp / "A").getFullPathName());
    });

    updater.addChangedFolder ((temp / "A").getFullPathName());
    updater.addChangedFolder (temp.get().getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return passes == 2; }, 3000));
    // Two folders were reported before the first pass, yet the sample is updated once per pass.
    EXPECT_EQ (file->updates.load(), 2);
    EXPECT_EQ (entry->updates.load(), 0);
    // A file that is gone still gets an answer: resolved, with -1 as its count.
    EXPECT_TRUE (deleted->getContext().resolved);
    EXPECT_EQ (deleted->getContext().count, -1);

    // A folder with no live sample: a pass with nothing in it.
    updater.addChangedFolder ("/nowhere");
    EXPECT_TRUE (pumpUntil ([&] { return passes == 3; }, 2000));
}

TEST (LocationContextUpdaterThreaded, DestroyedWhileAJobRuns)
{
    ScopedTempFolder temp;
    // Many files and samples give the job enough work that it may still be running when the
    // updater goes away.
    for (int i = 0; i < 200; ++i)
        touch (temp / ("F/" + juce::String (i) + ".wav"));

    std::vector<std::shared_ptr<FakeSample>> samples;
    for (int i = 0; i < 200; ++i)
        samples.push_back (std::make_shared<FakeSample> (SampleSource (FilePath (temp / ("F/" + juce::String (i) + ".wav")))));

    juce::ThreadPool pool (1);
    {
        LocationContextUpdater updater (pool, [&] { return LocationContextUpdater::Targets (samples.begin(), samples.end()); });
        updater.addChangedFolder ((temp / "F").getFullPathName());
        // The second condition covers a job that starts and finishes between two polls, when the
        // pool already looks empty.
        ASSERT_TRUE (pumpUntil ([&] { return pool.getNumJobs() > 0 || samples[0]->updates > 0; }, 2000));
    }
    // The pool outlives the updater here, so a count of zero shows that the destructor left no job
    // queued or running.
    EXPECT_EQ (pool.getNumJobs(), 0);
}
