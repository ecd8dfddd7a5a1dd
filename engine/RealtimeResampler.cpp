#include "engine/RealtimeResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

RealtimeResampler::RealtimeResampler (juce::AudioSource* inputSource, int channels)
    : input (inputSource), numChannels (std::clamp (channels, 1, maxChannels)), activeChannels (numChannels)
{
}

void RealtimeResampler::setResamplingRatio (double samplesInPerOutputSample) noexcept
{
    ratio = std::isfinite (samplesInPerOutputSample) ? std::max (0.0, samplesInPerOutputSample) : 1.0;
}

void RealtimeResampler::flushBuffers() noexcept
{
    held = 0;
    subSampleOffset = 0.0;
    filterStates.fill ({});
}

void RealtimeResampler::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Room for a whole block at four times the speed; faster blocks come in pieces.
    const int capacity = std::max (1, samplesPerBlockExpected) * 4 + 32;
    buffer.setSize (numChannels, capacity, false, true, false);
    buffer.clear();
    flushBuffers();

    if (input != nullptr)
        input->prepareToPlay (capacity, sampleRate * std::max (ratio, 1e-3));
}

void RealtimeResampler::releaseResources()
{
    if (input != nullptr)
        input->releaseResources();

    buffer.setSize (numChannels, 0);
    flushBuffers();
}

RealtimeResampler::Filter RealtimeResampler::makeLowPass (double proportionalCutoff) noexcept
{
    // Two-pole Butterworth through the bilinear transform, cutoff as a fraction of the rate.
    const double n = 1.0 / std::tan (std::numbers::pi * std::max (0.001, proportionalCutoff));
    const double nSquared = n * n;
    const double norm = 1.0 / (1.0 + std::numbers::sqrt2 * n + nSquared);

    Filter f;
    f.b0 = (float) norm;
    f.b1 = (float) (2.0 * norm);
    f.b2 = (float) norm;
    f.a1 = (float) (2.0 * norm * (1.0 - nSquared));
    f.a2 = (float) (norm * (1.0 - std::numbers::sqrt2 * n + nSquared));
    return f;
}

void RealtimeResampler::flushDenormals (FilterState& s) noexcept
{
    // A decaying tail must not sink into denormals; checked once per run, off the recursion.
    for (float* v : { &s.y1, &s.y2 })
        if (std::abs (*v) < 1e-15f)
            *v = 0.0f;
}

void RealtimeResampler::applyFilter (float* samples, int count, FilterState& s) const noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        // The last output enters last, so that one sample waits on the one before for a
        // multiply and a subtraction only.
        const float y = (filter.b0 * x + filter.b1 * s.x1 + filter.b2 * s.x2 - filter.a2 * s.y2) - filter.a1 * s.y1;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        samples[i] = y;
    }

    flushDenormals (s);
}

void RealtimeResampler::applyFilter (float* const* channels, int count, int start, int numSamples) noexcept
{
    if (count < 2)
    {
        for (int channel = 0; channel < count; ++channel)
            applyFilter (channels[channel] + start, numSamples, filterStates[(std::size_t) channel]);
        return;
    }

    // Two channels in one pass: the same arithmetic, two recursions in flight.
    const Filter f = filter;
    float* left = channels[0] + start;
    float* right = channels[1] + start;
    FilterState l = filterStates[0], r = filterStates[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const float xl = left[i], xr = right[i];
        const float yl = (f.b0 * xl + f.b1 * l.x1 + f.b2 * l.x2 - f.a2 * l.y2) - f.a1 * l.y1;
        const float yr = (f.b0 * xr + f.b1 * r.x1 + f.b2 * r.x2 - f.a2 * r.y2) - f.a1 * r.y1;
        l.x2 = l.x1;
        l.x1 = xl;
        l.y2 = l.y1;
        l.y1 = yl;
        r.x2 = r.x1;
        r.x1 = xr;
        r.y2 = r.y1;
        r.y1 = yr;
        left[i] = yl;
        right[i] = yr;
    }

    flushDenormals (l);
    flushDenormals (r);

    filterStates[0] = l;
    filterStates[1] = r;

    for (int channel = 2; channel < count; ++channel)
        applyFilter (channels[channel] + start, numSamples, filterStates[(std::size_t) channel]);
}

