#include "engine/core/MessageThread.h"

void MessageThread::remember() noexcept
{
    auto* current = juce::MessageManager::getInstanceWithoutCreating();

    if (current == nullptr || ! current->isThisTheMessageThread())
        return;

    // Cleared first, so that a reader never pairs the new manager with the old thread.
    manager.store (nullptr, std::memory_order_release);
    thread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
    manager.store (current, std::memory_order_release);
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
