// The voice's render path is optimised; these tests hold the straightforward forms of its
// stages and check that the fast ones compute the same within floating-point tolerance.

#include "engine/dsp/CurveTable.h"
#include "engine/dsp/FadeAudioSource.h"
#include "engine/dsp/MSEGEnvelope.h"
#include "engine/dsp/PadCompressor.h"
#include "engine/dsp/PanLaw.h"
#include "engine/dsp/RealtimeResampler.h"
#include "engine/dsp/ShapeEnvelope.h"
#include "engine/dsp/TptFilter.h"
#include "engine/dsp/VectorMath.h"
#include "platform/dspfilters/BandShelfFilter.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <vector>

namespace
{
// The envelope evaluated sample by sample with the power law in double, one channel at a time.
template <std::size_t N>
void straightforwardRender (const MSEGEnvelope<N>& envelope, float* buffer, std::uint64_t numSamples, double startTime, double endTime)
{
    // The points are read by reference and the gains multiply into the buffer, so a caller must
    // fill it first; a buffer of ones comes back holding the envelope itself.
    const auto& points = envelope.points;
    // Turns a length in steps into a count of samples. The nudge of 1e-7 makes a quotient that
    // rounding left at 63.99999999 count as 64 rather than 63. Zero, negative and NaN lengths give
    // 0 before the cast, since converting a negative double to an unsigned integer is undefined.
    const auto truncated = [] (double samples) { return samples > 0.0 ? (std::uint64_t) (samples + 1e-7) : 0; };
    // The gain t seconds into a segment of length h from p to q. The clamp holds the end values
    // when rounding puts t slightly outside the segment. The division by h relies on the caller
    // having skipped zero-length segments.
    const auto value = [] (const auto& p, const auto& q, double h, double t) {
        t = std::clamp (t, 0.0, h);
        const double from = p.value, to = q.value;
        // An exponent of 1 is a straight line, the same formula whether the segment rises or
        // falls, so no power is needed.
        if (approximatelyEqual (p.curve, 1.0))
            return from + t * (to - from) / h;
        // The floor keeps the exponent above zero: at t = 0 an exponent of zero would give pow (0,
        // 0) = 1, the far end's value, and a negative one infinity.
        const double c = std::max (p.curve, 1e-6);
        // A fall is the mirror image in time of a rise. With exponent 2, halfway from 0 to 1 gives
        // 0.5 squared = 0.25, and halfway from 1 to 0 gives 0.25 as well. Equal ends take the
        // second branch, where the difference of zero leaves just the end value.
        return to > from ? from + (to - from) * std::pow (t / h, c) : to + (from - to) * std::pow (1.0 - t / h, c);
    };

    // The loop below takes segment -1 as the time before the first point and N - 1 as the time
    // from the last point on; the numbers between name the point a segment starts at.
    const int first = envelope.findSegment (startTime);
    const int last = envelope.findSegment (endTime);
    // The end time is exclusive: sample k lies at startTime + k * step, so the sample at endTime
    // belongs to the next block. With no samples this is 0 / 0, but the loop is then not entered.
    const double step = (endTime - startTime) / (double) numSamples;
    std::uint64_t pos = 0;

    // Walks the segments the block touches, with pos as the count of samples already scaled. A
    // segment that contributes no samples leaves pos as it is, and the next one carries on from
    // there.
    for (int s = first; s <= last && pos < numSamples; ++s)
    {
        if (s == -1)
        {
            // Samples before the first point hold its value. With that point at 0.001 s, 48000 Hz
            // and a 512-sample block from time 0, the count is 0.001 / step = 48, so samples 0 to
            // 47 are held and sample 48 opens the first segment. A single sample is taken whole,
            // because its step may be zero when start and end are the same time.
            const auto count = numSamples == 1 || last == -1 ? numSamples
                                                             : std::min (numSamples, truncated ((std::min (endTime, points[0].time) - startTime) / step));
            for (std::uint64_t k = 0; k < count; ++k)
                buffer[k] *= points[0].value;
            pos = count;
            continue;
        }

        // From the last point on there is no further segment to divide by, so its value is held
        // for whatever is left of the block.
        if (s == (int) N - 1)
        {
            for (; pos < numSamples; ++pos)
                buffer[pos] *= points[N - 1].value;
            return;
        }

        const auto& p = points[(std::size_t) s];
        const auto& q = points[(std::size_t) s + 1];
        const double h = q.time - p.time;
        // Coinciding points make a segment without duration. It gets no samples, and evaluating it
        // would divide by zero; the envelopes below repeat points to fill their fixed size, so
        // this does occur.
        if (approximatelyEqual (h, 0.0))
            continue;

        // A segment already under way is picked up at the block's start time, one entered inside
        // the block at its own first point.
        const double u = std::max (startTime, p.time);
        // The last segment the block reaches takes all remaining samples, so truncation in the
        // earlier counts can't leave a sample at the end unscaled. A one-sample block goes to the
        // first segment with any length, again without dividing by the step.
        const auto count = s == last ? numSamples - pos
                         : numSamples == 1 ? 1
                                           : std::min (numSamples - pos, truncated ((std::min (endTime, q.time) - u) / step));

        // Time is computed from j rather than accumulated, so no rounding error builds up along a
        // long block.
        for (std::uint64_t j = 0; j < count; ++j)
            buffer[pos + j] *= (float) value (p, q, h, u - p.time + (double) j * step);
        pos += count;
    }
}

void expectClose (const float* actual, const float* expected, int n, const std::string& what)
{
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (actual[i], expected[i], 2e-6f * std::max (1.0f, std::abs (expected[i]))) << what << " at " << i;
}

// The envelopes a voice plays: shapes across the knob, an end fade, make-up curves.
std::vector<std::pair<std::string, MSEGEnvelope<4>>> voiceEnvelopes()
{
    // The exponent in a point shapes the segment that starts there, so the exponent of the last
    // point has no effect on the rendering above.
    std::vector<std::pair<std::string, MSEGEnvelope<4>>> list;

    // Nine amounts by three lengths make 27 shapes, with 0.45 and 0.55 close on both sides of the
    // middle setting.
    for (double amount : { 0.0, 0.1, 0.3, 0.45, 0.5, 0.55, 0.7, 0.9, 1.0 })
        for (float length : { 0.015f, 0.3f, 1.7f })
            list.push_back ({ "shape " + std::to_string (amount) + " over " + std::to_string (length), makeShapeEnvelope (amount, length) });

    // Unity up to 0.6 s, then a fall to silence within 5 ms, which is 240 samples at 48000 Hz. The
    // fourth point repeats the third because the envelope needs exactly four.
    list.push_back ({ "end fade", { { { { 0.0, 1.0f, 1.0 }, { 0.6, 1.0f, 2.5 }, { 0.605, 0.0f, 1.0 }, { 0.605, 0.0f, 1.0 } } } } });
    // Holds 1.7 for 4 ms and then eases down to 1 with exponent 3, so gains above unity and a long
    // curved fall are covered.
    list.push_back ({ "make-up to 1", { { { { 0.0, 1.7f, 1.0 }, { 0.004, 1.7f, 3.0 }, { 0.9, 1.0f, 1.0 }, { 0.9, 1.0f, 1.0 } } } } });
    // Constant gain between two zero-length segments, one at the very start and one at the end,
    // which a renderer has to step over without dividing by their length.
    list.push_back ({ "flat make-up", { { { { 0.0, 0.8f, 1.0 }, { 0.0, 0.8f, 1.0 }, { 0.9, 0.8f, 1.0 }, { 0.9, 0.8f, 1.0 } } } } });
    // The same layout as the make-up above, but with a gain of 1 throughout: the signal has to
    // come through unchanged, within the tolerance.
    list.push_back ({ "unity make-up", { { { { 0.0, 1.0f, 1.0 }, { 0.01, 1.0f, 3.0 }, { 0.9, 1.0f, 1.0 }, { 0.9, 1.0f, 1.0 } } } } });
    return list;
}
// Noise within 0.5 of zero whose level falls by a factor of 1000 for every second run of 1500
// samples, so both loud and quiet passages are met. The channels are drawn one after the other
// from a single generator and so differ, while the same seed gives the same signal again.
juce::AudioBuffer<float> stereoNoise (int length, int seed)
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random random (seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (random.nextFloat() - 0.5f) * (i % 3000 < 1500 ? 1.0f : 1.0e-3f));
    return b;
}

