/*
 * Hands out the override or one lazily built, shared system clipboard.
 */
#include "platform/clipboard/ClipboardBackend.h"

#include "platform/clipboard/SystemClipboardBackend.h"

ClipboardBackend& ClipboardBackend::current()
{
    static SystemClipboardBackend system;
    return ScopedOverride::currentOr (system);
}
