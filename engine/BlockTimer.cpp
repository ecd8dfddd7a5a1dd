#include "engine/BlockTimer.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
 #include <x86intrin.h>
 #define VANTOR_HAS_TSC 1
#else
 #define VANTOR_HAS_TSC 0
#endif

BlockTimer::BlockTimer() : useCounter (counterFollowsTheClock())
{
}

bool BlockTimer::counterFollowsTheClock()
{
    // Only when the kernel's clock is the counter is it steady and alike on every core.
    static const bool follows = [] {
        if (! VANTOR_HAS_TSC)
            return false;
        std::ifstream file ("/sys/devices/system/clocksource/clocksource0/current_clocksource");
        std::string name;
        return file && (file >> name) && name == "tsc";
    }();
    return follows;
}

std::int64_t BlockTimer::clockNs() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (std::int64_t) t.tv_sec * 1'000'000'000 + t.tv_nsec;
}

std::uint64_t BlockTimer::counter() noexcept
{
#if VANTOR_HAS_TSC
    return __rdtsc();
#else
    return 0;
#endif
}

void BlockTimer::start() noexcept
{
    if (! useCounter)
    {
        startNs = clockNs();
        return;
    }

    startTicks = counter();
    calibrating = msPerTick <= 0.0 || startTicks - anchorTicks >= recalibrationTicks;

    if (calibrating)
        startNs = clockNs();
}

double BlockTimer::stop() noexcept
{
    if (! useCounter)
        return (double) (clockNs() - startNs) * 1.0e-6;

    const auto ticks = counter();

    if (! calibrating)
    {
        // A counter that went back (it never should here) takes the clock from the next block.
        if (ticks < startTicks)
        {
            msPerTick = 0.0;
            return 0.0;
        }
        return (double) (ticks - startTicks) * msPerTick;
    }

    const auto ns = clockNs();
    calibrate (ticks, ns);
    return (double) (ns - startNs) * 1.0e-6;
}

void BlockTimer::calibrate (std::uint64_t ticks, std::int64_t ns) noexcept
{
    if (anchorNs < 0 || ticks <= anchorTicks || ns <= anchorNs)
    {
        anchorTicks = ticks;
        anchorNs = ns;
        return;
    }

    if (ns - anchorNs < calibrationSpanNs)
        return;

    const double rate = (double) (ns - anchorNs) * 1.0e-6 / (double) (ticks - anchorTicks);

    // A span that held a suspension or a jump of the clock gives a rate far off the last one:
    // then neither is trusted, and blocks take the clock until the next span gives a fresh rate.
    const bool plausible = std::isfinite (rate) && rate > 0.0
                           && (msPerTick <= 0.0 || std::abs (rate - msPerTick) <= 0.001 * msPerTick);
    msPerTick = plausible ? rate : 0.0;
    if (plausible)
        recalibrationTicks = (std::uint64_t) std::min ((double) recalibrationSpanNs * 1.0e-6 / rate, 1.0e18);

    anchorTicks = ticks;
    anchorNs = ns;
}
