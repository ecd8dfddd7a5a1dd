/*
 * Warps the amount once, then reads the times and curvatures of the result from small lookup
 * envelopes whose axis is the warped amount, not time. Most of these depend on length, so they are
 * rebuilt on each call and no state is kept. The hold lookup is built before the decay lookup,
 * which searches it for its knee.
 */
#include "engine/dsp/ShapeEnvelope.h"

namespace
{
using Envelope3 = MSEGEnvelope<3>;
using Envelope4 = MSEGEnvelope<4>;
using Envelope5 = MSEGEnvelope<5>;

constexpr double attackKnee = 0.7341030240058899;

Envelope4 attackTimeCurve (float length) noexcept
{
    const float tail = 0.17f * length;

    // Points are kept only while their values do not fall: at length 0.1 the tail is 0.017, below
    // the knee's 0.025, so the next case leaves it out. Points at 2.0 fill the fixed array.
    if (length > 0.025f && tail > 0.025f)
        return { { { { 0.54, 0.0f, 2.0 }, { attackKnee, 0.025f, 1.0 }, { 0.85, tail, 1.0 }, { 1.0, length, 1.0 } } } };

    if (length > 0.025f)
        return { { { { 0.54, 0.0f, 2.0 }, { attackKnee, 0.025f, 1.0 }, { 1.0, length, 1.0 }, { 2.0, length, 1.0 } } } };

    return { { { { 0.54, 0.0f, 1.0 }, { 0.85, tail, 1.0 }, { 1.0, length, 1.0 }, { 2.0, length, 1.0 } } } };
}

Envelope5 holdTimeCurve (float length) noexcept
{
    if (length >= 0.5f)
        return { { { { 0.01, 0.02f, 1.0 }, { 0.3, 0.3f, 1.0 }, { 0.47, length, 1.0 }, { 0.52, length, 1.0 }, { 1.0, 0.0f, 1.0 } } } };

    // A single-precision 0.04 lies below the double 0.04 and counts as shorter.
    const float shortest = (double) length >= 0.04 ? 0.02f : 0.01f;
    return { { { { 0.0, shortest, 1.0 }, { 0.47, length, 1.0 }, { 1.0, length, 1.0 }, { 1.0, length, 1.0 }, { 1.0, length, 1.0 } } } };
}

// The amount at which the hold time first passes the given time, or a negative value.
double firstCrossing (const Envelope5& curve, double target) noexcept
{
    for (std::size_t i = 0; i + 1 < curve.points.size(); ++i)
    {
        const auto& from = curve.points[i];
        const auto& to = curve.points[i + 1];
        const double start = from.time;
        const double duration = to.time - from.time;
        const float p = from.value;
        const float q = to.value;
        const double low = std::min (p, q);
        const double high = std::max (p, q);

        // Strict comparisons mean that merely touching the target is no crossing; skipping flat
        // and zero-length segments also avoids dividing by zero below.
        if (! (low < target && target < high) || approximatelyEqual (p, q) || approximatelyEqual (duration, 0.0))
            continue;

        if (approximatelyEqual (from.curve, 1.0))
            return start + (target - p) / (((double) q - p) / duration);

        // Inverts low + |q - p| * r^curve. Since r counts from the lower end, a falling segment
        // needs 1 - r.
        const double r = std::pow ((target - low) / std::abs ((double) q - p), 1.0 / std::max (from.curve, 1e-6));
        return q < p ? start + (1.0 - r) * duration : start + r * duration;
    }

    return -1.0;
}

Envelope3 decayTimeCurve (double warped, float length, const Envelope5& holdCurve) noexcept
{
    // The knee sits where the hold passes 0.03: at length 0.5 the hold rises from 0.02 at 0.01 to
    // 0.3 at 0.3, giving about 0.0204. No crossing returns -1, which becomes 0.
    double kneeTime = 0.0;
    float kneeValue = 0.005f;

    // The length is widened to double, so a single-precision 0.03 counts as below 0.03.
    if (warped < 0.5 && (double) length > 0.03)
        kneeTime = std::max (0.0, firstCrossing (holdCurve, 0.03));
    else if (warped < 0.5 && (double) length < 0.03)
        kneeValue = 0.001f;

    return { { { { 0.0, 0.001f, 0.8 }, { kneeTime, kneeValue, 0.8 }, { 0.25, length, 1.0 } } } };
}
} // namespace

MSEGEnvelope<4> makeShapeEnvelope (double amount, float length) noexcept
{
    static constexpr Envelope3 warp { { { { 0.0, 0.0f, 2.0 }, { 0.5, 0.5f, 0.4 }, { 1.0, 1.0f, 1.0 } } } };
    static constexpr MSEGEnvelope<2> attackCurveCurve { { { { 0.9, 0.5f, 0.5 }, { 1.0, 1.0f, 1.0 } } } };
    static constexpr Envelope3 decayCurveCurve { { { { 0.0, 2.0f, 1.0 }, { 0.2, 3.5f, 1.0 }, { 0.4, 1.0f, 1.0 } } } };

    const double m = warp.valueAt (amount);
    const float attack = attackTimeCurve (length).valueAt (m);
    float hold;
    float decay;

    if (m < 0.5)
    {
        const auto holdCurve = holdTimeCurve (length);
        hold = holdCurve.valueAt (m);
        decay = decayTimeCurve (m, length, holdCurve).valueAt (m);
    }
    else
    {
        // Hold takes what the attack leaves, so the envelope ends at length without a decay.
        hold = length - attack;
        decay = 0.0f;
    }

    const float attackCurve = attackCurveCurve.valueAt (m);
    const float decayCurve = decayCurveCurve.valueAt (m);
    const float holdEnd = attack + hold;

    // The last time is capped because hold plus decay can overrun: at m = 0.25 the decay alone
    // equals length.
    return { { { { 0.0, 0.0f, attackCurve },
                 { attack, 1.0f, 1.0 },
                 { holdEnd, 1.0f, decayCurve },
                 { std::min (length, holdEnd + decay), 0.0f, 1.0 } } } };
}
