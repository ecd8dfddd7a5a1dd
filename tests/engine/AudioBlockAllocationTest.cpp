#include "engine/PadPlaybackFixture.h"

#include <mutex>
#include <thread>

#include <juce_audio_processors/juce_audio_processors.h>

#include "bench/DrumPattern.h"
#include "platform/registry/Registry.h"

#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

using vantor::test::AllocationCounter;
using vantor::test::PadPlaybackThreaded;
namespace ids = StateIdentifiers;

// The counter sees blocking locks and waits, but neither try-locks nor the lock it was told to allow.
TEST (AllocationCounterThreaded, CountsBlockingLocksOnly)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "sanitizer build";

    std::mutex mutex;
    juce::CriticalSection section, allowed;
    juce::WaitableEvent event;
    event.signal();

    AllocationCounter counter;
    counter.allowLock (&allowed);
    { const std::lock_guard<std::mutex> lock (mutex); }
    { const juce::ScopedLock lock (section); }
    { const juce::ScopedLock lock (allowed); }
    { const juce::ScopedTryLock lock (section); }
    EXPECT_EQ (counter.locks(), 2u);

    event.wait (10);
    EXPECT_GE (counter.locks(), 3u);
}

// Sixteen voices with every effect on, notes starting and stealing: the thread in processBlock
// neither allocates nor frees, and blocks on no lock but the voices lock it renders under.
TEST_F (PadPlaybackThreaded, AudioBlocksTouchNoHeap)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "sanitizer build";

    constexpr int block = 256;
    prepare (block);
    std::vector<std::shared_ptr<SampledSound>> pads;

    for (int pad = 0; pad < 16; ++pad)
    {
        auto sample = std::make_shared<juce::AudioBuffer<float>> (vantor::test::WavFixtures::sine (2, 24000, 110.0 * (pad + 1), rate, 0.7f));
        pads.push_back (addPad (pad, sample, [pad] (juce::ValueTree& e) {
            if (pad % 2 == 0)
                addGroup (e, ids::chokeGroup, { pad, (pad + 1) % 16 });
            else
                addGroup (e, ids::triggerGroup, { (pad + 3) % 16 });
            e.setProperty (ids::sliced, pad % 3 == 0, nullptr);
            e.setProperty (ids::reversed, pad % 4 == 1, nullptr);
        }));
        setParameter (pad, "compression", 0.7f);
        setParameter (pad, "reserved1", pad % 2 == 0 ? 0.2f : 0.8f);
        setParameter (pad, "shape", 0.3f);
        setParameter (pad, "tuning", 300.0f - 40.0f * (float) pad);
        setParameter (pad, "reserved0", -20.0f + 2.5f * (float) pad);
        setParameter (pad, "volume", -3.0f);
    }

    // Analysis results wait in the handovers, so note starts take them over on the audio thread.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] {
        for (auto& s : pads)
            if (! s->isAnalysed (false))
                return false;
        return true;
    }, 30000));
    vantor::test::pumpFor (50);

    processor.getMuteState().toggleMute (5);

    constexpr int numBlocks = 400;
    std::vector<juce::MidiBuffer> midi (numBlocks);
    for (int b = 0; b < numBlocks; ++b)
    {
        midi[(size_t) b].ensureSize (4096);
        if (b % 10 == 0)
            for (int pad = 0; pad < 16; ++pad)
                midi[(size_t) b].addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) (60 + pad)), (pad * 37 + b) % block);
        if (b % 25 == 3)
            midi[(size_t) b].addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 10);
    }

    // Notes of every pad play; then pad 0's sample changes, so its playing voice holds the old
    // sound's last reference and lets it go on the audio thread.
    for (int pad = 0; pad < 16; ++pad)
    {
        auto hit = noteOn (pad);
        render (hit, block);
    }
    sounds().getChildWithProperty (ids::slot, 0).setProperty (ids::location, "file:///nowhere/else.wav", nullptr);
    pads[0].reset();

    // A preview whose caller let go: it is released last on the audio thread when it ends.
    vantor::test::ScopedTempFolder folder;
    const auto previewFile = folder / "preview.wav";
    ASSERT_TRUE (vantor::test::WavFixtures::write (previewFile, vantor::test::WavFixtures::sine (2, 4800, 300.0, rate)));
    ASSERT_TRUE (dispatcher().startPreview (SampleSource (FilePath (previewFile)))->isValid());

    // Editor hits and an audition wait in the channels for the first block.
    dispatcher().hitPad (3, 0.9f, SampledVoice::TriggerData::mainGrid);
    dispatcher().releasePad (4, SampledVoice::TriggerData::auxiliaryGrid);
    dispatcher().auditionPad (6, 100, 9000);

    juce::AudioBuffer<float> out (numOutputChannels, block);
    std::size_t allocations = 0, releases = 0, locks = 0;
    int busiest = 0;

    std::thread audio ([&] {
        for (int b = 0; b < numBlocks; ++b)
        {
            AllocationCounter counter;
            counter.allowLock (&dispatcher().getVoicesLock());
            processor.processBlock (out, midi[(size_t) b]);
            allocations += counter.count();
            releases += counter.releases();
            locks += counter.locks();

            int busy = 0;
            for (auto& v : dispatcher().getVoices())
                busy += v->isBusy() ? 1 : 0;
            busiest = juce::jmax (busiest, busy);
        }
    });
    audio.join();

    EXPECT_EQ (busiest, 16);
    EXPECT_EQ (dispatcher().getNumPreviews(), 0);
    EXPECT_GT (dispatcher().getDeletionQueue()->getNumPending(), 0); // the old sound and the preview wait there
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (releases, 0u);
    EXPECT_EQ (locks, 0u);
}

