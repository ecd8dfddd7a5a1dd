/*
 * Exercises the helpers that split, join, convert and classify paths and URLs, mostly as tables of
 * inputs with expected results. Stored paths may come from another system or be damaged, so many
 * rows check that such input yields an empty result and not a path relative to the working folder.
 * The later tests create real files in a temporary folder to check listing order and the search
 * for audio files. Two tests also go through SampleSource and KitManager, to show that the same
 * path rules hold when a location is read from a document.
 */
#include <gtest/gtest.h>

#include "state/kits/KitManager.h"
#include "state/locations/PathHelpers.h"
#include "state/locations/SampleSource.h"
#include "support/TestEnvironment.h"

using vantor::test::ScopedTempFolder;

TEST (PathHelpers, UrlNameParts)
{
    struct Case { const char* name; const char* folder; const char* file; const char* extension; const char* stem; };
    // The folder part keeps its trailing slash, except that a lone leading slash gives an empty
    // folder. Only the last dot of the file name starts the extension: "snare.take2.aif" splits
    // into "snare.take2" and ".aif", while the dot in "a.b/c" belongs to the folder. A name such
    // as ".hidden" is all extension, with an empty stem.
    const Case cases[] = {
        { "Samples/Sub/kick.wav", "Samples/Sub/", "kick.wav", ".wav", "kick" },
        { "/kick.wav", "", "kick.wav", ".wav", "kick" },
        { "kick", "", "kick", "", "kick" },
        { "Samples/.hidden", "Samples/", ".hidden", ".hidden", "" },
        { "a.b/c", "a.b/", "c", "", "c" },
        { "Samples/snare.take2.aif", "Samples/", "snare.take2.aif", ".aif", "snare.take2" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (getUrlFolderPrefix (c.name), c.folder) << c.name;
        EXPECT_EQ (getUrlPathFileName (c.name), c.file) << c.name;
        EXPECT_EQ (getUrlPathExtension (c.name), c.extension) << c.name;
        EXPECT_EQ (getUrlPathNameWithoutExtension (c.name), c.stem) << c.name;
    }

    // The separator is added only when the folder doesn't already end in one, so both calls give
    // the same path.
    EXPECT_EQ (joinUrlPath ("Samples", "a.wav"), "Samples/a.wav");
    EXPECT_EQ (joinUrlPath ("Samples/", "a.wav"), "Samples/a.wav");
    // Stored paths may use Windows separators, so a backslash has to split names on this platform
    // too.
    EXPECT_EQ (getStoredPathFileName ("C:\\Drums\\Kick 1.wav"), "Kick 1.wav");
    EXPECT_EQ (getStoredPathFileName ("../Drums/Kick.wav"), "Kick.wav");
}

TEST (PathHelpers, EnclosingKitPath)
{
    struct Case { const char* path; const char* kit; const char* entry; };
    // The kit extension matches in either case, and the entry starts after the slash that follows
    // it. A path that is itself a kit gives an empty entry; without a kit in the path both parts
    // are empty.
    const Case cases[] = {
        { "/data/Kits/Mine.vantor/Samples/kick.wav", "/data/Kits/Mine.vantor", "Samples/kick.wav" },
        { "/data/Kits/LOUD.VANTOR/Samples/Sub/kick.wav", "/data/Kits/LOUD.VANTOR", "Samples/Sub/kick.wav" },
        { "/data/Kits/Mine.vantor", "/data/Kits/Mine.vantor", "" },
        { "/data/Samples/kick.wav", "", "" },
        { "kick.wav", "", "" },
        { "/data/Kits/", "", "" },
        { "", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto split = findEnclosingKitPath (c.path);
        EXPECT_EQ (split.kitFile, c.kit) << c.path;
        EXPECT_EQ (split.entry, c.entry) << c.path;
    }
}

TEST (PathHelpers, FileUrlsToPaths)
{
    struct Case { const char* url; const char* path; bool local; };
    // Percent escapes are decoded, but a plus sign stays a plus and doesn't become a space. An
    // escaped drive colon survives while a plain one is lost, hence "/C:/Drums" against
    // "/C/Drums". URLs with a host, another scheme, a scheme in capitals or no path at all give an
    // empty path and don't count as local.
    const Case cases[] = {
        { "file:///home/u/Drums/Snare%201.wav", "/home/u/Drums/Snare 1.wav", true },
        { "file:///home/u/a+b.wav", "/home/u/a+b.wav", true },
        { "file:///C%3A/Drums/x.wav", "/C:/Drums/x.wav", true },
        { "file:///C:/Drums/x.wav", "/C/Drums/x.wav", true },
        { "file://server/share/a.wav", "", false },
        { "FILE:///x.wav", "", false },
        { "kit:///x.vantor/Samples/a.wav", "", false },
        { "file:///", "", false },
        { "file:///home/u/%e2%30no.wav", "", false }, // escapes that are no text
        { "file:///home/u/a%00.wav", "", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (fileUrlToPath (juce::URL (c.url)), c.path) << c.url;
        EXPECT_EQ (isLocalFileUrl (juce::URL (c.url)), c.local) << c.url;
    }

    // The framework's own URLs of files convert back unchanged.
    const juce::File odd ("/tmp/odd name (1) +100%.wav");
    EXPECT_EQ (fileUrlToPath (juce::URL (odd)), odd.getFullPathName());
}

TEST (PathHelpers, AbsoluteFilesOfStoredPaths)
{
    struct Case { const char* path; const char* file; };
    // Steps of ".." are resolved from the text alone. "/data/../Kick.wav" has one folder for its
    // one step and becomes "/Kick.wav"; "/a/../../b.wav" has two steps for one folder and is
    // refused. Relative paths and those starting with "~" give an empty file as well.
    const Case cases[] = {
        { "/data/Kick.wav", "/data/Kick.wav" },
        { "/data/../Kick.wav", "/Kick.wav" },
        { "/data/x/", "/data/x" },
        { "/", "/" },
        { "/a/../../b.wav", "" }, // more ".." steps than folders
        { "/..", "" },
        { "/a/../../~nobody here/b.wav", "" },
        { "data/Kick.wav", "" },
        { "~/Kick.wav", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (absoluteFileOf (c.path).getFullPathName(), c.file) << c.path;

    // What it refuses would have resolved against the working folder, and never finished a folder test.
    const auto climbing = SampleSource::fromURL (juce::URL ("file:///a/%2E%2E/%2E%2E/~nobody%20here/b.wav"), nullptr);
    EXPECT_EQ (climbing.getFilePath().getFile(), juce::File());
    EXPECT_FALSE (climbing.isInAppDataSamplesFolder());
}

// The framework takes a child name starting with "~" for a user's home; one that names nobody's stays
// a relative name, whose folder test never ends.
TEST (PathHelpers, ChildNamesStartingWithATilde)
{
    const juce::File folder ("/data/Kits");
    EXPECT_EQ (childFileOf (folder, "~nobody here.vantor").getFullPathName(), "/data/Kits/~nobody here.vantor");
    EXPECT_EQ (childFileOf (folder, "a/~x.wav").getFullPathName(), "/data/Kits/a/~x.wav");
    EXPECT_EQ (childFileOf (folder, "../Snare.wav").getFullPathName(), "/data/Snare.wav");
    EXPECT_EQ (childFileOf (folder, "~/x.wav"), folder.getChildFile ("~/x.wav")); // a home stays a home

    // "/data/Kitsch" begins with the text "/data/Kits", so a plain prefix comparison would take it
    // for a child. The last two rows put the relative name first on the file's side, then on the
    // folder's.
    const struct { juce::File file; juce::File folder; bool inside; } cases[] = {
        { juce::File ("/data/Kits/a.vantor"), folder, true },
        { juce::File ("/data/Kitsch/a.vantor"), folder, false },
        { folder.getChildFile ("~nobody here.vantor"), folder, false }, // the framework's relative name
        { juce::File ("/data/Kits/a.vantor"), folder.getChildFile ("~nobody here"), false },
    };
    for (const auto& c : cases)
        vantor::test::finishesWithin (5000, "the folder test", [&] { EXPECT_EQ (isInsideFolder (c.file, c.folder), c.inside) << c.file.getFullPathName(); });

    // A document's kit entry naming a missing kit of that kind gets a placeholder inside our folder.
    KitManager library;
    const auto source = SampleSource::fromURL (juce::URL ("kit://~nobody%20here/Samples/a.wav"), &library);
    // This has to stop the test on failure, since the next line dereferences the locked pointer.
    ASSERT_FALSE (source.getKit().expired());
    EXPECT_TRUE (source.getKit().lock()->getFile().getFullPathName().startsWithChar ('/'));
}

TEST (PathHelpers, VolumesOfPaths)
{
    struct Case { const char* path; const char* root; const char* name; };
    // A volume is the folder below the user's name in /media and /run/media, and the first folder
    // in /mnt. "/media/u" stops short of that level, so it belongs to the root volume like any
    // ordinary path. A Windows path or an empty one has no volume.
    const Case cases[] = {
        { "/media/u/USBSTICK/Drums/kick.wav", "/media/u/USBSTICK", "USBSTICK" },
        { "/run/media/u/Backup/x.wav", "/run/media/u/Backup", "Backup" },
        { "/mnt/nas/x.wav", "/mnt/nas", "nas" },
        { "/home/u/x.wav", "/", "/" },
        { "/media/u", "/", "/" },
        { "C:\\Drums\\x.wav", "", "" },
        { "", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto volume = getVolumeOfPath (FilePath (juce::String (c.path)));
        EXPECT_EQ (volume.name, c.name) << c.path;
        EXPECT_EQ (volume.root.getFullPathName(), c.root) << c.path;
    }

    // The root is there on every machine, while the second path names a mount folder that is not
    // expected to exist.
    EXPECT_TRUE (getVolumeOfPath (FilePath (juce::String ("/home/x"))).isConnected());
    EXPECT_FALSE (getVolumeOfPath (FilePath (juce::String ("/media/nobody/NOTHERE/x.wav"))).isConnected());
}

TEST (PathHelpers, BrowsingListsFoldersFirstInNaturalOrder)
{
    ScopedTempFolder temp;
    const auto& folder = temp.get();
    // The names cover numbers that sort differently as text, an extension in capitals, a file that
    // isn't audio and a hidden file.
    for (auto name : { "10.wav", "2.wav", "1.WAV", "notes.txt", ".hidden.wav" })
        ASSERT_TRUE ((temp / name).replaceWithText ("x"));
    for (auto name : { "zeta", "Alpha", ".git" })
        ASSERT_TRUE ((temp / name).createDirectory());

    juce::StringArray names;
    for (const auto& entry : findAudioFiles (FilePath (folder)))
        names.add (entry.getFileName());
    // Folders come before files, and 2 sorts before 10 because digits compare as numbers. Hidden
    // entries and the text file are left out.
    EXPECT_EQ (names.joinIntoString ("|"), "Alpha|zeta|1.WAV|2.wav|10.wav");

    names.clear();
    // Asked for files alone, this call drops the folders but keeps the hidden file. The wildcard
    // removes notes.txt and still matches "1.WAV".
    for (const auto& entry : listFilesForBrowsing (FilePath (folder), juce::File::findFiles, getAudioFileWildcard()))
        names.add (entry.getFileName());
    EXPECT_EQ (names.joinIntoString ("|"), ".hidden.wav|1.WAV|2.wav|10.wav");

    // A path that can't be used on this platform gives an empty list, as does an empty path.
    EXPECT_TRUE (listFilesForBrowsing (FilePath (juce::String ("C:\\Drums")), 7, "*").empty());
    EXPECT_TRUE (listFilesForBrowsing (FilePath(), 7, "*").empty());
}

TEST (PathHelpers, FoldersWithAudioFiles)
{
    ScopedTempFolder temp;
    EXPECT_FALSE (isFolderWithAudioFiles (temp.get()));
    // create() also makes the missing parent folders, so this adds a tree with a file that isn't
    // audio.
    ASSERT_TRUE ((temp / "a/b/readme.txt").create());
    EXPECT_FALSE (isFolderWithAudioFiles (temp.get()));
    // The match lies three folders down and has a mixed-case extension, so the search must descend
    // and ignore case.
    ASSERT_TRUE ((temp / "a/b/c/Snare.Flac").create());
    EXPECT_TRUE (isFolderWithAudioFiles (temp.get()));
    EXPECT_FALSE (isFolderWithAudioFiles (temp / "missing"));
    // Only separators below the given folder count: "b/c/Snare.Flac" has two, and a direct child
    // has none.
    EXPECT_EQ (countPathSeparators (temp / "a/b/c/Snare.Flac", temp / "a"), 2);
    EXPECT_EQ (countPathSeparators (temp / "a/x.wav", temp / "a"), 0);
}
