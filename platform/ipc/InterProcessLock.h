#pragma once

#include <juce_core/juce_core.h>

// A lock shared by every process of the same user: flock on a file of that name in the
// application-data folder. Waits are bounded; a lock that cannot be taken in time is logged
// and reported as not taken. Each object is its own holder, also within one process.
class InterProcessLock
{
public:
    static constexpr int defaultTimeoutMs = 2000;

    explicit InterProcessLock (const juce::String& name);
    ~InterProcessLock();

    // True when taken (or already held by this object).
    bool enter (int timeoutMs = defaultTimeoutMs);
    void exit();
    bool isLocked() const { return fd >= 0; }

    juce::File getLockFile() const { return lockFile; }

    class ScopedLock
    {
    public:
        explicit ScopedLock (InterProcessLock& l, int timeoutMs = defaultTimeoutMs) : lock (l) { locked = lock.enter (timeoutMs); }
        ~ScopedLock() { if (locked) lock.exit(); }
        bool isLocked() const { return locked; }

    private:
        InterProcessLock& lock;
        bool locked = false;
        JUCE_DECLARE_NON_COPYABLE (ScopedLock)
    };

private:
    juce::File lockFile;
    int fd = -1;
    JUCE_DECLARE_NON_COPYABLE (InterProcessLock)
};
