#include "mapping/ParameterMapping.h"

#include <cmath>

void ParameterMapping::buildCurve (float defaultValue) noexcept
{
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = (float) i / 127.0f;

    // A hair below 1/127 and above 126/127, so both of those lie inside the band.
    if (! (defaultValue > 0.007873f && defaultValue < 0.992127f))
        return;

    const auto centre = (int) std::nearbyint (defaultValue * 127.0f); // halves to even
    const auto delta = (curve[(size_t) centre] - defaultValue) * 0.5f;
    curve[(size_t) centre] = defaultValue;

    // The ends never move.
    if (centre > 1)
        curve[(size_t) centre - 1] -= delta;
    if (centre < 126)
        curve[(size_t) centre + 1] -= delta;
}
