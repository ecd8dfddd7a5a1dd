#include "PluginMessageThread.h"

std::atomic<juce::Thread::ThreadID> PluginMessageThread::ownThread { nullptr };

void PluginMessageThread::noteCurrentThread()
{
    // A thread the module started is a framework thread; the host's threads are not.
    if (juce::Thread::getCurrentThread() != nullptr)
        ownThread.store (juce::Thread::getCurrentThreadId());
}

void PluginMessageThread::noteLater()
{
    juce::MessageManager::callAsync ([] { noteCurrentThread(); });
}

bool PluginMessageThread::isModulesOwn() noexcept
{
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    const auto own = ownThread.load();
    return manager != nullptr && own != nullptr && manager->getCurrentMessageThread() == own;
}
