#pragma once

#include <juce_core/juce_core.h>

// Note names written into the fixed fields hosts hand us, cut where a character ends.
class NoteNameText
{
public:
    // UTF-16 into capacity units, the terminator included; a surrogate pair is never split.
    static void writeUtf16 (const juce::String& name, char16_t* field, int capacity);
    // UTF-8 into capacity bytes, the terminator included; the whole field is cleared first.
    static void writeUtf8 (const juce::String& name, char* field, int capacity);
};
