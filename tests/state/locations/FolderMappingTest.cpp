/*
 * Covers deriving a folder mapping from a file's old and new path, and applying such a mapping to
 * other paths. Failure shows as empty strings from the first and as an empty juce::File from the
 * second.
 */
#include <gtest/gtest.h>

#include "state/locations/FolderMapping.h"

TEST (FolderMapping, DerivesTheFoldersThatDiffer)
{
    struct Case { const char* oldPath; const char* newPath; const char* from; const char* to; };
    // Equal trailing parts are stripped: Drums/Kicks/kick.wav goes from both sides of the first
    // case, leaving /old and /media/u/Library. Differing file names give no mapping, and identical
    // paths strip down to the root.
    const Case cases[] = {
        { "/old/Drums/Kicks/kick.wav", "/media/u/Library/Drums/Kicks/kick.wav", "/old", "/media/u/Library" },
        { "/a/kick.wav", "/b/snare.wav", "", "" },
        { "/a/b/kick.wav", "/a/b/kick.wav", "/", "/" },
        { "/x/Drums/kick.wav", "/y/drums/kick.wav", "/x/Drums", "/y/drums" },
    };

    for (const auto& c : cases)
    {
        const auto mapping = makeFolderMapping (juce::File (c.oldPath), juce::File (c.newPath));
        EXPECT_EQ (mapping.from, c.from) << c.oldPath;
        EXPECT_EQ (mapping.to, c.to) << c.oldPath;
        EXPECT_EQ (mapping.isValid(), juce::String (c.from).isNotEmpty());
    }
}

TEST (FolderMapping, MapsPathsInsideFromOnly)
{
    const FolderMapping mapping { "/old/Drums", "/new/Drums" };
    EXPECT_EQ (applyFolderMapping (mapping, juce::File ("/old/Drums/Snares/s.wav")).getFullPathName(), "/new/Drums/Snares/s.wav");
    EXPECT_EQ (applyFolderMapping (mapping, juce::File ("/old/Drums")).getFullPathName(), "/new/Drums");
    // The match is on whole folder names, so sharing the prefix /old/Drums is not enough.
    EXPECT_EQ (applyFolderMapping (mapping, juce::File ("/old/DrumsExtra/s.wav")), juce::File());
    EXPECT_EQ (applyFolderMapping (mapping, juce::File ("/old/drums/s.wav")), juce::File());
    EXPECT_EQ (applyFolderMapping ({}, juce::File ("/old/Drums/s.wav")), juce::File());
    EXPECT_EQ (inFolder (juce::File ("/new"), juce::File ("/old/x/kick.wav")).getFullPathName(), "/new/kick.wav");
}
