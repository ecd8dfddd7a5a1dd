#pragma once

#include "platform/seams/ScopedServiceOverride.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The desktop's dark-mode setting and its change notifications, behind a seam that tests
// replace. Message thread.
class DesktopAppearance
{
public:
    virtual ~DesktopAppearance() = default;

    virtual bool isDarkModeActive() = 0;

    // Adding a listener that is already registered changes nothing.
    virtual void addDarkModeListener (juce::DarkModeSettingListener& listener) = 0;
    virtual void removeDarkModeListener (juce::DarkModeSettingListener& listener) = 0;

    // The override a test installed, else the framework's desktop.
    static DesktopAppearance& current();

    using ScopedOverride = ScopedServiceOverride<DesktopAppearance>;
};
