/*
 * Samples a function at 512 evenly spaced points and reads it back by linear interpolation.
 * buildCurveTable fills both layouts of the data: entries for the scalar lookup, cells for the
 * vector reader that the block lookup uses before finishing its tail with the scalar one. fillRamp
 * stands apart and uses no table.
 */
#include "engine/dsp/CurveTable.h"

#include <algorithm>
#include <cstring>

#include "engine/dsp/VectorMath.h"

void buildCurveTable (CurveTable& table, std::function<float (float)> fn, float minimum, float maximum)
{
    table.minimum = minimum;
    table.maximum = maximum;
    // Together these map minimum to 0 and maximum to 511: over [-1, 1] both are 255.5, so v = 0
    // falls halfway between entries 255 and 256.
    table.scale = 511.0f / (maximum - minimum);
    table.offset = -minimum * table.scale;

    for (int i = 0; i < 512; ++i)
    {
        // The clamp keeps rounding from handing fn a value just outside the range.
        const float v = std::clamp (minimum + (maximum - minimum) * (float) i / 511.0f, minimum, maximum);
        table.entries[(std::size_t) i] = fn (v);
    }

    table.entries[512] = table.entries[511];

    for (std::size_t i = 0; i < (std::size_t) CurveTable::size; ++i)
    {
        table.cells[2 * i] = table.entries[i];
        table.cells[2 * i + 1] = i + 1 < (std::size_t) CurveTable::size ? table.entries[i + 1] - table.entries[i] : 0.0f;
    }
}

float CurveTable::lookup (float v) const noexcept
{
    // Written so that a NaN lands on the minimum rather than outside the array.
    const float c = v > minimum ? (v < maximum ? v : maximum) : minimum;
    const float q = c * scale + offset;
    // The index stops at 511 so that i + 1 stays inside; there both entries are equal and the
    // fraction has no effect.
    const int i = std::clamp ((int) q, 0, size - 2);
    const float a = entries[(std::size_t) i];
    return a + (entries[(std::size_t) i + 1] - a) * (q - (float) i);
}

void CurveTable::lookup (const float* in, float* out, std::size_t count) const noexcept
{
    using namespace VectorMath;
    std::size_t k = 0;
    const auto table = reader<Float4>();

    // The scalar lookup's arithmetic, four values at a time.
    for (; k + 4 <= count; k += 4)
    {
        Float4 v, fraction;
        Int4 cell;
        std::memcpy (&v, in + k, sizeof v);
        table.locate (v, cell, fraction);
        const Float4 result = table.at (cell, fraction);
        std::memcpy (out + k, &result, sizeof result);
    }

    for (; k < count; ++k)
        out[k] = lookup (in[k]);
}

void fillRamp (float start, float step, float* values, int count) noexcept
{
    using namespace VectorMath;
    const Float4 start4 = splat (start), step4 = splat (step);
    Float4 index = { 0.0f, 1.0f, 2.0f, 3.0f };
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        // Multiplying the index afresh keeps rounding errors from adding up along the ramp.
        const Float4 v = start4 + index * step4;
        std::memcpy (values + i, &v, sizeof v);
        index += splat (4.0f);
    }

    for (; i < count; ++i)
        values[i] = start + (float) i * step;
}