// The factory kit playing a drum pattern with every effect on, tone and pan moving between
// blocks as host automation moves them: neither steady blocks nor note starts touch the heap or
// wait on a lock other than the voices lock.
TEST (FactoryKitPlaybackThreaded, PatternTouchesNoHeapAndTakesNoOtherLock)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "sanitizer build";

    const Registry::ScopedOverride install ("InstallLocation=" + juce::String (VANTOR_BUILD_DIR) + "/data\n");
    AudioProcessor processor (true, false);
    auto& dispatcher = processor.getVoiceDispatcher();

    ASSERT_TRUE (vantor::test::pumpUntil ([&] {
        for (auto& s : dispatcher.getSounds())
            if (s == nullptr || ! s->isLoaded() || ! s->isAnalysed (false))
                return false;
        return true;
    }, 30000));
    vantor::test::pumpFor (50);

    constexpr double rate = 44100.0;
    constexpr int block = 64;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    auto parameter = [&] (int pad, const char* id) { return processor.getParameterState().getParameter (makePadParameterId (pad, id)); };
    auto set = [&] (int pad, const char* id, float value) { parameter (pad, id)->setValueNotifyingHost (parameter (pad, id)->convertTo0to1 (value)); };

    for (int pad = 0; pad < 16; ++pad)
    {
        set (pad, "shape", pad % 2 == 0 ? 0.25f : 0.8f);
        set (pad, "compression", 0.6f);
        set (pad, "tuning", -300.0f + 40.0f * (float) pad);
    }

    const auto blocks = vantor::bench::sliceIntoBlocks (vantor::bench::makeDrumPattern(), rate, block, vantor::bench::patternSeconds);
    juce::AudioBuffer<float> out (processor.getTotalNumOutputChannels(), block);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    std::size_t allocations = 0, releases = 0, locks = 0, noteBlocks = 0;

    std::thread audio ([&] {
        for (int pass = 0; pass < 2; ++pass)
            for (size_t b = 0; b < blocks.size(); ++b)
            {
                // Automation arrives between blocks (outside the count: it belongs to the host).
                if (b % 4 == 0)
                    for (int pad = 0; pad < 16; ++pad)
                    {
                        const float phase = (float) b * 0.01f + (float) pad;
                        set (pad, "reserved1", 0.5f + 0.4f * std::sin (phase));
                        set (pad, "reserved0", 45.0f * std::sin (1.7f * phase));
                    }

                midi.clear();
                midi.addEvents (blocks[b], 0, -1, 0);
                noteBlocks += blocks[b].isEmpty() ? 0 : 1;

                AllocationCounter counter;
                counter.allowLock (&dispatcher.getVoicesLock());
                processor.processBlock (out, midi);
                allocations += counter.count();
                releases += counter.releases();
                locks += counter.locks();
            }
    });
    audio.join();

    EXPECT_GT (noteBlocks, 100u);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (releases, 0u);
    EXPECT_EQ (locks, 0u);
}

// The views follow the newest voice of a pad while the audio thread starts and ends voices.
TEST_F (PadPlaybackThreaded, ViewsReadVoicesWhileBlocksRun)
{
    constexpr int block = 128;
    prepare (block);
    std::vector<std::shared_ptr<SampledSound>> pads;
    for (int pad = 0; pad < 4; ++pad)
        pads.push_back (addPad (pad, constant (0.5f, 2000)));

    std::atomic<bool> running { true };
    std::atomic<int> looks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> out (numOutputChannels, block);
        // The blocks go on until the views have looked a while too: on a busy machine the
        // looking thread may not run at all during the first 2000.
        for (int b = 0; b < 2000 || (looks.load() < 200 && b < 200000); ++b)
        {
            juce::MidiBuffer midi;
            if (b % 3 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + b % 4, (juce::uint8) 100), b % block);
            processor.processBlock (out, midi);
        }
        running = false;
    });

    int seen = 0;
    float furthest = 0.0f;
    while (running)
    {
        ++looks;
        for (auto& sound : pads)
            if (auto* voice = dispatcher().findNewestVoiceFor (sound))
            {
                ++seen;
                furthest = juce::jmax (furthest, voice->getPosition());
            }
    }
    audio.join();

    EXPECT_GT (seen, 0);
    EXPECT_LE (furthest, 1.0f);
}
