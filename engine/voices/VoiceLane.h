#pragma once

#include <atomic>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/pads/MuteState.h"

class SampledSound;

// What a voice's blocks read and write while its frames go from the sample straight into the
// mix, held apart from the voice: the dispatcher keeps its voices' lanes side by side, so that a
// block finds a running voice's whole state in three aligned cache lines (what a block that goes
// on with the run reads in the first two) and never touches the voice itself. Audio thread,
// under the voices lock (the progress is read by any thread).
struct alignas (64) VoiceLane
{
    // Blocks in step one after another, with nothing changed: each goes from the sample into the
    // mix with the gains found by the block that began the run (and, where the volume glides,
    // the glide's gains sample by sample), and the resampler's look-ahead and history are
    // brought up to date once, when the run ends.
    struct Run
    {
        // Read by every block of the run, even one that repeats the runs' sum of the block
        // before: with the lane's own fields, the lane's first cache line.
        std::int64_t position = 0;        // the frame the next output sample comes from
        std::int64_t stop = 0;            // the frame the run must not read (at the position: no run)
        SampledSound* playhead = nullptr; // the sound whose playhead follows the run, if any
        // The played range's length, and what takes the position to the offset within it.
        std::uint32_t progressSpan = 0;
        std::int32_t progressBias = 0;

        // Read by a block that gathers the runs afresh.
        const float* data[2] {}; // the sample channels the outputs read
        float gains[2] {};
        // The pad's count of parameter changes, and its value when the run began.
        const std::atomic<std::uint32_t>* count = nullptr;
        const MuteState* mute = nullptr;
        std::int64_t first = 0; // the position it began at
        std::uint32_t seen = 0;

        // Read when it ends.
        float shape = 1.0f, end = 1.0f, makeup = 1.0f;

        std::uint16_t padBit = 0; // the followed pad's bit among the silenced pads (0: none)
        bool silenced = false;
        std::int8_t outputChannels = 0;
        std::int8_t audibleOutputs = 0; // the outputs a block adds to: none at volume 0
        std::int8_t work = 0;
        bool throughEndFade = false;

        // A run whose volume glides: each block takes its gains from the glide, sample by
        // sample, as the chain would, and mixes through them (never into the runs' sum).
        bool glides = false;
        juce::SmoothedValue<float> glide;

        // Sample frames the run may still read (0: no run): a block moves the position alone.
        std::int64_t frames() const noexcept { return stop - position; }
        // Frames mixed since it began.
        std::int64_t mixed() const noexcept { return position - first; }
    };

    // Written by the dispatcher: where in the block the voice starts or is released (-1: not).
    int startOffset = -1;
    int releaseOffset = -1;
    // Any thread: where the voice reads in its played range, in one word so that a block
    // publishes it with one plain store and a reader never pairs a position with another
    // range: the range's length in the high half, the offset from its start in the low half.
    std::atomic<std::uint64_t> progress { 0 };
    bool mixesInStep = true;
    // Counts the runs begun on the lane: a run that ended and another that began between two
    // looks at the lane are told apart.
    std::uint32_t runNumber = 0;
    Run run;

    void reset() noexcept
    {
        run = {};
        startOffset = releaseOffset = -1;
        mixesInStep = true;
        ++runNumber;
        progress.store (0, std::memory_order_relaxed);
    }

    // The progress of a read position that far from the start of a range of that length.
    static std::uint64_t packProgress (std::int64_t offset, int span) noexcept
    {
        if (span <= 0)
            return 0;
        return ((std::uint64_t) (std::uint32_t) span << 32) | (std::uint32_t) juce::jlimit<std::int64_t> (0, span, offset);
    }

    // Progress through the played range, 0 to 1.
    float getProgress() const noexcept
    {
        const auto word = progress.load (std::memory_order_relaxed);
        const auto span = (std::uint32_t) (word >> 32);
        if (span == 0)
            return 0.0f;
        return juce::jlimit (0.0f, 1.0f, (float) (std::int32_t) (std::uint32_t) word / (float) span);
    }

    // Whether the run plays this whole block into an output of that many channels: whatever
    // would make the chain do more than the run's gains ends it (a parameter of the pad moved,
    // the pad was silenced or unsilenced, the voice was released; the volume's glide that
    // follows goes on in a run of its own). Blocks of one sample end it too, so that the last
    // two frames given out always come from the run.
    bool takes (int numSamples, int outputChannels) const noexcept
    {
        return numSamples >= 2 && run.frames() >= numSamples && run.count->load (std::memory_order_acquire) == run.seen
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

        // Views read the progress: the quotient is theirs, and an offset past the range's end
        // is clamped there too.
        progress.store (((std::uint64_t) run.progressSpan << 32) | (std::uint32_t) (run.position + run.progressBias), std::memory_order_relaxed);
    }

    // The block of a gliding run: its gains over the block into the ramp, then its frames
    // through them into the outputs the run adds to.
    void mixGliding (float* const* outputs, float* ramp, int numSamples) noexcept;

    // A glide's next values, the glide moved on past them.
    static void takeGlide (juce::SmoothedValue<float>& smoother, float* into, int n) noexcept;

private:
    void publishPlayhead() noexcept;
};

static_assert (sizeof (VoiceLane) == 192, "a lane is three aligned cache lines");
