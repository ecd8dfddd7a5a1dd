#pragma once

#include <algorithm>
#include <cmath>

// Sums of squares for the analyses, kept in four running sums: one sum waits on each addition
// before it, four let the processor run four at once. The order of the additions differs from
// a single sum's by far less than the last bit of the float each result ends in.
namespace SquareSums
{
// Adds the squares of x[0..n) (in double) to sum and raises peak to the largest |x[i]|.
inline void addSquaresAndPeak (const float* x, int n, double& sum, float& peak) noexcept
{
    double s[4] { 0.0, 0.0, 0.0, 0.0 };
    float p[4] { peak, peak, peak, peak };
    int i = 0;

    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
        {
            s[k] += (double) x[i + k] * x[i + k];
            p[k] = std::max (p[k], std::abs (x[i + k]));
        }

    for (; i < n; ++i)
    {
        s[0] += (double) x[i] * x[i];
        p[0] = std::max (p[0], std::abs (x[i]));
    }

    sum += (s[0] + s[1]) + (s[2] + s[3]);
    peak = std::max (std::max (p[0], p[1]), std::max (p[2], p[3]));
}

// The sum of the squares of x[i] * g[i], each product rounded to float first, as a gained sample is.
inline double ofProducts (const float* x, const float* g, int n) noexcept
{
    double s[4] { 0.0, 0.0, 0.0, 0.0 };
    int i = 0;

    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
        {
            const float y = x[i + k] * g[i + k];
            s[k] += (double) y * y;
        }

    for (; i < n; ++i)
    {
        const float y = x[i] * g[i];
        s[0] += (double) y * y;
    }

    return (s[0] + s[1]) + (s[2] + s[3]);
}
} // namespace SquareSums
