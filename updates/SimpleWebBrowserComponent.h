#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "engine/core/Timer.h"
#include "updates/UpdateMessageViewer.h"

// The viewer's web view: follows only links that match one of its patterns (the whole URL, "*"
// any run of characters, "?" one, letter case counting). Other http and https links go to the
// system browser; anything else is dropped. A page that fails to load shows nothing in its place.
class UpdateMessageViewer::SimpleWebBrowserComponent : public juce::WebBrowserComponent, public Object
{
public:
    explicit SimpleWebBrowserComponent (juce::StringArray allowedPatterns);
    ~SimpleWebBrowserComponent() override;

    juce::String getTypeName() const override { return "SimpleWebBrowserComponent"; }

    // Loads the page once the view is on screen and its window has been embedded: a page that
    // starts loading before that can take the web view's process down.
    void loadWhenShown (const juce::String& url, const juce::StringArray& headers);

    bool pageAboutToLoad (const juce::String& newURL) override;
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;
    void pageFinishedLoading (const juce::String& url) override;
    void newWindowAttemptingToLoad (const juce::String& newURL) override;

    // The patterns for a page: the whitelist, "about:blank", then the page itself.
    static juce::StringArray makePatterns (const juce::StringArray& whitelist, const juce::String& pageUrl);
    static bool isAllowed (const juce::StringArray& patterns, const juce::String& url);
    // Hands a link the panel does not follow to the system browser; only http and https go.
    static bool openOutside (const juce::String& url);

    const juce::StringArray& getPatterns() const noexcept { return patterns; }

    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    static constexpr int embedSettleMs = 250;

    // Emitted when a page has finished loading in the view.
    Nano::Signal<void (juce::String)> pageLoaded;

private:
    void loadIfShowing();

    juce::StringArray patterns;
    juce::String pendingUrl;
    juce::StringArray pendingHeaders;
    Timer settle;
};
