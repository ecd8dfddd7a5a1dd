/*
 * Holds the voice's render chain to making no heap allocation once it is set up. The first test
 * proves that the counter sees new, malloc and JUCE's buffers, since a count of 0 means nothing
 * from a counter that misses them. The second builds the chain, then starts the counter and plays
 * three notes: the resampler pulls from the end fade, fed by the shape fade and the sample, and
 * compressor, tone and pan gain then work on that block in place.
 */
#include "engine/dsp/FadeAudioSource.h"
#include "engine/dsp/PadCompressor.h"
#include "engine/dsp/PanLaw.h"
#include "engine/dsp/RealtimeResampler.h"
#include "engine/dsp/ShapeEnvelope.h"
#include "engine/dsp/ToneProcessor.h"
#include "engine/voices/SampledAudioSource.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using vantor::test::AllocationCounter;

TEST (PadDspAllocations, CounterSeesAllocations)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "sanitizer build";

    {
        AllocationCounter counter;
        auto object = std::make_unique<int> (3);
        EXPECT_EQ (counter.count(), 1u);
    }
    {
        AllocationCounter counter;
        void* volatile block = std::malloc (64); // volatile: the pair must not be optimised away
        std::free (block);
        EXPECT_EQ (counter.count(), 1u);
    }
    {
        AllocationCounter counter;
        juce::AudioBuffer<float> buffer (2, 128);
        EXPECT_GE (counter.count(), 1u);
    }
}

// Sanitizer builds cannot count, but still run the chain for its memory checks.
TEST (PadDspAllocations, VoiceChainRendersWithoutTouchingTheHeap)
{
    constexpr double rate = 44100.0;
    constexpr int block = 256;

    // Everything a voice owns, built and prepared up front.
    auto sample = std::make_shared<juce::AudioBuffer<float>> (2, 44100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sample->getNumSamples(); ++i)
            sample->setSample (c, i, (float) std::sin (0.05 * i + c));

    SampledAudioSource source;
    FadeAudioSource<4> shapeFade;
    FadeAudioSource<3> endFade;
    RealtimeResampler resampler (&endFade, 2);
    PadCompressor compressor;
    ToneProcessor tone;
    juce::AudioBuffer<float> voice (2, block);
    float ramp[block];

    shapeFade.input = &source;
    endFade.input = &shapeFade;
    resampler.prepareToPlay (block, rate);
    tone.prepare ({ rate, (juce::uint32) block, 2 });
    // A second owner: `sample` lives to the end of the test, so resetting this one does not free
    // the buffer under the counter.
    std::shared_ptr<const juce::AudioBuffer<float>> held = sample;

    AllocationCounter counter;

    for (int note = 0; note < 3; ++note)
    {
        // Note start.
        source.setSample (held, note == 1);
        source.setRange (100, 30000);
        source.setNextReadPosition (100);
        shapeFade.sampleRate = endFade.sampleRate = rate;
        shapeFade.position = endFade.position = 0;
        shapeFade.envelope = makeShapeEnvelope (0.2 + 0.3 * note, 0.6f);
        endFade.envelope.points = { { { 0.0, 1.0f, 1.0 }, { 0.6 - 0.005, 1.0f, 2.5 }, { 0.6, 0.0f, 1.0 } } };
        resampler.flushBuffers();
        // One note each for slower, unchanged and faster: below 1 the resampler filters after
        // interpolating, above 1 before it, so both orders run under the counter.
        resampler.setResamplingRatio (note == 0 ? 0.5 : (note == 1 ? 1.0 : 2.0));
        compressor.prepare (rate);
        tone.getState().tone = 0.5f;
        tone.getMapping().setFrequencies (40.0, 400.0, 4000.0, 10000.0);
        tone.reset();

        // Blocks: tone neutral, gliding away, gliding back; compression settings per block.
        for (int b = 0; b < 12; ++b)
        {
            resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (voice));
            // Over the 12 blocks the threshold climbs from -20 to -9 dB and the ratio from 2.0 to
            // 5.3, so no block repeats the settings of the one before.
            compressor.setParameters ({ -20.0f + (float) b, 2.0f + (float) b * 0.3f, 0.002f, 0.01f, 1.2f, 6.0f });
            compressor.process (juce::AudioSourceChannelInfo (&voice, 0, block));
            tone.process (voice, 2, block, b < 3 ? 0.5f : (b < 8 ? 0.1f + 0.1f * (float) note : 0.5f));

            fillRamp (0.2f, 0.001f, ramp, block);
            // Input and output are the same array: each position in the ramp is replaced by its
            // gain.
            PanLaw::left.lookup (ramp, ramp, block);
            voice.applyGain (0, 0, block, PanLaw::right.lookup (0.3f));
        }
    }

    // Letting go of the sample belongs to the counted stretch too, so it comes before the count is
    // read.
    source.setSample (nullptr, false);
    held.reset();
    if (AllocationCounter::isAvailable())
        EXPECT_EQ (counter.count(), 0u);
}
