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

void PanLaw::addRamped (float* destLeft, float* destRight, const float* srcLeft, const float* srcRight, float start, float step, float gain,
                        int n) noexcept
{
    using namespace VectorMath;
    const bool shared = left.sharesCellsWith (right);
    const bool scaled = gain != 1.0f;
    const Float4 start4 = splat (start), step4 = splat (step), gain4 = splat (gain);
    Float4 index = { 0.0f, 1.0f, 2.0f, 3.0f };
    int i = 0;

    const auto mix = [] (float* dest, const float* src, Float4 g) {
        Float4 d, s;
        std::memcpy (&d, dest, sizeof d);
        std::memcpy (&s, src, sizeof s);
        d = d + s * g;
        std::memcpy (dest, &d, sizeof d);
    };

    for (; i + 4 <= n; i += 4)
    {
        const Float4 position = start4 + index * step4;
        index += splat (4.0f);
        Int4 cell;
        Float4 fraction;
        left.locate (position, cell, fraction);
        Float4 gainLeft = left.at (cell, fraction);

        if (! shared)
            right.locate (position, cell, fraction);

        Float4 gainRight = right.at (cell, fraction);

        if (scaled)
        {
            gainLeft *= gain4;
            gainRight *= gain4;
        }

        mix (destLeft + i, srcLeft + i, gainLeft);
        mix (destRight + i, srcRight + i, gainRight);
    }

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
