/*
 * Forwards dark-mode queries and listener registrations to juce::Desktop, unless a scoped override
 * takes its place.
 */
#include "platform/appearance/DesktopAppearance.h"

namespace
{
class FrameworkDesktopAppearance final : public DesktopAppearance
{
public:
    bool isDarkModeActive() override { return juce::Desktop::getInstance().isDarkModeActive(); }

    void addDarkModeListener (juce::DarkModeSettingListener& listener) override
    {
        juce::Desktop::getInstance().addDarkModeSettingListener (&listener);
    }

    void removeDarkModeListener (juce::DarkModeSettingListener& listener) override
    {
        juce::Desktop::getInstance().removeDarkModeSettingListener (&listener);
    }
};
} // namespace

DesktopAppearance& DesktopAppearance::current()
{
    // Built on the first call and kept until the program ends; it has no state of its own.
    static FrameworkDesktopAppearance desktop;
    return ScopedOverride::currentOr (desktop);
}
