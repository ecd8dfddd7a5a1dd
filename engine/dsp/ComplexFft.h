#pragma once

#include <cstddef>
#include <vector>

// The forward transform of a power-of-two length, unscaled (X[k] = sum of x[j] e^(-2 pi i jk / n)),
// on split real and imaginary parts so that each stage runs on whole vectors of butterflies.
class ComplexFft
{
public:
    explicit ComplexFft (int order);

    int getSize() const noexcept { return size; }

    // Where input sample j goes: the transform takes its input in bit-reversed order.
    int inputIndexOf (int j) const noexcept { return reversal[(std::size_t) j]; }

    // re and im hold the input placed by inputIndexOf and receive X in natural order.
    void perform (float* re, float* im) const noexcept;

private:
    int size;
    std::vector<int> reversal;
    // Stage by stage from the butterflies' half-length h = 4 up: h values each, e^(-i pi j / h).
    std::vector<float> twiddleRe, twiddleIm;
};
