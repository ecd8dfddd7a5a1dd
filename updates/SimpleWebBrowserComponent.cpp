/*
 * Delays a page's first load until the view has been showing for a settling time, then filters
 * each navigation by wildcard patterns. loadWhenShown() stores the request, and visibility or
 * parent changes restart the timer while it is pending. When the timer fires, the request is
 * consumed and loaded. Navigations that match no pattern are cancelled and, like links meant for
 * new windows, go through openOutside().
 */
#include "updates/SimpleWebBrowserComponent.h"

#include "engine/core/LogLine.h"
#include "platform/launcher/SystemLauncher.h"

UpdateMessageViewer::SimpleWebBrowserComponent::SimpleWebBrowserComponent (juce::StringArray allowedPatterns)
    : juce::WebBrowserComponent (juce::WebBrowserComponent::Options()), patterns (std::move (allowedPatterns))
{
    settle.timeout.connect (this, [this] {
        // The timer is stopped first so that it acts once per start. If the view was hidden during
        // the wait, the request stays pending and the next visibility or parent change starts the
        // wait again.
        settle.stopTimer();
        if (pendingUrl.isEmpty() || ! isShowing())
            return;
        // Emptying pendingUrl before loading keeps later visibility changes from loading the page
        // a second time.
        const auto url = std::exchange (pendingUrl, {});
        goToURL (url, &pendingHeaders);
    });
}

void UpdateMessageViewer::SimpleWebBrowserComponent::loadWhenShown (const juce::String& url, const juce::StringArray& headers)
{
    pendingUrl = url;
    pendingHeaders = headers;
    loadIfShowing();
}

void UpdateMessageViewer::SimpleWebBrowserComponent::loadIfShowing()
{
    // Each move to another window embeds the view again: the wait starts over.
    if (pendingUrl.isNotEmpty() && isShowing())
        settle.startTimer (embedSettleMs);
}

void UpdateMessageViewer::SimpleWebBrowserComponent::visibilityChanged()
{
    juce::WebBrowserComponent::visibilityChanged();
    loadIfShowing();
}

void UpdateMessageViewer::SimpleWebBrowserComponent::parentHierarchyChanged()
{
    juce::WebBrowserComponent::parentHierarchyChanged();
    loadIfShowing();
}

UpdateMessageViewer::SimpleWebBrowserComponent::~SimpleWebBrowserComponent() = default;

juce::StringArray UpdateMessageViewer::SimpleWebBrowserComponent::makePatterns (const juce::StringArray& whitelist, const juce::String& pageUrl)
{
    auto result = whitelist;
    result.add ("about:blank");
    // The page's own address must be among the patterns, or pageAboutToLoad() would cancel the
    // panel's own load when the whitelist does not cover it.
    result.add (pageUrl);
    return result;
}

bool UpdateMessageViewer::SimpleWebBrowserComponent::isAllowed (const juce::StringArray& allowed, const juce::String& url)
{
    for (const auto& pattern : allowed)
        if (url.matchesWildcard (pattern, false))
            return true;
    return false;
}

bool UpdateMessageViewer::SimpleWebBrowserComponent::openOutside (const juce::String& url)
{
    const auto scheme = url.upToFirstOccurrenceOf (":", false, false);
    if (! (scheme.equalsIgnoreCase ("http") || scheme.equalsIgnoreCase ("https")) || ! url.containsChar (':'))
    {
        VANTOR_LOG (1) << "Link not opened:" << url;
        return false;
    }
    return SystemLauncher::current().openInSystem (url);
}

bool UpdateMessageViewer::SimpleWebBrowserComponent::pageAboutToLoad (const juce::String& newURL)
{
    if (isAllowed (patterns, newURL))
        return true;

    // The navigation is cancelled whether or not the system took the link.
    openOutside (newURL);
    return false;
}

bool UpdateMessageViewer::SimpleWebBrowserComponent::pageLoadHadNetworkError (const juce::String&)
{
    // The framework would show the error text as a data: page; the panel keeps what it has.
    return false;
}

void UpdateMessageViewer::SimpleWebBrowserComponent::pageFinishedLoading (const juce::String& url)
{
    pageLoaded (url);
}

void UpdateMessageViewer::SimpleWebBrowserComponent::newWindowAttemptingToLoad (const juce::String& newURL)
{
    // The panel opens no windows of its own; a link meant for one is a link outside.
    openOutside (newURL);
}
