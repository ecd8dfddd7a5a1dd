#pragma once

#include <algorithm>
#include <cmath>

// Sums for the analyses, of squares mostly, kept in four running sums: one sum waits on each addition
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

// The sum of term(i) over i in [0, n), as addSquaresAndPeak keeps it: four running sums.
template <typename Term>
inline double sum (int n, Term&& term) noexcept
{
    double s[4] { 0.0, 0.0, 0.0, 0.0 };
    int i = 0;

    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            s[k] += term (i + k);

    for (; i < n; ++i)
        s[0] += term (i);

    return (s[0] + s[1]) + (s[2] + s[3]);
}

// The sum of the squares of x[0..n), in double.
inline double of (const float* x, int n) noexcept
{
    return sum (n, [x] (int i) { return (double) x[i] * x[i]; });
}

// The sum of the squares of x[i] * g[i], each product rounded to float first, as a gained sample is.
inline double ofProducts (const float* x, const float* g, int n) noexcept
{
    return sum (n, [x, g] (int i) {
        const float y = x[i] * g[i];
        return (double) y * y;
    });
}
} // namespace SquareSums
