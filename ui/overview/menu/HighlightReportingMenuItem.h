#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// A popup-menu item drawn like a plain one that tells its owner when it gains or loses the
// highlight, and reports false once the menu closes. The framework's items have no such callback.
class HighlightReportingMenuItem : public juce::PopupMenu::CustomComponent, public Object
{
public:
    HighlightReportingMenuItem (const juce::String& text, bool enabled, std::function<void (bool)> onHighlight);
    ~HighlightReportingMenuItem() override;

    juce::String getTypeName() const override { return "HighlightReportingMenuItem"; }

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override;

    bool isReportedHighlighted() const noexcept { return reported; }
    // The menu changes the highlight through a call that is not virtual; its repaint is our cue.
    void checkHighlight();

private:
    void report (bool highlighted);

    juce::String text;
    bool enabled;
    std::function<void (bool)> onHighlight;
    bool reported = false;
};
