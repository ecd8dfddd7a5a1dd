/*
 * Validates UTF-8 by letting each lead byte decide how many bytes follow and which range the
 * second may take. The string overload measures the raw text and calls the byte version, and
 * unescapeUrlText passes its decoded result through the same check.
 */
#include "platform/text/Utf8Text.h"

#include <cstring>

namespace
{
bool isContinuation (unsigned char byte)
{
    return (byte & 0xc0) == 0x80;
}
} // namespace

bool Utf8Text::isValid (const char* bytes, size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    size_t i = 0;

    while (i < size && p[i] != 0)
    {
        const auto lead = p[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The second byte's range rules out over-long forms and code points past U+10FFFF.
        size_t extra = 0;
        // For example, e0 80 80, an over-long zero, fails because e0 needs a second byte of at
        // least a0.
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)       extra = 1;
        else if (lead == 0xe0)                  { extra = 2; low = 0xa0; }
        else if (lead >= 0xe1 && lead <= 0xef)  extra = 2;
        else if (lead == 0xf0)                  { extra = 3; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)  extra = 3;
        else if (lead == 0xf4)                  { extra = 3; high = 0x8f; }
        else                                    return false;

        // Guards the reads below: with two bytes left and two more needed after the lead, 2 <= 2
        // rejects the cut-off sequence.
        if (size - i <= extra)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if (! isContinuation (p[i + k]))
                return false;

        i += extra + 1;
    }

    return true;
}

bool Utf8Text::isValid (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return isValid (bytes, std::strlen (bytes));
}

juce::String Utf8Text::unescapeUrlText (const juce::String& text)
{
    // Checked before decoding, because a decoded zero byte would end the string and isValid would
    // see only the text before it.
    if (text.contains ("%00"))
        return {};

    const auto decoded = juce::URL::removeEscapeChars (text);
    return isValid (decoded) ? decoded : juce::String();
}
