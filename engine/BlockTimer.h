#pragma once

#include <cstdint>

// Times audio blocks for the load measurer on the monotonic clock. On x86 with the kernel timing
// by the CPU's time-stamp counter, blocks read the counter instead, which costs half a
// clock_gettime: its rate is taken from the monotonic clock itself over at least 100 ms and
// retaken every second, so a block's time is the clock's to within a few parts per million.
// One thread at a time; the host may move blocks between threads.
class BlockTimer
{
public:
    BlockTimer();

    // Whether blocks are timed by the counter on this machine.
    static bool counterFollowsTheClock();

    void start() noexcept;
    // Milliseconds since start.
    double stop() noexcept;

    static constexpr std::int64_t calibrationSpanNs = 100'000'000;
    static constexpr std::int64_t recalibrationSpanNs = 1'000'000'000;

private:
    static std::int64_t clockNs() noexcept;
    static std::uint64_t counter() noexcept;
    void calibrate (std::uint64_t ticks, std::int64_t ns) noexcept;

    bool useCounter = false;
    bool calibrating = true;
    std::uint64_t startTicks = 0;
    std::int64_t startNs = 0;
    // The last pair of readings the rate was taken from.
    std::uint64_t anchorTicks = 0;
    std::int64_t anchorNs = -1;
    double msPerTick = 0.0;
    std::uint64_t recalibrationTicks = 0;
};
