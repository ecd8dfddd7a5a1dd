/*
 * Pins down which document values count as numbers, using tables that pair an input with the
 * expected result or with none. Text and typed values go through the same calls, so each table
 * also shows where the two are treated differently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "state/document/DocumentNumbers.h"

TEST (DocumentNumbers, OnlyFiniteNumbersWrittenInFullCount)
{
    const std::pair<juce::var, std::optional<double>> cases[] = {
        { "-6.5", -6.5 }, { " 0.75 ", 0.75 }, { "1e-1", 0.1 }, { "+2", 2.0 }, { ".5", 0.5 }, { "5.", 5.0 }, { "-120", -120.0 },
        { 3, 3.0 }, { 0.25, 0.25 }, { true, 1.0 },
        { "nan", std::nullopt }, { "NaN", std::nullopt }, { "inf", std::nullopt }, { "-inf", std::nullopt },
        { "1e999", std::nullopt }, { "0x10", std::nullopt }, { "12 dB", std::nullopt }, { "", std::nullopt },
        { "-", std::nullopt }, { ".", std::nullopt }, { "1e", std::nullopt }, { "1,5", std::nullopt },
        { std::numeric_limits<double>::quiet_NaN(), std::nullopt }, { std::numeric_limits<double>::infinity(), std::nullopt },
        { juce::var(), std::nullopt },
    };

    for (const auto& [value, expected] : cases)
    {
        const auto read = DocumentNumbers::asFinite (value);
        // The assertion ends the test on a mismatch, so the dereference below cannot meet an empty
        // result.
        ASSERT_EQ (read.has_value(), expected.has_value()) << value.toString();
        if (expected)
            EXPECT_DOUBLE_EQ (*read, *expected) << value.toString();
    }
}

TEST (DocumentNumbers, WholeNumbersInRange)
{
    // Both limits are included: 15 passes and 16 does not. A double 4.0 counts as whole but the
    // text "2.0" does not. 4294967299 is 2^32 + 3, which would pass as 3 if it were cut to 32
    // bits.
    const std::pair<juce::var, std::optional<int>> cases[] = {
        { "3", 3 }, { " 15 ", 15 }, { "-0", 0 }, { "0", 0 }, { 7, 7 }, { 4.0, 4 },
        { "16", std::nullopt }, { "-1", std::nullopt }, { "3.5", std::nullopt }, { "2.0", std::nullopt }, { "3 pads", std::nullopt },
        { "nan", std::nullopt }, { "", std::nullopt }, { 2.5, std::nullopt }, { std::numeric_limits<double>::quiet_NaN(), std::nullopt },
        { "99999999999999999999", std::nullopt }, { "4294967299", std::nullopt }, { juce::var(), std::nullopt },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (DocumentNumbers::asWhole (value, 0, 15), expected) << value.toString();
}
