#pragma once

#include <atomic>

#include <juce_events/juce_events.h>

#include "updates/UpdateQuery.h"

// The update request's transfer: one GET whose reply must carry a signature header and a body
// of at most maxBodyBytes. Stopping it cancels the stream, so the thread always ends by itself.
class UpdateQuery::DownloadThread : public juce::Thread, private juce::AsyncUpdater, public Object
{
public:
    // The request without "hash", which is added on the thread: the digest takes a while.
    explicit DownloadThread (juce::URL requestUrl);
    ~DownloadThread() override;

    juce::String getTypeName() const override { return "DownloadThread"; }

    // Emitted on the message thread after run has ended.
    Nano::Signal<void()> finished;

    void run() override;

    // Asks the transfer to end, cancels its stream and waits for the thread.
    void stop (int timeoutMs);

    // Read these only after finished.
    bool succeeded() const noexcept { return success.load(); }
    const juce::String& getSignature() const noexcept { return signature; }
    const juce::MemoryBlock& getBody() const noexcept { return body; }
    const juce::URL& getURL() const noexcept { return url; }

    static constexpr int connectionTimeoutMs = 1000;
    static constexpr int maxRedirects = 5;
    static constexpr int chunkBytes = 512;
    static constexpr size_t maxBodyBytes = 2097152;
    static constexpr const char* signatureHeader = "X-Updater-Signature";

private:
    void handleAsyncUpdate() override;
    bool transfer();

    juce::URL url;
    std::atomic<bool> success { false };
    juce::String signature;
    juce::MemoryBlock body;

    juce::CriticalSection streamLock;
    juce::WebInputStream* stream = nullptr;
};
