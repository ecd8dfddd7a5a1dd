#pragma once

#include <cstddef>

#include <juce_core/juce_core.h>

// Text from outside (documents, the clipboard, escapes in URLs) is taken only when it is UTF-8 as the
// standard defines it. The framework's strings keep such bytes as they are and walk them in ways that
// disagree on malformed ones (a stray continuation byte, a cut-off sequence, an over-long zero), so one
// copy measures fewer bytes than the next writes.
class Utf8Text
{
public:
    // The bytes up to size, or up to the first zero byte; lone surrogates pass, as the framework writes
    // the ones a character reference gave.
    static bool isValid (const char* bytes, size_t size);

    // The string's raw bytes up to its terminator.
    static bool isValid (const juce::String& text);

    // URL::removeEscapeChars, or empty when the escapes decode to a zero byte or to bytes that are not
    // UTF-8 text.
    static juce::String unescapeUrlText (const juce::String& text);
};
