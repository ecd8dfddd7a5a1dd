#pragma once

#include <optional>
#include <sys/types.h>

#include <juce_core/juce_core.h>

// A program started from an argument vector (never through a shell) with its input and output on
// /dev/null. Whoever stops waiting for it lets it run on: it is never killed, and its end is
// collected later so that it leaves nothing behind.
class HelperProcess
{
public:
    HelperProcess() = default;
    ~HelperProcess();

    HelperProcess (const HelperProcess&) = delete;
    HelperProcess& operator= (const HelperProcess&) = delete;

    // The first argument is the program's absolute path.
    bool start (const juce::StringArray& arguments);

    // The exit code once the program has ended (a code of 255 reads -1, the end by a signal
    // reads nothing but ended() turns true); nothing while it runs.
    std::optional<int> poll();
    bool ended() const noexcept { return pid == 0 && started; }

    // Stops caring about the program: it runs on and is collected when it ends.
    void release();

    static constexpr int failedBySignal = 256;

private:
    // Collects programs released earlier that have ended since.
    static void collectReleased();

    pid_t pid = 0;
    bool started = false;
};
