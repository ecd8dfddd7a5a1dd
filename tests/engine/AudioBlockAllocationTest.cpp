#include "engine/PadPlaybackFixture.h"

#include <thread>

#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

using vantor::test::AllocationCounter;
using vantor::test::PadPlaybackThreaded;
namespace ids = StateIdentifiers;

// Sixteen voices with every effect on, notes starting and stealing: the thread in processBlock
// neither allocates nor frees.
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
    std::size_t allocations = 0, releases = 0;
    int busiest = 0;

    std::thread audio ([&] {
        for (int b = 0; b < numBlocks; ++b)
        {
            AllocationCounter counter;
            processor.processBlock (out, midi[(size_t) b]);
            allocations += counter.count();
            releases += counter.releases();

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
    std::thread audio ([&] {
        juce::AudioBuffer<float> out (numOutputChannels, block);
        for (int b = 0; b < 2000; ++b)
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