// Both channels the same up to a point (a mono sample's voice), then apart.
juce::AudioBuffer<float> partlyMono (juce::AudioBuffer<float> b, int upTo)
{
    // The buffer was passed by value, so copying its first channel over its second leaves the
    // caller's buffer as it was.
    b.copyFrom (1, 0, b, 0, 0, upTo);
    return b;
}

juce::AudioBuffer<float> channelOf (const juce::AudioBuffer<float>& b, int channel)
{
    juce::AudioBuffer<float> one (1, b.getNumSamples());
    one.copyFrom (0, 0, b, channel, 0, b.getNumSamples());
    return one;
}

// Compares for exact equality, without a tolerance: running two channels together must not change
// a single bit of value. The mono buffer sets the length, so the stereo one must be at least as
// long.
void expectSameChannel (const juce::AudioBuffer<float>& stereo, int channel, const juce::AudioBuffer<float>& mono, const std::string& what)
{
    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (stereo.getSample (channel, i), mono.getSample (0, i)) << what << ", channel " << channel << " at " << i;
}
} // namespace

// The tone chain's filters run both channels in one pass: each channel as if filtered alone.
TEST (RenderPathEquivalence, StereoFiltersMatchEachChannelFilteredAlone)
{
    // The channels part at sample 4500, which is also where the noise drops into a quiet stretch,
    // so state left over from the loud, identical part carries into the quiet, differing part.
    const auto input = partlyMono (stereoNoise (9000, 3), 4500);

    for (float lowHz : { 20000.0f, 3000.0f, 200.0f })
    {
        // One pair of filters serves both channels at once, and each channel also gets a pair of
        // its own. They are made anew for each cutoff, so no state is carried from one case to the
        // next.
        TptFilter low, high, lowL, highL, lowR, highR;
        for (auto* f : { &high, &highL, &highR })
            f->setType (TptFilter::Type::highPass);

        auto stereo = input;
        auto left = channelOf (input, 0), right = channelOf (input, 1);

        // Coefficient changes every 48 samples, as while the tone glides.
        for (int start = 0; start < input.getNumSamples(); start += 48)
        {
            // Goes from 0 to just under 1 over the signal: the low cutoff sinks to about half its
            // start while the high one climbs from 30 Hz to nearly 330 Hz.
            const float u = (float) start / (float) input.getNumSamples();
            for (auto* f : { &low, &lowL, &lowR })
                f->setCutOffFrequency (48000.0, lowHz * (1.0f - 0.5f * u));
            for (auto* f : { &high, &highL, &highR })
                f->setCutOffFrequency (48000.0, 30.0f + 300.0f * u);

            // 9000 is not a multiple of 48, so the last block has 24 samples.
            const int n = std::min (48, input.getNumSamples() - start);
            // The pair call stands for the low filter followed by the high one on both channels in
            // place. The separate filters below have to run in that same order, since rounding
            // would differ in the other.
            TptFilter::processPair (low, high, stereo.getArrayOfWritePointers(), 2, start, n);
            for (auto [l, h, b] : { std::tuple { &lowL, &highL, &left }, std::tuple { &lowR, &highR, &right } })
            {
                l->process (b->getArrayOfWritePointers(), 1, start, n);
                h->process (b->getArrayOfWritePointers(), 1, start, n);
            }
        }

        expectSameChannel (stereo, 0, left, "tpt pair at " + std::to_string (lowHz));
        expectSameChannel (stereo, 1, right, "tpt pair at " + std::to_string (lowHz));
    }

    BandShelfFilter both, leftOnly, rightOnly;
    // The channel count given here matches the one passed to process below: two for the joint
    // filter, one for each single one.
    both.prepare (2, 7200);
    leftOnly.prepare (1, 7200);
    rightOnly.prepare (1, 7200);
    auto stereo = input;
    auto left = channelOf (input, 0), right = channelOf (input, 1);

    for (int start = 0; start < input.getNumSamples(); start += 64)
    {
        // The second value sweeps from 500 to 9460, and the third jumps from -12 to 6 at sample
        // 4032, while the channels are still alike, so a sudden change is tried as well as a
        // gradual one.
        const BandShelfFilter::Parameters p { 48000.0, 500.0 + (double) start, start < 4000 ? -12.0 : 6.0, 1.5 };
        for (auto* f : { &both, &leftOnly, &rightOnly })
            f->setParameters (p);
        const int n = std::min (64, input.getNumSamples() - start);
        // Unlike the filters above, process takes no start position, so the pointers themselves
        // are moved to the block.
        float* s[2] = { stereo.getWritePointer (0, start), stereo.getWritePointer (1, start) };
        float* l[1] = { left.getWritePointer (0, start) };
        float* r[1] = { right.getWritePointer (0, start) };
        both.process (n, s, 2);
        leftOnly.process (n, l, 1);
        rightOnly.process (n, r, 1);
    }

    expectSameChannel (stereo, 0, left, "band shelf");
    expectSameChannel (stereo, 1, right, "band shelf");
}

