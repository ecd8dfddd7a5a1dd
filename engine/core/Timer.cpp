#include "engine/core/Timer.h"

void Timer::timerCallback()
{
    const auto token = getLivenessToken();
    timeout.fire();

    // A slot may have deleted us already.
    if (token->load (std::memory_order_acquire) && deleteAfterFiring)
        delete this;
}
