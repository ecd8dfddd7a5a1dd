/*
 * Calls the crash report writer directly, without raising a signal, and reads back the dump and
 * the copy of the log it leaves in the chosen folder. The first pass has a file logger set as
 * current and the second has none.
 */
#include "host/standalone/CrashReport.h"

#include "support/TestEnvironment.h"

#include <csignal>

#include <gtest/gtest.h>

namespace
{

TEST (CrashReport, WritesTheSignalAndStackAndCopiesAFileLog)
{
    vantor::test::ScopedTempFolder folder;
    const auto logFile = folder / "program.log";
    std::unique_ptr<juce::FileLogger> logger (new juce::FileLogger (logFile, "welcome"));
    juce::Logger::setCurrentLogger (logger.get());
    juce::Logger::writeToLog ("a line before the crash");

    CrashReport::setFolder (folder.get());
    CrashReport::write (SIGSEGV);
    // JUCE does not own the current logger, so it is unset before the unique_ptr deletes it. This
    // also sets up the second pass.
    juce::Logger::setCurrentLogger (nullptr);

    const auto report = (folder / "VantorDump.dmp").loadFileAsString();
    EXPECT_TRUE (report.contains ("signal 11 (SIGSEGV)")) << report;
    EXPECT_TRUE (report.contains ("stack:"));
    EXPECT_GT (report.fromFirstOccurrenceOf ("stack:", false, false).trim().length(), 0);
    EXPECT_TRUE ((folder / "VantorLog.txt").loadFileAsString().contains ("a line before the crash"));

    // Without a file log there is no copy.
    (folder / "VantorLog.txt").deleteFile();
    // The earlier copy is deleted first, so a log file found after this pass could come from this
    // pass alone.
    CrashReport::setFolder (folder.get());
    CrashReport::write (SIGABRT);
    EXPECT_TRUE ((folder / "VantorDump.dmp").loadFileAsString().contains ("signal 6"));
    EXPECT_FALSE ((folder / "VantorLog.txt").exists());
}

} // namespace
