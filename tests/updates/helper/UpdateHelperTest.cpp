/*
 * Runs the built update helper as a separate process and checks the code it reports, for
 * installers that end in different ways and for arguments it must refuse. The fixture points
 * TMPDIR at a private folder before each test, and the helper inherits it. Fake installers are
 * shell scripts that leave a file named ran beside themselves, so a refusal can be told from a
 * run.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TestEnvironment.h"
#include "updates/HelperProcess.h"
#include "updates/helper/UpdateHelper.h"

namespace
{
// Runs the built helper program as the program does and returns the code it reports.
int runHelper (const juce::StringArray& arguments)
{
    HelperProcess process;
    juce::StringArray argv (VANTOR_UPDATE_HELPER);
    argv.addArray (arguments);
    // -100 marks a helper that did not start and -200 one that reported nothing before the wait
    // ended, which keeps both apart from the codes in the table below.
    if (! process.start (argv))
        return -100;

    std::optional<int> code;
    vantor::test::pumpUntil ([&] { return (code = process.poll()).has_value(); }, 10000);
    return code.value_or (-200);
}

struct HelperFixture : ::testing::Test
{
    HelperFixture()
    {
        const char* previous = std::getenv ("TMPDIR");
        // Copied at once, because the pointer from getenv may stop being valid when setenv
        // replaces the value.
        oldTmp = previous != nullptr ? previous : "";
        ::setenv ("TMPDIR", tmp.get().getFullPathName().toRawUTF8(), 1);
    }
    ~HelperFixture() override { ::setenv ("TMPDIR", oldTmp.toRawUTF8(), 1); }

    // An installer that records that it ran and ends as told.
    juce::File installer (const juce::String& body)
    {
        const auto file = folder.get().getNonexistentChildFile ("installer", ".bin", false);
        // The marker is made before body runs, so it exists even when the script kills itself. No
        // byte order mark is written, since the shebang must open the file.
        file.replaceWithText ("#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n" + body + "\n", false, false, "\n");
        return file;
    }

    vantor::test::ScopedTempFolder tmp, folder;
    juce::String oldTmp;
};

TEST_F (HelperFixture, RunsTheInstallerAndReportsItsEnd)
{
    const struct
    {
        const char* script;
        int reported; // as the program reads it: 255 arrives as -1
    } cases[] = {
        { "exit 0", 0 },
        { "exit 1", 2 },
        { "exit 2", 2 },
        { "exit 255", -1 },
        { "kill -TERM $$", -1 },
        { "exit 7", 3 },
        { "kill -SEGV $$", 3 },
    };

    for (const auto& c : cases)
    {
        // The marker is cleared for each case, or the one left by the previous script would hide
        // an installer that did not run.
        const auto file = installer (c.script);
        (folder / "ran").deleteFile();
        EXPECT_EQ (runHelper ({ "/PREPARE", file.getFullPathName() }), c.reported) << c.script;
        EXPECT_TRUE ((folder / "ran").existsAsFile()) << c.script;
    }
}

TEST_F (HelperFixture, RefusesWhatItShouldNotRun)
{
    const auto file = installer ("exit 0");
    // Points at an installer that would run, so only its being a link can cause the refusal.
    const auto link = folder / "link.bin";
    ASSERT_TRUE (file.createSymbolicLink (link, true));

    const struct
    {
        const char* what;
        juce::StringArray arguments;
    } cases[] = {
        { "no arguments", {} },
        { "another verb", { "/INSTALL", file.getFullPathName() } },
        { "a relative path", { "/PREPARE", file.getFileName() } },
        { "a missing file", { "/PREPARE", (folder / "missing.bin").getFullPathName() } },
        { "a folder", { "/PREPARE", folder.get().getFullPathName() } },
        { "a link", { "/PREPARE", link.getFullPathName() } },
        { "one argument too many", { "/PREPARE", file.getFullPathName(), "--extra" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runHelper (c.arguments), UpdateHelper::failed) << c.what;
    EXPECT_FALSE ((folder / "ran").exists());

    // Registered instances must be closed first: the installer does not run.
    (tmp / "VantorInstances").createDirectory();
    (tmp / "VantorInstances").getChildFile ("Vantor").create();
    // This script with these arguments is otherwise accepted; only the instance registered under
    // TMPDIR changes the outcome.
    EXPECT_EQ (runHelper ({ "/PREPARE", file.getFullPathName() }), UpdateHelper::instancesRunning);
    EXPECT_FALSE ((folder / "ran").exists());
}

} // namespace
