#pragma once

#include "platform/seams/ScopedServiceOverride.h"

#include <optional>

#include <juce_core/juce_core.h>

// The system's text clipboard, behind a seam that tests replace. Message thread only.
class ClipboardBackend
{
public:
    virtual ~ClipboardBackend() = default;

    // Replaces the clipboard's content with the text; false when the clipboard cannot be written.
    virtual bool setText (const juce::String& text) = 0;

    // The clipboard's text (empty when it holds none); nothing when the clipboard cannot be read.
    virtual std::optional<juce::String> getText() = 0;

    // The override a test installed, else the desktop's clipboard.
    static ClipboardBackend& current();
    using ScopedOverride = ScopedServiceOverride<ClipboardBackend>;
};
