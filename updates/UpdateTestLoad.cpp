/*
 * Tries to open a page on a worker thread and reports on the message thread whether it answered
 * with status 200. The page's body is never read. The result passes through an atomic and an async
 * update to the callback, then to finished.
 */
#include "updates/UpdateTestLoad.h"

#include "engine/core/LogLine.h"

UpdateMessageViewer::TestLoad::TestLoad (const juce::URL& pageUrl, std::function<void (bool)> resultCallback)
    : juce::Thread ("UrlTestLoad"), url (pageUrl), callback (std::move (resultCallback))
{
}

UpdateMessageViewer::TestLoad::~TestLoad()
{
    stop (1000);
    cancelPendingUpdate();
}

void UpdateMessageViewer::TestLoad::stop (int waitMs)
{
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (streamLock);
        if (stream != nullptr)
            stream->cancel();
    }
    if (! waitForThreadToExit (waitMs))
    {
        VANTOR_LOG (1) << "Page test still running after" << waitMs << "ms";
        waitForThreadToExit (-1);
    }
}

void UpdateMessageViewer::TestLoad::run()
{
    {
        juce::WebInputStream web (url, false);
        web.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (5);

        // Stays false if stop came first; the update is still posted and reports failure.
        bool go = false;
        {
            const juce::ScopedLock sl (streamLock);
            if (! threadShouldExit())
            {
                stream = &web;
                go = true;
            }
        }

        if (go)
        {
            result = web.connect (nullptr) && web.getStatusCode() == 200 && ! threadShouldExit();
            // Cleared while web is still in scope, so stop cannot cancel a destroyed stream.
            const juce::ScopedLock sl (streamLock);
            stream = nullptr;
        }
    }
    triggerAsyncUpdate();
}

void UpdateMessageViewer::TestLoad::handleAsyncUpdate()
{
    if (callback)
        callback (result.load());
    finished();
}
