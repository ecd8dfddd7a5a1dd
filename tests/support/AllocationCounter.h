#pragma once

#include <cstddef>

namespace vantor::test
{
// Counts heap allocations (operator new and malloc, calloc, realloc) made by the current
// thread while an instance is alive, and the waits it may block in (mutex and read-write
// locks, condition variables, semaphores; try-locks do not count). Sanitizer builds keep their
// own allocator and lock interceptors, so there the counter is unavailable and tests should skip.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    std::size_t count() const;
    // Blocks handed back (free and operator delete) meanwhile.
    std::size_t releases() const;
    // Blocking lock or wait calls meanwhile, except those on the mutex given to allowLock.
    std::size_t locks() const;

    // A mutex (a juce::CriticalSection's address) whose blocking lock is part of the design.
    void allowLock (const void* mutex);

    static bool isAvailable();

private:
    std::size_t startCount;
    std::size_t startReleases;
    std::size_t startLocks;
    const void* previousAllowed;
    bool wasCounting;
};
} // namespace vantor::test
