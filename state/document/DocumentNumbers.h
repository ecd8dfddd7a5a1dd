#pragma once

#include <optional>

#include <juce_core/juce_core.h>

// Numbers read from documents, which come from outside. Only a number written out in full counts:
// text such as "nan", "inf", "1e999" or "3 pads" is no number, so the reader's default applies or
// the item goes, instead of a non-finite value or a stray pad 0 reaching the engine.
struct DocumentNumbers
{
    // An integer, a finite double, or text that is one decimal number (sign, digits, fraction,
    // exponent) and nothing more, surrounding white space aside; its value must be finite.
    static std::optional<double> asFinite (const juce::var& value);

    // An integer from min to max: an integer value, a whole double, or text of an optional minus
    // sign and digits.
    static std::optional<int> asWhole (const juce::var& value, int min, int max);
};
