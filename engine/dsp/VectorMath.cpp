#include "engine/dsp/VectorMath.h"

namespace
{
bool supports (bool withFusedMultiplyAdd) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The CPU model may not be filled in yet when this runs from a static initialiser.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && (! withFusedMultiplyAdd || __builtin_cpu_supports ("fma"));
#else
    (void) withFusedMultiplyAdd;
    return false;
#endif
}

// Found at load time; a caller from another static initialiser before it sees false and takes
// the four-lane code, which gives the same results.
const bool eightLanes = supports (false);
const bool fusedLanes = supports (true);
} // namespace

bool VectorMath::runsEightLanes() noexcept
{
    return eightLanes;
}

bool VectorMath::runsFusedLanes() noexcept
{
    return fusedLanes;
}