// The resampler filters both channels in one pass, before and after interpolating.
TEST (RenderPathEquivalence, StereoResamplingMatchesEachChannelAlone)
{
    // Plays a fixed buffer from an advancing read position. Each resampler gets a source of its
    // own, because how far it reads ahead would otherwise shift what another one receives.
    struct Source : juce::AudioSource
    {
        explicit Source (juce::AudioBuffer<float> b) : buffer (std::move (b)) {}
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            // Fills as many channels as the resampler asks for, so the same type serves stereo and
            // mono. The remainder keeps the index inside the buffer however far the reading goes.
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                for (int i = 0; i < info.numSamples; ++i)
                    info.buffer->setSample (c, info.startSample + i, buffer.getSample (c, (position + i) % buffer.getNumSamples()));
            // Moves on only after all channels are filled, so they are read from the same
            // positions.
            position += info.numSamples;
        }
        juce::AudioBuffer<float> buffer;
        int position = 0;
    };

    // Alike at first, then apart: every ratio reads into the part where the channels differ.
    const auto input = partlyMono (stereoNoise (20000, 5), 700);

    // The fused multiply-add form where the processor has it, and the portable form.
    struct AllowFusedAfter
    {
        // The switch is static and outlives this test. Restoring it in a destructor works even
        // when a failed ASSERT leaves the test early, so later tests don't run with the portable
        // form by accident.
        ~AllowFusedAfter() { RealtimeResampler::allowFusedMultiplyAdd (true); }
    } restore;

    for (bool fused : { true, false })
    for (double ratio : { 0.5, 0.87, 1.0, 1.26, 2.5 })
    {
        // The call reports the form actually in use. Asking for the fused form on a processor
        // without it gives false, and the round is skipped rather than testing the portable form
        // twice.
        if (RealtimeResampler::allowFusedMultiplyAdd (fused) != fused)
            continue;

        // Sources and resamplers are made afresh for each ratio, so all three start from the same
        // empty state. The resamplers keep pointers to the sources, which are declared first and
        // therefore outlive them.
        Source both (input), leftSource (channelOf (input, 0)), rightSource (channelOf (input, 1));
        RealtimeResampler stereo (&both, 2), left (&leftSource, 1), right (&rightSource, 1);
        juce::AudioBuffer<float> out (2, 3000), outLeft (1, 3000), outRight (1, 3000);

        for (auto* r : { &stereo, &left, &right })
        {
            r->prepareToPlay (256, 48000.0);
            r->setResamplingRatio (ratio);
        }

        // Thirty calls of 100 samples, so filter state and the fractional read position have to
        // carry over from one call to the next.
        for (int start = 0; start < 3000; start += 100)
        {
            stereo.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, 100));
            left.getNextAudioBlock (juce::AudioSourceChannelInfo (&outLeft, start, 100));
            right.getNextAudioBlock (juce::AudioSourceChannelInfo (&outRight, start, 100));
        }

        const auto what = "ratio " + std::to_string (ratio) + (fused ? ", fused" : "");
        expectSameChannel (out, 0, outLeft, what);
        expectSameChannel (out, 1, outRight, what);
        // Guards the test itself: if the channels were still alike at the end, the comparisons
        // above could pass even with the channels mixed up. At ratio 0.5, 3000 outputs cover about
        // 1500 inputs, well past the 700 identical ones.
        ASSERT_NE (out.getSample (0, 2999), out.getSample (1, 2999)) << what;
    }
}

// Near a ratio of 1 the resampler only interpolates: against linear interpolation along a position
// stepped sample by sample.
TEST (RenderPathEquivalence, InterpolationMatchesSteppedLinearInterpolation)
{
    // The signal is a formula rather than a stored buffer, so the expected value can be computed
    // for any index the stepped position arrives at.
    struct Source : juce::AudioSource
    {
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                for (int i = 0; i < info.numSamples; ++i)
                    info.buffer->setSample (c, info.startSample + i, valueAt (c, position + i));
            position += info.numSamples;
        }
        // The factor repeating every seven samples makes neighbours differ clearly, so reading one
        // sample too early or too late exceeds the tolerance. The channel number shifts the phase,
        // which tells the channels apart.
        static float valueAt (int c, int i) { return std::sin (0.05f * (float) i + (float) c) * (1.0f + 0.3f * (float) (i % 7)); }
        int position = 0;
    };

    // The drift from a ratio of exactly 1 is small but adds up: after 6000 outputs the fraction
    // has moved by about 0.3 of a sample, up for 1.00005 and down from 1 for 0.99995.
    for (double ratio : { 1.00005, 0.99995 })
        for (int block : { 1, 64, 700 })
        {
            Source source;
            RealtimeResampler resampler (&source, 2);
            resampler.prepareToPlay (256, 48000.0);
            resampler.setResamplingRatio (ratio);
            juce::AudioBuffer<float> out (2, 6000);

            // Blocks of 700 are longer than the 256 announced in prepareToPlay, and blocks of one
            // make the position carry over after every sample. Neither may show in the output.
            for (int start = 0; start < out.getNumSamples(); start += block)
                resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, std::min (block, out.getNumSamples() - start)));

            for (int c = 0; c < 2; ++c)
            {
                // The reference starts exactly on the first input sample, so the resampler may add
                // no delay at these ratios.
                double position = 0.0;
                int index = 0;
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    const float a = Source::valueAt (c, index), b = Source::valueAt (c, index + 1);
                    const float expected = a + (float) position * (b - a);
                    ASSERT_NEAR (out.getSample (c, i), expected, 1e-5f) << "ratio " << ratio << ", block " << block << " at " << i;
                    position += ratio;
                    // Whole steps move into the index and leave a fraction from 0 up to but not
                    // including 1. At ratio 0.99995 the first step gives 0.99995 and stays on
                    // index 0; the second gives 1.9999, which becomes index 1 and fraction 0.9999.
                    while (position >= 1.0)
                    {
                        position -= 1.0;
                        ++index;
                    }
                }
            }
        }
}

// A stereo voice buffer faded block by block against each channel faded sample by sample.
TEST (RenderPathEquivalence, FadesMatchTheStraightforwardEnvelope)
{
    constexpr double rate = 48000.0;

    for (const auto& [name, envelope] : voiceEnvelopes())
        for (int block : { 1, 37, 64, 512 })
        {
            // Two seconds reach beyond the longest shape length of 1.7 s and the last points at
            // 0.605 and 0.9 s, so the held value after the end is compared too.
            const int total = (int) (2.0 * rate);
            juce::AudioBuffer<float> fast (2, total), slow (2, total);
            // Neither channel touches zero: the first stays between 0.5 and 0.596, the second
            // between -0.25 and -0.154. A wrong gain therefore shows at every sample.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < total; ++i)
                    fast.setSample (c, i, (c == 0 ? 0.5f : -0.25f) + 0.001f * (float) (i % 97));
            // Both paths scale in place, so they need equal input in separate buffers.
            slow.makeCopyOf (fast);

            // The fade is handed only a buffer and a range, with no time, while the reference is
            // told its times outright. One fade object serves all blocks of a case, in order from
            // the start.
            FadeAudioSource<4> fade;
            fade.envelope = envelope;
            fade.sampleRate = rate;

            for (int start = 0; start < total; start += block)
            {
                const int n = std::min (block, total - start);
                fade.getNextAudioBlock (juce::AudioSourceChannelInfo (&fast, start, n));

                // The times come from the sample index, not from adding up block lengths, so the
                // reference stays exact even over 96000 blocks of one sample.
                for (int c = 0; c < 2; ++c)
                    straightforwardRender (envelope, slow.getWritePointer (c, start), (std::uint64_t) n, start / rate, (start + n) / rate);
            }

            for (int c = 0; c < 2; ++c)
                expectClose (fast.getReadPointer (c), slow.getReadPointer (c), total, name + ", block " + std::to_string (block) + ", channel " + std::to_string (c));
        }
}

