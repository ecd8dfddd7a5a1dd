#include "engine/dsp/PanLaw.h"

#include <cmath>
#include <cstring>

namespace
{
CurveTable makeTable (double (*gain) (double))
{
    CurveTable table;
    buildCurveTable (table, [gain] (float p) { return (float) gain (p); }, 0.0f, 1.0f);
    return table;
}

double leftGain (double p) { return 1.1 - 1.1 * std::pow (p, 2.9); }
double rightGain (double p) { return 1.1 - 1.1 * std::pow (1.0 - p, 2.9); }
} // namespace

const CurveTable PanLaw::left = makeTable (leftGain);
const CurveTable PanLaw::right = makeTable (rightGain);

// The eight-lane types pass only between functions that always inline into one built for AVX2:
// the calling convention the compiler warns of is never used.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
// dest + src * g for a group. Not a lambda: a lambda's body is built for the baseline set
// whatever its caller's target, and eight lanes must not cross a call into it.
template <typename F>
VANTOR_LANES_INLINE void mixGroup (float* dest, const float* src, const F& g) noexcept
{
    F d, s;
    std::memcpy (&d, dest, sizeof d);
    std::memcpy (&s, src, sizeof s);
    d = d + s * g;
    std::memcpy (dest, &d, sizeof d);
}

// addRamped over whole groups of F's width from sample first on; returns where they end.
template <typename F>
VANTOR_LANES_INLINE int addRampedGroups (float* destLeft, float* destRight, const float* srcLeft, const float* srcRight, float start, float step,
                                         float gain, int first, int n) noexcept
{
    using I = VectorMath::IntOf<F>;
    constexpr int width = (int) (sizeof (F) / sizeof (float));
    const bool shared = PanLaw::left.sharesCellsWith (PanLaw::right);
    const auto left = PanLaw::left.reader<F>(), right = PanLaw::right.reader<F>();
    const bool scaled = gain != 1.0f;
    const F starts = F {} + start, steps = F {} + step, gains = F {} + gain;
    F index;
    for (int k = 0; k < width; ++k)
        index[k] = (float) (first + k);

    int i = first;

    for (; i + width <= n; i += width)
    {
        const F position = starts + index * steps;
        index += F {} + (float) width;
        I cell;
        F fraction;
        left.locate (position, cell, fraction);
        F gainLeft = left.at (cell, fraction);

        if (! shared)
            right.locate (position, cell, fraction);

        F gainRight = right.at (cell, fraction);

        if (scaled)
        {
            gainLeft *= gains;
            gainRight *= gains;
        }

        mixGroup (destLeft + i, srcLeft + i, gainLeft);
        mixGroup (destRight + i, srcRight + i, gainRight);
    }

    return i;
}

VANTOR_EIGHT_LANES int addRampedEight (float* destLeft, float* destRight, const float* srcLeft, const float* srcRight, float start, float step,
                                       float gain, int n) noexcept
{
    return addRampedGroups<VectorMath::Float8> (destLeft, destRight, srcLeft, srcRight, start, step, gain, 0, n);
}
} // namespace

void PanLaw::addRamped (float* destLeft, float* destRight, const float* srcLeft, const float* srcRight, float start, float step, float gain,
                        int n) noexcept
{
    addRamped (destLeft, destRight, srcLeft, srcRight, start, step, gain, n, true);
}

void PanLaw::addRamped (float* destLeft, float* destRight, const float* srcLeft, const float* srcRight, float start, float step, float gain,
                        int n, bool eightLanes) noexcept
{
    int i = 0;

    if (eightLanes && VectorMath::runsEightLanes())
        i = addRampedEight (destLeft, destRight, srcLeft, srcRight, start, step, gain, n);

    // Groups of four go on where those of eight ended, then single samples.
    i = addRampedGroups<VectorMath::Float4> (destLeft, destRight, srcLeft, srcRight, start, step, gain, i, n);

    const bool scaled = gain != 1.0f;

    for (; i < n; ++i)
    {
        const float position = start + (float) i * step;
        float gainLeft = left.lookup (position), gainRight = right.lookup (position);

        if (scaled)
        {
            gainLeft *= gain;
            gainRight *= gain;
        }

        destLeft[i] = destLeft[i] + srcLeft[i] * gainLeft;
        destRight[i] = destRight[i] + srcRight[i] * gainRight;
    }
}
