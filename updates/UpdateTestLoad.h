#pragma once

#include <atomic>
#include <functional>

#include <juce_events/juce_events.h>

#include "updates/UpdateMessageViewer.h"

// Tests on the thread "UrlTestLoad" whether a page answers with status 200, so that no viewer is
// built for a page that cannot load. The attempt gives up after timeoutMs and can be cancelled.
class UpdateMessageViewer::TestLoad : public juce::Thread, private juce::AsyncUpdater, public Object
{
public:
    TestLoad (const juce::URL& url, std::function<void (bool)> callback);
    ~TestLoad() override;

    juce::String getTypeName() const override { return "TestLoad"; }

    // Emitted on the message thread after the callback.
    Nano::Signal<void()> finished;

    void run() override;
    // Cancels the attempt and waits for the thread, which never needs to be killed.
    void stop (int timeoutMs);

    static constexpr int timeoutMs = 10000;

private:
    void handleAsyncUpdate() override;

    juce::URL url;
    std::function<void (bool)> callback;
    std::atomic<bool> result { false };

    juce::CriticalSection streamLock;
    juce::WebInputStream* stream = nullptr;
};
