#pragma once

#include <atomic>
#include <cstdint>

#include <juce_core/juce_core.h>

#include "engine/MuteState.h"

class SampledSound;

// What a voice's blocks read and write while its frames go from the sample straight into the
// mix, held apart from the voice: the dispatcher keeps its voices' lanes side by side, so that a
// block finds a running voice's whole state in one aligned pair of cache lines and never touches
// the voice itself. Audio thread, under the voices lock (the progress is read by any thread).
struct alignas (128) VoiceLane
{
    // Blocks in step one after another, with nothing changed: each goes from the sample into the
    // mix with the gains found by the block that began the run, and the resampler's look-ahead
    // and history are brought up to date once, when the run ends.
    struct Run
    {
        // Read by every block of the run.
        std::int64_t frames = 0;   // sample frames the run may still read (0: no run)
        std::int64_t position = 0; // the frame the next output sample comes from
        const float* data[2] {};   // the sample channels the outputs read
        float gains[2] {};
        // The pad's count of parameter changes, and its value when the run began.
        const std::atomic<std::uint32_t>* count = nullptr;
        const MuteState* mute = nullptr;
        SampledSound* playhead = nullptr; // the sound whose playhead follows the run, if any
        std::int64_t mixed = 0;           // frames mixed since it began
        std::uint32_t seen = 0;
        int progressFrom = 0;
        float progressScale = 0.0f;

        // Read when it ends.
        float shape = 1.0f, end = 1.0f, makeup = 1.0f;

        std::uint16_t padBit = 0; // the followed pad's bit among the silenced pads (0: none)
        bool silenced = false;
        std::int8_t outputChannels = 0;
        std::int8_t audibleOutputs = 0; // the outputs a block adds to: none at volume 0
        std::int8_t work = 0;
        bool throughEndFade = false;
    };

    // Written by the dispatcher: where in the block the voice starts or is released (-1: not).
    int startOffset = -1;
    int releaseOffset = -1;
    // Any thread: progress through the played range, 0 to 1.
    std::atomic<float> progress { 0.0f };
    bool mixesInStep = true;
    Run run;

    void reset() noexcept
    {
        run = {};
        startOffset = releaseOffset = -1;
        mixesInStep = true;
        progress.store (0.0f, std::memory_order_relaxed);
    }

    // Whether the run plays this whole block into an output of that many channels: whatever
    // would make the chain do more than the run's gain ends it (a parameter of the pad moved,
    // the pad was silenced or unsilenced, the voice was released; a release begins with a glide,
    // and a run may follow it at volume 0, to the voice's end). Blocks of one sample end it too,
    // so that the last two frames given out always come from the run.
    bool takes (int numSamples, int outputChannels) const noexcept
    {
        return numSamples >= 2 && run.frames >= numSamples && run.count->load (std::memory_order_acquire) == run.seen
               && ((run.mute->getSilencedPads() & run.padBit) != 0) == run.silenced && outputChannels == run.outputChannels && mixesInStep;
    }

    // The block the run took: the source and the fades are moved on when the run ends; until
    // then the run's position is theirs, two frames behind the source's for the resampler's
    // look-ahead.
    void advance (int numSamples) noexcept
    {
        if (run.playhead != nullptr)
            publishPlayhead();

        run.position += numSamples;
        run.frames -= numSamples;
        run.mixed += numSamples;

        // Progress is for views: a product with the span's inverse, not a quotient per block.
        const float value = (float) (run.position + 2 - run.progressFrom) * run.progressScale;
        progress.store (juce::jlimit (0.0f, 1.0f, value), std::memory_order_relaxed);
    }

private:
    void publishPlayhead() noexcept;
};

static_assert (sizeof (VoiceLane) == 128, "a lane is one aligned pair of cache lines");