// Power-law segments across exponents, directions and lengths, rendered block by block on
// three channels at once, blocks running past both ends of the segment.
TEST (RenderPathEquivalence, PowerLawSegmentsMatchTheStraightforwardEnvelope)
{
    constexpr double rate = 48000.0;
    // A rise from silence, a fall to silence, a fall that stays at or above unity, and a rise that
    // touches neither 0 nor 1.
    const std::pair<float, float> directions[] = { { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 1.7f, 1.0f }, { 0.2f, 0.9f } };

    // Exponents below 1, exactly 1, whole and fractional, up to a very steep 25. With the
    // directions, lengths and block sizes below this makes 576 cases.
    for (double curve : { 0.3, 0.5, 0.8, 1.0, 1.3, 2.0, 2.5, 3.0, 3.35, 4.0, 7.0, 25.0 })
        for (const auto& [from, to] : directions)
            for (double length : { 0.0004, 0.02, 0.3, 1.5 })
                for (int block : { 4, 37, 512 })
                {
                    // The segment starts 1 ms in, at sample 48, so there is a held stretch before
                    // it; the repeated last point fills the third place.
                    const MSEGEnvelope<3> envelope { { { { 0.001, from, curve }, { 0.001 + length, to, 1.0 }, { 0.001 + length, to, 1.0 } } } };
                    // Leaves 2 ms after the segment. For the shortest length this gives 163
                    // samples, so a block of 512 covers everything in one call: in the reference
                    // 48 samples are held, 19 lie on the curve (0.0004 * 48000 = 19.2, truncated),
                    // and the remaining 96 hold the end value.
                    const int total = (int) ((length + 0.003) * rate);
                    // Filled with ones, the buffers end up holding the gains themselves. The three
                    // fast channels lie end to end in one vector, total samples apart; one
                    // reference serves for all of them.
                    std::vector<float> fast ((std::size_t) total * 3, 1.0f), slow ((std::size_t) total, 1.0f);

                    for (int start = 0; start < total; start += block)
                    {
                        const int n = std::min (block, total - start);
                        float* channels[3] = { fast.data() + start, fast.data() + total + start, fast.data() + 2 * total + start };
                        envelope.renderRange (channels, 3, (std::uint64_t) n, start / rate, (start + n) / rate);
                        straightforwardRender (envelope, slow.data() + start, (std::uint64_t) n, start / rate, (start + n) / rate);
                    }

                    const auto what = "curve " + std::to_string (curve) + " from " + std::to_string (from) + " to " + std::to_string (to)
                                    + " over " + std::to_string (length) + ", block " + std::to_string (block);
                    for (int c = 0; c < 3; ++c)
                        expectClose (fast.data() + c * total, slow.data(), total, what + ", channel " + std::to_string (c));
                }
}

// The lookups of settings take a shortcut to the value a one-sample render gives.
TEST (RenderPathEquivalence, SingleValuesMatchOneSampleRenders)
{
    auto envelopes = voiceEnvelopes();
    // The value jumps from 2 to 3 at 0.4 s, so the lookup and the render must agree on which side
    // of the jump that very time falls.
    envelopes.push_back ({ "zero-length middle", { { { { 0.2, 0.5f, 1.0 }, { 0.4, 2.0f, 0.7 }, { 0.4, 3.0f, 2.0 }, { 0.9, 0.25f, 1.0 } } } } });
    // The second point lies before the first. Even for such an envelope the two ways must give the
    // same answer, whatever that is.
    envelopes.push_back ({ "times out of order", { { { { 0.5, 0.1f, 1.5 }, { 0.3, 0.9f, 1.0 }, { 0.8, 0.4f, 1.0 }, { 1.0, 0.6f, 1.0 } } } } });

    // Times from -0.02 to 1.1 s in steps of 1 ms, each with the double just below it. Points such
    // as 0.4 and 0.605 are thus tried both on the spot and a hair earlier.
    for (const auto& [name, envelope] : envelopes)
        for (int i = -20; i <= 1100; ++i)
            for (double x : { i / 1000.0, std::nextafter (i / 1000.0, -1.0), std::numeric_limits<double>::quiet_NaN() })
            {
                // Rendering multiplies, so starting from 1 leaves the gain itself.
                float rendered = 1.0f;
                // Start and end are the same time, the one-sample case with a step of zero. The
                // comparison after it is exact, and because NaN equals nothing, a NaN time must
                // still yield an ordinary number from both.
                envelope.renderRange (&rendered, 1, x, x);
                ASSERT_EQ (envelope.valueAt (x), rendered) << name << " at " << x;
            }
}

// The single-precision logarithm and exponential against the library's double-precision ones.
TEST (RenderPathEquivalence, VectorMathTracksTheLibrary)
{
    juce::Random random (11);
    // The worst error over all draws is kept and checked once at the end, so a failure reports how
    // far off the functions are rather than the first miss.
    double worstLog = 0.0, worstExp = 0.0, worstPower = 0.0;

    for (int i = 0; i < 200000; ++i)
    {
        // Spread evenly on a logarithmic scale from 1 down to about 9e-27, so tiny values are
        // drawn as often as those near 1.
        const float x = (float) std::exp (-60.0 * random.nextDouble());
        const double log = std::log ((double) x);
        // The error is relative for large logarithms but absolute below 1, because the logarithm
        // passes through zero at x = 1, where a relative error would have no meaning.
        worstLog = std::max (worstLog, std::abs (VectorMath::log (VectorMath::splat (x))[0] - log) / std::max (1.0, std::abs (log)));

        // From -80 up to 5, where the results are still normal floats and a relative error can be
        // asked for.
        const float y = -80.0f + 85.0f * random.nextFloat();
        worstExp = std::max (worstExp, std::abs (VectorMath::exp (VectorMath::splat (y))[0] / std::exp ((double) y) - 1.0));

        // Five values are one more than a vector of four holds, so a leftover element is computed
        // as well. The ends 0 and 1 sit in the middle of the run, next to random values.
        const float bases[5] = { random.nextFloat(), 0.0f, 1.0f, 1.0e-6f, random.nextFloat() };
        float powers[5];
        // Exponents from 0.3 to 4. The results lie between 0 and 1, so the error is taken as an
        // absolute one.
        const float c = 0.3f + 3.7f * random.nextFloat();
        VectorMath::powerOfUnit (bases, c, powers, 5);
        for (int k = 0; k < 5; ++k)
            worstPower = std::max (worstPower, std::abs (powers[k] - std::pow ((double) bases[k], (double) c)));
    }

    // 2e-7 is less than twice the spacing of floats just above 1, about 1.2e-7, which leaves
    // little beyond the rounding of single precision.
    EXPECT_LT (worstLog, 2e-7);
    EXPECT_LT (worstExp, 2e-7);
    EXPECT_LT (worstPower, 2e-7);
    // Together with the next check this pins the ends: the logarithm of zero is a finite -100
    // instead of minus infinity, and the exponential of -100 is exactly 0, so zero survives the
    // way there and back.
    EXPECT_EQ (VectorMath::exp (VectorMath::splat (-100.0f))[0], 0.0f);
    EXPECT_EQ (VectorMath::log (VectorMath::splat (0.0f))[0], -100.0f);
}

