// The voice's render path is optimised; these tests hold the straightforward forms of its
// stages and check that the fast ones compute the same within floating-point tolerance.

#include "engine/FadeAudioSource.h"
#include "engine/MSEGEnvelope.h"
#include "engine/ShapeEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The envelope evaluated sample by sample with the power law in double, one channel at a time.
template <std::size_t N>
void straightforwardRender (const MSEGEnvelope<N>& envelope, float* buffer, std::uint64_t numSamples, double startTime, double endTime)
{
    const auto& points = envelope.points;
    // The small addition keeps a quotient such as 127.99999999 from losing a sample to rounding.
    // Zero or negative spans give 0, which also avoids converting a negative double to an unsigned
    // type.
    const auto truncated = [] (double samples) { return samples > 0.0 ? (std::uint64_t) (samples + 1e-7) : 0; };
    // A rising segment follows x^c from its start, a falling one (1 - x)^c down to its end.
    // Falling from 1.7 to 1.0 with curve 3, the midpoint is 1.0 + 0.7 * 0.125 = 1.0875. Clamping t
    // keeps the base of the power within 0 to 1, and the floor on the curve keeps the exponent
    // positive.
    const auto value = [] (const auto& p, const auto& q, double h, double t) {
        t = std::clamp (t, 0.0, h);
        const double from = p.value, to = q.value;
        if (approximatelyEqual (p.curve, 1.0))
            return from + t * (to - from) / h;
        const double c = std::max (p.curve, 1e-6);
        return to > from ? from + (to - from) * std::pow (t / h, c) : to + (from - to) * std::pow (1.0 - t / h, c);
    };

    // Segment -1 lies before the first point and N - 1 after the last; the loop holds the nearest
    // point's value in both.
    const int first = envelope.findSegment (startTime);
    const int last = envelope.findSegment (endTime);
    const double step = (endTime - startTime) / (double) numSamples;
    std::uint64_t pos = 0;

    for (int s = first; s <= last && pos < numSamples; ++s)
    {
        if (s == -1)
        {
            const auto count = numSamples == 1 || last == -1 ? numSamples
                                                             : std::min (numSamples, truncated ((std::min (endTime, points[0].time) - startTime) / step));
            for (std::uint64_t k = 0; k < count; ++k)
                buffer[k] *= points[0].value;
            pos = count;
            continue;
        }

        if (s == (int) N - 1)
        {
            for (; pos < numSamples; ++pos)
                buffer[pos] *= points[N - 1].value;
            return;
        }

        const auto& p = points[(std::size_t) s];
        const auto& q = points[(std::size_t) s + 1];
        const double h = q.time - p.time;
        // Coinciding points form an empty segment; skipping it avoids dividing by a zero length.
        if (approximatelyEqual (h, 0.0))
            continue;

        // A segment entered within the block starts at its own first point, so j counts from there
        // and not from the block's start.
        const double u = std::max (startTime, p.time);
        // The last segment takes all remaining samples. For "end fade" at 48 kHz, a 512-sample
        // block starting at 28672 gives 128 samples to the flat part and 240 to the fade; the
        // empty segment is skipped and the final hold takes 144. A one-sample block is evaluated
        // at its start time.
        const auto count = s == last ? numSamples - pos
                         : numSamples == 1 ? 1
                                           : std::min (numSamples - pos, truncated ((std::min (endTime, q.time) - u) / step));

        for (std::uint64_t j = 0; j < count; ++j)
            buffer[pos + j] *= (float) value (p, q, h, u - p.time + (double) j * step);
        pos += count;
    }
}

void expectClose (const float* actual, const float* expected, int n, const std::string& what)
{
    // The tolerance is absolute up to magnitude 1 and relative above it: 2e-6 at 0.5, 3.4e-6 at
    // 1.7. ASSERT leaves only this helper, so the caller goes on to its next comparison.
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (actual[i], expected[i], 2e-6f * std::max (1.0f, std::abs (expected[i]))) << what << " at " << i;
}

// The envelopes a voice plays: shapes across the knob, an end fade, make-up curves.
std::vector<std::pair<std::string, MSEGEnvelope<4>>> voiceEnvelopes()
{
    std::vector<std::pair<std::string, MSEGEnvelope<4>>> list;

    for (double amount : { 0.0, 0.1, 0.3, 0.45, 0.5, 0.55, 0.7, 0.9, 1.0 })
        for (float length : { 0.015f, 0.3f, 1.7f })
            list.push_back ({ "shape " + std::to_string (amount) + " over " + std::to_string (length), makeShapeEnvelope (amount, length) });

    // The hand-written envelopes cover repeated points at the end or the start, gains above 1, and
    // curved segments whose two values are equal.
    list.push_back ({ "end fade", { { { { 0.0, 1.0f, 1.0 }, { 0.6, 1.0f, 2.5 }, { 0.605, 0.0f, 1.0 }, { 0.605, 0.0f, 1.0 } } } } });
    list.push_back ({ "make-up to 1", { { { { 0.0, 1.7f, 1.0 }, { 0.004, 1.7f, 3.0 }, { 0.9, 1.0f, 1.0 }, { 0.9, 1.0f, 1.0 } } } } });
    list.push_back ({ "flat make-up", { { { { 0.0, 0.8f, 1.0 }, { 0.0, 0.8f, 1.0 }, { 0.9, 0.8f, 1.0 }, { 0.9, 0.8f, 1.0 } } } } });
    list.push_back ({ "unity make-up", { { { { 0.0, 1.0f, 1.0 }, { 0.01, 1.0f, 3.0 }, { 0.9, 1.0f, 1.0 }, { 0.9, 1.0f, 1.0 } } } } });
    return list;
}
} // namespace

// A stereo voice buffer faded block by block against each channel faded sample by sample.
TEST (RenderPathEquivalence, FadesMatchTheStraightforwardEnvelope)
{
    constexpr double rate = 48000.0;

    for (const auto& [name, envelope] : voiceEnvelopes())
        for (int block : { 1, 37, 64, 512 })
        {
            // Two seconds run past the end of the hand-written envelopes, so the hold after the
            // last point is compared too.
            const int total = (int) (2.0 * rate);
            juce::AudioBuffer<float> fast (2, total), slow (2, total);
            // No sample is zero, so a wrong gain cannot hide, and the channels differ in sign and
            // level.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < total; ++i)
                    fast.setSample (c, i, (c == 0 ? 0.5f : -0.25f) + 0.001f * (float) (i % 97));
            // Copied before any fading, because both paths scale their buffer in place.
            slow.makeCopyOf (fast);

            FadeAudioSource<4> fade;
            fade.envelope = envelope;
            fade.sampleRate = rate;

            for (int start = 0; start < total; start += block)
            {
                // The final block may be short: 96000 samples in blocks of 37 leave 22.
                const int n = std::min (block, total - start);
                fade.getNextAudioBlock (juce::AudioSourceChannelInfo (&fast, start, n));

                // The reference gets its times from the sample index for every block, so it
                // carries no accumulated error.
                for (int c = 0; c < 2; ++c)
                    straightforwardRender (envelope, slow.getWritePointer (c, start), (std::uint64_t) n, start / rate, (start + n) / rate);
            }

            for (int c = 0; c < 2; ++c)
                expectClose (fast.getReadPointer (c), slow.getReadPointer (c), total, name + ", block " + std::to_string (block) + ", channel " + std::to_string (c));
        }
}
