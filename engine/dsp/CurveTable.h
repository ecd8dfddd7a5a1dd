#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "engine/dsp/VectorMath.h"

// A 513-entry lookup table of a function over [minimum, maximum], read with linear
// interpolation. Entry 512 repeats entry 511 so that a lookup at the maximum stays inside.
struct CurveTable
{
    static constexpr int size = 513;

    std::array<float, size> entries {};
    // Entry i and the step to entry i + 1, side by side: one load per interpolated value.
    std::array<float, 2 * size> cells {};
    float minimum = 0.0f;
    float maximum = 1.0f;
    float scale = 511.0f;
    float offset = 0.0f;

    float lookup (float v) const noexcept;

    // in and out may be the same block.
    void lookup (const float* in, float* out, std::size_t count) const noexcept;

    // lookup in two steps, four values at a time (or eight, in code built for AVX2): the cells
    // the values fall in with the fractions into them, then the interpolated values there. Tables
    // over the same range share the first. The range is held in values of the reader's own: a
    // loop that stores floats would otherwise read it again at every step, since a store might
    // have changed it.
    template <typename F>
    struct Reader
    {
        F minimum, maximum, scale, offset;
        const float* cells;

        VANTOR_LANES_INLINE void locate (F v, VectorMath::IntOf<F>& cell, F& fraction) const noexcept;
        VANTOR_LANES_INLINE F at (VectorMath::IntOf<F> cell, F fraction) const noexcept;
    };

    template <typename F>
    VANTOR_LANES_INLINE Reader<F> reader() const noexcept
    {
        return { F {} + minimum, F {} + maximum, F {} + scale, F {} + offset, cells.data() };
    }
    bool sharesCellsWith (const CurveTable& other) const noexcept
    {
        return minimum == other.minimum && maximum == other.maximum && scale == other.scale && offset == other.offset;
    }
};

#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

template <typename F>
VANTOR_LANES_INLINE void CurveTable::Reader<F>::locate (F v, VectorMath::IntOf<F>& cell, F& fraction) const noexcept
{
    using namespace VectorMath;
    using I = IntOf<F>;
    // max and min give their second operand for a NaN: NaN lands on the minimum. Clamping q
    // before the truncation picks the same cell as clamping the index after it.
    const F c = minOf (maxOf (v, minimum), maximum);
    const F q = c * scale + offset;
    cell = __builtin_convertvector (minOf (maxOf (q, F {} + 0.0f), F {} + (float) (size - 2)), I);
    fraction = q - __builtin_convertvector (cell, F);
}

template <typename F>
VANTOR_LANES_INLINE F CurveTable::Reader<F>::at (VectorMath::IntOf<F> i, F fraction) const noexcept
{
    constexpr int width = (int) (sizeof (F) / sizeof (float));
    F a, step;

    // A slow ramp (a pan move) stays in one cell for many values: one read serves them all.
    if (VectorMath::allTrue (i == (VectorMath::IntOf<F> {} + i[0])))
    {
        const float* cell = cells + 2 * i[0];
        a = F {} + cell[0];
        step = F {} + cell[1];
    }
    else
    {
        for (int k = 0; k < width; ++k)
        {
            const float* cell = cells + 2 * i[k];
            a[k] = cell[0];
            step[k] = cell[1];
        }
    }

    return a + step * fraction;
}

#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif

void buildCurveTable (CurveTable& table, std::function<float (float)> fn, float minimum, float maximum);

// values[i] = start + i * step.
void fillRamp (float start, float step, float* values, int count) noexcept;
