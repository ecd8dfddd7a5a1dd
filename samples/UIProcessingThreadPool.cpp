/*
 * Counts the holders of one shared pool and ties its life to that count. The pointer and the count
 * are read and changed under one small spin lock, so a release on another thread cannot come
 * between a retain's check and its increment.
 */
#include "samples/UIProcessingThreadPool.h"

#include "engine/core/ProcessorCores.h"

#include <atomic>
#include <thread>

namespace
{
UIProcessingThreadPool* instance = nullptr;
int users = 0;
std::atomic<int> lockWord { 0 };

struct SpinLock
{
    SpinLock()
    {
        // The first 20 failed tries spin at once; later ones yield the core so that the lock's
        // holder can run.
        for (int tries = 0;; ++tries)
        {
            // Set again in each round, because a failed exchange writes the value it found into
            // `expected`.
            int expected = 0;
            if (lockWord.compare_exchange_weak (expected, 1, std::memory_order_acquire))
                return;
            if (tries >= 20)
                std::this_thread::yield();
        }
    }
    ~SpinLock() { lockWord.store (0, std::memory_order_release); }
};
} // namespace

UIProcessingThreadPool::UIProcessingThreadPool()
    : pool (ProcessorCores::count())
{
}

UIProcessingThreadPool* UIProcessingThreadPool::getInstance()
{
    const SpinLock lock;
    if (users++ == 0)
    {
        delete instance;
        instance = new UIProcessingThreadPool();
    }
    return instance;
}

void UIProcessingThreadPool::release()
{
    UIProcessingThreadPool* doomed = nullptr;
    {
        const SpinLock lock;
        if (users <= 0)
            return; // an unpaired release must not delete a pool others hold
        if (users-- == 1)
        {
            // The pointer is cleared under the lock, so a getInstance that comes during the
            // deletion builds a new pool instead of handing out this one.
            doomed = instance;
            instance = nullptr;
        }
    }
    // Stopping the pool's threads can take a while; nobody else waits on the lock meanwhile.
    delete doomed;
}

bool UIProcessingThreadPool::retainIfThis (const juce::ThreadPool* candidate)
{
    const SpinLock lock;
    if (candidate == nullptr || instance == nullptr || &instance->pool != candidate)
        return false;
    ++users;
    return true;
}

UIProcessingThreadPool* UIProcessingThreadPool::retainCurrent()
{
    const SpinLock lock;
    if (instance == nullptr)
        return nullptr;
    ++users;
    return instance;
}

bool UIProcessingThreadPool::isCurrent (const juce::ThreadPool* candidate)
{
    const SpinLock lock;
    return candidate != nullptr && instance != nullptr && &instance->pool == candidate;
}

int UIProcessingThreadPool::getUserCount()
{
    const SpinLock lock;
    return users;
}
