#pragma once

#include "engine/dsp/CurveTable.h"

// Channel gains over the pan position 0 (left) to 1 (right): 1.1 at the near side, about
// 0.953 each at the centre, 0 at the far side. Built at start-up, read-only afterwards.
struct PanLaw
{
    static const CurveTable left;
    static const CurveTable right;

    // A pan ramp mixed in: the position of sample i is start + i * step, each side's gain its
    // table's value there times gain, and dest[i] + src[i] * that gain goes back to dest. In one
    // pass, with the values fillRamp, the tables' lookups, a multiply and an add of the product
    // give apart. srcLeft may equal srcRight (a mono sample spread to stereo).
    static void addRamped (float* destLeft, float* destRight, const float* srcLeft, const float* srcRight, float start, float step,
                           float gain, int n) noexcept;
    // The same four lanes at a time, or eight where the processor runs AVX2 (as addRamped does
    // there): the results are the same bit for bit.
    static void addRamped (float* destLeft, float* destRight, const float* srcLeft, const float* srcRight, float start, float step,
                           float gain, int n, bool eightLanes) noexcept;
};
