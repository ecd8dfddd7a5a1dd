/*
 * Replaces the allocation functions and blocking waits of the whole test program with versions
 * that first note the call and then pass it on to the C library. The notes go into per-thread
 * totals, and only while an AllocationCounter is alive on that thread. A counter remembers the
 * totals at its start and reports the difference, so counters can be nested. The replacements must
 * reach the C library by other names than their own, or they would call themselves without end.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 // With 0 all the replacements below are left out, the totals stay at zero and isAvailable()
 // returns false.
 #define VANTOR_COUNT_ALLOCATIONS 0
#else
 #define VANTOR_COUNT_ALLOCATIONS 1
#endif

namespace
{
// Each thread has its own copies, so no atomics are needed and work on other threads isn't
// counted. The constant initial values also mean that nothing has to be constructed when malloc
// first reads them.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t frees = 0;
thread_local std::size_t waits = 0;
thread_local const void* allowedLock = nullptr;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

inline void noteRelease (void* pointer) noexcept
{
    // Releasing a null pointer hands nothing back, so it isn't counted.
    if (counting && pointer != nullptr)
        ++frees;
}
inline void noteWait (const void* object) noexcept
{
    if (counting && object != allowedLock)
        ++waits;
}
} // namespace

namespace vantor::test
{
// The totals are never reset. If allocations stands at 12 now and at 15 later, count() returns 3.
// An outer counter therefore includes what happens during an inner one. The previous state is
// saved before counting is switched on.
AllocationCounter::AllocationCounter()
    : startCount (allocations), startReleases (frees), startLocks (waits), previousAllowed (allowedLock), wasCounting (counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    // Puts back the outer counter's state, so nested counters must end in reverse order and on the
    // thread that made them.
    counting = wasCounting;
    allowedLock = previousAllowed;
}

std::size_t AllocationCounter::locks() const
{
    // The total is the calling thread's own, so the difference is meaningful only on the thread
    // where the counter was made.
    return waits - startLocks;
}

void AllocationCounter::allowLock (const void* mutex)
{
    // One address is remembered at a time, so a second call replaces the first. Waits noted
    // earlier stay in the total.
    allowedLock = mutex;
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
// These are glibc's own entry points to its allocator, which the replacements can call without
// coming back to themselves.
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
    // Counts as one allocation even if the block grows in place, and no release is noted if it
    // moves.
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void free (void* pointer)
{
    noteRelease (pointer);
    __libc_free (pointer);
}
}

// The blocking waits, passed on to the C library's own.
namespace
{
template <typename Fn>
Fn next (const char* name)
{
    // RTLD_NEXT skips the definition in this program and finds the one in the libraries loaded
    // after it.
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

// Each member takes its function type from its own declaration, so the looked-up pointer always
// matches the signature it is called with.
struct RealWaits
{
    int (*rdlock) (pthread_rwlock_t*) = next<decltype (rdlock)> ("pthread_rwlock_rdlock");
    int (*wrlock) (pthread_rwlock_t*) = next<decltype (wrlock)> ("pthread_rwlock_wrlock");
    int (*condWait) (pthread_cond_t*, pthread_mutex_t*) = next<decltype (condWait)> ("pthread_cond_wait");
    int (*condTimedWait) (pthread_cond_t*, pthread_mutex_t*, const timespec*) = next<decltype (condTimedWait)> ("pthread_cond_timedwait");
    int (*semWait) (sem_t*) = next<decltype (semWait)> ("sem_wait");
    int (*semTimedWait) (sem_t*, const timespec*) = next<decltype (semTimedWait)> ("sem_timedwait");
};

// Resolved before main, so that no lookup runs while a thread counts.
const RealWaits& realWaits()
{
    static const RealWaits waits;
    return waits;
}

// Initialising this reference forces the lookups at startup. A wait from an earlier static
// initialiser still works, because the local static is filled on first use.
[[maybe_unused]] const RealWaits& resolvedEarly = realWaits();
} // namespace

// The C library's own entry under its compatibility name: a lookup through dlsym would itself
// lock a mutex before it could answer.
extern "C" int vantorRealMutexLock (pthread_mutex_t*) noexcept;
// Binds the local name to one versioned glibc symbol; this version is the base one on x86-64, so
// the line ties the file to that platform.
__asm__ (".symver vantorRealMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    // Noted before the lock is tried, so a lock that is free at once counts just like one that
    // blocks.
    noteWait (mutex);
    return vantorRealMutexLock (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    noteWait (lock);
    return realWaits().rdlock (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    noteWait (lock);
    return realWaits().wrlock (lock);
}

int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    // The condition's address is compared here, not the mutex's, so allowing the mutex doesn't
    // exempt a wait that uses it.
    noteWait (condition);
    return realWaits().condWait (condition, mutex);
}

int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* time)
{
    noteWait (condition);
    return realWaits().condTimedWait (condition, mutex, time);
}

int sem_wait (sem_t* semaphore)
{
    // Counted on entry, even if the semaphore can be taken without waiting.
    noteWait (semaphore);
    return realWaits().semWait (semaphore);
}

int sem_timedwait (sem_t* semaphore, const timespec* time)
{
    noteWait (semaphore);
    return realWaits().semTimedWait (semaphore, time);
}
}

namespace
{
void* allocate (std::size_t size)
{
    noteAllocation();

    // operator new must return a usable pointer even for size 0, whereas malloc may return null,
    // so at least one byte is requested. Calling the C library's entry directly also keeps one new
    // from counting twice.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    // Blocks from __libc_memalign are released by the same __libc_free as ordinary ones, so the
    // aligned deletes need no separate path.
    if (void* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The exception has to be caught here: the nothrow form reports failure as null, and letting one
// escape a noexcept function would end the program.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// The deletes call __libc_free and not free, so one delete counts as one release. Size and
// alignment are ignored in the forms below, as the allocator doesn't need them to find the block.
void operator delete (void* p) noexcept { noteRelease (p); __libc_free (p); }
void operator delete[] (void* p) noexcept { noteRelease (p); __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { noteRelease (p); __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { noteRelease (p); __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { noteRelease (p); __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { noteRelease (p); __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { noteRelease (p); __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { noteRelease (p); __libc_free (p); }

#endif
