#include "platform/filechooser/FileChooserService.h"

#include "platform/filechooser/NativeFileChooserService.h"

namespace
{
FileChooserService* installedOverride = nullptr;
}

FileChooserService& FileChooserService::current()
{
    if (installedOverride != nullptr)
        return *installedOverride;

    static NativeFileChooserService native;
    return native;
}

FileChooserService::ScopedOverride::ScopedOverride (FileChooserService& service)
    : previous (installedOverride)
{
    installedOverride = &service;
}

FileChooserService::ScopedOverride::~ScopedOverride()
{
    installedOverride = previous;
}