// Two and four vectors taken as one give each vector's own logarithm and exponential, bit for
// bit: over random lanes and the edges (zero, the tiny limit, subnormals, the exponential's
// clamps, infinity), each lane in every position of the pairs.
TEST (RenderPathEquivalence, PairedVectorMathMatchesEachVectorAlone)
{
    using VectorMath::Float4;
    using VectorMath::Paired;
    // Values on and just beside the places where the functions may change course, so a limit
    // applied differently in the paired form would show.
    const float edges[] = { 0.0f, -0.0f, 1.0e-30f, 1.1e-30f, 1.0e-40f, 1.0f, 0.5f, 0.70710677f, 88.0f, 88.5f, -87.0f, -87.5f,
                            -100.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max() };
    juce::Random random (17);
    // A quarter of the lanes take an edge value with a random sign. The rest suit the logarithm
    // when the argument is even (positive, down to e to the -60) and the exponential when it is
    // odd (from -90 to 90).
    const auto lane = [&] (int i) {
        if (random.nextInt (4) == 0)
            return edges[(size_t) random.nextInt ((int) std::size (edges))] * (random.nextBool() ? 1.0f : -1.0f);
        return (float) (i % 2 == 0 ? std::exp (-60.0 * random.nextDouble()) : -90.0 + 180.0 * random.nextDouble());
    };

    for (int round = 0; round < 20000; ++round)
    {
        // A pair of pairs is four vectors, sixteen lanes in all.
        Paired<Paired<Float4>> x;
        Float4 alone[4];
        // The argument is round + v, so the four lanes of a vector share one kind of value, and a
        // given vector switches kind from one round to the next.
        for (int v = 0; v < 4; ++v)
            for (int i = 0; i < 4; ++i)
                alone[v][i] = lane (round + v);
        x = { { alone[0], alone[1] }, { alone[2], alone[3] } };

        const auto logs = VectorMath::log (x), exps = VectorMath::exp (x);
        // The logarithm is taken of the first pair and the exponential of the second, which is why
        // the single checks further down use vectors 0 and 2.
        const auto pairLogs = VectorMath::log (x.a), pairExps = VectorMath::exp (x.b);
        const Float4 fourLogs[] = { logs.a.a, logs.a.b, logs.b.a, logs.b.b }, fourExps[] = { exps.a.a, exps.a.b, exps.b.a, exps.b.b };

        for (int v = 0; v < 4; ++v)
        {
            const Float4 log = VectorMath::log (alone[v]), exp = VectorMath::exp (alone[v]);
            // Bytes are compared rather than values: == would let 0 and -0 pass as the same and
            // would reject two identical NaNs.
            ASSERT_EQ (std::memcmp (&fourLogs[v], &log, sizeof log), 0) << "round " << round << ", vector " << v;
            ASSERT_EQ (std::memcmp (&fourExps[v], &exp, sizeof exp), 0) << "round " << round << ", vector " << v;
        }

        // A lone pair too.
        const Float4 firstLog = VectorMath::log (alone[0]), thirdExp = VectorMath::exp (alone[2]);
        ASSERT_EQ (std::memcmp (&pairLogs.a, &firstLog, sizeof firstLog), 0);
        ASSERT_EQ (std::memcmp (&pairExps.a, &thirdExp, sizeof thirdExp), 0);
    }
}

namespace
{
// The plain follower and static gain curve over one chunk of expected, applied in place; the
// chunk's largest gain and largest reduction.
struct PlainCompression
{
    // Asked only for its static curve; its own process is not called, so the follower state is the
    // one kept here. The compressor must outlive this object.
    PadCompressor& curve;
    // Attack and release are factors per sample, not seconds: callers pass exp (-1 / (seconds *
    // rate)). An attack of 0.01 s at 48000 Hz gives exp (-1 / 480), about 0.9979.
    float attack, release, makeup;
    // Carries over from one apply to the next, so the chunks must be passed in order and without
    // gaps.
    float envelope = 0.0f;

    std::pair<float, float> apply (juce::AudioBuffer<float>& expected, int start, int n, int channels)
    {
        // Both extremes start afresh for each chunk and leave out the make-up. The reduction can't
        // go below 0, even where the gain exceeds 1.
        float maxGain = 0.0f, reduction = 0.0f;
        for (int i = start; i < start + n; ++i)
        {
            // The first channel alone sets the level. It has to be read before the loop below
            // overwrites that sample with the compressed one.
            const float x = std::abs (expected.getSample (0, i));
            // Moves the envelope towards x, keeping the given share of the distance. From 0
            // towards 1 with a factor of 0.9 it goes to 1 + (0 - 1) * 0.9 = 0.1. Rises use the
            // attack and falls the release; when both are equal the distance is zero and the
            // choice doesn't matter.
            envelope = x + (envelope - x) * (x > envelope ? attack : release);
            const float gain = curve.gainForLevel (envelope);
            maxGain = std::max (maxGain, gain);
            reduction = std::max (reduction, 1.0f - gain);
            for (int c = 0; c < channels; ++c)
                expected.setSample (c, i, expected.getSample (c, i) * gain * makeup);
        }
        return { maxGain, reduction };
    }
};
} // namespace

// The compressor's gains, taken together per chunk, against the static curve sample by sample.
TEST (RenderPathEquivalence, CompressorMatchesItsGainCurveSampleBySample)
{
    // The defaults, a low threshold with a steep ratio, a case without a knee and one with a wide
    // knee of 18.
    const PadCompressor::Settings settings[] = {
        {},
        { -40.0f, 20.0f, 0.0005f, 0.05f, 2.0f, 6.0f },
        { -10.0f, 2.0f, 0.01f, 0.2f, 1.0f, 0.0f },  // hard knee
        { -25.0f, 4.0f, 0.002f, 0.01f, 0.5f, 18.0f },
    };

    auto input = stereoNoise (12000, 7);
    // Only the first channel swells, up to about 1.5 and back to silence every 3142 samples or so.
    // As it alone drives the level, the second channel shows that the gain is taken from the
    // first.
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, input.getSample (0, i) * 3.0f * std::abs (std::sin ((float) i * 0.001f)));

    for (const auto& s : settings)
        for (int block : { 64, 100, 512 })
        {
            // The reference compressor gets the same settings but only answers for its curve; all
            // of its gain riding is done by the plain follower.
            PadCompressor fast, reference;
            for (auto* c : { &fast, &reference })
            {
                c->prepare (48000.0);
                c->setParameters (s);
            }

            auto out = input, expected = input;
            // The factors are computed in double and rounded to float once, as the follower runs
            // in single precision.
            PlainCompression plain { reference, (float) std::exp (-1.0 / (s.attack * 48000.0)), (float) std::exp (-1.0 / (s.release * 48000.0)), s.makeup };

            for (int start = 0; start < input.getNumSamples(); start += block)
            {
                const int n = std::min (block, input.getNumSamples() - start);
                fast.process (juce::AudioSourceChannelInfo (&out, start, n));
                const auto [maxGain, reduction] = plain.apply (expected, start, n, 2);

                // The extremes describe the latest call to process, so they are read after each
                // block and set against that block alone.
                ASSERT_NEAR (fast.getMaxGain(), maxGain, 2e-6f);
                ASSERT_NEAR (fast.getMaxGainReduction(), reduction, 2e-6f);
            }

            for (int c = 0; c < 2; ++c)
                expectClose (out.getReadPointer (c), expected.getReadPointer (c), input.getNumSamples(),
                             "threshold " + std::to_string (s.threshold) + ", block " + std::to_string (block));
        }
}

