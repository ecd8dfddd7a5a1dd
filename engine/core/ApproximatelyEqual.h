#pragma once

#include <cmath>
#include <limits>

// Equality within two epsilons of the magnitude, or below the smallest normal number.
// The engine's curves and smoothers compare with this, so a value that went through a
// single rounding still counts as the same setting.
template <typename T>
constexpr bool approximatelyEqual (T a, T b) noexcept
{
    const T difference = a > b ? a - b : b - a;
    const T sum = a + b;
    const T magnitude = sum < T (0) ? -sum : sum;
    return difference < T (2) * std::numeric_limits<T>::epsilon() * magnitude
        || difference < std::numeric_limits<T>::min();
}
