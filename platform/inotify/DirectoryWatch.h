#pragma once

#include <atomic>
#include <vector>

#include <juce_core/juce_core.h>

// One inotify instance holding a watch per folder (not recursive), with a wake-up for the thread
// that waits on it. The per-user limit on instances is small (128 by default, shared by every
// program of the user), so a process keeps one of these for all its folders.
class DirectoryWatch
{
public:
    struct Event
    {
        int watch = -1;     // -1: the queue overflowed and changes were lost, in any folder
        juce::String name;  // the entry concerned; empty for the folder itself
        bool ended = false; // the watch is gone (its folder was removed, or the watch was)
    };

    DirectoryWatch();
    ~DirectoryWatch();

    // False with a reason when the instance could not be made.
    bool isOpen() const { return notifyFd >= 0 && wakeFd >= 0; }
    const juce::String& getOpenError() const { return openError; }

    // Starts watching the folder's entries; the watch's id, or -1 with a reason (for example when
    // the per-user watch limit is reached). Adding a folder watched already gives its id again.
    int addWatch (const juce::File& folder, juce::String& error);
    void removeWatch (int watch);

    // Waits at most timeoutMs (-1: without limit) for changes and collects them (none when the time
    // ran out). False when woken, or when the instance fails.
    bool wait (int timeoutMs, std::vector<Event>& events);

    // Makes wait() return false, now and at every later call. Safe from any thread.
    void wake();

    // Makes every later addWatch() fail as the inotify limits would (tests).
    static std::atomic<bool> simulateWatchLimit;

private:
    void drain (std::vector<Event>& events);

    int notifyFd = -1;
    int wakeFd = -1;
    juce::String openError;
    JUCE_DECLARE_NON_COPYABLE (DirectoryWatch)
};
