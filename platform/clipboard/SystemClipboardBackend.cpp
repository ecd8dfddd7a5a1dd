#include "platform/clipboard/SystemClipboardBackend.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Without a display the framework's clipboard has nothing to talk to.
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

bool SystemClipboardBackend::setText (const juce::String& text)
{
    if (! hasDisplay())
        return false;

    juce::SystemClipboard::copyTextToClipboard (text);

    // Asking for the owner sends the ownership request to the server (it would otherwise wait in the
    // client's buffer until some other request) and confirms that this process now serves the text.
    return juce::SystemClipboard::getTextFromClipboard() == text;
}

std::optional<juce::String> SystemClipboardBackend::getText()
{
    if (! hasDisplay())
        return std::nullopt;

    return juce::SystemClipboard::getTextFromClipboard();
}
