/*
 * Computes an in-place forward FFT with radix-2 butterflies. The constructor builds two tables
 * that perform only reads: the bit-reversed input order and the twiddles for each stage from
 * half-length 4 up. The caller reorders the input through inputIndexOf first, since perform does
 * no reordering. Stages then double the half-length until one block spans the whole array.
 */
#include "engine/dsp/ComplexFft.h"

#include <cassert>
#include <cmath>

#include "engine/dsp/VectorMath.h"

ComplexFft::ComplexFft (int order) : size (1 << order), reversal ((size_t) size)
{
    assert (order >= 0 && order < 30);
    // Mirror the low order bits of each index: with order 3, j = 3 (binary 011) becomes 6 (110).
    for (int j = 0; j < size; ++j)
    {
        int r = 0;
        for (int b = 0; b < order; ++b)
            r |= ((j >> b) & 1) << (order - 1 - b);
        reversal[(size_t) j] = r;
    }

    const double pi = 3.14159265358979323846;
    // For size 16 this appends 4 values and then 8; sizes up to 4 leave both tables empty.
    for (int h = 4; h < size; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            twiddleRe.push_back ((float) std::cos (pi * j / h));
            twiddleIm.push_back ((float) -std::sin (pi * j / h));
        }
}

void ComplexFft::perform (float* re, float* im) const noexcept
{
    const int n = size;

    // Half-length 1 and 2 by hand: their twiddles are 1 and -i, exactly.
    if (n >= 2)
        for (int b = 0; b < n; b += 2)
        {
            const float ar = re[b], ai = im[b], br = re[b + 1], bi = im[b + 1];
            re[b] = ar + br;
            im[b] = ai + bi;
            re[b + 1] = ar - br;
            im[b + 1] = ai - bi;
        }

    if (n >= 4)
        for (int b = 0; b < n; b += 4)
        {
            float ar = re[b], ai = im[b], br = re[b + 2], bi = im[b + 2];
            re[b] = ar + br;
            im[b] = ai + bi;
            re[b + 2] = ar - br;
            im[b + 2] = ai - bi;
            // times -i: (bi, -br)
            ar = re[b + 1], ai = im[b + 1], br = im[b + 3], bi = -re[b + 3];
            re[b + 1] = ar + br;
            im[b + 1] = ai + bi;
            re[b + 3] = ar - br;
            im[b + 3] = ai - bi;
        }

    // From half-length 4 up, four butterflies at a time.
    using VectorMath::Float4;
    const auto load = [] (const float* p) { return VectorMath::load (p, 4); };
    const auto store = [] (float* p, Float4 v) { VectorMath::store (p, v, 4); };
    const float* wr = twiddleRe.data();
    const float* wi = twiddleIm.data();
    for (int h = 4; h < n; h *= 2)
    {
        for (int b = 0; b < n; b += 2 * h)
        {
            float* ar = re + b;
            float* ai = im + b;
            float* br = re + b + h;
            float* bi = im + b + h;
            // h is a multiple of 4 here, so the vectors cover each half exactly and no scalar tail
            // is needed.
            for (int j = 0; j < h; j += 4)
            {
                const Float4 cr = load (wr + j), ci = load (wi + j);
                const Float4 xr = load (br + j), xi = load (bi + j);
                const Float4 yr = load (ar + j), yi = load (ai + j);
                const Float4 tr = cr * xr - ci * xi;
                const Float4 ti = cr * xi + ci * xr;
                // Both halves were loaded above, so overwriting them in place loses nothing.
                store (br + j, yr - tr);
                store (bi + j, yi - ti);
                store (ar + j, yr + tr);
                store (ai + j, yi + ti);
            }
        }
        // Step past this stage's h twiddles to where the next stage's begin.
        wr += h;
        wi += h;
    }
}
