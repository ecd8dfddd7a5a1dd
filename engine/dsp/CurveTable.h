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

    // lookup in two steps, four values at a time: the cells the values fall in with the fractions
    // into them, then the interpolated values there. Tables over the same range share the first.
    void locate (VectorMath::Float4 v, VectorMath::Int4& cell, VectorMath::Float4& fraction) const noexcept;
    VectorMath::Float4 at (VectorMath::Int4 cell, VectorMath::Float4 fraction) const noexcept;
    bool sharesCellsWith (const CurveTable& other) const noexcept
    {
        return minimum == other.minimum && maximum == other.maximum && scale == other.scale && offset == other.offset;
    }
};

inline void CurveTable::locate (VectorMath::Float4 v, VectorMath::Int4& cell, VectorMath::Float4& fraction) const noexcept
{
    using namespace VectorMath;
    // max and min give their second operand for a NaN: NaN lands on the minimum. Clamping q
    // before the truncation picks the same cell as clamping the index after it.
    const Float4 c = min (max (v, splat (minimum)), splat (maximum));
    const Float4 q = c * splat (scale) + splat (offset);
    cell = __builtin_convertvector (min (max (q, splat (0.0f)), splat ((float) (size - 2))), Int4);
    fraction = q - __builtin_convertvector (cell, Float4);
}

inline VectorMath::Float4 CurveTable::at (VectorMath::Int4 i, VectorMath::Float4 fraction) const noexcept
{
    using namespace VectorMath;
    Float4 a, step;

    // A slow ramp (a pan move) stays in one cell for many values: one read serves four.
    if (allTrue (i == splat (i[0])))
    {
        const float* cell = cells.data() + 2 * i[0];
        a = splat (cell[0]);
        step = splat (cell[1]);
    }
    else
    {
        const float* c0 = cells.data() + 2 * i[0];
        const float* c1 = cells.data() + 2 * i[1];
        const float* c2 = cells.data() + 2 * i[2];
        const float* c3 = cells.data() + 2 * i[3];
        a = Float4 { c0[0], c1[0], c2[0], c3[0] };
        step = Float4 { c0[1], c1[1], c2[1], c3[1] };
    }

    return a + step * fraction;
}

void buildCurveTable (CurveTable& table, std::function<float (float)> fn, float minimum, float maximum);

// values[i] = start + i * step.
void fillRamp (float start, float step, float* values, int count) noexcept;
