/*
 * Tests when ReviewController records a review request, using a clock the tests set by hand and a
 * settings file in a temporary folder. The controller leaves its state in the settings, so each
 * test seeds or reads the keys there, moves the clock and looks at whether
 * LastPossibleReviewRequest appeared or changed. The limits are probed on both sides, at the exact
 * time and one second later.
 */
#include "ui/toolkit/ReviewController.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

constexpr juce::int64 day = 86400 * 1000LL;
constexpr juce::int64 start = 1'700'000'000'000LL;

// The clock is a static member of the controller, so the fixture replaces it for each test and
// puts the system clock back afterwards.
struct Review : ::testing::Test
{
    Review()
    {
        now() = start;
        ReviewController::clock = [] { return now(); };
    }
    ~Review() override { ReviewController::clock = &juce::Time::currentTimeMillis; }

    // Static because the clock lambda captures nothing. The value outlives a single test, which is
    // why the constructor resets it.
    static juce::int64& now()
    {
        static juce::int64 value = 0;
        return value;
    }

    // Declared before the settings, whose file lies inside it, so it is destroyed after them.
    vantor::test::ScopedTempFolder folder;
    juce::PropertiesFile settings { folder / "Vantor.settings", juce::PropertiesFile::Options() };
};

TEST_F (Review, NewInstallationCountsStartsUntilTheSixth)
{
    for (int i = 1; i <= 6; ++i)
    {
        // Constructing a controller counts as one start, and the count carries over through the
        // shared settings.
        ReviewController review (settings);
        EXPECT_EQ (review.numStarts(), i);
        EXPECT_EQ (settings.getValue ("FirstRun"), juce::String (start));
        // Fifteen days is past the two-week limit, so only the number of starts decides. The clock
        // goes back afterwards so that each start happens at the same time.
        now() += 15 * day;
        review.checkReviewRequest();
        EXPECT_EQ (settings.containsKey ("LastPossibleReviewRequest"), i == 6) << i;
        now() -= 15 * day;
    }
}

TEST_F (Review, TwoWeeksInUse)
{
    // Five stored starts make this controller the sixth, so only the elapsed time is left to
    // decide.
    settings.setValue ("Starts", 5);
    ReviewController review (settings);
    for (const auto& [elapsed, asks] : { std::pair { 14 * day, false }, std::pair { 14 * day + 1000, true } })
    {
        // A request recorded by an earlier pass would otherwise still be present.
        settings.removeValue ("LastPossibleReviewRequest");
        now() = start + elapsed;
        review.checkReviewRequest();
        EXPECT_EQ (settings.containsKey ("LastPossibleReviewRequest"), asks) << elapsed;
    }
}

TEST_F (Review, AtMostOnceAQuarter)
{
    // A zero first run means a very long use; a stored zero request time still counts as present.
    settings.setValue ("FirstRun", "0");
    settings.setValue ("Starts", 10);
    ReviewController review (settings);

    review.checkReviewRequest();
    const auto first = settings.getValue ("LastPossibleReviewRequest");
    EXPECT_EQ (first, juce::String (start));
    const auto keys = settings.getAllProperties().getAllKeys();
    // The three are FirstRun, Starts and LastPossibleReviewRequest.
    EXPECT_EQ (keys.size(), 3);

    now() = start + 5 * 60 * 1000;
    review.checkReviewRequest();
    EXPECT_EQ (settings.getValue ("LastPossibleReviewRequest"), first);

    // Exactly 91 days is still too early; the step below, one second later, renews the stored
    // time.
    now() = start + 91 * day;
    review.checkReviewRequest();
    EXPECT_EQ (settings.getValue ("LastPossibleReviewRequest"), first);

    now() = start + 91 * day + 1000;
    review.checkReviewRequest();
    EXPECT_EQ (settings.getValue ("LastPossibleReviewRequest"), juce::String (now()));
}

TEST_F (Review, TimeStampsAreSixtyFourBitDecimalText)
{
    // Far beyond the 32-bit range, so a narrowed time stamp would show. In seconds it is
    // 9,000,000,000, the value expected at the end.
    now() = 9'000'000'000'000LL;
    ReviewController review (settings);
    EXPECT_EQ (settings.getValue ("FirstRun"), "9000000000000");
    settings.setValue ("LastPossibleReviewRequest", "0");
    // Present but zero: the time since is the whole clock, not "never asked".
    EXPECT_DOUBLE_EQ (review.secondsSinceLastRequest(), 9'000'000'000.0);
}

} // namespace
