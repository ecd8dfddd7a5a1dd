#pragma once

#include "engine/dsp/CurveTable.h"

// Channel gains over the pan position 0 (left) to 1 (right): 1.1 at the near side, about
// 0.953 each at the centre, 0 at the far side. Built at start-up, read-only afterwards.
struct PanLaw
{
    static const CurveTable left;
    static const CurveTable right;
};
