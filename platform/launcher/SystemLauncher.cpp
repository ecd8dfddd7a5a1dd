/*
 * Keeps one desktop launcher, built on first use, as the fallback.
 */
#include "platform/launcher/SystemLauncher.h"

#include "platform/launcher/DesktopLauncher.h"

SystemLauncher& SystemLauncher::current()
{
    static DesktopLauncher desktop;
    return ScopedOverride::currentOr (desktop);
}
