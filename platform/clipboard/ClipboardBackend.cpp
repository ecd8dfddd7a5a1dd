#include "platform/clipboard/ClipboardBackend.h"

#include "platform/clipboard/SystemClipboardBackend.h"

namespace
{
ClipboardBackend* installedOverride = nullptr;
}

ClipboardBackend& ClipboardBackend::current()
{
    if (installedOverride != nullptr)
        return *installedOverride;

    static SystemClipboardBackend system;
    return system;
}

ClipboardBackend::ScopedOverride::ScopedOverride (ClipboardBackend& backend)
    : previous (installedOverride)
{
    installedOverride = &backend;
}

ClipboardBackend::ScopedOverride::~ScopedOverride()
{
    installedOverride = previous;
}
