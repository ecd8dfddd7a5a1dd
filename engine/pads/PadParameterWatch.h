#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_audio_processors/juce_audio_processors.h>

// Counts, pad by pad, the changes of the parameters a playing voice follows block by block
// (volume, tuning, compression, pan, tone), and the times the pad's sound was bound to other
// parameters. A voice that saw a count can tell with one load that none of them moved since;
// the counts share one cache line for all pads.
class PadParameterWatch
{
public:
    static constexpr int numPads = 16;

    explicit PadParameterWatch (juce::AudioProcessorValueTreeState& parameters);
    ~PadParameterWatch();

    // Any thread. A count is taken before the values it vouches for are read.
    const std::atomic<std::uint32_t>* getCount (int pad) const noexcept { return isPad (pad) ? &counts[(size_t) pad] : nullptr; }

    // Any thread: something the pad's voices read changed outside its parameters.
    void touch (int pad) noexcept
    {
        if (isPad (pad))
        {
            counts[(size_t) pad].fetch_add (1, std::memory_order_acq_rel);
            total.fetch_add (1, std::memory_order_acq_rel);
        }
    }

    // Any thread: the changes of all pads together, so that a block that follows every pad's
    // voices can tell with one load that none of them moved.
    std::uint32_t getTotal() const noexcept { return total.load (std::memory_order_acquire); }

private:
    static bool isPad (int pad) noexcept { return pad >= 0 && pad < numPads; }

    // Called by the parameter after its value was stored, on the thread that set it.
    struct PadListener : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override { watch->touch (pad); }
        PadParameterWatch* watch = nullptr;
        int pad = 0;
    };

    juce::AudioProcessorValueTreeState& parameters;
    std::array<PadListener, numPads> listeners;
    alignas (64) std::array<std::atomic<std::uint32_t>, numPads> counts {};
    std::atomic<std::uint32_t> total { 0 };
};
