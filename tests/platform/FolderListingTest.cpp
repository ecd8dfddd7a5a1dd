#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/search/FolderListing.h"
#include "state/locations/FilePath.h"
#include "state/locations/PathHelpers.h"
#include "support/TestEnvironment.h"

using vantor::test::ScopedTempFolder;

namespace
{
void touch (const std::string& path)
{
    const int fd = ::open (path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE (fd, 0) << path;
    ASSERT_EQ (::write (fd, "data", 4), 4);
    ::close (fd);
}

// Names of what the listing gave, sorted; folders end in "/".
juce::StringArray namesOf (const juce::File& root, const FolderListing::Options& options)
{
    juce::StringArray names;
    FolderListing::forEach (root, options, [&] (const FolderListing::Entry& entry) {
        EXPECT_EQ (entry.isHidden, entry.file.getFileName().startsWith (".")) << entry.file.getFullPathName();
        EXPECT_EQ (entry.isFolder, entry.file.isDirectory()) << entry.file.getFullPathName();
        names.add (entry.file.getFileName() + (entry.isFolder ? "/" : ""));
        return true;
    });
    names.sort (false);
    return names;
}

// A name of over-long forms (as another system's Latin-1 "Á©" reads): the framework's own listing
// writes past the buffer it measured for it.
const std::string overLong = "\xc1\xa9\xc1\xa9\xc1\xa9\xc1\xa9\xc1\xa9\xc1\xa9\xc1\xa9\xc1\xa9\xc1\xa9\xc1\xa9";

struct Tree : ::testing::Test
{
    ScopedTempFolder temp;
    std::string root = temp.get().getFullPathName().toStdString();

    void SetUp() override
    {
        for (const auto* folder : { "/sub", "/sub/deep", "/.hid" })
            ASSERT_EQ (::mkdir ((root + folder).c_str(), 0700), 0);
        for (const auto* file : { "/a.wav", "/b.WAV", "/c.txt", "/.hidden.wav", "/sub/d.wav", "/sub/deep/e.wav", "/.hid/f.wav" })
            touch (root + file);
        ASSERT_EQ (::symlink ((root + "/sub").c_str(), (root + "/linked").c_str()), 0);
        ASSERT_EQ (::symlink (root.c_str(), (root + "/sub/loop").c_str()), 0);
        ASSERT_EQ (::symlink ((root + "/none").c_str(), (root + "/dangling.wav").c_str()), 0);
    }
};
} // namespace

TEST_F (Tree, ListsAsTheFrameworkDoes)
{
    using W = FolderListing::What;
    const struct
    {
        FolderListing::Options options;
        const char* expected;
    } cases[] = {
        { {}, ".hidden.wav a.wav b.WAV c.txt dangling.wav" },
        { { .wildcard = "*.wav" }, ".hidden.wav a.wav b.WAV dangling.wav" },
        { { .wildcard = "*.txt; a*" }, "a.wav c.txt" },
        { { .what = W::folders }, ".hid/ linked/ sub/" },
        { { .what = W::both }, ".hid/ .hidden.wav a.wav b.WAV c.txt dangling.wav linked/ sub/" },
        // Links to folders are not entered: "loop" is listed where it stands, "linked" not walked.
        { { .what = W::both, .recursive = true, .wildcard = "*.wav;loop;deep" },
          ".hidden.wav a.wav b.WAV d.wav dangling.wav deep/ e.wav f.wav loop/" },
        // Entered, each folder once: "sub" by one way only, the loop back to the root not at all.
        { { .recursive = true, .wildcard = "*.wav", .enterLinkedFolders = true }, ".hidden.wav a.wav b.WAV d.wav dangling.wav e.wav f.wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (namesOf (temp.get(), c.options).joinIntoString (" "), c.expected) << c.options.wildcard;

    EXPECT_TRUE (namesOf (temp / "a.wav", {}).isEmpty());
    EXPECT_TRUE (namesOf (temp / "none", {}).isEmpty());
}

TEST_F (Tree, TheVisitorEndsTheListing)
{
    int seen = 0;
    FolderListing::forEach (temp.get(), { .what = FolderListing::What::both, .recursive = true }, [&] (const FolderListing::Entry&) {
        return ++seen < 3;
    });
    EXPECT_EQ (seen, 3);
}

TEST_F (Tree, NamesThatAreNoTextArePassedOverByEveryListing)
{
    ASSERT_EQ (::mkdir ((root + "/" + overLong).c_str(), 0700), 0);
    touch (root + "/" + overLong + "/inside.wav");
    touch (root + "/" + overLong + ".wav");
    touch (root + "/sub/k\xc0\x80.wav");

    EXPECT_EQ (namesOf (temp.get(), { .what = FolderListing::What::both, .recursive = true, .wildcard = "*.wav" }).joinIntoString (" "),
               ".hidden.wav a.wav b.WAV d.wav dangling.wav e.wav f.wav");

    // The program's own listings go through it.
    juce::StringArray browsed;
    for (const auto& path : listFilesForBrowsing (FilePath (temp.get()), juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*.wav"))
        browsed.add (path.getFileName());
    EXPECT_EQ (browsed.joinIntoString (" "), "linked sub a.wav b.WAV");

    const auto onlyNoText = temp / "only";
    ASSERT_TRUE (onlyNoText.createDirectory());
    touch (onlyNoText.getFullPathName().toStdString() + "/" + overLong + ".wav");
    EXPECT_FALSE (isFolderWithAudioFiles (onlyNoText));
    EXPECT_TRUE (isFolderWithAudioFiles (temp.get()));

    // An entry that is no text still makes a folder that is not empty (so it is never removed as one).
    EXPECT_FALSE (FolderListing::isEmptyFolder (onlyNoText));
    const auto empty = temp / "empty";
    ASSERT_TRUE (empty.createDirectory());
    EXPECT_TRUE (FolderListing::isEmptyFolder (empty));
    EXPECT_FALSE (FolderListing::isEmptyFolder (temp / "a.wav"));
}
