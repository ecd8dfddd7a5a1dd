#include "engine/dsp/VectorMath.h"

namespace
{
bool findEightLanes() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The CPU model may not be filled in yet when this runs from a static initialiser.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

// Found at load time; a caller from another static initialiser before it sees false and takes
// the four-lane code, which gives the same results.
const bool eightLanes = findEightLanes();
} // namespace

bool VectorMath::runsEightLanes() noexcept
{
    return eightLanes;
}
