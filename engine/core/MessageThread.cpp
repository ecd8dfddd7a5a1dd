#include "engine/core/MessageThread.h"

void MessageThread::remember() noexcept
{
    auto* current = juce::MessageManager::getInstanceWithoutCreating();

    if (current == nullptr || ! current->isThisTheMessageThread())
        return;

    // A thread the module started is a framework thread; the host's threads are not.
    framework.store (juce::Thread::getCurrentThread() != nullptr, std::memory_order_release);

    // The same manager on another thread: readers see the one thread or the other, and neither
    // is theirs unless they are it, so the fast answer stays whole.
    const auto id = juce::Thread::getCurrentThreadId();
    if (manager.load (std::memory_order_acquire) == current)
    {
        thread.store (id, std::memory_order_release);
        return;
    }

    // Cleared first, so that a reader never pairs the new manager with the old thread.
    manager.store (nullptr, std::memory_order_release);
    thread.store (id, std::memory_order_release);
    manager.store (current, std::memory_order_release);
}

void MessageThread::rememberLater()
{
    juce::MessageManager::callAsync ([] { remember(); });
}

bool MessageThread::isCurrent() noexcept
{
    auto* current = juce::MessageManager::getInstanceWithoutCreating();

    if (current == nullptr)
        return false;

    if (manager.load (std::memory_order_acquire) == current)
        return thread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId();

    return current->isThisTheMessageThread();
}

bool MessageThread::isFrameworkThread() noexcept
{
    auto* current = juce::MessageManager::getInstanceWithoutCreating();

    if (current == nullptr || manager.load (std::memory_order_acquire) != current)
        return false;

    return framework.load (std::memory_order_acquire) && current->getCurrentMessageThread() == thread.load (std::memory_order_acquire);
}
