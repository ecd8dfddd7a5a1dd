#include "platform/launcher/SystemLauncher.h"

#include "platform/launcher/DesktopLauncher.h"

namespace
{
SystemLauncher* installedOverride = nullptr;
}

SystemLauncher& SystemLauncher::current()
{
    if (installedOverride != nullptr)
        return *installedOverride;

    static DesktopLauncher desktop;
    return desktop;
}

SystemLauncher::ScopedOverride::ScopedOverride (SystemLauncher& launcher)
    : previous (installedOverride)
{
    installedOverride = &launcher;
}

SystemLauncher::ScopedOverride::~ScopedOverride()
{
    installedOverride = previous;
}
