/*
 * Turns loosely typed document values into a finite double or an int within limits, and gives
 * nullopt for the rest. Native numbers and bools are taken by type. Text must pass a strict check
 * of its form before JUCE's lenient parser sees it, because that parser would read "3 pads" as 3.
 */
#include "state/document/DocumentNumbers.h"

#include <cmath>

namespace
{
bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// Sign, digits with an optional fraction (at least one digit in all), an optional exponent.
bool isDecimalNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    if (*p == '-' || *p == '+')
        ++p;

    // Counted on both sides of the point, so "5." and ".5" pass but "." does not.
    int digits = 0;
    while (isDigit (*p)) { ++p; ++digits; }
    if (*p == '.')
    {
        ++p;
        while (isDigit (*p)) { ++p; ++digits; }
    }
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        // An exponent mark needs digits after it: "1e" and "1e+" are refused.
        if (! isDigit (*p))
            return false;
        while (isDigit (*p))
            ++p;
    }

    return *p == 0;
}
} // namespace

std::optional<double> DocumentNumbers::asFinite (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return (double) value;

    double number = 0.0;
    if (value.isDouble())
        number = (double) value;
    else if (value.isString() && isDecimalNumber (value.toString().trim()))
        number = value.toString().trim().getDoubleValue();
    else
        return std::nullopt;

    // Text of the right form can still be too large for a double.
    if (! std::isfinite (number))
        return std::nullopt;
    return number;
}

std::optional<int> DocumentNumbers::asWhole (const juce::var& value, int min, int max)
{
    std::optional<juce::int64> whole;

    if (value.isInt() || value.isInt64() || value.isBool())
    {
        whole = (juce::int64) value;
    }
    else if (value.isDouble())
    {
        const auto d = (double) value;
        // Below 1e15 a whole double is exact and fits 64 bits, so the cast loses nothing: 3.0
        // gives 3, while 3.5 gives no value.
        if (std::isfinite (d) && d == std::floor (d) && std::abs (d) < 1.0e15)
            whole = (juce::int64) d;
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
        // More digits than any int holds are out of range whatever they say.
        if (digits.isNotEmpty() && digits.length() <= 12 && digits.containsOnly ("0123456789"))
            whole = text.getLargeIntValue();
    }

    // Compared in 64 bits before narrowing, so 4294967296 is refused instead of wrapping to 0.
    if (! whole.has_value() || *whole < min || *whole > max)
        return std::nullopt;
    return (int) *whole;
}
