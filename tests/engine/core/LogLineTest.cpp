/*
 * Checks how a log line is put together and when it is written. The macro starts a line with the
 * enclosing function as its source, pieces are streamed in, and the line is written when it goes
 * out of scope. A Capture in scope records these lines, so the tests can look at source, level,
 * pieces and text. ScopedAction, which also acts on destruction, is tested at the end.
 */
#include <gtest/gtest.h>

#include "engine/core/LogLine.h"
#include "engine/core/ScopedAction.h"

namespace
{
void writeFailure()
{
    VANTOR_LOG (2) << "Failed to remove job in time";
}

struct Reporter
{
    int report (int id) const
    {
        VANTOR_LOG (1) << "Job" << id << juce::String ("done") << 0.5;
        return id;
    }
};
} // namespace

TEST (LogLine, TextIsSourceThenPiecesJoinedBySingleSpaces)
{
    LogLine::Capture capture;
    writeFailure();
    Reporter().report (7);
    {
        // The scope ends the line before capture.lines() is read. With no pieces, the text still
        // keeps the colon and space after the source.
        LogLine line ("void Example::empty()", 0);
    }

    const auto lines = capture.lines();
    ASSERT_EQ (lines.size(), 3u);

    EXPECT_TRUE (lines[0].source.contains ("writeFailure"));
    EXPECT_EQ (lines[0].level, 2);
    EXPECT_EQ (lines[0].pieces, juce::StringArray ("Failed to remove job in time"));
    EXPECT_EQ (lines[0].text, lines[0].source + ": Failed to remove job in time");

    EXPECT_TRUE (lines[1].source.contains ("Reporter::report"));
    // Numbers become text as they are streamed in, so 7 and 0.5 are separate pieces like the
    // strings.
    EXPECT_EQ (lines[1].pieces.joinIntoString ("|"), "Job|7|done|0.5");
    EXPECT_EQ (lines[1].text, lines[1].source + ": Job 7 done 0.5");

    EXPECT_EQ (lines[2].text, "void Example::empty(): ");
}

TEST (LogLine, LevelThreeIsNeverWritten)
{
    LogLine::Capture capture;
    // Stands in as JUCE's logger, to show that level 3 reaches neither the capture nor the real
    // output.
    struct Collector : juce::Logger
    {
        void logMessage (const juce::String& m) override { messages.add (m); }
        juce::StringArray messages;
    } collector;
    juce::Logger::setCurrentLogger (&collector);

    VANTOR_LOG (3) << "hidden" << 42;
    VANTOR_LOG (0) << "shown";

    // JUCE does not own this logger, so it is taken out before collector is destroyed. It comes
    // before the asserts because a failed ASSERT returns at once.
    juce::Logger::setCurrentLogger (nullptr);
    ASSERT_EQ (capture.lines().size(), 1u);
    ASSERT_EQ (collector.messages.size(), 1);
    EXPECT_TRUE (collector.messages[0].endsWith (": shown"));
}

TEST (LogLine, PointersAreFormattedLikePrintf)
{
    LogLine::Capture capture;
    int value = 0;
    VANTOR_LOG (1) << static_cast<const void*> (&value);
    char expected[32];
    // The form of %p differs between C libraries, so the expected text is made at run time.
    std::snprintf (expected, sizeof (expected), "%p", static_cast<void*> (&value));
    ASSERT_EQ (capture.lines().size(), 1u);
    EXPECT_EQ (capture.lines()[0].pieces[0], juce::String (expected));
}

TEST (ScopedAction, RunsOnceWhenDestroyed)
{
    int runs = 0;
    {
        ScopedAction action ([&] { ++runs; });
        EXPECT_EQ (runs, 0);
        EXPECT_EQ (action.getTypeName(), "ScopedAction");
    }
    EXPECT_EQ (runs, 1);
}
