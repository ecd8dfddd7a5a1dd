#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VANTOR_COUNT_ALLOCATIONS 0
#else
 #define VANTOR_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t frees = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

inline void noteRelease (void* pointer) noexcept
{
    if (counting && pointer != nullptr)
        ++frees;
}
} // namespace

namespace vantor::test
{
AllocationCounter::AllocationCounter()
    : startCount (allocations), startReleases (frees), wasCounting (counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = wasCounting;
}

std::size_t AllocationCounter::count() const
{
    return allocations - startCount;
}

std::size_t AllocationCounter::releases() const
{
    return frees - startReleases;
}

bool AllocationCounter::isAvailable()
{
    return VANTOR_COUNT_ALLOCATIONS != 0;
}
} // namespace vantor::test

#if VANTOR_COUNT_ALLOCATIONS

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void free (void* pointer)
{
    noteRelease (pointer);
    __libc_free (pointer);
}
}

namespace
{
void* allocate (std::size_t size)
{
    noteAllocation();

    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (void* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { noteRelease (p); __libc_free (p); }
void operator delete[] (void* p) noexcept { noteRelease (p); __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { noteRelease (p); __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { noteRelease (p); __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { noteRelease (p); __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { noteRelease (p); __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { noteRelease (p); __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { noteRelease (p); __libc_free (p); }

#endif