// A run of lookups (the pan ramp's) gives what one lookup at a time gives, out of range and NaN included.
TEST (RenderPathEquivalence, CurveTableRunsMatchSingleLookups)
{
    std::vector<float> in;
    juce::Random random (13);
    // From -0.2 to 1.2, so values fall outside the range at both ends. With the special values and
    // ramps below, the run has 5213 entries, one more than a multiple of four, which leaves a
    // remainder for a vectorised loop.
    for (int i = 0; i < 4001; ++i)
        in.push_back (-0.2f + 1.4f * random.nextFloat());
    for (float special : { 0.0f, 1.0f, std::nextafter (1.0f, 0.0f), -0.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f })
        in.push_back (special);

    // Pan ramps: slow ones inside one cell, fast ones across many, some running off the ends.
    for (const auto& [start, step] : { std::pair { 0.5f, 1.0e-5f }, { 0.31f, -4.0e-4f }, { 0.02f, -1.0e-4f }, { 0.0f, 1.0f / 239.0f }, { 0.999f, 2.0e-5f } })
    {
        // 241 elements let the ramp with step 1 / 239 reach 1 at element 239 and go past it with
        // the last. The one from 0.02 crosses 0 near element 200, and the one from 0.999 crosses 1
        // near element 50.
        std::vector<float> ramp (241);
        fillRamp (start, step, ramp.data(), (int) ramp.size());
        // Holds the ramp to start + k * step for each element; adding the step again and again
        // would gather rounding error and miss this exact value.
        EXPECT_EQ (ramp[239], start + 239.0f * step);
        in.insert (in.end(), ramp.begin(), ramp.end());
    }

    for (const auto* table : { &PanLaw::left, &PanLaw::right })
    {
        // The whole list goes through in a single call. The comparison is exact, and since NaN
        // equals nothing, a NaN input has to give an ordinary number.
        std::vector<float> out (in.size());
        table->lookup (in.data(), out.data(), in.size());
        for (std::size_t k = 0; k < in.size(); ++k)
            ASSERT_EQ (out[k], table->lookup (in[k])) << "input " << in[k];
    }
}

// The pan ramp mixed in one pass gives what its steps give apart: the ramp, each side's lookup,
// the output gain and the mix, bit for bit, at random starts, steps, gains and lengths, four
// lanes at a time and eight.
TEST (RenderPathEquivalence, PanRampInOnePassMatchesItsSteps)
{
    juce::Random random (29);
    const int maximum = 300;
    // Room for two channels of 300 plus the random offset of up to 7: the last index used is 7 +
    // 300 + 299 = 606 of 608.
    std::vector<float> source (2 * maximum + 8), ramp (maximum);

    for (auto& v : source)
        v = 2.0f * random.nextFloat() - 1.0f;

    for (int trial = 0; trial < 400; ++trial)
    {
        // Lengths from 0 to 300, both included, so an empty ramp and every kind of leftover can
        // come up.
        const int n = random.nextInt (maximum + 1);
        const float start = -0.1f + 1.2f * random.nextFloat();
        // Every third ramp is very slow, at most 5e-5 a sample; the others move up to 5e-3, enough
        // to cross the whole pan range within one run.
        const float step = (random.nextFloat() - 0.5f) * (trial % 3 == 0 ? 1.0e-4f : 1.0e-2f);
        // A gain of exactly 1 comes up every fourth time, since the stepwise form below leaves out
        // the multiplication for it.
        const float gain = trial % 4 == 0 ? 1.0f : 2.0f * random.nextFloat();
        // A mono voice passes the same pointer for both sides, so the two sources overlap
        // completely. The random offset makes the reads start at varying alignments.
        const bool mono = trial % 2 == 0;
        const float* srcLeft = source.data() + random.nextInt (8);
        const float* srcRight = mono ? srcLeft : srcLeft + maximum;

        std::vector<float> expected[2], actual[2];
        for (int side = 0; side < 2; ++side)
        {
            // One element more than is mixed, as a sentinel behind the end. The contents are
            // random rather than zero, which shows that the ramp adds to what is there instead of
            // replacing it.
            expected[side].resize ((std::size_t) n + 1);
            for (auto& v : expected[side])
                v = random.nextFloat() - 0.5f;
            actual[side] = expected[side];
        }

        for (int side = 0; side < 2; ++side)
        {
            // The ramp is written again for each side, because the lookup replaces the positions
            // with gains in the same buffer.
            fillRamp (start, step, ramp.data(), n);
            (side == 0 ? PanLaw::left : PanLaw::right).lookup (ramp.data(), ramp.data(), (std::size_t) n);
            if (gain != 1.0f)
                juce::FloatVectorOperations::multiply (ramp.data(), gain, n);
            juce::FloatVectorOperations::addWithMultiply (expected[side].data(), side == 0 ? srcLeft : srcRight, ramp.data(), n);
        }

        // Four lanes at a time, and eight where the processor runs them.
        for (const bool eight : { false, true })
        {
            // Both widths start from their own copy of the untouched contents; otherwise the
            // second would mix on top of the first.
            std::vector<float> mixed[2] = { actual[0], actual[1] };
            PanLaw::addRamped (mixed[0].data(), mixed[1].data(), srcLeft, srcRight, start, step, gain, n, eight);

            for (int side = 0; side < 2; ++side)
                for (int i = 0; i <= n; ++i) // one past the end: left alone
                    ASSERT_EQ (mixed[side][(std::size_t) i], expected[side][(std::size_t) i])
                        << "trial " << trial << (eight ? ", eight lanes" : "") << ", side " << side << " at " << i << " of " << n;
        }
    }
}

namespace
{
// Thresholds, ratios, times and make-ups over their ranges; every fourth round a hard knee.
PadCompressor::Settings randomCompressorSettings (juce::Random& random, int round)
{
    // Thresholds run from -40 to -5, ratios from 1 to 20, attacks from 0.2 to 20.2 ms, releases
    // from 5 to 305 ms and make-ups from 0.25 to 3.25, so an attack may be slower than its
    // release. Elements of a braced list are evaluated from left to right, which keeps the
    // sequence of random draws the same everywhere.
    return { -40.0f + 35.0f * random.nextFloat(), 1.0f + 19.0f * random.nextFloat(), 0.0002f + 0.02f * random.nextFloat(),
             0.005f + 0.3f * random.nextFloat(), 0.25f + 3.0f * random.nextFloat(), round % 4 == 0 ? 0.0f : 18.0f * random.nextFloat() };
}

// Noise at a random loudness under a slow swell; with silences, a stretch of silence every 2000.
juce::AudioBuffer<float> randomCompressorSignal (juce::Random& random, int channels, int length, bool withSilences)
{
    const float loudness = 0.05f + 2.0f * random.nextFloat();
    juce::AudioBuffer<float> b (channels, length);
    // The silences cover positions 1701 to 1999 of each 2000, as exact zeros. The swell returns to
    // zero about every 1047 samples.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, withSilences && i % 2000 > 1700 ? 0.0f : loudness * (random.nextFloat() - 0.5f) * std::abs (std::sin ((float) i * 0.003f)));
    return b;
}
} // namespace

