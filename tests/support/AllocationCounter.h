#pragma once

#include <cstddef>

namespace vantor::test
{
// Counts heap allocations (operator new and malloc, calloc, realloc) made by the current
// thread while an instance is alive. Sanitizer builds keep their own allocator, so there
// the counter is unavailable and tests should skip.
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

    static bool isAvailable();

private:
    std::size_t startCount;
    std::size_t startReleases;
    bool wasCounting;
};
} // namespace vantor::test
