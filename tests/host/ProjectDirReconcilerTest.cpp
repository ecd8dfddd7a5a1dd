/*
 * Runs the reconciler over a temporary project folder and checks, by the files left on disk and
 * the captured log lines, whether each kit is kept, moved to the recycle folder, brought back or
 * deleted. The tag that ends a kit's file name ties it to a live instance or to a saved project; a
 * kit without a tag stays where it is. Retention is judged by modification time, so the tests set
 * file times after writing the files and before the run. The last test covers the registry of live
 * instances, which lets a tag belong to one instance at a time.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "host/LiveInstanceRegistry.h"
#include "host/ProjectDirReconciler.h"
#include "support/TestEnvironment.h"

using vantor::test::ScopedTempFolder;

namespace
{
// 64-bit, as the 100 days used below come to 8,640,000,000 ms, more than a 32-bit integer holds.
constexpr juce::int64 dayMs = 86400LL * 1000;

// Creates the missing folders on the way, so writing a kit is enough to make the kit or recycle
// folder exist. The file gets the current time; an older one has to be set afterwards.
juce::File writeFile (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText ("kit"));
    return file;
}

// Millisecond-exact, where the framework's setter keeps whole seconds.
void setModified (const juce::File& file, juce::int64 ms)
{
    // Access and modification time get the same value, split into seconds and nanoseconds: 1500 ms
    // becomes 1 s and 500,000,000 ns.
    const timespec times[2] = { { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 }, { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 } };
    ASSERT_EQ (utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

// A line matches only if its pieces are all equal and in the same order; part of a line is not
// enough.
bool hasLine (const LogLine::Capture& capture, const juce::StringArray& pieces)
{
    for (const auto& line : capture.lines())
        if (line.pieces == pieces)
            return true;
    return false;
}

// A project with one live instance whose kit file is named after its tag. The member order
// matters: each path is built from the one declared before it, and the temporary folder, declared
// first, is destroyed last, after the processor.
struct ProjectFolder
{
    ScopedTempFolder temp;
    juce::File project = temp / "project";
    juce::File kits = project.getChildFile ("Vantor");
    juce::File recycle = kits.getChildFile (".recycle");
    AudioProcessor live { false, false };
    juce::String liveTag;

    ProjectFolder()
    {
        project.createDirectory();
        // Claimed before the tag is read, since the tag is the first eight characters of the id
        // and the kit's file name is built from it.
        live.claimInstanceId();
        liveTag = live.getInstanceIdText().substring (0, 8);
        live.setProjectKitFile (kits.getChildFile ("Live-" + liveTag + ".vantor").getFullPathName());
        // The retention is a static setting shared by the tests of this process, so each folder
        // starts from a known value.
        ProjectDirReconciler::setRetentionDays (7);
    }

    void run() { ProjectDirReconciler::runSync (project.getFullPathName()); }
};
} // namespace

TEST (ProjectDirReconciler, KeepsLiveAndSavedKitsRecyclesTheRestAndNeverTouchesUntaggedFiles)
{
    ProjectFolder folder;
    const auto liveKit = writeFile (folder.kits.getChildFile ("Live-" + folder.liveTag + ".vantor"));
    const auto savedKit = writeFile (folder.kits.getChildFile ("Saved-0badc0de.vantor"));
    // No instance holds this kit's tag; its mention in the saved project is what keeps it.
    ASSERT_TRUE (folder.project.getChildFile ("song.rpp").replaceWithText ("<REAPER_PROJECT\n<VANTOR\nKIT_0BADC0DE0123456789abcdef01234567 Saved-0badc0de.vantor\n>\n>\n"));
    const auto gone = writeFile (folder.kits.getChildFile ("Gone-99999999.vantor"));
    const auto untagged = writeFile (folder.kits.getChildFile ("MyKit.vantor"));
    // Both files are equally old, so only the missing tag can explain why the second one stays.
    setModified (gone, juce::Time::currentTimeMillis() - 10 * dayMs);
    setModified (untagged, juce::Time::currentTimeMillis() - 10 * dayMs);

    LogLine::Capture capture;
    folder.run();

    EXPECT_TRUE (liveKit.existsAsFile());
    EXPECT_TRUE (savedKit.existsAsFile());
    EXPECT_TRUE (untagged.existsAsFile());
    EXPECT_FALSE (gone.existsAsFile());
    const auto recycled = folder.recycle.getChildFile ("Gone-99999999.vantor");
    ASSERT_TRUE (recycled.existsAsFile());

    EXPECT_TRUE (hasLine (capture, { "reconcile", folder.project.getFullPathName(), "live=", "1", "manifest=", "1" }));
    EXPECT_TRUE (hasLine (capture, { "reconcile: kept active", liveKit.getFileName() }));
    EXPECT_TRUE (hasLine (capture, { "reconcile: kept active", savedKit.getFileName() }));
    EXPECT_TRUE (hasLine (capture, { "reconcile: active->recycle", "Gone-99999999.vantor", "ok=", "true" }));
    EXPECT_TRUE (capture.linesContaining ("MyKit.vantor").empty());

    // Recycling is when retention starts: ten days old before, so not purged in the same pass.
    EXPECT_NEAR ((double) ProjectDirReconciler::getModificationTimeMs (recycled), (double) juce::Time::currentTimeMillis(), 5000.0);
    EXPECT_TRUE (capture.linesContaining ("reconcile: purge").empty());
}

TEST (ProjectDirReconciler, PurgesRecycledKitsOnlyPastTheRetention)
{
    ProjectFolder folder;
    writeFile (folder.kits.getChildFile ("Live-" + folder.liveTag + ".vantor"));
    // Read once, so both limits refer to the same moment. The run reads the clock later: the
    // expired kit, 1 ms past seven days, can only get older, while the young one has 2 seconds
    // left for the run to reach it.
    const auto now = juce::Time::currentTimeMillis();
    const auto expired = writeFile (folder.recycle.getChildFile ("Old-11111111.vantor"));
    const auto young = writeFile (folder.recycle.getChildFile ("Young-22222222.vantor"));
    const auto untagged = writeFile (folder.recycle.getChildFile ("Ancient.vantor"));
    setModified (expired, now - 7 * dayMs - 1);
    setModified (young, now - 7 * dayMs + 2000);
    setModified (untagged, now - 100 * dayMs);

    LogLine::Capture capture;
    folder.run();

    EXPECT_FALSE (expired.existsAsFile());
    EXPECT_TRUE (young.existsAsFile());
    EXPECT_TRUE (untagged.existsAsFile());
    EXPECT_TRUE (hasLine (capture, { "reconcile: purge", "Old-11111111.vantor", "ok=", "true" }));
    // The count takes in the untagged file too, though it is not purged even at 100 days.
    EXPECT_TRUE (hasLine (capture, { "reconcile: recycle found", "3", "files matching", "*.vantor" }));

    // Values below one day are raised to one, so 0 and -3 both give 1; the others are kept as
    // given.
    for (const auto& [days, kept] : std::vector<std::pair<int, int>> { { 0, 1 }, { 1, 1 }, { 2, 2 }, { 7, 7 }, { -3, 1 } })
    {
        ProjectDirReconciler::setRetentionDays (days);
        EXPECT_EQ (ProjectDirReconciler::getRetentionDays(), kept) << days;
    }
    ProjectDirReconciler::setRetentionDays (7);
}

TEST (ProjectDirReconciler, RestoresReferencedKitsAndRemovesEmptyFolders)
{
    ProjectFolder folder;
    // The live instance's file went to the recycle folder: it comes back.
    const auto back = writeFile (folder.recycle.getChildFile ("Live-" + folder.liveTag + ".vantor"));
    // Freshly written, yet recycled in the first pass: an unreferenced kit moves whatever its age,
    // and only the purge waits for the retention.
    const auto gone = writeFile (folder.kits.getChildFile ("Gone-99999999.vantor"));

    folder.run();
    EXPECT_TRUE (folder.kits.getChildFile (back.getFileName()).existsAsFile());
    EXPECT_FALSE (back.existsAsFile());
    const auto recycled = folder.recycle.getChildFile (gone.getFileName());
    ASSERT_TRUE (recycled.existsAsFile());

    // Once every kit is gone and purged, both folders go.
    folder.kits.getChildFile (back.getFileName()).deleteFile();
    // Eight days against a retention of seven, so the second pass purges it. The recycle folder
    // lies inside the kit folder, which can therefore be empty only once the inner one has been
    // removed.
    setModified (recycled, juce::Time::currentTimeMillis() - 8 * dayMs);
    folder.run();
    EXPECT_FALSE (folder.recycle.exists());
    EXPECT_FALSE (folder.kits.exists());
    EXPECT_TRUE (folder.project.isDirectory());
}

// Uses a bare temporary folder, because the live instance in ProjectFolder would let the recycling
// go ahead.
TEST (ProjectDirReconciler, WithoutAnOpenInstanceNothingIsRecycled)
{
    ScopedTempFolder temp;
    const auto project = temp / "project";
    const auto kit = writeFile (project.getChildFile ("Vantor/Gone-99999999.vantor"));
    ProjectDirReconciler::runSync (project.getFullPathName());
    EXPECT_TRUE (kit.existsAsFile());
    ProjectDirReconciler::runSync ({});
}

TEST (ProjectDirReconciler, ATimeThatCannotBeReadKeepsTheFile)
{
    ProjectFolder folder;
    writeFile (folder.kits.getChildFile ("Live-" + folder.liveTag + ".vantor"));
    folder.recycle.createDirectory();
    const auto dangling = folder.recycle.getChildFile ("Lost-33333333.vantor");
    // A link to a target that does not exist: it is listed in the folder, but its time cannot be
    // read and comes back as 0. Taken as a real time, 0 would lie in 1970, far past the retention,
    // and the file would be purged.
    ASSERT_EQ (symlink ((folder.temp / "nowhere").getFullPathName().toRawUTF8(), dangling.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (ProjectDirReconciler::getModificationTimeMs (dangling), 0);

    folder.run();
    struct stat info {};
    // Asks about the link itself; a check that follows it would fail on the missing target even
    // with the link still there.
    EXPECT_EQ (lstat (dangling.getFullPathName().toRawUTF8(), &info), 0);
}

TEST (LiveInstanceRegistry, AnIdWhoseTagIsLiveIsRefused)
{
    AudioProcessor first (false, false), second (false, false);
    auto& registry = LiveInstanceRegistry::get();
    // Both ids have 32 characters and share the first eight, the tag, so they clash although they
    // differ as a whole.
    const juce::String a = "abcdef01" + juce::String::repeatedString ("0", 24);
    const juce::String b = "abcdef01" + juce::String::repeatedString ("1", 24);

    // Adding the same id again for the same instance succeeds. Another instance is refused, with
    // the identical id as well as with one that shares only the tag.
    EXPECT_TRUE (registry.add (a, &first));
    EXPECT_TRUE (registry.add (a, &first));
    EXPECT_FALSE (registry.add (a, &second));
    EXPECT_FALSE (registry.add (b, &second));
    registry.remove (a, &first);

    // A claim that meets a live tag mints an id with a tag of its own.
    first.setInstanceIdFromText (a);
    // The order decides who keeps the id: the first claim finds the tag free, the second meets it
    // live and gets another.
    first.claimInstanceId();
    second.setInstanceIdFromText (b);
    second.claimInstanceId();
    EXPECT_EQ (first.getInstanceIdText(), a);
    EXPECT_NE (second.getInstanceIdText().substring (0, 8), "abcdef01");
    // The newly made id is registered by the claim too, so the instance can be found under it.
    EXPECT_EQ (registry.find (second.getInstanceIdText()), &second);
}
