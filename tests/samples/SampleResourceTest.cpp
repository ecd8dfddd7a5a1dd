/*
 * Follows shared sample resources through their life: the registry hands out one resource per
 * location, load() queues a job on the thread pool, and the outcome comes back as a signal while
 * the test pumps messages. Loader supplies the pool and registry, and Outcome counts the signals,
 * so tests connect, load, pump and then inspect. Other tests cover the slice hints that a resource
 * keeps, the search for leading silence, and what must vanish when the last owner lets go: the
 * job, the registry entry and the folder watch.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <unistd.h>

#include "engine/core/LogLine.h"
#include "platform/inotify/FolderWatchSubscription.h"
#include "samples/SampleResource.h"
#include "samples/SliceHints.h"
#include "samples/UIProcessingThreadPool.h"
#include "state/locations/SampleResourceRegistry.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

using vantor::test::pumpUntil;
using vantor::test::ScopedTempFolder;
using vantor::test::WavFixtures;

namespace
{
// The registry holds a pointer to the pool, so the pool is declared first and destroyed last. Its
// single thread runs one job at a time, which lets a test hold a load back in the queue.
struct Loader
{
    juce::ThreadPool pool { 1 };
    SampleResourceRegistry registry { &pool };

    std::shared_ptr<SampleResource> resourceFor (const juce::File& f)
    {
        return registry.getOrCreate (SampleSource (FilePath (f)));
    }
};

// Counts signals instead of setting flags, so that a second signal for the same load would show.
// The connected lambdas keep the address of this object, so it must not be copied or moved after
// follow().
struct Outcome
{
    int loaded = 0, failed = 0;
    void follow (SampleResource& r)
    {
        r.sampleLoaded.connect ([this] { ++loaded; });
        r.loadFailed.connect ([this] { ++failed; });
    }
    bool done() const { return loaded + failed > 0; }
};
} // namespace

TEST (SampleResource, OneDecodeSharedByEverySoundOfALocation)
{
    ScopedTempFolder folder;
    const auto file = folder / "kick.wav";
    const auto samples = WavFixtures::impulses (2, 4800, { 100 });
    ASSERT_TRUE (WavFixtures::write (file, samples, 48000.0, 24));

    Loader loader;
    auto first = loader.resourceFor (file);
    auto second = loader.resourceFor (file);
    // The same location gives the same object, not an equal copy.
    ASSERT_EQ (first, second);

    Outcome outcome;
    outcome.follow (*first);
    first->load();
    second->load(); // already pending: starts nothing
    EXPECT_TRUE (pumpUntil ([&] { return outcome.done(); }));
    // Pumps on after the first signal, to give an unwanted second one time to arrive.
    vantor::test::pumpFor (30);
    EXPECT_EQ (outcome.loaded, 1);
    EXPECT_EQ (outcome.failed, 0);

    EXPECT_TRUE (first->isLoaded());
    EXPECT_EQ (first->getLength(), 4800);
    EXPECT_EQ (first->getNumChannels(), 2);
    EXPECT_EQ (first->getSampleRate(), 48000.0);
    EXPECT_EQ (first->getBitsPerSample(), 24);
    // The impulse was written as 24-bit integers, so full scale comes back only nearly as 1; the
    // tolerance allows for that.
    EXPECT_NEAR (first->getBuffer().getSample (1, 100), 1.0f, 1e-5f);
    EXPECT_EQ (first->getLeadingSilence(), std::optional<int> (100));
    EXPECT_EQ (first->getMD5(), juce::MD5 (file));
    EXPECT_EQ (first->getFileSize(), file.getSize());
    // 4800 frames at 48000 Hz.
    EXPECT_DOUBLE_EQ (first->getLengthInSeconds(), 0.1);

    // Once everyone lets go, the next request makes a new resource.
    const auto* old = first.get();
    // Both owners have to go: the registry does not keep a resource alive, and its size drops to 0
    // with the last one.
    first.reset();
    second.reset();
    EXPECT_EQ (loader.registry.size(), 0u);
    auto fresh = loader.resourceFor (file);
    EXPECT_FALSE (fresh->isLoaded());
    juce::ignoreUnused (old);
}

TEST (SampleResource, MissingFileFailsOnceThenLoadsWhenItAppears)
{
    ScopedTempFolder folder;
    const auto file = folder / "later.wav";
    Loader loader;
    auto resource = loader.resourceFor (file);
    Outcome outcome;
    outcome.follow (*resource);
    resource->load();
    ASSERT_TRUE (pumpUntil ([&] { return outcome.done(); }));
    EXPECT_EQ (outcome.failed, 1);
    EXPECT_TRUE (resource->hasFailed());
    // A file that is not there reports cannotOpen, while one that is there but holds no usable
    // audio reports entryUnreadable.
    EXPECT_EQ (resource->getLoadErrorType(), SampleSource::LoadErrorType::cannotOpen);
    EXPECT_DOUBLE_EQ (resource->getLengthInSeconds(), 0.0);

    ASSERT_TRUE (WavFixtures::write (file, WavFixtures::sine (1, 1000, 100.0, 44100.0), 44100.0, 16));
    resource->load();
    // No message has been pumped since load(), so the old failure must be cleared by the call
    // itself and not by the later success.
    EXPECT_FALSE (resource->hasFailed());
    ASSERT_TRUE (pumpUntil ([&] { return outcome.loaded > 0; }));
    // Still 1: the second load adds a success and no further failure.
    EXPECT_EQ (outcome.failed, 1);
    EXPECT_TRUE (resource->isLoaded());
    EXPECT_EQ (resource->getLength(), 1000);
}

TEST (SampleResource, UnreadableAudioFailsWithThree)
{
    ScopedTempFolder folder;
    const auto empty = folder / "empty.wav";
    // A proper WAV file without a single frame. It must fail like the text file below and not load
    // as an empty sample.
    ASSERT_TRUE (WavFixtures::write (empty, WavFixtures::silence (1, 0)));
    const auto text = folder / "notes.wav";
    ASSERT_TRUE (text.replaceWithText ("this is not audio"));

    Loader loader;
    for (const auto& file : { empty, text })
    {
        auto resource = loader.resourceFor (file);
        Outcome outcome;
        outcome.follow (*resource);
        resource->load();
        ASSERT_TRUE (pumpUntil ([&] { return outcome.done(); })) << file.getFileName();
        EXPECT_EQ (outcome.failed, 1);
        EXPECT_EQ (resource->getLoadErrorType(), SampleSource::LoadErrorType::entryUnreadable) << file.getFileName();
        EXPECT_FALSE (resource->isLoaded());
    }
}

TEST (SampleResource, LoadJobIsNamedAfterThePath)
{
    ScopedTempFolder folder;
    const auto file = folder / "snare.wav";
    ASSERT_TRUE (WavFixtures::write (file, WavFixtures::sine (1, 48000 * 4, 200.0, 48000.0)));
    Loader loader;
    // A blocker keeps the one pool thread busy so the load job is observable in the queue.
    juce::WaitableEvent release;
    // The wait ends after 5000 ms at the latest, so a test that stops early does not block the
    // pool for good.
    loader.pool.addJob ([&] { release.wait (5000); });
    auto resource = loader.resourceFor (file);
    resource->load();
    // One job is the blocker and the other is the load queued behind it.
    EXPECT_TRUE (loader.pool.getNumJobs() == 2);
    // With false the list includes jobs that are still waiting, as the load job is here.
    const auto names = loader.pool.getNamesOfAllJobs (false);
    EXPECT_TRUE (names.contains ("Load sample: " + file.getFullPathName())) << names.joinIntoString (",");
    release.signal();
    Outcome outcome;
    outcome.follow (*resource);
    EXPECT_TRUE (pumpUntil ([&] { return outcome.done(); }));
}

// Looks for the first frame whose level is above the threshold in either channel. A channel
// without such a frame has no say, so { 300 } and { 120 } give 120, and { 100 } with an empty
// right side gives 100. If both are silent there is no value, which is not the same as 0.
TEST (SampleResource, LeadingSilenceTakesTheEarliestChannel)
{
    struct Case
    {
        std::vector<int> left, right;
        std::optional<int> expected;
    };
    const std::vector<Case> cases {
        { { 100 }, {}, 100 },
        { {}, { 100 }, 100 },
        { { 300 }, { 120 }, 120 },
        { {}, {}, std::nullopt },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> b (2, 44100);
        // A new AudioBuffer is not zeroed, and leftover values could pass for sound.
        b.clear();
        for (auto p : c.left)
            b.setSample (0, p, 0.003f);
        // Negative on this side, so the search must compare magnitudes.
        for (auto p : c.right)
            b.setSample (1, p, -0.003f);
        b.setSample (0, 50, 0.0022f); // at the threshold, not above it
        EXPECT_EQ (SampleLoadJob::findLeadingSilence (b, 44100.0, 44100), c.expected);
    }
}

TEST (SampleResource, DestroyingWhileDecodingStopsTheJob)
{
    ScopedTempFolder folder;
    const auto file = folder / "long.wav";
    // A minute of stereo, 2880000 frames, is long enough for the reset below to fall within the
    // decoding.
    ASSERT_TRUE (WavFixtures::write (file, WavFixtures::sine (2, 48000 * 60, 100.0, 48000.0), 48000.0, 16));
    Loader loader;
    LogLine::Capture capture;
    auto resource = loader.resourceFor (file);
    resource->load();
    // Waits for the first frames, since a job still in the queue could be removed without stopping
    // any decoding.
    ASSERT_TRUE (pumpUntil ([&] { return resource->getSamplesRead() > 0; }, 5000));
    const auto start = juce::Time::getMillisecondCounter();
    // This is the last owner, so the destructor runs here and has to stop the running job. It must
    // do so in under 500 ms, without logging that it gave up, and leave the pool empty.
    resource.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 500u);
    EXPECT_TRUE (capture.linesContaining ("Couldn't remove load job in time").empty());
    EXPECT_EQ (loader.pool.getNumJobs(), 0);
}

// Hints made while a view showed the loading sample outlive that view and its pool: the load
// that finishes later must not start the detection on the pool that went, and the next view does.
TEST (SampleResource, SliceHintsOutliveTheViewsPool)
{
    ScopedTempFolder folder;
    const auto file = folder / "loop.wav";
    const double rate = 44100.0;
    // The bursts lie half a second apart, at 0.1, 0.6 and 1.1 seconds.
    const std::vector<int> positions { 4410, 26460, 48510 };
    ASSERT_TRUE (WavFixtures::write (file, WavFixtures::noiseBursts (1, (int) rate * 2, positions, 4000, 0.9f, 5), rate, 24));

    Loader loader;
    auto resource = loader.resourceFor (file);
    Outcome outcome;
    outcome.follow (*resource);

    // getInstance() also counts a user, and each call needs its release(). At a count of 0 the
    // view's pool is gone, while hints made with its address live on.
    auto* view = UIProcessingThreadPool::getInstance();
    auto hints = resource->getSliceHints (&view->pool);
    hints->analyse (false); // not loaded yet: nothing to detect
    UIProcessingThreadPool::release();
    ASSERT_EQ (UIProcessingThreadPool::getUserCount(), 0);

    resource->load();
    ASSERT_TRUE (pumpUntil ([&] { return outcome.loaded > 0; }));
    vantor::test::pumpFor (20);
    // The load has finished with no view open, so the earlier analyse() call must not have been
    // caught up with.
    EXPECT_FALSE (hints->hasStarted());
    EXPECT_EQ (UIProcessingThreadPool::getUserCount(), 0);

    int available = 0;
    hints->onsetsAvailable.connect ([&] { ++available; });
    // Called for the user it adds, so the result is not needed. The hints are not told of this
    // pool, yet the next analyse() must start.
    UIProcessingThreadPool::getInstance();
    hints->analyse (false);
    EXPECT_TRUE (hints->hasStarted());
    ASSERT_TRUE (pumpUntil ([&] { return available > 0; }, 10000));
    // One onset for each burst.
    EXPECT_EQ (hints->getOnsets (false).size(), positions.size());
    // The hints and the resource go before the pool that ran their detection.
    hints.reset();
    resource.reset();
    UIProcessingThreadPool::release();
    EXPECT_EQ (UIProcessingThreadPool::getUserCount(), 0);
}

TEST (SampleResource, SliceHintsDetectOnceAndSliceForwardAndReversed)
{
    ScopedTempFolder folder;
    const auto file = folder / "loop.wav";
    const double rate = 44100.0;
    std::vector<int> positions;
    // The bursts start at 0.1 seconds and follow every 0.45, so the last, at 3.25 seconds, still
    // fits in the 4-second loop.
    for (int k = 0; k < 8; ++k)
        positions.push_back ((int) (rate * (0.1 + 0.45 * k)));
    auto loop = WavFixtures::noiseBursts (1, (int) (rate * 4), positions, 4000, 0.9f, 3);
    ASSERT_TRUE (WavFixtures::write (file, loop, rate, 24));

    Loader loader;
    auto resource = loader.resourceFor (file);
    Outcome outcome;
    outcome.follow (*resource);
    resource->load();
    ASSERT_TRUE (pumpUntil ([&] { return outcome.loaded > 0; }));

    auto* ui = UIProcessingThreadPool::getInstance();
    auto hints = resource->getSliceHints (&ui->pool);
    // Once the hints exist, asking again returns the same object, even with a null pool.
    EXPECT_EQ (resource->getSliceHints (nullptr), hints);
    int available = 0;
    hints->onsetsAvailable.connect ([&] { ++available; });
    hints->analyse (false);
    ASSERT_TRUE (pumpUntil ([&] { return available > 0; }, 10000));
    EXPECT_EQ (hints->getOnsets (false).size(), positions.size());
    hints->analyse (false); // once only
    vantor::test::pumpFor (30);
    EXPECT_EQ (available, 1);
    hints.reset();
    resource.reset();
    UIProcessingThreadPool::release();

    // The slicing rules on known onsets.
    SliceHints known (nullptr, {});
    using Slices = std::vector<std::pair<int, int>>;
    known.setOnsets ({ 0, 2000, 5000 }, 8000);
    // A slice runs from its onset to the next one, and the last runs to the end of the sample.
    EXPECT_EQ (known.getSlices (false), (Slices { { 0, 2000 }, { 2000, 5000 }, { 5000, 8000 } }));
    // Reversing mirrors the slice ends: 8000 - 8000 = 0, 8000 - 5000 = 3000 and 8000 - 2000 =
    // 6000. The old last slice now comes first, and the lengths are 3000, 3000 and 2000.
    EXPECT_EQ (known.getOnsets (true), (std::vector<int> { 0, 3000, 6000 }));
    EXPECT_EQ (known.getSlices (true), (Slices { { 0, 3000 }, { 3000, 6000 }, { 6000, 8000 } }));
    known.setOnsets ({ 1000, 3000, 6000 }, 8000);
    // Audio ahead of the first onset belongs to no slice, so the first starts at 1000 and not at
    // 0.
    EXPECT_EQ (known.getSlices (false).front(), (std::pair<int, int> { 1000, 3000 }));
    known.setOnsets ({}, 8000);
    // Without onsets there are no slices, not one slice over the whole length.
    EXPECT_TRUE (known.getSlices (false).empty());
}

TEST (SampleResourceRegistry, InvalidSourcesAndReKeyedResources)
{
    juce::ThreadPool pool (1);
    SampleResourceRegistry registry (&pool);
    // A default source names no location, so there is nothing to make a resource for.
    EXPECT_EQ (registry.getOrCreate (SampleSource()), nullptr);

    ScopedTempFolder folder;
    // Neither file is ever written: the registry goes by location and creates a resource without
    // opening the file.
    const SampleSource a (FilePath (folder / "a.wav"));
    const SampleSource b (FilePath (folder / "b.wav"));
    auto first = registry.getOrCreate (a);
    auto other = registry.getOrCreate (b);
    // A resource moved to another location leaves the other's entry alone when it dies.
    first->setSampleSource (b);
    // By now first carries the location of b, so removing by location alone would drop the entry
    // of other. The lookup below must still find other, as the only live resource.
    first.reset();
    EXPECT_EQ (registry.getOrCreate (b), other);
    EXPECT_EQ (registry.getLiveResources().size(), 1u);
}

namespace
{
// The process's inotify instances: its descriptors that link to one.
int countInotifyInstances()
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories))
    {
        // readlink adds no terminator, so the string is built from the returned length. A target
        // of more than 63 characters is cut off, which does no harm since the wanted one has 18.
        // On failure the length is -1 and the entry is skipped.
        char target[64] = {};
        const auto length = ::readlink (entry.getFile().getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
        if (length > 0 && juce::String (target, (size_t) length) == "anon_inode:inotify")
            ++count;
    }
    return count;
}
} // namespace

TEST (SampleResourceThreaded, LoadedSamplesShareOneInotifyInstance)
{
    ScopedTempFolder folder;
    const auto wav = WavFixtures::impulses (1, 480, { 10 });
    // The process may hold inotify instances already, so only the increase counts.
    const int before = countInotifyInstances();

    for (const int folders : { 1, 16 })
    {
        Loader loader;
        std::vector<std::shared_ptr<SampleResource>> resources;
        int loaded = 0;
        for (int i = 0; i < 64; ++i)
        {
            // The modulo spreads the 64 samples evenly: all in one folder, or 4 in each of 16. The
            // "set" part keeps the files of the two rounds apart.
            const auto file = folder / ("set" + juce::String (folders) + "/f" + juce::String (i % folders) + "/s" + juce::String (i) + ".wav");
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (WavFixtures::write (file, wav, 48000.0, 16));
            resources.push_back (loader.resourceFor (file));
            resources.back()->sampleLoaded.connect ([&loaded] { ++loaded; });
            resources.back()->load();
        }
        ASSERT_TRUE (pumpUntil ([&] { return loaded == 64; }, 20000));

        const int instances = countInotifyInstances() - before;
        EXPECT_EQ (instances, 1) << folders << " folders";
        // Watches grow with the folders and not with the samples, while the instance count stays
        // at 1.
        EXPECT_EQ (FolderWatchSubscription::getNumWatchedFolders(), folders);
        std::cout << "[ measure ] 64 samples in " << folders << " folder(s): " << instances << " inotify instance(s), "
                  << FolderWatchSubscription::getNumWatchedFolders() << " watch(es)" << std::endl;

        // A folder's watch goes with the last sample in it.
        resources.erase (resources.begin(), resources.begin() + 48);
        // Samples 48 to 63 are left. With 16 folders that is one in each, as 48 % 16 is 0 and 63 %
        // 16 is 15, so no watch may go yet.
        EXPECT_EQ (FolderWatchSubscription::getNumWatchedFolders(), folders);
        resources.clear();
        EXPECT_EQ (FolderWatchSubscription::getNumWatchedFolders(), 0);
        // The shared instance closes with the last watch, so the next round starts from the same
        // count.
        EXPECT_EQ (countInotifyInstances(), before);
    }
}
