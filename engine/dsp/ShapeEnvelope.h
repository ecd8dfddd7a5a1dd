#pragma once

#include "engine/dsp/MSEGEnvelope.h"

// The pad's four-point gain envelope for a "shape" amount (0 to 1) over a played range of
// lengthSeconds: below 0.5 the sound is shortened to a hold and a decay, above 0.5 it gets a
// fade-in, at 0.5 it is 1 over the whole range.
MSEGEnvelope<4> makeShapeEnvelope (double amount, float lengthSeconds) noexcept;
