#include "engine/CurveTable.h"

#include <algorithm>

void buildCurveTable (CurveTable& table, std::function<float (float)> fn, float minimum, float maximum)
{
    table.minimum = minimum;
    table.maximum = maximum;
    table.scale = 511.0f / (maximum - minimum);
    table.offset = -minimum * table.scale;

    for (int i = 0; i < 512; ++i)
    {
        const float v = std::clamp (minimum + (maximum - minimum) * (float) i / 511.0f, minimum, maximum);
        table.entries[(std::size_t) i] = fn (v);
    }

    table.entries[512] = table.entries[511];
}

float CurveTable::lookup (float v) const noexcept
{
    // Written so that a NaN lands on the minimum rather than outside the array.
    const float c = v > minimum ? (v < maximum ? v : maximum) : minimum;
    const float q = c * scale + offset;
    const int i = std::clamp ((int) q, 0, size - 2);
    const float a = entries[(std::size_t) i];
    return a + (entries[(std::size_t) i + 1] - a) * (q - (float) i);
}

void CurveTable::lookup (const float* in, float* out, std::size_t count) const noexcept
{
    std::size_t k = 0;

    for (; k + 4 <= count; k += 4)
    {
        const float v0 = lookup (in[k]);
        const float v1 = lookup (in[k + 1]);
        const float v2 = lookup (in[k + 2]);
        const float v3 = lookup (in[k + 3]);
        out[k] = v0;
        out[k + 1] = v1;
        out[k + 2] = v2;
        out[k + 3] = v3;
    }

    for (; k < count; ++k)
        out[k] = lookup (in[k]);
}

void fillRamp (float start, float step, float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = start + (float) i * step;
}