// The compressor over random settings, block lengths (tails of one to three samples among them)
// and positions in the buffer, mono and stereo, against the follower and the static curve taken
// sample by sample: the gains' extremes and the make-up are taken along the way.
TEST (RenderPathEquivalence, CompressorMatchesItsGainCurveAtRandomBlocks)
{
    juce::Random random (23);

    for (int round = 0; round < 24; ++round)
    {
        const auto s = randomCompressorSettings (random, round);
        const double rate = round % 3 == 0 ? 44100.0 : 48000.0;
        const int channels = 1 + round % 2;
        // Starts up to 39 samples into the buffer, so the processing meets varying alignments and
        // must honour the start position.
        const int offset = random.nextInt (40);
        const int total = 6000;
        auto out = randomCompressorSignal (random, channels, offset + total, false);
        auto expected = out;

        PadCompressor fast, reference;
        for (auto* c : { &fast, &reference })
        {
            c->prepare (rate);
            c->setParameters (s);
        }

        PlainCompression plain { reference, (float) std::exp (-1.0 / (s.attack * rate)), (float) std::exp (-1.0 / (s.release * rate)), s.makeup };
        const auto what = "round " + std::to_string (round);

        for (int start = offset; start < offset + total;)
        {
            // A quarter of the blocks have one to three samples, fewer than one vector of four;
            // the rest have up to 300. The last is cut to what remains.
            const int n = std::min (random.nextInt (4) == 0 ? 1 + random.nextInt (3) : 1 + random.nextInt (300), offset + total - start);
            fast.process (juce::AudioSourceChannelInfo (&out, start, n));
            const auto [maxGain, reduction] = plain.apply (expected, start, n, channels);

            ASSERT_NEAR (fast.getMaxGain(), maxGain, 2e-6f) << what << " at " << start;
            ASSERT_NEAR (fast.getMaxGainReduction(), reduction, 2e-6f) << what << " at " << start;
            start += n;
        }

        for (int c = 0; c < channels; ++c)
        {
            // The samples ahead of the start position were not handed to either side and must be
            // as they were.
            expectClose (out.getReadPointer (c), expected.getReadPointer (c), offset, what + ", before the region");
            expectClose (out.getReadPointer (c, offset), expected.getReadPointer (c, offset), total, what + ", channel " + std::to_string (c));
        }
    }
}

// Where the processor runs AVX2 the compressor takes its gain curve eight levels at a time: the
// same samples, extremes and level as four at a time, bit for bit, over random settings, block
// lengths and positions, mono and stereo, loud, quiet and silent stretches.
TEST (RenderPathEquivalence, CompressorEightLanesMatchFour)
{
    if (! VectorMath::runsEightLanes())
        GTEST_SKIP() << "this processor has no AVX2";

    juce::Random random (31);

    // Behind the plain follower and, where the processor has FMA, behind the fused one.
    for (int round = 0; round < 48; ++round)
    {
        // Odd rounds use the fused follower. Both compressors of a round use the same one, so the
        // number of lanes is the only difference between them.
        const bool fused = round % 2 == 1;
        if (fused && ! PadCompressor::runsFusedFollower())
            continue;

        const auto s = randomCompressorSettings (random, round);
        const int channels = 1 + round % 2;
        const int offset = random.nextInt (40);
        const int total = 6000;
        auto eight = randomCompressorSignal (random, channels, offset + total, true);
        auto four = eight;

        PadCompressor wide, narrow;
        for (auto* c : { &wide, &narrow })
        {
            c->prepare (48000.0);
            c->setParameters (s);
        }

        for (int start = offset; start < offset + total;)
        {
            // Short blocks go up to 11 samples, which covers fewer than eight, exactly eight, and
            // eight with one to three left over.
            const int n = std::min (random.nextInt (4) == 0 ? 1 + random.nextInt (11) : 1 + random.nextInt (300), offset + total - start);
            wide.process (juce::AudioSourceChannelInfo (&eight, start, n), true, fused);
            narrow.process (juce::AudioSourceChannelInfo (&four, start, n), false, fused);
            // Exact equality, unlike the comparison with the plain form: the width must not alter
            // the result at all. As the level carries over, a difference in one block would also
            // spread to later ones.
            ASSERT_EQ (wide.getMaxGain(), narrow.getMaxGain()) << "round " << round << " at " << start;
            ASSERT_EQ (wide.getMaxGainReduction(), narrow.getMaxGainReduction()) << "round " << round << " at " << start;
            start += n;
        }

        // Starts at 0 rather than at the offset, so the samples ahead of the processed region are
        // checked too.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < offset + total; ++i)
                ASSERT_EQ (eight.getSample (c, i), four.getSample (c, i)) << "round " << round << ", channel " << c << " at " << i;
    }
}

// The fused level follower and the plain one against the recursion in double precision, over
// random settings (attacks slower than releases among them), signals with silences and loud
// onsets, and the follower's run cut at random lengths: the fused level stays within a few
// units in the last place, and its error does not grow along the signal.
TEST (RenderPathEquivalence, CompressorsFusedFollowerTracksThePlainForm)
{
    if (! PadCompressor::runsFusedFollower())
        GTEST_SKIP() << "this processor has no FMA";

    juce::Random random (41);
    double worstFused = 0.0, worstPlain = 0.0;

    for (int round = 0; round < 24; ++round)
    {
        const auto s = randomCompressorSettings (random, round);
        const double rate = round % 3 == 0 ? 44100.0 : 48000.0;
        auto signal = randomCompressorSignal (random, 1, 8000, true);
        // Overwrites single samples with peaks of 0.5 to 3.5 of either sign, the first at sample 0
        // and the others 1000 to 2999 apart, so the level has to jump up from low values at
        // irregular places.
        for (int i = 0; i < signal.getNumSamples(); i += 1000 + random.nextInt (2000))
            signal.setSample (0, i, (random.nextBool() ? 1.0f : -1.0f) * (0.5f + 3.0f * random.nextFloat()));

        PadCompressor fused, plain;
        for (auto* c : { &fused, &plain })
        {
            c->prepare (rate);
            c->setParameters (s);
        }

        const int length = signal.getNumSamples();
        std::vector<float> fusedLevels ((size_t) length), plainLevels ((size_t) length);
        // Both followers get the same cuts, and their levels carry over from call to call. The
        // signal is only read, so one buffer serves both.
        for (int start = 0; start < length;)
        {
            const int n = std::min (1 + random.nextInt (300), length - start);
            fused.followLevels (signal.getReadPointer (0, start), fusedLevels.data() + start, n, true);
            plain.followLevels (signal.getReadPointer (0, start), plainLevels.data() + start, n, false);
            start += n;
        }

        // The factors are rounded to float before being used in double. What is measured is then
        // the error of the recursion alone, not that of the coefficients.
        const double a = (float) std::exp (-1.0 / (s.attack * rate)), r = (float) std::exp (-1.0 / (s.release * rate));
        double exact = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double x = std::abs ((double) signal.getSample (0, i));
            exact = x + (exact - x) * (x > exact ? a : r);
            // Keeps the division defined if the exact level is zero.
            const double scale = std::max (exact, 1.0e-30);
            worstFused = std::max (worstFused, std::abs (fusedLevels[(size_t) i] - exact) / scale);
            worstPlain = std::max (worstPlain, std::abs (plainLevels[(size_t) i] - exact) / scale);
            // Checked at each sample against the current level, so an error that grew along the
            // signal would be caught where it first passes one part in 100000.
            ASSERT_LT (std::abs (fusedLevels[(size_t) i] - exact), 1.0e-5 * scale) << "round " << round << " at " << i;
        }
    }

    // The plain form's product and difference cancel on a rise from a low level; the fused form
    // rounds once.
    EXPECT_LE (worstFused, worstPlain) << "fused " << worstFused << ", plain " << worstPlain;
}

