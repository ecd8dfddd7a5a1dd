#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "platform/launcher/DesktopLauncher.h"
#include "support/TestEnvironment.h"

using vantor::test::ScopedTempFolder;

namespace
{
// Fake desktop programs first on PATH: each writes the arguments it got, one bracketed line each, and exits
// with the status given in its folder's "<name>.status" file (0 when there is none).
class FakeDesktop
{
public:
    FakeDesktop()
    {
        for (const auto* name : { "xdg-open", "gdbus" })
        {
            const auto script = folder / name;
            // The arguments go to a .tmp name that is then renamed, so a waiting reader sees the
            // .args file only once it is complete. The status is read after that, so a program
            // told to fail has still left its arguments behind.
            script.replaceWithText ("#!/bin/sh\n"
                                    "dir=$(dirname \"$0\")\n"
                                    "printf '[%s]\\n' \"$@\" > \"$dir/" + juce::String (name) + ".args.tmp\"\n"
                                    "mv \"$dir/" + juce::String (name) + ".args.tmp\" \"$dir/" + juce::String (name) + ".args\"\n"
                                    "[ -f \"$dir/" + juce::String (name) + ".status\" ] && exit $(cat \"$dir/" + juce::String (name) + ".status\")\n"
                                    "exit 0\n",
                                    false, false, "\n");
            // A PATH search passes over files without the execute bit and would go on to a real
            // program further along.
            script.setExecutePermission (true);
        }

        const auto* path = std::getenv ("PATH");
        // Copied before setenv, which may invalidate the pointer getenv returned.
        oldPath = path != nullptr ? path : "";
        ::setenv ("PATH", (folder.get().getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    // This body runs before the members are destroyed, so PATH stops naming the folder while the
    // folder object still exists.
    ~FakeDesktop() { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

    void setStatus (const char* name, int status) { (folder / (juce::String (name) + ".status")).replaceWithText (juce::String (status)); }

    // The arguments one program got, once it ran; empty after the wait.
    juce::StringArray waitForArguments (const char* name, int timeoutMs = 5000)
    {
        // The file stays after a run, so a second wait for the same program returns the earlier
        // arguments at once unless the file is deleted in between.
        const auto file = folder / (juce::String (name) + ".args");
        if (! vantor::test::pumpUntil ([&] { return file.existsAsFile(); }, timeoutMs))
            return {};

        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        // Only the lines' own blanks go: an empty argument was written as "[]", survives this, and
        // becomes an empty string when the brackets are cut off.
        lines.removeEmptyStrings (false);
        for (auto& line : lines)
            line = line.substring (1, line.length() - 1);
        return lines;
    }

    // Looks once without waiting, so false can also mean "not yet"; pump for a while before
    // relying on it.
    bool ran (const char* name) const { return (folder / (juce::String (name) + ".args")).existsAsFile(); }

    ScopedTempFolder folder;
    juce::String oldPath;
};
} // namespace

TEST (DesktopLauncher, RevealPassesAwkwardPathsAsOneArgumentAndFallsBackToTheFolder)
{
    FakeDesktop desktop;
    desktop.setStatus ("gdbus", 1); // no file manager answers

    ScopedTempFolder files;
    // Quotes, a semicolon and both forms of command substitution: were a shell to read this path,
    // it would split it or create the pwned files looked for at the end.
    const auto folder = files / "it's \"here\"; $(touch pwned) `touch pwned2`";
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("kick & snare $HOME.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

    DesktopLauncher launcher;
    ASSERT_TRUE (launcher.revealFile (file));

    const auto gdbus = desktop.waitForArguments ("gdbus");
    // The exact count shows that the spaces in the path did not split it into more arguments.
    ASSERT_EQ (gdbus.size(), 12);
    EXPECT_EQ (gdbus[0], "call");
    EXPECT_EQ (gdbus[6], "--method");
    EXPECT_EQ (gdbus[7], "org.freedesktop.FileManager1.ShowItems");
    EXPECT_EQ (gdbus[10], "['" + DesktopLauncher::makeFileUri (file) + "']");
    // The URI sits inside a quoted string in an array, ['...'], so the apostrophe of "it's" must
    // arrive escaped or it would end that string early. The outer quotes are cut away before
    // looking for one.
    EXPECT_FALSE (gdbus[10].containsAnyOf ("\"\\$`; &") || gdbus[10].fromFirstOccurrenceOf ("['", false, false).upToLastOccurrenceOf ("']", false, false).containsChar ('\''));

    // gdbus exited with 1, so the fallback opens the containing folder, not the file itself.
    const auto open = desktop.waitForArguments ("xdg-open");
    ASSERT_EQ (open.size(), 1);
    EXPECT_EQ (open[0], folder.getFullPathName());

    EXPECT_FALSE (files.get().getChildFile ("pwned").exists());
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
}

TEST (DesktopLauncher, AnsweringFileManagerNeedsNoFallback)
{
    FakeDesktop desktop;
    ScopedTempFolder files;
    const auto file = files / "kick.wav";
    ASSERT_TRUE (file.replaceWithText ("x"));

    DesktopLauncher launcher;
    ASSERT_TRUE (launcher.revealFile (file));
    EXPECT_EQ (desktop.waitForArguments ("gdbus")[10], "['file://" + file.getFullPathName() + "']");
    // Gives a wrongly started fallback time to leave its file; checking at once would pass too
    // easily.
    vantor::test::pumpFor (300);
    EXPECT_FALSE (desktop.ran ("xdg-open"));
}

TEST (DesktopLauncher, OpensExistingFilesAndWebAddressesOnly)
{
    FakeDesktop desktop;
    ScopedTempFolder files;
    // The leading dash would look like an option on its own; given as a full path, the argument
    // starts with a slash.
    const auto file = files / "-rf notes.txt";
    ASSERT_TRUE (file.replaceWithText ("x"));

    DesktopLauncher launcher;
    // Refused are the empty target, relative and option-like names, a missing absolute path,
    // schemes other than web ones, and a web address with no host.
    const char* const refused[] = { "", "relative/notes.txt", "-rf", "/no/such/file.wav", "ftp://example.com/a",
                                    "javascript:alert(1)", "file:///etc/passwd", "http://", "--help" };
    for (const auto* target : refused)
        EXPECT_FALSE (launcher.openInSystem (target)) << target;
    EXPECT_FALSE (launcher.revealFile (files / "missing.wav"));
    vantor::test::pumpFor (200);
    EXPECT_FALSE (desktop.ran ("xdg-open"));
    EXPECT_FALSE (desktop.ran ("gdbus"));

    ASSERT_TRUE (launcher.openInSystem (file.getFullPathName()));
    EXPECT_EQ (desktop.waitForArguments ("xdg-open"), juce::StringArray (file.getFullPathName()));

    (desktop.folder / "xdg-open.args").deleteFile();
    ASSERT_TRUE (launcher.openInSystem ("https://example.com/notes?a=1&b=$(x)"));
    EXPECT_EQ (desktop.waitForArguments ("xdg-open"), juce::StringArray ("https://example.com/notes?a=1&b=$(x)"));
}

TEST (DesktopLauncher, MissingProgramsAreReportedAsNotStarted)
{
    // 127 is also what a shell reports for a command it cannot find. An empty command line gives
    // the same, while a program that did run has its own exit status passed on, here 3.
    EXPECT_EQ (DesktopLauncher::run ({ "vantor-no-such-program-anywhere" }), 127);
    EXPECT_EQ (DesktopLauncher::run ({}), 127);
    EXPECT_EQ (DesktopLauncher::run ({ "sh", "-c", "exit 3" }), 3);
}
