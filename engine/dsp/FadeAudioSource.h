#pragma once

#include "engine/dsp/MSEGEnvelope.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Passes its input through, multiplied by a breakpoint envelope whose time counts in seconds
// of the input's own sample rate. The owner writes input, sampleRate, position and the
// envelope's points directly at each note start.
template <std::size_t N>
class FadeAudioSource : public juce::AudioSource
{
public:
    ~FadeAudioSource() override = default;

    void prepareToPlay (int samplesPerBlockExpected, double rate) override
    {
        if (input != nullptr)
            input->prepareToPlay (samplesPerBlockExpected, rate);
    }

    void releaseResources() override
    {
        if (input != nullptr)
            input->releaseResources();
    }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        if (input != nullptr)
            input->getNextAudioBlock (info);

        const int n = info.numSamples;

        if (n <= 0)
        {
            position += n;
            return;
        }

        // Inside a stretch found before: the flat one's value, or the curve with its constants kept.
        if (isInStretch (n))
        {
            if (stretch.curved)
            {
                const double t0 = position / sampleRate, t1 = (position + (double) n) / sampleRate;
                forEachGroup (info, [&] (float* const* channels, int count) {
                    MSEGEnvelope<N>::renderInside (channels, count, (std::uint64_t) n, t0, t1, stretch.curve);
                });
            }
            else
                MSEGEnvelope<N>::multiply (info.buffer->getArrayOfWritePointers(), info.buffer->getNumChannels(), (std::uint64_t) info.startSample,
                                           (std::uint64_t) n, stretch.value);

            position += n;
            return;
        }

        const double t0 = position / sampleRate;
        const double t1 = (position + (double) n) / sampleRate;

        forEachGroup (info, [&] (float* const* channels, int count) { envelope.renderRange (channels, count, (std::uint64_t) n, t0, t1); });

        position += n;
        findFlatStretch();
    }

    // True when the next count samples lie in a flat stretch found by an earlier block; value
    // is then what the envelope gives them all.
    bool isFlatOver (int count, float& value) const noexcept
    {
        if (count <= 0)
        {
            value = 1.0f;
            return true;
        }

        if (flatAhead (value) >= count)
            return true;

        value = 1.0f;
        return false;
    }

    // How many samples from the current position on lie in the flat stretch found by an earlier
    // block (0 when none; the stretch's last position is left out); value is what the envelope
    // gives them.
    std::int64_t flatAhead (float& value) const noexcept
    {
        value = 1.0f;

        if (stretch.curved || position < stretch.from || position >= stretch.to || ! stretch.matches (*this))
            return 0;

        value = stretch.value;
        return stretch.to - position;
    }

    // Looks for the flat stretch around the current position now, for an owner that set the
    // envelope and the position and wants the first block to find it.
    void prepareFlatStretch() noexcept { findFlatStretch(); }

    // For a caller that applied the envelope itself.
    void skip (int count) noexcept { position += std::max (0, count); }

    // The gains the next count samples would get from getNextAudioBlock, written to into,
    // moving on as it would: for a caller that applies them itself.
    void takeGains (float* into, int count) noexcept
    {
        if (count <= 0)
            return;

        const bool inside = isInStretch (count);

        if (inside && ! stretch.curved)
        {
            std::fill (into, into + count, stretch.value);
            position += count;
            return;
        }

        std::fill (into, into + count, 1.0f);
        const double t0 = position / sampleRate, t1 = (position + (double) count) / sampleRate;

        if (inside)
            MSEGEnvelope<N>::renderInside (&into, 1, (std::uint64_t) count, t0, t1, stretch.curve);
        else
            envelope.renderRange (into, (std::uint64_t) count, t0, t1);

        position += count;

        if (! inside)
            findFlatStretch();
    }

    juce::AudioSource* input = nullptr;
    double sampleRate = 44100.0;
    int position = 0;
    MSEGEnvelope<N> envelope;

