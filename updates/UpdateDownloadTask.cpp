/*
 * Streams one URL to a file on a thread that starts with the object and is joined when it is
 * destroyed. run stores the outcome of transfer, then tells the listener unless a stop was asked
 * for. The stream lives on transfer's stack, so the task's destructor reaches it only through a
 * pointer guarded by streamLock.
 */
#include "updates/UpdateDownloadTask.h"

UpdateDownloadTask::UpdateDownloadTask (const juce::URL& source, const juce::File& target, juce::URL::DownloadTaskListener* taskListener)
    : juce::Thread ("Update download"), url (source), listener (taskListener)
{
    targetLocation = target;
    // Last, because the thread reads targetLocation as soon as it runs.
    startThread();
}

UpdateDownloadTask::~UpdateDownloadTask()
{
    // Raised before the lock is taken: transfer checks it under the same lock, so either it sees
    // the request or the stream is there to cancel.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (streamLock);
        if (stream != nullptr)
            stream->cancel();
    }
    // The cancelled stream returns at once.
    waitForThreadToExit (-1);
}

void UpdateDownloadTask::run()
{
    error = ! transfer();
    finished = true;
    if (listener != nullptr && ! threadShouldExit())
        listener->finished (this, ! error);
}

bool UpdateDownloadTask::transfer()
{
    juce::WebInputStream web (url, false);
    web.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (5);
    {
        const juce::ScopedLock sl (streamLock);
        if (threadShouldExit())
            return false;
        stream = &web;
    }
    // Destroyed before web, which was declared earlier, so no way out leaves a pointer to a dead
    // stream.
    const struct Release
    {
        UpdateDownloadTask& owner;
        ~Release()
        {
            const juce::ScopedLock sl (owner.streamLock);
            owner.stream = nullptr;
        }
    } release { *this };

    if (! web.connect (nullptr))
        return false;
    httpCode = web.getStatusCode();
    contentLength = web.getTotalLength();
    if (httpCode != 200)
        return false;

    juce::FileOutputStream out (targetLocation, bufferBytes);
    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
        return false;

    juce::HeapBlock<char> buffer (bufferBytes);
    const auto limit = contentLength >= 0 ? contentLength : maxBytesWithoutLength;
    while (! web.isExhausted() && ! threadShouldExit())
    {
        if (listener != nullptr)
            listener->progress (this, downloaded, contentLength);

        const auto n = web.read (buffer.get(), bufferBytes);
        if (n < 0 || web.isError())
            return false;
        if (n == 0)
        {
            if (web.isExhausted())
                break;
            return false;
        }
        // Checked before writing: with a length of 1000, a block that would reach 1001 fails.
        if (downloaded + n > limit || ! out.write (buffer.get(), (size_t) n))
            return false;
        downloaded += n;
        if (downloaded == contentLength)
            break;
    }

    // Buffered bytes may fail only now, so the status is read after the flush.
    out.flush();
    if (threadShouldExit() || out.getStatus().failed())
        return false;
    return contentLength < 0 || downloaded == contentLength;
}
