#pragma once

#include "platform/clipboard/ClipboardBackend.h"

namespace vantor::test
{

// A private text clipboard installed for the object's lifetime; it can refuse like a busy system clipboard.
class InMemoryClipboard : public ClipboardBackend
{
public:
    bool setText (const juce::String& newText) override
    {
        ++writes;
        if (! writable)
            return false;

        text = newText;
        return true;
    }

    std::optional<juce::String> getText() override
    {
        ++reads;
        if (! readable)
            return std::nullopt;

        return text;
    }

    juce::String text;
    bool readable = true;
    bool writable = true;
    int reads = 0;
    int writes = 0;

private:
    ScopedOverride installed { *this };
};

} // namespace vantor::test
