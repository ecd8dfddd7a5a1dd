/*
 * Turns the standard library's 0, meaning unknown, into 1.
 */
#include "engine/core/ProcessorCores.h"

#include <algorithm>
#include <thread>

int ProcessorCores::count() noexcept
{
    return std::max (1, (int) std::thread::hardware_concurrency());
}
