#pragma once

#include <atomic>
#include <vector>

#include <juce_core/juce_core.h>

// One inotify watch on one folder (not recursive), with a wake-up for the thread that waits on it.
class DirectoryWatch
{
public:
    DirectoryWatch();
    ~DirectoryWatch();

    // Starts watching the folder's entries; false with a reason when the watch cannot be made
    // (for example when the per-user inotify limits are reached).
    bool open (const juce::File& folder, juce::String& error);
    bool isOpen() const { return watchId >= 0; }

    // Blocks until changes arrive, then collects the names of the entries they concern
    // (empty name: the folder itself). False when woken, or when the watch ends or fails.
    bool wait (std::vector<juce::String>& names);

    // Waits at most this long for more changes; true when some arrived.
    bool waitFor (int timeoutMs, std::vector<juce::String>& names);

    // Makes wait() return false, now or at its next call. Safe from any thread.
    void wake();

    // Makes every later open() fail as the inotify limits would (tests).
    static std::atomic<bool> simulateWatchLimit;

private:
    int poll (int timeoutMs);
    bool drain (std::vector<juce::String>& names);

    int notifyFd = -1;
    int wakeFd = -1;
    int watchId = -1;
    JUCE_DECLARE_NON_COPYABLE (DirectoryWatch)
};
