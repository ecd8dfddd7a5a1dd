/*
 * Samples a function at 512 evenly spaced inputs, so that later evaluations need only table reads
 * and linear interpolation. Building also stores the scale and offset with which both lookups turn
 * an input into a fractional table position, so it must come first. A separate helper writes
 * evenly stepped values.
 */
#include "engine/CurveTable.h"

#include <algorithm>
#include <cstring>

#include "engine/VectorMath.h"

void buildCurveTable (CurveTable& table, std::function<float (float)> fn, float minimum, float maximum)
{
    table.minimum = minimum;
    table.maximum = maximum;
    // Over -1 to 1, scale and offset are both 255.5, so input 0 gives position 255.5, halfway
    // between entries 255 and 256.
    table.scale = 511.0f / (maximum - minimum);
    table.offset = -minimum * table.scale;

    for (int i = 0; i < 512; ++i)
    {
        // Rounding could carry the last inputs past maximum; the clamp keeps fn inside its range.
        const float v = std::clamp (minimum + (maximum - minimum) * (float) i / 511.0f, minimum, maximum);
        table.entries[(std::size_t) i] = fn (v);
    }

    // Gives entry 511 an equal right-hand neighbour, so interpolating from it stays at the last
    // value.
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
    using namespace VectorMath;
    const Float4 low = splat (minimum), high = splat (maximum);
    const Float4 scale4 = splat (scale), offset4 = splat (offset);
    std::size_t k = 0;

    // The scalar lookup's arithmetic, four values at a time; only the table reads stay scalar.
    for (; k + 4 <= count; k += 4)
    {
        Float4 v;
        // Copying needs no alignment, and loading four before storing four lets in and out be the
        // same array.
        std::memcpy (&v, in + k, sizeof v);
        const Float4 c = select (v > low, select (v < high, v, high), low);
        const Float4 q = c * scale4 + offset4;
        Int4 i = __builtin_convertvector (q, Int4);
        i = i < splat (0) ? splat (0) : i;
        i = i > splat (size - 2) ? splat (size - 2) : i;
        const Float4 a { entries[(std::size_t) i[0]], entries[(std::size_t) i[1]], entries[(std::size_t) i[2]], entries[(std::size_t) i[3]] };
        const Float4 b { entries[(std::size_t) i[0] + 1], entries[(std::size_t) i[1] + 1], entries[(std::size_t) i[2] + 1], entries[(std::size_t) i[3] + 1] };
        const Float4 result = a + (b - a) * (q - __builtin_convertvector (i, Float4));
        std::memcpy (out + k, &result, sizeof result);
    }

    for (; k < count; ++k)
        out[k] = lookup (in[k]);
}

void fillRamp (float start, float step, float* values, int count) noexcept
{
    // Multiplying by the index keeps rounding errors from accumulating as repeated addition would.
    for (int i = 0; i < count; ++i)
        values[i] = start + (float) i * step;
}
