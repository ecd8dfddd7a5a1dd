#pragma once

#include <array>
#include <cstddef>
#include <functional>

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
};

void buildCurveTable (CurveTable& table, std::function<float (float)> fn, float minimum, float maximum);

// values[i] = start + i * step.
void fillRamp (float start, float step, float* values, int count) noexcept;
