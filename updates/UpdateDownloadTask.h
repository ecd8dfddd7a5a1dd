#pragma once

#include <juce_core/juce_core.h>

// A file download with the framework's task interface whose connection is made on its own
// thread, with a time-out, so the message thread never waits for the network, and whose stream
// is cancelled when the task goes. The listener hears of progress and the end on that thread;
// it hears nothing after the task was asked to stop.
class UpdateDownloadTask : public juce::URL::DownloadTask, private juce::Thread
{
public:
    UpdateDownloadTask (const juce::URL& url, const juce::File& target, juce::URL::DownloadTaskListener* listener);
    ~UpdateDownloadTask() override;

    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int bufferBytes = 32768;
    // Bounds a reply that gives no length, so that no server can fill the disk.
    static constexpr juce::int64 maxBytesWithoutLength = (juce::int64) 1 << 31;

private:
    void run() override;
    bool transfer();

    juce::URL url;
    juce::URL::DownloadTaskListener* listener;
    juce::CriticalSection streamLock;
    juce::WebInputStream* stream = nullptr;
};
