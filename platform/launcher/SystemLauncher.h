#pragma once

#include "platform/seams/ScopedServiceOverride.h"

#include <juce_core/juce_core.h>

// Hands files, folders and web addresses to the desktop, behind a seam that tests replace.
// Message thread.
class SystemLauncher
{
public:
    virtual ~SystemLauncher() = default;

    // Opens an existing file or folder, or an http or https URL, with the desktop's handler.
    // False when the target is refused or could not be handed over.
    virtual bool openInSystem (const juce::String& fileOrUrl) = 0;

    // Shows an existing file or folder in the file manager with the item selected. False when refused.
    virtual bool revealFile (const juce::File& file) = 0;

    // The override a test installed, else the desktop launcher.
    static SystemLauncher& current();

    using ScopedOverride = ScopedServiceOverride<SystemLauncher>;
};
