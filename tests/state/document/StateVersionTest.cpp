/*
 * Checks how version texts parse into a major and a minor number, how versions compare and print,
 * and how an optional error object is filled. A version with major number 0 does not even equal
 * itself, and one with major 0 or below prints as empty text. The last test runs one error object
 * through successive calls, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include "state/document/LoadError.h"
#include "state/document/StateVersion.h"

TEST (StateVersion, ParsesVersionTexts)
{
    struct Case { const char* text; int major, minor; };
    // A second dot voids the minor part: "1.2.3" gives 1 and 0, not 1 and 2.
    const Case cases[] = { { "5.1", 5, 1 }, { "4", 4, 0 }, { "5", 5, 0 }, { "1.2.3", 1, 0 }, { "", 0, 0 }, { "5.", 5, 0 }, { "x.2", 0, 2 } };

    for (const auto& c : cases)
    {
        const auto v = StateVersion::parseVersionString (c.text);
        EXPECT_EQ (v.major, c.major) << c.text;
        EXPECT_EQ (v.minor, c.minor) << c.text;
    }
}

TEST (StateVersion, InvalidVersionsEqualAndOrderNothing)
{
    const StateVersion zero { 0, 0 }, fiveZero { 5, 0 }, current = StateVersion::current();

    EXPECT_TRUE (fiveZero < current);
    EXPECT_FALSE (current < fiveZero);
    EXPECT_TRUE (StateVersion (4, 9) < fiveZero);
    EXPECT_FALSE (zero < zero);
    EXPECT_FALSE (zero == zero);
    EXPECT_TRUE (zero != zero);
    EXPECT_FALSE (zero < current);
    EXPECT_TRUE (StateVersion (5, 1) == current);
    EXPECT_FALSE (StateVersion() < current);
}

TEST (StateVersion, Text)
{
    EXPECT_EQ (StateVersion::current().toString(), "5.1");
    EXPECT_EQ (StateVersion (0, 3).toString(), "");
    EXPECT_EQ (StateVersion (-1, 0).toString(), "");
}

TEST (LoadError, SetLoadError)
{
    setLoadError (nullptr, 2, "ignored"); // must not crash

    LoadError error;
    EXPECT_EQ (error.getCode(), 0);
    EXPECT_FALSE (error.isWarning());

    // Marked first, so that the next call shows that setting an error also clears the warning
    // mark.
    error.markAsWarning();
    setLoadError (&error, 2, {});
    EXPECT_EQ (error.getCode(), 2);
    EXPECT_FALSE (error.isWarning());
    EXPECT_EQ (error.getMessage(), "The format of the file you are trying load was not recognized.");

    setLoadError (&error, 1, "Couldn't open specified file.");
    EXPECT_EQ (error.getMessage(), "Couldn't open specified file.");
}
