/*
 * Runs the update request on its own thread and hands the outcome to the message thread. run
 * stores what transfer returned, then posts an async update, which emits finished there. The
 * signature and body are written without a lock, so they may be read only after that signal.
 * streamLock guards just the pointer through which stop cancels the stream living on transfer's
 * stack.
 */
#include "updates/UpdateQueryDownloadThread.h"

#include "engine/core/LogLine.h"

UpdateQuery::DownloadThread::DownloadThread (juce::URL requestUrl)
    : juce::Thread ("UpdateQuery"), url (std::move (requestUrl))
{
}

UpdateQuery::DownloadThread::~DownloadThread()
{
    stop (UpdateQuery::stopTimeoutMs);
    // Comes after stop, because run can still post an update while stop is waiting.
    cancelPendingUpdate();
}

void UpdateQuery::DownloadThread::stop (int timeoutMs)
{
    // Set before the lock is taken: transfer tests this flag under the same lock before publishing
    // its stream, so a stop either finds the stream or keeps it from connecting.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (streamLock);
        if (stream != nullptr)
            stream->cancel();
    }

    // A cancelled stream returns at once; the thread is never killed.
    if (! waitForThreadToExit (timeoutMs))
    {
        VANTOR_LOG (1) << "Update query still running after" << timeoutMs << "ms";
        waitForThreadToExit (-1);
    }
}

void UpdateQuery::DownloadThread::run()
{
    success = transfer();
    triggerAsyncUpdate();
}

bool UpdateQuery::DownloadThread::transfer()
{
    url = url.withParameter ("hash", UpdateQuery::getModuleDigest());
    VANTOR_LOG (0) << "URL" << url.toString (true);

    juce::WebInputStream web (url, false);
    web.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (maxRedirects);

    {
        const juce::ScopedLock sl (streamLock);
        if (threadShouldExit())
            return false;
        stream = &web;
    }
    // Declared after web and therefore destroyed first, so each later return clears the pointer
    // while the stream still exists.
    const struct Release
    {
        DownloadThread& owner;
        ~Release()
        {
            const juce::ScopedLock sl (owner.streamLock);
            owner.stream = nullptr;
        }
    } release { *this };

    if (! web.connect (nullptr) || web.getStatusCode() != 200)
        return false;

    const auto headers = web.getResponseHeaders();
    for (const auto& key : headers.getAllKeys())
        if (key.trim().equalsIgnoreCase (signatureHeader))
            signature = headers[key].trim();

    if (signature.isEmpty())
    {
        web.cancel();
        return false;
    }

    if (web.isExhausted())
        return true;

    char chunk[chunkBytes];
    for (;;)
    {
        if (threadShouldExit())
            return false;

        const auto got = web.read (chunk, chunkBytes);
        if (got > 0)
            body.append (chunk, (size_t) got);

        // Tested after appending, so the body can briefly reach 2097152 + 512 bytes before it is
        // refused.
        if (body.getSize() > maxBodyBytes)
        {
            web.cancel();
            return false;
        }

        if (web.isExhausted())
            return true;

        // Nothing read and not at the end: the connection broke.
        if (got <= 0)
            return false;
    }
}

void UpdateQuery::DownloadThread::handleAsyncUpdate()
{
    finished();
}
