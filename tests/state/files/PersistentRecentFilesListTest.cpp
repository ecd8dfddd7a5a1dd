#include <cstdlib>
#include <gtest/gtest.h>

#include "state/files/ApplicationFolders.h"
#include "state/files/PersistentRecentFilesList.h"
#include "support/TestEnvironment.h"

namespace
{
juce::File pathNumber (int i)
{
    return juce::File ("/data/kits/kit" + juce::String (i) + ".vantor");
}

juce::String entriesOf (const PersistentRecentFilesList& list)
{
    return list.getAllFilenames().joinIntoString ("|");
}
} // namespace

TEST (PersistentRecentFilesList, KeepsTenNewestFirstWrittenWithCrLf)
{
    {
        auto list = PersistentRecentFilesList::createForKits();
        EXPECT_EQ (list->getNumFiles(), 0);
        for (int i = 1; i <= 11; ++i)
            list->addFile (pathNumber (i));
        list->addFile (pathNumber (5)); // moves to the front, no duplicate
        ASSERT_TRUE (list->save());
    }

    const auto file = getAppDataFile ("RecentlyUsedKits");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    juce::StringArray expected;
    expected.add (pathNumber (5).getFullPathName());
    for (int i = 11; i >= 2; --i)
        if (i != 5)
            expected.add (pathNumber (i).getFullPathName());
    EXPECT_EQ (text, expected.joinIntoString ("\r\n"));
    EXPECT_FALSE (text.endsWith ("\n"));

    auto reloaded = PersistentRecentFilesList::createForKits();
    EXPECT_EQ (entriesOf (*reloaded), expected.joinIntoString ("|"));

    // Nothing but the list file is left behind (no temporary files).
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 2); // list and its lock
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

TEST (PersistentRecentFilesList, ReadsAnyLineEndAndCutsToTen)
{
    const auto file = getAppDataFile ("RecentlyUsedKits");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    for (auto separator : { "\n", "\r\n", "\r" })
    {
        juce::StringArray lines;
        for (int i = 0; i < 15; ++i)
            lines.add (pathNumber (i).getFullPathName());
        ASSERT_TRUE (file.replaceWithText (lines.joinIntoString (separator), false, false, nullptr));

        PersistentRecentFilesList list (file);
        lines.removeRange (10, 5);
        EXPECT_EQ (entriesOf (list), lines.joinIntoString ("|")) << juce::String (separator).replace ("\r", "CR").replace ("\n", "LF");
    }
}

TEST (PersistentRecentFilesList, RefusesPathsWithLineBreaks)
{
    PersistentRecentFilesList list (getAppDataFile ("RecentlyUsedKits"));
    list.addFile (juce::File ("/data/evil\n/etc/passwd"));
    list.addFile (juce::File ("/data/evil\r.vantor"));
    list.addFile (juce::File ("/data/fine.vantor"));
    EXPECT_EQ (entriesOf (list), "/data/fine.vantor");
}

TEST (PersistentRecentFilesList, SampleFoldersLeaveOutOwnSamplesAndProviderCache)
{
    const auto file = getAppDataFile ("RecentlyUsedSampleDirectories");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    const auto cache = getItemProviderCacheFolder();
    juce::StringArray lines { "/data/drums",
                              getAppDataFile ("Samples").getFullPathName(),
                              cache.getChildFile ("abc").getFullPathName(),
                              "/data/more",
                              cache.getChildFile ("x/y").getFullPathName(),
                              cache.getFullPathName() + "Sibling" };
    ASSERT_TRUE (file.replaceWithText (lines.joinIntoString ("\r\n")));

    auto list = PersistentRecentFilesList::createForSampleDirectories();
    EXPECT_EQ (entriesOf (*list), "/data/drums|/data/more|" + cache.getFullPathName() + "Sibling");

    // The file itself changes only with save().
    EXPECT_EQ (file.loadFileAsString(), lines.joinIntoString ("\r\n"));
}

// Helper run in child processes by the test below.
TEST (PersistentRecentFilesList, DISABLED_ChildWriter)
{
    const char* config = std::getenv ("VANTOR_RECENT_CHILD_CONFIG");
    const char* tag = std::getenv ("VANTOR_RECENT_CHILD_TAG");
    ASSERT_NE (config, nullptr);
    ::setenv ("XDG_CONFIG_HOME", config, 1);

    for (int i = 0; i < 40; ++i)
    {
        auto list = PersistentRecentFilesList::createForKits();
        list->addFile (juce::File ("/data/" + juce::String (tag) + "/entry" + juce::String (i) + ".vantor"));
        ASSERT_TRUE (list->save());
    }
}

TEST (PersistentRecentFilesList, TwoProcessesSavingNeverInterleave)
{
    const auto config = vantor::test::TestEnvironment::home().getChildFile (".config").getFullPathName();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ::setenv ("VANTOR_RECENT_CHILD_CONFIG", config.toRawUTF8(), 1);

    std::vector<std::unique_ptr<juce::ChildProcess>> children;
    for (auto tag : { "first", "second" })
    {
        ::setenv ("VANTOR_RECENT_CHILD_TAG", tag, 1);
        auto child = std::make_unique<juce::ChildProcess>();
        ASSERT_TRUE (child->start (juce::StringArray { self, "--gtest_also_run_disabled_tests",
                                                        "--gtest_filter=PersistentRecentFilesList.DISABLED_ChildWriter" },
                                   juce::ChildProcess::wantStdOut));
        children.push_back (std::move (child));
    }

    // Every read, while both write, sees a whole list.
    const auto file = getAppDataFile ("RecentlyUsedKits");
    int reads = 0;
    while (std::any_of (children.begin(), children.end(), [] (auto& c) { return c->isRunning(); }))
    {
        auto list = PersistentRecentFilesList::createForKits();
        const auto entries = list->getAllFilenames();
        EXPECT_LE (entries.size(), 10);
        for (const auto& entry : entries)
            EXPECT_TRUE (entry.matchesWildcard ("/data/*/entry*.vantor", false)) << entry;
        ++reads;
    }

    for (auto& child : children)
    {
        child->waitForProcessToFinish (30000);
        EXPECT_EQ (child->getExitCode(), 0u) << child->readAllProcessOutput();
    }

    const auto text = file.loadFileAsString();
    juce::StringArray lines;
    lines.addTokens (text, "\r\n", "");
    lines.removeEmptyStrings();
    EXPECT_EQ (lines.size(), 10);
    EXPECT_EQ (text.replace ("\r\n", "").containsAnyOf ("\r\n"), false);
    EXPECT_GT (reads, 0);
}
