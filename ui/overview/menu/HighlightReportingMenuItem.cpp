/*
 * Turns the menu's highlight state into callbacks, one for each change. Painting compares the
 * present state with the last one reported, while leaving the menu or being destroyed reports
 * false. An owner that was told true is therefore told false at the latest when the item goes.
 */
#include "ui/overview/menu/HighlightReportingMenuItem.h"

HighlightReportingMenuItem::HighlightReportingMenuItem (const juce::String& itemText, bool isEnabled,
                                                        std::function<void (bool)> callback)
    : juce::PopupMenu::CustomComponent (true), text (itemText), enabled (isEnabled), onHighlight (std::move (callback))
{
}

HighlightReportingMenuItem::~HighlightReportingMenuItem()
{
    report (false);
}

void HighlightReportingMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    // The -1 means no standard item height is imposed, so the look sizes the item from its text.
    getLookAndFeel().getIdealPopupMenuItemSize (text, false, -1, idealWidth, idealHeight);
}

void HighlightReportingMenuItem::report (bool highlighted)
{
    if (highlighted == reported)
        return;
    // Stored before the callback runs, so a nested report of the same state stops at the check
    // above.
    reported = highlighted;
    if (onHighlight)
        onHighlight (highlighted);
}

void HighlightReportingMenuItem::checkHighlight()
{
    // A disabled item never reports true, even with the pointer on it.
    report (enabled && isItemHighlighted() && getParentComponent() != nullptr);
}

void HighlightReportingMenuItem::paint (juce::Graphics& g)
{
    checkHighlight();
    getLookAndFeel().drawPopupMenuItem (g, getLocalBounds(), false, enabled, isItemHighlighted() && enabled, false,
                                        false, text, {}, nullptr, nullptr);
}

void HighlightReportingMenuItem::parentHierarchyChanged()
{
    // Taken out of its menu window: the menu closed.
    if (getParentComponent() == nullptr || ! isShowing())
        report (false);
}
