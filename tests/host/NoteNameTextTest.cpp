/*
 * Writes short, overlong, borderline and empty texts into fixed fields, 128 UTF-16 units or 64
 * bytes, and checks where each one is cut. The fields are filled with a visible character first,
 * so a zero found in them was put there by the writer. The borderline cases end in a character of
 * several units, which has to be kept whole or dropped whole.
 */
#include <gtest/gtest.h>

#include "host/NoteNameText.h"

TEST (NoteNameText, Utf16NamesAreCutWithoutSplittingASurrogatePair)
{
    const auto clef = juce::String::charToString ((juce::juce_wchar) 0x1d11e); // two UTF-16 units
    // One unit is kept for the terminator, so at most 127 carry text. 125 letters and the clef
    // make exactly 127 and stay; 126 letters and the clef make 128, and a cut at 127 would leave
    // half the pair, so 126 remain.
    const struct
    {
        const char* name;
        juce::String text;
        int units;
        bool endsWithPair;
    } cases[] = {
        { "short", "Kick", 4, false },
        { "long", juce::String::repeatedString ("a", 200), 127, false },
        { "pair fits", juce::String::repeatedString ("a", 125) + clef, 127, true },
        { "pair would split", juce::String::repeatedString ("a", 126) + clef, 126, false },
        { "empty", {}, 0, false },
    };

    for (const auto& c : cases)
    {
        char16_t field[128];
        std::fill (std::begin (field), std::end (field), u'#');
        NoteNameText::writeUtf16 (c.text, field, 128);
        int length = 0;
        // Bounded by the field: a missing terminator gives 128 and fails the comparison below
        // instead of reading past the end.
        while (length < 128 && field[length] != 0)
            ++length;
        EXPECT_EQ (length, c.units) << c.name;
        if (c.endsWithPair)
            EXPECT_TRUE (field[length - 2] >= 0xd800 && field[length - 2] < 0xdc00 && field[length - 1] >= 0xdc00) << c.name;
        if (length > 0)
            EXPECT_FALSE (field[length - 1] >= 0xd800 && field[length - 1] < 0xdc00) << c.name;
    }
}

TEST (NoteNameText, Utf8NamesAreCutAtACharacterWithin63Bytes)
{
    const auto euro = juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")); // three bytes
    // 60 letters and the three-byte sign fill the 63 bytes exactly; 61 and the sign would need 64,
    // leaving no room for the terminator, so the whole sign goes.
    const struct
    {
        const char* name;
        juce::String text;
        size_t bytes;
    } cases[] = {
        { "short", "Snare", 5 },
        { "long", juce::String::repeatedString ("b", 100), 63 },
        { "euro fits", juce::String::repeatedString ("b", 60) + euro, 63 },
        { "euro would split", juce::String::repeatedString ("b", 61) + euro, 61 },
        { "empty", {}, 0 },
    };

    for (const auto& c : cases)
    {
        char field[64];
        std::fill (std::begin (field), std::end (field), 'x');
        NoteNameText::writeUtf8 (c.text, field, 64);
        EXPECT_EQ (strnlen (field, 64), c.bytes) << c.name;
        for (size_t i = c.bytes; i < 64; ++i)
            EXPECT_EQ (field[i], 0) << c.name; // the rest of the field is cleared
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (field, 64)) << c.name;
    }
}
