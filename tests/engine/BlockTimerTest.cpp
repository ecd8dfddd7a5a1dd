/*
 * Times short busy-wait blocks with the timer and brackets every reading between steady-clock
 * readings taken just inside and just outside it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "engine/BlockTimer.h"

namespace
{
using Clock = std::chrono::steady_clock;

double msBetween (Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli> (b - a).count();
}
} // namespace

// Blocks timed past the first rate and its retaking a second later: each reading lies within
// the monotonic clock's own readings around the block.
TEST (BlockTimer, BlocksReadTheMonotonicClock)
{
    BlockTimer timer;
    constexpr double blockMs = 0.4;
    // The two calibration spans and the recalibration span are added in nanoseconds and scaled to
    // ms, so the run outlasts both rates.
    const double runMs = (double) (BlockTimer::recalibrationSpanNs + BlockTimer::calibrationSpanNs * 2) * 1.0e-6;
    const auto begin = Clock::now();
    int blocks = 0, outside = 0;

    while (msBetween (begin, Clock::now()) < runMs)
    {
        const auto before = Clock::now();
        timer.start();
        const auto inside = Clock::now();
        while (msBetween (inside, Clock::now()) < blockMs)
        {
        }
        const double ms = timer.stop();
        const auto after = Clock::now();
        ++blocks;

        // The slack is 0.01 percent plus 0.0002 ms: a 0.4 ms block may read no less than 0.39976
        // ms. Past five failures only the count goes on.
        if (ms < blockMs * (1.0 - 1.0e-4) - 0.0002 || ms > msBetween (before, after) * (1.0 + 1.0e-4) + 0.0002)
            if (++outside <= 5)
                ADD_FAILURE() << "block " << blocks << ": " << ms << " ms, the clock saw " << msBetween (before, after);
    }

    EXPECT_EQ (outside, 0) << "of " << blocks << (BlockTimer::counterFollowsTheClock() ? " (counter)" : " (clock)");
}