// The analyses' halves of the compressor: decibels and gains eight levels at a time against
// four, over runs of random lengths and offsets, byte for byte.
TEST (RenderPathEquivalence, CompressorGainsForLevelsInEightLanesMatchFour)
{
    if (! VectorMath::runsEightLanes())
        GTEST_SKIP() << "this processor has no AVX2";

    juce::Random random (37);

    for (int round = 0; round < 24; ++round)
    {
        PadCompressor compressor;
        compressor.prepare (48000.0);
        compressor.setParameters (randomCompressorSettings (random, round));
        const auto signal = randomCompressorSignal (random, 1, 4000, true);
        std::vector<float> levels ((size_t) signal.getNumSamples());
        // The levels are followed once and shared, so the two widths start from identical input.
        compressor.followLevels (signal.getReadPointer (0), levels.data(), signal.getNumSamples());

        for (int start = 0; start < (int) levels.size();)
        {
            const int n = std::min (random.nextInt (4) == 0 ? 1 + random.nextInt (11) : 1 + random.nextInt (300), (int) levels.size() - start);
            // Both decibel buffers start from the same odd value, so an element that only one
            // width writes stands out. The vectors are exactly n long, with no slack behind the
            // end.
            std::vector<float> dbWide ((size_t) n, -7.0f), dbFour ((size_t) n, -7.0f), wide ((size_t) n), four ((size_t) n);
            PadCompressor::decibelsOfLevels (levels.data() + start, dbWide.data(), n, true);
            PadCompressor::decibelsOfLevels (levels.data() + start, dbFour.data(), n, false);
            // Each width works from the decibels it computed itself, so the two halves are tested
            // together, as a chain.
            compressor.gainsForLevels (levels.data() + start, dbWide.data(), wide.data(), n, true);
            compressor.gainsForLevels (levels.data() + start, dbFour.data(), four.data(), n, false);
            ASSERT_EQ (std::memcmp (dbWide.data(), dbFour.data(), (size_t) n * sizeof (float)), 0) << "round " << round << " at " << start;
            ASSERT_EQ (std::memcmp (wide.data(), four.data(), (size_t) n * sizeof (float)), 0) << "round " << round << " at " << start;
            start += n;
        }
    }
}

// The state-variable filters' cutoff prewarp against the library's tangent: the coefficient
// within its last bit, and a tone glide filtered with the designs against the same
// glide through coefficients from std::tan, sample by sample within -100 dB of the signal.
TEST (RenderPathEquivalence, TptDesignTracksTheLibraryTangent)
{
    juce::Random random (29);
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };

    for (int i = 0; i < 200000; ++i)
    {
        const double rate = rates[i % 5];
        // The first ten draws step evenly up to 0.49 of the rate, the top of the range, using each
        // rate twice. The others are spread logarithmically from 1 Hz to that top, 23520 Hz at
        // 48000.
        const float frequency = i < 10 ? (float) (0.049 * (i + 1) * rate) : (float) std::exp (std::log (0.49 * rate) * random.nextDouble());
        const double exact = std::tan (std::numbers::pi * frequency / rate);
        const float g = TptFilter::design (rate, frequency).g, expected = (float) exact;
        // Accepts the rounded tangent or the float directly on either side of it. At 0.49 of the
        // rate the tangent is about 31.8, so 100 lies above all values here and merely gives the
        // upward direction.
        ASSERT_TRUE (g == expected || g == std::nextafter (expected, 0.0f) || g == std::nextafter (expected, 100.0f)) << frequency << " Hz at " << rate;
    }

    // One filter of each type through a glide over the whole range, at random call lengths.
    const auto input = stereoNoise (24000, 31);
    constexpr double rate = 48000.0;

    for (auto type : { TptFilter::Type::lowPass, TptFilter::Type::highPass, TptFilter::Type::bandPass })
    {
        TptFilter fast;
        fast.setType (type);
        // The reference's two integrator states, in double. They run through the whole glide and
        // are not reset when the cutoff changes.
        double s1 = 0.0, s2 = 0.0;
        auto out = channelOf (input, 0);
        float* channels[1] = { out.getWritePointer (0) };

        for (int start = 0; start < input.getNumSamples();)
        {
            const int n = std::min (1 + random.nextInt (97), input.getNumSamples() - start);
            // Rises by equal ratios from 20 Hz towards 23520 Hz; halfway through the signal it is
            // at about 686 Hz.
            const float frequency = (float) (20.0 * std::pow (0.49 * rate / 20.0, (double) start / input.getNumSamples()));
            fast.setCutOffFrequency (rate, frequency);
            fast.process (channels, 1, start, n);

            // The tangent comes from the library, rounded to float like the filter's own
            // coefficient. The damping is read back from the filter, so this test compares the
            // tangent and the recursion, not the choice of damping.
            const double g = (float) std::tan (std::numbers::pi * frequency / rate), R2 = fast.getCoefficients().R2;
            const double h = (float) (1.0 / (1.0 + R2 * g + g * g));

            for (int j = start; j < start + n; ++j)
            {
                // Solves the feedback loop for the high output directly from the input and the two
                // states; h is the reciprocal that makes this possible without a delay in the
                // loop. Band and low then follow from it in turn.
                const double high = (input.getSample (0, j) - s1 * R2 - s1 * g - s2) * h;
                const double band = high * g + s1;
                const double low = band * g + s2;
                // The states are updated only after all three outputs are known, since those need
                // the states of the previous sample. Changing s1 earlier would alter band.
                s1 = high * g + band;
                s2 = band * g + low;
                const double expected = type == TptFilter::Type::lowPass ? low : type == TptFilter::Type::bandPass ? band : high;
                // 1e-5 is -100 dB, and 0.5 is the peak of the noise, so the limit is a fixed 5e-6,
                // in the quiet stretches as well.
                ASSERT_NEAR (out.getSample (0, j), expected, 1e-5 * 0.5) << "type " << (int) type << " at " << j << ", " << frequency << " Hz";
            }

            start += n;
        }
    }
}
