/*
 * Compares the single-precision transform with a double-precision sum worked out directly from the
 * definition, at sizes from 1 to 4096.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/dsp/ComplexFft.h"

namespace
{
// Sums n * n terms. Reducing j * k modulo n keeps the angle within one turn and so more exact: for
// n = 8, j = 3, k = 5, 15 becomes 7.
std::vector<std::complex<double>> plainTransform (const std::vector<std::complex<double>>& x)
{
    const auto n = x.size();
    std::vector<std::complex<double>> y (n);
    for (size_t k = 0; k < n; ++k)
        for (size_t j = 0; j < n; ++j)
            y[k] += x[j] * std::polar (1.0, -2.0 * 3.14159265358979323846 * (double) ((j * k) % n) / (double) n);
    return y;
}
} // namespace

// Random lengths and inputs, from impulses to wide noise, against the transform taken by its definition.
TEST (ComplexFft, MatchesTheTransformByDefinition)
{
    juce::Random random (1724);
    for (int run = 0; run < 40; ++run)
    {
        // The first 13 runs take orders 0 to 12 once each, so no size depends on the random draw.
        const int order = run < 13 ? run : random.nextInt (13);
        const ComplexFft fft (order);
        const int n = fft.getSize();
        ASSERT_EQ (n, 1 << order);

        std::vector<std::complex<double>> x ((size_t) n);
        // Input levels spread from 0.001 to 1000.
        const float scale = std::pow (10.0f, 6.0f * random.nextFloat() - 3.0f);
        if (run % 5 == 0)
            x[(size_t) random.nextInt (n)] = { scale, -scale };
        else
            for (auto& v : x)
                v = { (double) (scale * (2.0f * random.nextFloat() - 1.0f)), (double) (scale * (2.0f * random.nextFloat() - 1.0f)) };

        std::vector<float> re ((size_t) n), im ((size_t) n);
        for (int j = 0; j < n; ++j)
        {
            // Input goes in at the index the transform asks for, while the results below are read
            // in plain bin order.
            re[(size_t) fft.inputIndexOf (j)] = (float) x[(size_t) j].real();
            im[(size_t) fft.inputIndexOf (j)] = (float) x[(size_t) j].imag();
        }
        fft.perform (re.data(), im.data());

        const auto expected = plainTransform (x);
        double largest = 0.0;
        for (const auto& v : expected)
            largest = std::max (largest, std::abs (v));
        // The error allowed follows the largest bin and grows with the order, up to 13e-6 of that
        // bin at order 12.
        for (int k = 0; k < n; ++k)
            ASSERT_LE (std::abs (std::complex<double> (re[(size_t) k], im[(size_t) k]) - expected[(size_t) k]), 1e-6 * largest * (order + 1))
                << "order " << order << " bin " << k << " run " << run;
    }
}
