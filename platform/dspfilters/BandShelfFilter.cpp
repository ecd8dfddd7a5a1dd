#include "platform/dspfilters/BandShelfFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

double BandShelfFilter::clampFrequency (double frequency, double sampleRate) noexcept
{
    // Above half the rate the design folds over; at 0 Hz it divides by zero.
    return std::clamp (frequency, 1.0, 0.49 * sampleRate);
}

BandShelfFilter::Coefficients BandShelfFilter::design (const Parameters& p) noexcept
{
    if (! (p.sampleRate > 2.0) || ! std::isfinite (p.frequency) || ! std::isfinite (p.gainDb) || ! std::isfinite (p.bandwidth))
        return {};

    const double frequency = clampFrequency (p.frequency, p.sampleRate);
    const double A = std::pow (10.0, p.gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * frequency / p.sampleRate;
    const double sinW0 = std::sin (w0);
    const double cosW0 = std::cos (w0);
    const double alpha = sinW0 * std::sinh (std::numbers::ln2 / 2.0 * p.bandwidth * w0 / sinW0);

    const double a0 = 1.0 + alpha / A;
    Coefficients c;
    c.b0 = (1.0 + alpha * A) / a0;
    c.b1 = -2.0 * cosW0 / a0;
    c.b2 = (1.0 - alpha * A) / a0;
    c.a1 = -2.0 * cosW0 / a0;
    c.a2 = (1.0 - alpha / A) / a0;
    return c;
}

std::complex<double> BandShelfFilter::response (const Coefficients& c, double frequency, double sampleRate) noexcept
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

void BandShelfFilter::prepare (int channels, int smoothing) noexcept
{
    numChannels = std::clamp (channels, 1, maxChannels);
    smoothingSamples = std::max (0, smoothing);
    current = target = {};
    coefficients = {};
    reset();
}

void BandShelfFilter::setParameters (const Parameters& parameters) noexcept
{
    if (! hasParameters || smoothingSamples == 0)
    {
        hasParameters = true;
        current = target = parameters;
        remaining = 0;
        coefficients = design (current);
        return;
    }

    if (parameters == target)
        return;

    target = parameters;
    remaining = smoothingSamples;
}

void BandShelfFilter::reset() noexcept
{
    states.fill ({});
    remaining = 0;
    current = target;
    hasParameters = false;
}

void BandShelfFilter::process (int numSamples, float* const* channels, int channelCount) noexcept
{
    channelCount = std::min (channelCount, numChannels);

    int done = 0;

    while (remaining > 0 && done < numSamples)
    {
        const int chunk = std::min ({ smoothingChunk, remaining, numSamples - done });
        const double fraction = (double) chunk / (double) remaining;
        const auto glide = [fraction] (double from, double to) { return from + (to - from) * fraction; };

        remaining -= chunk;

        if (remaining == 0)
        {
            current = target;
        }
        else
        {
            current.sampleRate = glide (current.sampleRate, target.sampleRate);
            current.frequency = glide (current.frequency, target.frequency);
            current.gainDb = glide (current.gainDb, target.gainDb);
            current.bandwidth = glide (current.bandwidth, target.bandwidth);
        }

        coefficients = design (current);
        run (done, chunk, channels, channelCount);
        done += chunk;
    }

    if (done < numSamples)
        run (done, numSamples - done, channels, channelCount);
}

void BandShelfFilter::run (int start, int count, float* const* channels, int channelCount) noexcept
{
    const Coefficients c = coefficients;

    // A mono sample fills both channels alike: filtered once, the result is the same bit for bit.
    if (channelCount == 2 && std::memcmp (&states[0], &states[1], sizeof (State)) == 0
        && std::memcmp (channels[0] + start, channels[1] + start, sizeof (float) * (size_t) std::max (0, count)) == 0)
    {
        run (start, count, channels, 1);
        std::copy_n (channels[0] + start, count, channels[1] + start);
        states[1] = states[0];
        return;
    }

    if (channelCount == 2)
    {
        // Both channels in one pass: the same arithmetic, two recursions in flight.
        float* left = channels[0] + start;
        float* right = channels[1] + start;
        State l = states[0], r = states[1];

        for (int i = 0; i < count; ++i)
        {
            const double wl = left[i] - c.a1 * l.w1 - c.a2 * l.w2;
            const double wr = right[i] - c.a1 * r.w1 - c.a2 * r.w2;
            left[i] = (float) (c.b0 * wl + c.b1 * l.w1 + c.b2 * l.w2);
            right[i] = (float) (c.b0 * wr + c.b1 * r.w1 + c.b2 * r.w2);
            l.w2 = l.w1;
            l.w1 = wl;
            r.w2 = r.w1;
            r.w1 = wr;
        }

        for (auto* s : { &l, &r })
        {
            if (std::abs (s->w1) < 1e-15) s->w1 = 0.0;
            if (std::abs (s->w2) < 1e-15) s->w2 = 0.0;
        }

        states[0] = l;
        states[1] = r;
        return;
    }

    for (int channel = 0; channel < channelCount; ++channel)
    {
        float* samples = channels[channel] + start;
        State s = states[(std::size_t) channel];

        for (int i = 0; i < count; ++i)
        {
            const double w = samples[i] - c.a1 * s.w1 - c.a2 * s.w2;
            samples[i] = (float) (c.b0 * w + c.b1 * s.w1 + c.b2 * s.w2);
            s.w2 = s.w1;
            s.w1 = w;
        }

        // Keep a decaying tail out of the denormal range.
        if (std::abs (s.w1) < 1e-15) s.w1 = 0.0;
        if (std::abs (s.w2) < 1e-15) s.w2 = 0.0;

        states[(std::size_t) channel] = s;
    }
}
