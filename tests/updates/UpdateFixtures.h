#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/launcher/SystemLauncher.h"
#include "support/RecordingLauncher.h"
#include "updates/UpdateMessageViewer.h"

namespace vantor::test
{

// Stands in for the web view: remembers its page and patterns and paints a light page.
class FakePageView final : public juce::Component
{
public:
    FakePageView (juce::String pageUrl, juce::StringArray allowedPatterns) : url (std::move (pageUrl)), patterns (std::move (allowedPatterns)) {}

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        g.setFont (16.0f);
        g.drawText ("Vantor 2.1.2", getLocalBounds().reduced (12).removeFromTop (24), juce::Justification::topLeft);
        g.setFont (13.0f);
        g.drawText ("Faster kit loading and two new factory kits.", getLocalBounds().reduced (12).withTrimmedTop (30).removeFromTop (20),
                    juce::Justification::topLeft);
    }

    juce::String url;
    juce::StringArray patterns;
};

// Installs the stand-in for a test's lifetime.
struct ScopedFakePageView
{
    UpdateMessageViewer::ScopedPageViewOverride scope { [] (const juce::String& url, const juce::StringArray& patterns) {
        return std::make_unique<FakePageView> (url, patterns);
    } };
};

} // namespace vantor::test