private:
    // Positions [from, to] whose times all fall in one segment of the envelope (or before its
    // first point or after its last), for the envelope and rate it was found with. A block inside
    // a flat one gets the segment's value for every sample, so that value is applied at once; a
    // block inside a curved one needs no search for its segment, nor the segment's constants.
    struct Stretch
    {
        std::int64_t from = 0, to = -1;
        bool curved = false;
        float value = 1.0f;
        typename MSEGEnvelope<N>::Curve curve {};
        double rate = 0.0;
        std::array<typename MSEGEnvelope<N>::Point, N> points {};
        // The points that bound the segment.
        std::size_t first = 0, second = 0;

        // Whether the fields a render inside the stretch reads are as they were, bit for bit (the
        // render is a function of the bits, and a value of -0 is not one of 0 to the sign of a
        // product): the times, which find the segment, and the segment's values and exponent.
        // The other points' values and exponents play no part.
        bool matches (const FadeAudioSource& f) const noexcept
        {
            const auto& now = f.envelope.points;
            std::uint64_t differ = bitsOf (rate) ^ bitsOf (f.sampleRate);

            for (std::size_t i = 0; i < N; ++i)
                differ |= bitsOf (points[i].time) ^ bitsOf (now[i].time);

            differ |= bitsOf (points[first].value) ^ bitsOf (now[first].value);
            differ |= bitsOf (points[first].curve) ^ bitsOf (now[first].curve);
            differ |= bitsOf (points[second].value) ^ bitsOf (now[second].value);
            return differ == 0;
        }

        static std::uint64_t bitsOf (double x) noexcept
        {
            std::uint64_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            return bits;
        }

        static std::uint64_t bitsOf (float x) noexcept
        {
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            return bits;
        }
    };

    // Whether the count (at least 1) samples from the current position lie in the stretch found
    // last, its last position left out: the end time of the block must lie inside the segment too.
    bool isInStretch (int count) const noexcept
    {
        return position >= stretch.from && stretch.to - position >= count && stretch.matches (*this);
    }

    // The block's channels, a few at a time: the envelope is evaluated once per sample for all
    // the channels of a group.
    template <typename Render>
    static void forEachGroup (const juce::AudioSourceChannelInfo& info, Render&& render)
    {
        constexpr int group = 8;
        const int numChannels = info.buffer->getNumChannels();

        for (int first = 0; first < numChannels; first += group)
        {
            float* channels[group];
            const int count = std::min (group, numChannels - first);

            for (int c = 0; c < count; ++c)
                channels[c] = info.buffer->getWritePointer (first + c, info.startSample);

            render (channels, count);
        }
    }

    // The stretch around the current position. Times must not decrease, so that the segment of a
    // time only grows with it.
    void findFlatStretch() noexcept
    {
        stretch.from = 0;
        stretch.to = -1;
        const auto& points = envelope.points;

        if (! (sampleRate > 0.0))
            return;

        for (std::size_t i = 1; i < N; ++i)
            if (points[i].time < points[i - 1].time)
                return;

        const int s = envelope.findSegment (position / sampleRate);
        const auto timeOf = [this] (std::int64_t p) { return (double) p / sampleRate; };
        constexpr std::int64_t unbounded = std::numeric_limits<std::int64_t>::max() / 2;
        float value = 1.0f;
        const bool curved = ! envelope.isFlat (s, value);

        if (curved && ! envelope.findCurve (s, stretch.curve))
            return;

        // The first position at or after the segment's start time, and the last before its end.
        std::int64_t from = std::numeric_limits<std::int64_t>::min() / 2, to = unbounded;

        if (s >= 0)
        {
            const double start = points[(std::size_t) s].time;
            if (! (std::abs (start * sampleRate) < (double) unbounded))
                return;
            from = (std::int64_t) std::ceil (start * sampleRate);
            while (timeOf (from - 1) >= start) --from;
            while (timeOf (from) < start) ++from;
        }

        if (s < (int) N - 1)
        {
            const double end = points[(std::size_t) s + 1].time;
            if (! (end * sampleRate < (double) unbounded))
                return;
            to = (std::int64_t) std::floor (end * sampleRate);
            while (timeOf (to + 1) < end) ++to;
            while (timeOf (to) >= end) --to;
        }

        stretch.from = from;
        stretch.to = to;
        stretch.curved = curved;
        stretch.value = value;
        stretch.rate = sampleRate;
        stretch.points = points;
        stretch.first = (std::size_t) std::max (s, 0);
        stretch.second = (std::size_t) std::min (s + 1, (int) N - 1);
    }

    Stretch stretch;
};
