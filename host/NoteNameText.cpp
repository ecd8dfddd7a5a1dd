/*
 * Copies a name character by character until the next one would not fit beside the terminator, so
 * a long name loses whole characters at its end. A null field or a capacity below 1 writes
 * nothing.
 */
#include "host/NoteNameText.h"

void NoteNameText::writeUtf16 (const juce::String& name, char16_t* field, int capacity)
{
    if (field == nullptr || capacity <= 0)
        return;

    int used = 0;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (juce::uint32) p.getAndAdvance();
        const int units = c >= 0x10000 ? 2 : 1;
        if (used + units > capacity - 1)
            break;

        if (units == 2)
        {
            // U+1F600 leaves 0xf600 after the subtraction: the upper ten bits, 0x3d, give 0xd83d
            // and the lower ten, 0x200, give 0xde00.
            field[used++] = (char16_t) (0xd800 + ((c - 0x10000) >> 10));
            field[used++] = (char16_t) (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
        else
        {
            field[used++] = (char16_t) c;
        }
    }

    field[used] = 0;
}

void NoteNameText::writeUtf8 (const juce::String& name, char* field, int capacity)
{
    if (field == nullptr || capacity <= 0)
        return;

    // These zeros also serve as the terminator, since the loop below relies on them and leaves the
    // last byte alone.
    std::memset (field, 0, (size_t) capacity);

    int used = 0;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto bytes = (int) juce::CharPointer_UTF8::getBytesRequiredFor (c);
        if (used + bytes > capacity - 1)
            break;

        juce::CharPointer_UTF8 out (field + used);
        out.write (c);
        used += bytes;
    }
}
