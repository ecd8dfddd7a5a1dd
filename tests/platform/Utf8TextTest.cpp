#include <gtest/gtest.h>

#include <cstring>

#include "platform/text/Utf8Text.h"

TEST (Utf8Text, StandardFormsOnly)
{
    const struct { const char* bytes; bool valid; } cases[] = {
        { "plain", true },
        { "Caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\xa5\x81", true },
        { "\xed\xa0\x80", true },          // a lone surrogate, as a character reference gives it
        { "\xf4\x8f\xbf\xbf", true },      // U+10FFFF
        { "a\xc0\x80z", false },           // over-long zero: the framework decodes a terminator
        { "\xe0\x80\xaf", false },         // over-long "/"
        { "\xf0\x80\x80\xaf", false },
        { "\xc1\xbf", false },
        { "a\x80z", false },               // stray continuation byte
        { "\xf0\x9f\xa5\x81\x80", false }, // one continuation too many
        { "\xe2\x30\x6e", false },         // lead byte without its continuation bytes
        { "end\xe2\x82", false },          // cut off
        { "\xf4\x90\x80\x80", false },     // past U+10FFFF
        { "\xf8\x88\x80\x80\x80", false },
        { "\xff", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Utf8Text::isValid (c.bytes, std::strlen (c.bytes)), c.valid) << c.bytes;
        EXPECT_EQ (Utf8Text::isValid (juce::String::fromUTF8 (c.bytes, (int) std::strlen (c.bytes))), c.valid) << c.bytes;
    }

    // A size that ends inside a sequence is a cut-off sequence; the zero byte ends the text.
    EXPECT_FALSE (Utf8Text::isValid ("\xc3\xa9", 1));
    EXPECT_TRUE (Utf8Text::isValid ("ok\0\xff", 4));
}

TEST (Utf8Text, UnescapesOnlyToText)
{
    const struct { const char* escaped; const char* text; } cases[] = {
        { "Kick%201.wav", "Kick 1.wav" },
        { "Caf%C3%A9", "Caf\xc3\xa9" },
        { "a+b", "a b" },
        { "%e2%30no", "" },
        { "%C0%80", "" },
        { "a%00/../b", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Utf8Text::unescapeUrlText (c.escaped), juce::String::fromUTF8 (c.text)) << c.escaped;
}
