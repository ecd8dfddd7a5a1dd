/*
 * Checks where the user's folders are looked up: the config folder from XDG_CONFIG_HOME, and the
 * documents and desktop folders from the user-dirs.dirs file inside it. Environment changes are
 * scoped, and the file one test writes is deleted at its end, because other tests in the process
 * expect the defaults.
 */
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/folders/UserFolders.h"
#include "state/files/ApplicationFolders.h"
#include "support/TestEnvironment.h"

namespace
{
// Sets a variable, or unsets it when the value is null, and puts the former state back on
// destruction.
struct ScopedEnv
{
    ScopedEnv (const char* variableName, const char* value) : name (variableName)
    {
        // The old value is copied, since the setenv below may invalidate getenv's pointer.
        if (const char* old = std::getenv (name))
            previous = old, hadValue = true;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }
    ~ScopedEnv()
    {
        if (hadValue)
            ::setenv (name, previous.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
    // Kept as a pointer and used again in the destructor, so the text must outlive this object; a
    // literal does.
    const char* name;
    juce::String previous;
    // Tells a variable that was unset from one that was set but empty.
    bool hadValue = false;
};
} // namespace

TEST (UserFolders, ConfigHomeFollowsXdgUnlessUnsetEmptyOrRelative)
{
    const auto home = vantor::test::TestEnvironment::home();
    struct Case { const char* value; juce::String expected; };
    const Case cases[] = {
        { "/tmp/somewhere-else", "/tmp/somewhere-else" },
        { nullptr, home.getChildFile (".config").getFullPathName() },
        { "", home.getChildFile (".config").getFullPathName() },
        { "relative/config", home.getChildFile (".config").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        // Made anew for each case, so the former value is back before the next one starts.
        ScopedEnv env ("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ (UserFolders::configHome().getFullPathName(), c.expected) << (c.value ? c.value : "(unset)");
        EXPECT_EQ (getAppDataFile ("Samples").getFullPathName(), c.expected + "/Vantor/Samples");
    }
}

TEST (UserFolders, AppDataFileCreatesNothing)
{
    const auto file = getAppDataFile ("User Kits");
    // Asking for a path must not create even the folder above it.
    EXPECT_FALSE (file.getParentDirectory().exists());
    EXPECT_FALSE (file.exists());
}

TEST (UserFolders, UserDirsFromTheXdgFile)
{
    // The home folder is passed in, so $HOME in the text expands to this one and not to the
    // process's own.
    const juce::File home ("/home/someone");
    const juce::String text = "# written by xdg-user-dirs-update\n"
                              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                              "XDG_DOCUMENTS_DIR=\"/data/docs\"\n"
                              "XDG_DOWNLOAD_DIR=\"$HOME\"\n"
                              "XDG_MUSIC_DIR=relative\n";

    EXPECT_EQ (UserFolders::parseUserDir (text, "XDG_DESKTOP_DIR", home).getFullPathName(), "/home/someone/Schreibtisch");
    EXPECT_EQ (UserFolders::parseUserDir (text, "XDG_DOCUMENTS_DIR", home).getFullPathName(), "/data/docs");
    EXPECT_EQ (UserFolders::parseUserDir (text, "XDG_DOWNLOAD_DIR", home), home);
    // A relative entry and an absent one both give an empty File.
    EXPECT_EQ (UserFolders::parseUserDir (text, "XDG_MUSIC_DIR", home), juce::File());
    EXPECT_EQ (UserFolders::parseUserDir (text, "XDG_VIDEOS_DIR", home), juce::File());

    // Without the file every folder is home.
    EXPECT_EQ (UserFolders::documents(), vantor::test::TestEnvironment::home());

    const auto dirs = UserFolders::configHome().getChildFile ("user-dirs.dirs");
    ASSERT_TRUE (dirs.replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
    EXPECT_EQ (getDocumentsFolder(), vantor::test::TestEnvironment::home().getChildFile ("Dokumente"));
    EXPECT_EQ (getItemProviderCacheFolder(), getDocumentsFolder().getChildFile ("Library/Caches/ItemProvider"));
    // The file names only documents; the parser's empty result for the desktop turns into home
    // here.
    EXPECT_EQ (UserFolders::desktop(), vantor::test::TestEnvironment::home());
    dirs.deleteFile();
}
