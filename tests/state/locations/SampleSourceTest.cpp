/*
 * Checks how a SampleSource stands for either a plain file or an entry inside a kit, and how it
 * converts to and from the URLs stored in documents. Kit entries refer to their kit weakly, so a
 * source turns invalid when the kit is released, and the tests keep a kit pointer or a KitManager
 * alive while they need it. Other tests cover comparison, relative locations and opening streams.
 * Failures are checked both through the error code and through captured log lines.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/core/LogLine.h"
#include "platform/folders/UserFolders.h"
#include "state/files/ApplicationFolders.h"
#include "state/KitFixtures.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"
#include "support/TestEnvironment.h"

using vantor::test::KitFixtures;
using vantor::test::ScopedTempFolder;

namespace
{
// Builds a real zip in which each named entry holds the same sound, then adds a manifest as one
// more entry. The result is null when writing fails, so callers can assert on it before using the
// kit.
std::shared_ptr<Kit> writeKit (const juce::File& file, const juce::StringArray& entries)
{
    std::vector<vantor::test::ZipItem> items;
    for (const auto& entry : entries)
        items.push_back ({ entry, KitFixtures::wav() });
    items.push_back ({ "kit1.xml", KitFixtures::text (KitFixtures::manifest ({})) });
    if (! KitFixtures::writeZip (file, items))
        return nullptr;
    return std::make_shared<Kit> (file);
}
} // namespace

TEST (SampleSource, KitEntryUrlsRoundTrip)
{
    ScopedTempFolder temp;
    // A kit in this folder is found by its bare name, whereas the one in the temporary folder
    // needs its full path in the URL.
    const auto userKit = getAppDataFile ("User Kits").getChildFile ("Clean 808.vantor");
    ASSERT_NE (writeKit (userKit, { "Samples/kick.wav" }), nullptr);
    const auto otherFile = temp / "Mine.vantor";
    ASSERT_NE (writeKit (otherFile, { "Samples/kick.wav", "Samples/Sub Folder/snare 1.wav" }), nullptr);

    KitManager library;
    const auto user = library.getKit ("Clean 808");
    ASSERT_NE (user, nullptr);
    const SampleSource userEntry (user, "Samples/kick.wav");
    // A library kit is written by name alone, with its space escaped, so the URL doesn't depend on
    // where the app data folder lies.
    EXPECT_EQ (userEntry.toURLText(), "kit://Clean%20808/Samples/kick.wav");
    EXPECT_TRUE (SampleSource::fromURL (userEntry.toURL(), &library) == userEntry);

    const auto other = SampleSource::fromURL (juce::URL ("kit://" + juce::URL (otherFile).toString (false).substring (7) + "/Samples/kick.wav"), &library);
    ASSERT_TRUE (other.isValid());
    EXPECT_EQ (other.toURLText(), "kit://" + juce::URL (otherFile).toString (false).substring (7) + "/Samples/kick.wav");
    EXPECT_TRUE (other.toURLText().startsWith ("kit:///"));
    EXPECT_EQ (other.getKitFile(), otherFile.getFullPathName());
    EXPECT_EQ (other.getKit().lock()->getFile(), otherFile);

    const SampleSource spaced (other.getKit().lock(), "Samples/Sub Folder/snare 1.wav");
    EXPECT_TRUE (spaced.toURLText().endsWith ("/Mine.vantor/Samples/Sub%20Folder/snare%201.wav"));
    EXPECT_TRUE (SampleSource::fromURL (spaced.toURL(), &library) == spaced);
    // The entry comes back decoded: "Sub%20Folder/snare%201.wav" is read as "Sub Folder/snare
    // 1.wav".
    EXPECT_EQ (SampleSource::getEntryFromKitLocation (spaced.toURLText()), "Samples/Sub Folder/snare 1.wav");

    // A kit found elsewhere with a library kit's name stays apart from it.
    const auto sameName = temp / "Clean 808.vantor";
    ASSERT_NE (writeKit (sameName, { "Samples/kick.wav" }), nullptr);
    // The location carries the full path, so the file must win over the library kit of the same
    // name.
    const auto elsewhere = SampleSource::fromURL (SampleSource::makeKitLocation (sameName.getFullPathName(), "Samples/kick.wav"), &library);
    ASSERT_TRUE (elsewhere.isValid());
    EXPECT_EQ (library.getKit ("Clean 808"), user);
    EXPECT_FALSE (elsewhere == userEntry);

    // Kits made from URLs do not become recent kits.
    EXPECT_FALSE (getAppDataFile ("RecentlyUsedKits").exists());
}

TEST (SampleSource, FileAndBackingUrls)
{
    const auto samples = getAppDataFile ("Samples");
    struct Case { const char* url; juce::String path; bool backing; };
    // A backing URL is cut down to its last name, with escaped slashes and backslashes counted as
    // separators. "..%2F..%2F.ssh%2Fid_rsa" decodes to "../../.ssh/id_rsa" and ends up as "id_rsa"
    // directly in the Samples folder; "sub/" is dropped in the same way.
    const Case cases[] = {
        { "backing:///sub/kick%20a.wav", samples.getChildFile ("kick a.wav").getFullPathName(), true },
        { "backing:///kick%20a.wav", samples.getChildFile ("kick a.wav").getFullPathName(), true },
        { "backing:///..%2F..%2F.ssh%2Fid_rsa", samples.getChildFile ("id_rsa").getFullPathName(), true },
        { "backing:///x%5C..%5C..%5Cy.wav", samples.getChildFile ("y.wav").getFullPathName(), true },
        { "file:///data/Snare%201.wav", "/data/Snare 1.wav", false },
    };
    for (const auto& c : cases)
    {
        const auto source = SampleSource::fromURL (juce::URL (c.url), nullptr);
        EXPECT_TRUE (source.isFile()) << c.url;
        EXPECT_EQ (source.getFilePath().path, c.path) << c.url;
        EXPECT_EQ (source.isInAppDataSamplesFolder(), c.backing) << c.url;
    }

    // The backing URLs here have no usable last name: it is either ".." or empty. Schemes must
    // match in lower case, so "FILE" and "Kit" are refused along with unknown ones.
    for (auto refused : { "backing:///..", "backing:///%2E%2E", "backing:///", "FILE:///x.wav", "Kit://x/Samples/a.wav", "http://x/a.wav", "kit://x/a.wav" })
    {
        const auto source = SampleSource::fromURL (juce::URL (refused), nullptr);
        EXPECT_FALSE (source.isValid()) << refused;
        // A refused source still reports itself as a kit entry, so callers must ask isValid()
        // before they rely on the kind.
        EXPECT_TRUE (source.isKitEntry()) << refused;
    }

    const SampleSource a (FilePath (juce::String ("/data/Kick.wav"))), b (FilePath (juce::String ("/data/kick.wav")));
    EXPECT_FALSE (a == b); // paths compare as the file system does
    EXPECT_EQ (a.getName(), "Kick.wav");
    EXPECT_EQ (a.getDisplayName(), "Kick");
    EXPECT_EQ (a.getExtension(), ".wav");
}

TEST (SampleSource, ReleasedKitsAndPlaceholders)
{
    ScopedTempFolder temp;
    KitManager library;
    auto kit = writeKit (temp / "Gone.vantor", { "Samples/kick.wav" });
    SampleSource source (kit, "Samples/kick.wav");
    ASSERT_TRUE (source.isValid());
    // This drops the only strong pointer to the kit, leaving the source with a dead reference.
    kit.reset();

    EXPECT_FALSE (source.isValid());
    // A source whose kit is gone isn't even equal to itself, so searching a list for it by
    // equality will not find it.
    EXPECT_FALSE (source == source);
    EXPECT_TRUE (source.toURLText().isEmpty());
    // Capturing starts here, so the counts below include only messages logged from this point on.
    LogLine::Capture capture;
    SampleSource::LoadErrorType outcome {};
    EXPECT_EQ (source.createInputStream (&outcome), nullptr);
    EXPECT_EQ (outcome, SampleSource::LoadErrorType::cannotOpen);
    EXPECT_EQ (capture.linesContaining ("null kit").size(), 1u);

    // A kit that exists nowhere: a placeholder in our private folder that never opens.
    const auto placeholder = SampleSource::fromURL (juce::URL ("kit://No%20Such%20Kit/Samples/a.wav"), &library);
    // Valid means that the source has a kit object and an entry; it doesn't promise that the kit
    // file exists.
    ASSERT_TRUE (placeholder.isValid());
    const auto placeholderKit = placeholder.getKit().lock();
    EXPECT_EQ (placeholderKit->getFile(), UserFolders::privateTemporaryFolder().getChildFile ("No Such Kit.vantor"));
    EXPECT_EQ (placeholder.getEntry(), "Samples/a.wav");
    EXPECT_EQ (placeholder.createInputStream (&outcome), nullptr);
    EXPECT_EQ (outcome, SampleSource::LoadErrorType::cannotOpen);
    EXPECT_EQ (capture.linesContaining ("not found in zip file.").size(), 1u);

    // "%2F" decodes to a slash, so the kit name reads "../../etc/passwd". The placeholder must
    // still lie directly in the private folder, which the parent check shows.
    const auto climbing = SampleSource::fromURL (juce::URL ("kit://..%2F..%2Fetc%2Fpasswd/Samples/a.wav"), &library);
    ASSERT_TRUE (climbing.isValid());
    EXPECT_EQ (climbing.getKit().lock()->getFile().getParentDirectory(), UserFolders::privateTemporaryFolder());
    // A kit name that is just ".." leaves nothing to name a file by, so the URL is refused and
    // gets no placeholder.
    EXPECT_FALSE (SampleSource::fromURL (juce::URL ("kit://../Samples/a.wav"), &library).isValid());

    // No ".vantor" in the path: no kit.
    EXPECT_FALSE (SampleSource::fromURL (juce::URL ("kit:///data/Samples/a.wav"), &library).isValid());
}

TEST (SampleSource, OrderingIsConsistentWithEquality)
{
    ScopedTempFolder temp;
    auto kit = writeKit (temp / "Order.vantor", { "Samples/a.wav" });
    // A second Kit object on the same file shows that kit entries are compared by file and not by
    // object.
    auto twin = std::make_shared<Kit> (temp / "Order.vantor");
    std::vector<SampleSource> sources = {
        SampleSource (FilePath (juce::String ("/data/A.wav"))), SampleSource (FilePath (juce::String ("/data/a.wav"))),
        SampleSource (FilePath (juce::String ("/data/a.wav"))), SampleSource (kit, "Samples/a.wav"),
        SampleSource (kit, "Samples/A.wav"), SampleSource (twin, "Samples/a.wav"), SampleSource(),
    };

    // Tries each triple of the seven sources. No source may come before itself, no two may each
    // come before the other, and x < y with y < z must give x < z. std::map needs these rules to
    // find its keys, and equal sources must not be ordered either way.
    for (const auto& x : sources)
    {
        EXPECT_FALSE (x < x);
        for (const auto& y : sources)
        {
            if (x == y)
                EXPECT_TRUE (! (x < y) && ! (y < x));
            EXPECT_FALSE (x < y && y < x);
            for (const auto& z : sources)
                if (x < y && y < z)
                    EXPECT_TRUE (x < z);
        }
    }

    // Seven sources give five keys: the repeated "/data/a.wav" and the twin kit's entry each fall
    // on an existing key. Names that differ only in case stay apart, and the empty source has a
    // key of its own.
    std::map<SampleSource, int> keys;
    for (const auto& s : sources)
        ++keys[s];
    EXPECT_EQ (keys.size(), 5u); // the two same files are one key, and so are the two kit objects of one file
}

TEST (SampleSource, LocationStringsAndKitRelativePaths)
{
    ScopedTempFolder temp;
    KitManager library;
    // The kit sits one folder down, so that ".." in the relative paths below leads to the
    // temporary folder itself.
    auto kit = writeKit (temp / "Kits/Rel.vantor", { "Samples/a.wav" });

    // Text without a scheme is taken as an entry of the given kit, while a file URL ignores the
    // kit's contents. Even so, a file URL without a kit is refused.
    EXPECT_TRUE (SampleSource::fromLocationString ("Samples/a.wav", kit, &library) == SampleSource (kit, "Samples/a.wav"));
    EXPECT_FALSE (SampleSource::fromLocationString ("file:///x.wav", nullptr, &library).isValid());
    EXPECT_EQ (SampleSource::fromLocationString ("file:///x.wav", kit, &library).getFilePath().path, "/x.wav");

    // A path with a scheme isn't relative, and without a kit there is no folder to start from, so
    // both are refused.
    EXPECT_FALSE (SampleSource::fromKitRelativePath ("home:///x.wav", kit).isValid());
    EXPECT_FALSE (SampleSource::fromKitRelativePath ("a.wav", nullptr).isValid());
    // The path starts at the kit's folder: "Kits" plus "../Drums/Kick.wav" gives "Drums/Kick.wav"
    // beside it. Backslashes lead to the same file.
    EXPECT_EQ (SampleSource::fromKitRelativePath ("../Drums/Kick.wav", kit).getFilePath().path, (temp / "Drums/Kick.wav").getFullPathName());
    EXPECT_EQ (SampleSource::fromKitRelativePath ("..\\Drums\\Kick.wav", kit).getFilePath().path, (temp / "Drums/Kick.wav").getFullPathName());
}

TEST (SampleSource, OpeningFilesAndEntries)
{
    ScopedTempFolder temp;
    auto kit = writeKit (temp / "Open.vantor", { "Samples/a.wav" });
    SampleSource::LoadErrorType outcome {};

    auto stream = SampleSource (kit, "Samples/a.wav").createInputStream (&outcome);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (outcome, SampleSource::LoadErrorType::noError);
    // The stream reports the length of the unpacked sound, not of its compressed form in the zip.
    EXPECT_EQ (stream->getTotalLength(), (juce::int64) KitFixtures::wav().getSize());

    LogLine::Capture capture;
    // Entry names are case-sensitive, so "samples" doesn't find "Samples".
    EXPECT_EQ (SampleSource (kit, "samples/a.wav").createInputStream (&outcome), nullptr);
    EXPECT_EQ (outcome, SampleSource::LoadErrorType::cannotOpen);
    const auto lines = capture.linesContaining ("not found in zip file.");
    // The count must hold before lines[0] is read, so a failure ends the test here.
    ASSERT_EQ (lines.size(), 1u);
    // The two entries are the sound and the manifest that writeKit adds. Joining the pieces with
    // spaces puts the gaps inside the quotation marks.
    EXPECT_EQ (lines[0].pieces.joinIntoString (" "), "\" samples/a.wav \" not found in zip file. 2 entries total");

    EXPECT_EQ (SampleSource (FilePath (temp / "none.wav")).createInputStream (&outcome), nullptr);
    EXPECT_EQ (outcome, SampleSource::LoadErrorType::cannotOpen);
    EXPECT_EQ (capture.linesContaining ("couldn't open stream from file").size(), 1u);

    // Folders and other non-regular files never open as samples.
    EXPECT_EQ (SampleSource (FilePath (temp.get())).createInputStream (&outcome), nullptr);
    // This device exists and can be read, but its data has no end, so a check for mere existence
    // would not be enough.
    EXPECT_EQ (SampleSource (FilePath (juce::String ("/dev/zero"))).createInputStream (&outcome), nullptr);
}
