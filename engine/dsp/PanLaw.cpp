#include "engine/dsp/PanLaw.h"

#include <cmath>

namespace
{
CurveTable makeTable (double (*gain) (double))
{
    CurveTable table;
    buildCurveTable (table, [gain] (float p) { return (float) gain (p); }, 0.0f, 1.0f);
    return table;
}

double leftGain (double p) { return 1.1 - 1.1 * std::pow (p, 2.9); }
double rightGain (double p) { return 1.1 - 1.1 * std::pow (1.0 - p, 2.9); }
} // namespace

const CurveTable PanLaw::left = makeTable (leftGain);
const CurveTable PanLaw::right = makeTable (rightGain);
