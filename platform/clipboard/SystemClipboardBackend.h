#pragma once

#include "platform/clipboard/ClipboardBackend.h"

// The X11 "CLIPBOARD" selection through the framework's text clipboard. What we copy is served
// by this process's message loop for as long as it owns the selection.
class SystemClipboardBackend : public ClipboardBackend
{
public:
    bool setText (const juce::String& text) override;
    std::optional<juce::String> getText() override;
};
