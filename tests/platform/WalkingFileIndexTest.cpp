/*
 * Checks file searches by name and by size, and the directory walk, against real files in
 * temporary folders. The tests lay out small trees with links, hidden entries and odd names, then
 * compare what comes back as sorted relative paths or as counts. Several checks expect nothing to
 * be found, so set-up steps such as making links assert that they worked; otherwise those checks
 * could pass on an incomplete tree.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/search/DirectoryWalk.h"
#include "platform/search/WalkingFileIndex.h"
#include "support/TestEnvironment.h"

using vantor::test::ScopedTempFolder;

namespace
{
juce::File put (const juce::File& file, int bytes)
{
    file.getParentDirectory().createDirectory();
    juce::MemoryBlock data ((size_t) bytes, true);
    EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    return file;
}

// Sorting makes the comparison independent of the order of discovery. The sort minds case, so
// expected lists must have capitals before small letters.
juce::StringArray relative (const std::vector<juce::File>& files, const juce::File& root)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getRelativePathFrom (root));
    names.sort (false);
    return names;
}
} // namespace

TEST (WalkingFileIndex, NamesAreLiteralIgnoringCaseSizesExactAndOnlyRegularFilesCount)
{
    ScopedTempFolder temp;
    const auto& root = temp;
    put (root / "a/Kick.WAV", 10);
    put (root / "b/c/kick.wav", 20);
    put (root / ".hidden/kick.wav", 10);   // hidden folders are skipped
    put (root / "b/.kick.wav", 10);        // hidden files are not
    put (root / "b/kick.wav.bak", 10);
    (root / "d/kick.wav").createDirectory(); // a folder of the name
    ASSERT_EQ (::symlink ((root / "a/Kick.WAV").getFullPathName().toRawUTF8(), (root / "link.wav").getFullPathName().toRawUTF8()), 0);
    // If this link were followed, b/c/kick.wav would turn up a second time as a/into-b/c/kick.wav.
    ASSERT_EQ (::symlink ((root / "b").getFullPathName().toRawUTF8(), (root / "a/into-b").getFullPathName().toRawUTF8()), 0);

    WalkingFileIndex index (juce::Array<juce::File> { root.get() });
    const struct { const char* name; juce::StringArray expected; } cases[] = {
        { "kick.wav", { "a/Kick.WAV", "b/c/kick.wav" } },
        { "*.wav", {} },       // no pattern language
        { "kick.*", {} },
        { "k?ck.wav", {} },
        { ".kick.wav", { "b/.kick.wav" } },
        { "link.wav", {} },    // links are not followed
    };
    for (const auto& c : cases)
    {
        std::vector<juce::File> found;
        // True means that the search ran, not that it matched: "*.wav" must return true with an
        // empty list.
        EXPECT_TRUE (index.findByName (c.name, found, {})) << c.name;
        EXPECT_EQ (relative (found, root.get()), c.expected) << c.name;
    }

    std::vector<juce::File> bySize;
    EXPECT_TRUE (index.findBySize (20, bySize, {}));
    EXPECT_EQ (relative (bySize, root.get()), juce::StringArray ({ "b/c/kick.wav" }));
}

TEST (WalkingFileIndex, StopsWhenAskedAndAtItsLimits)
{
    ScopedTempFolder temp;
    for (int i = 0; i < 50; ++i)
        put (temp / ("f/" + juce::String (i) + ".wav"), 1);

    WalkingFileIndex index (juce::Array<juce::File> { temp.get() });
    std::vector<juce::File> found;
    int polls = 0;
    // The first ten polls say go on and the eleventh says stop. At most ten of the fifty matches
    // may be in by then, so the search has to poll at least once per file.
    EXPECT_FALSE (index.findBySize (1, found, [&] { return ++polls > 10; }));
    EXPECT_LE (found.size(), 10u);

    WalkingFileIndex capped (juce::Array<juce::File> { temp.get() }, 20);
    found.clear();
    // Reaching the entry limit still returns true, unlike being stopped above; only the shorter
    // result shows the cut.
    EXPECT_TRUE (capped.findBySize (1, found, {}));
    EXPECT_LE (capped.getEntriesRead(), 20);
    EXPECT_LT (found.size(), 50u);

    WalkingFileIndex nowhere (juce::Array<juce::File> { temp / "missing" });
    EXPECT_FALSE (nowhere.findByName ("x", found, {}));
}

TEST (DirectoryWalk, FollowedLinksNeverGoRound)
{
    ScopedTempFolder temp;
    put (temp / "a/b/x.wav", 1);
    // The link points back to its own ancestor, so a/b/up/b/x.wav names x.wav again, and so on
    // without end. A count of one shows the folder is not entered twice.
    ASSERT_EQ (::symlink ((temp / "a").getFullPathName().toRawUTF8(), (temp / "a/b/up").getFullPathName().toRawUTF8()), 0);

    DirectoryWalk::Options options;
    options.followSymlinks = true;
    int files = 0;
    EXPECT_EQ (DirectoryWalk::walk (temp.get(), options, [&] (const DirectoryWalk::File&) { ++files; return true; }),
               DirectoryWalk::Outcome::finished);
    EXPECT_EQ (files, 1);
}

// Another system's names (Latin-1, say) are bytes that are no UTF-8 text: such files and folders are
// passed over, as the framework's strings would misread them.
TEST (DirectoryWalk, NamesThatAreNoTextArePassedOver)
{
    ScopedTempFolder temp;
    put (temp / "ok.wav", 1);
    const auto root = temp.get().getFullPathName().toStdString();
    ASSERT_EQ (::mkdir ((root + "/caf\xe9").c_str(), 0700), 0);
    // POSIX calls take these bytes as they are. The folder must exist first, as open creates only
    // the file.
    for (const auto& name : { root + "/caf\xe9/inside.wav", root + "/k\xc0\x80.wav", root + "/\x80.wav" })
    {
        const int fd = ::open (name.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE (fd, 0) << name;
        ::close (fd);
    }

    std::vector<std::string> names;
    EXPECT_EQ (DirectoryWalk::walk (temp.get(), {}, [&] (const DirectoryWalk::File& file) { names.emplace_back (file.name()); return true; }),
               DirectoryWalk::Outcome::finished);
    // inside.wav has a plain name, so its absence shows that the misnamed folder is not entered.
    EXPECT_EQ (names, std::vector<std::string> { "ok.wav" });
}
