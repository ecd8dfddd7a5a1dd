/*
 * Checks how the standalone program splits up its command line, and how the saved state file, its
 * lock and its quarantine file work together. The command line tests pass whole strings and
 * compare the tokens that come out. The saved state test is one sequence on a single folder, where
 * each step starts from the files the step before left behind.
 */
#include "host/standalone/SavedStateFiles.h"
#include "host/standalone/StandaloneCommandLine.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

TEST (StandaloneCommandLine, ConvertTakesUpToThreeFollowingTokensWhereverItStands)
{
    // In the third case four tokens follow the option, and "extra" is dropped because at most
    // three are taken. The fourth shows that quotes hold a name together and that the next option
    // ends the list.
    const struct
    {
        const char* line;
        juce::StringArray expected;
    } cases[] = {
        { "--convert a", { "a" } },
        { "--crash-handler --convert src dst", { "src", "dst" } },
        { "--convert src dst Someone extra", { "src", "dst", "Someone" } },
        { "--convert \"my kit.vantor\" out.vantor --crash-handler", { "my kit.vantor", "out.vantor" } },
        { "kit.vantor --fullscreen", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StandaloneCommandLine (c.line).getConvertArguments(), c.expected) << c.line;
}

TEST (StandaloneCommandLine, KitFileAndMappings)
{
    StandaloneCommandLine line ("\"My Kit.VANTOR\" --mapping a.xml --double-sized --mapping \"b c.xml\" --mapping");
    // Taking the kit file also removes it from the tokens, which is why the first one left is
    // "--mapping". The upper-case extension is accepted.
    EXPECT_EQ (line.takeKitFile(), "My Kit.VANTOR");
    EXPECT_EQ (line.getTokens()[0], "--mapping");
    int missing = 0;
    EXPECT_EQ (line.getMappingPaths (missing), juce::StringArray ({ "a.xml", "b c.xml" }));
    // The last "--mapping" has nothing after it, so it counts as missing and adds no path.
    EXPECT_EQ (missing, 1);
    EXPECT_TRUE (line.has ("--double-sized"));

    // "vantor" without a dot is still taken off the line; opening it is refused later.
    StandaloneCommandLine bare ("somevantor --fullscreen");
    EXPECT_EQ (bare.takeKitFile(), "somevantor");
    EXPECT_EQ (bare.getTokens(), juce::StringArray ({ "--fullscreen" }));
    // A kit file is looked for in the first token, so one that follows an option is not taken.
    EXPECT_EQ (StandaloneCommandLine ("--fullscreen x.vantor").takeKitFile(), juce::String());
}

TEST (SavedStateFiles, LockQuarantinesWhatWasLoading)
{
    vantor::test::ScopedTempFolder folder;
    SavedStateFiles files (folder / "SavedState");
    // With no lock there is nothing to put aside.
    EXPECT_FALSE (files.quarantineIfLocked());

    juce::MemoryBlock state ("<vantor/>", 9);
    ASSERT_TRUE (files.write (state));
    juce::MemoryBlock read;
    ASSERT_TRUE (files.read (read));
    EXPECT_EQ (read, state);

    ASSERT_TRUE (files.createLock());
    (folder / "SavedState.quarantine").replaceWithText ("older");
    // The quarantine file already exists with other text, and the newer state has to replace it.
    EXPECT_TRUE (files.quarantineIfLocked());
    EXPECT_FALSE (files.getLock().exists());
    EXPECT_FALSE (files.getSavedState().exists());
    EXPECT_EQ (files.getQuarantine().loadFileAsString(), "<vantor/>");

    // A lock without a state removes the lock and puts nothing aside.
    ASSERT_TRUE (files.createLock());
    EXPECT_FALSE (files.quarantineIfLocked());
    EXPECT_FALSE (files.getLock().exists());
    // The state was moved away by the first quarantine, so there is none left to read.
    EXPECT_FALSE (files.read (read));

    // An empty state removes the file.
    ASSERT_TRUE (files.write (state));
    ASSERT_TRUE (files.write ({}));
    EXPECT_FALSE (files.getSavedState().exists());
}

} // namespace