void RealtimeResampler::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int n = info.numSamples;
    const int capacity = buffer.getNumSamples();
    const int active = std::min (numChannels, activeChannels);
    const int channels = std::min (active, info.buffer->getNumChannels());

    if (n <= 0)
        return;

    if (input == nullptr || capacity < 8)
    {
        info.clearActiveBufferRegion();
        return;
    }

    // One output sample must fit: it needs floor(offset + ratio) + 2 buffered inputs.
    const double r = std::min (ratio, (double) capacity - 4.0);

    if (r != filterRatio)
    {
        filter = makeLowPass (r > 1.0 ? 0.5 / r : 0.5 * r);
        filterRatio = r;
    }

    const bool filterInput = r > 1.0001;
    float* const* store = buffer.getArrayOfWritePointers();
    // The input fills the active channels only (no heap: a view of up to two channels).
    juce::AudioBuffer<float> storeView (store, active, capacity);
    int done = 0;

    if (r == 1.0 && subSampleOffset == 0.0 && channels == active)
    {
        // In step with the input every weight is 0: the held input comes out first, the rest
        // is read straight into the output, and the look-ahead of two is topped up after, so
        // the input is read in the same order and amounts as through the buffer.
        const int fromStore = std::min (held, n);

        for (int channel = 0; channel < channels; ++channel)
        {
            std::copy_n (store[channel], fromStore, info.buffer->getWritePointer (channel, info.startSample));
            std::copy (store[channel] + fromStore, store[channel] + held, store[channel]);
        }

        held -= fromStore;

        if (n > fromStore)
        {
            juce::AudioBuffer<float> direct (info.buffer->getArrayOfWritePointers(), channels, info.startSample + fromStore, n - fromStore);
            input->getNextAudioBlock (juce::AudioSourceChannelInfo (&direct, 0, n - fromStore));
        }

        if (held < 2)
        {
            input->getNextAudioBlock (juce::AudioSourceChannelInfo (&storeView, held, 2 - held));
            held = 2;
        }

        done = n;
    }

    while (done < n)
    {
        const int fit = r > 0.0 ? (int) (((double) capacity - 3.0 - subSampleOffset) / r) : n;
        const int m = std::min (n - done, std::max (1, fit));
        const int needed = std::min (capacity, (int) std::floor (subSampleOffset + m * r) + 2);

        if (held < needed)
        {
            juce::AudioSourceChannelInfo readInfo (&storeView, held, needed - held);
            input->getNextAudioBlock (readInfo);

            if (filterInput)
                applyFilter (store, active, held, needed - held);

            held = needed;
        }

        int base = 0;
        double offset = subSampleOffset;

        if (r == 1.0 && subSampleOffset == 0.0)
        {
            // In step with the input: every weight is 0, the interpolation a copy.
            for (int channel = 0; channel < channels; ++channel)
                std::copy_n (store[channel], m, info.buffer->getWritePointer (channel, info.startSample + done));

            base = channels > 0 ? m : 0;
            offset = 0.0;
        }
        else if (channels > 0)
        {
            // Channels holding the same input give the same output: computed once.
            const bool alike = channels == 2 && std::memcmp (store[0], store[1], sizeof (float) * (size_t) held) == 0;
            const int computed = alike ? 1 : channels;

            // Each output's read position from the block's start, not from its neighbour, so
            // that the positions do not wait on one another; they serve every channel.
            constexpr int chunk = 64;
            int indices[chunk];
            float weights[chunk];

            for (int first = 0; first < m; first += chunk)
            {
                const int count = std::min (chunk, m - first);

                for (int i = 0; i < count; ++i)
                {
                    const double position = subSampleOffset + (double) (first + i) * r;
                    const int index = (int) position;
                    indices[i] = index;
                    weights[i] = (float) (position - index);
                }

                for (int channel = 0; channel < computed; ++channel)
                {
                    const float* in = store[channel];
                    float* out = info.buffer->getWritePointer (channel, info.startSample + done + first);

                    for (int i = 0; i < count; ++i)
                    {
                        const float a = in[indices[i]];
                        out[i] = a + weights[i] * (in[indices[i] + 1] - a);
                    }
                }

                if (alike)
                    std::copy_n (info.buffer->getReadPointer (0, info.startSample + done + first), count,
                                 info.buffer->getWritePointer (1, info.startSample + done + first));
            }

            const double advanced = subSampleOffset + (double) m * r;
            base = (int) advanced;
            offset = advanced - base;
        }

        if (channels == 0)
        {
            const double advanced = subSampleOffset + m * r;
            base = (int) std::floor (advanced);
            offset = advanced - base;
        }

        // Keep the unread input at the front.
        base = std::min (base, held);

        for (int channel = 0; channel < active; ++channel)
            std::copy (store[channel] + base, store[channel] + held, store[channel]);

        held -= base;
        subSampleOffset = offset;
        done += m;
    }

    if (r < 0.9999)
    {
        applyFilter (info.buffer->getArrayOfWritePointers(), channels, info.startSample, n);
    }
    else if (r <= 1.0001)
    {
        // Keep the filter's history on the signal, so that engaging it later does not click.
        for (int channel = 0; channel < channels; ++channel)
        {
            const float* out = info.buffer->getReadPointer (channel, info.startSample);
            auto& s = filterStates[(std::size_t) channel];
            s.x1 = s.y1 = out[n - 1];
            s.x2 = s.y2 = n > 1 ? out[n - 2] : out[n - 1];
        }
    }
}
