/*
 * Sorts a project's kit files by whether anything still refers to the tag in their names. Both
 * passes lock the folder's mutex, gather ids from live instances and the host's records, turn them
 * into tags and move unreferenced files to ".recycle". The full pass also scans saved project
 * files, moves referenced files back and purges recycled ones past the retention time. The ids
 * must be complete before the files are walked, since a missing tag is what sends a file away.
 */
#include "host/ProjectDirReconciler.h"

#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

#include <juce_events/juce_events.h>

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "host/LiveInstanceRegistry.h"
#include "host/reaper/ProjectFileScan.h"
#include "platform/search/FolderListing.h"

// Atomic, so a setter on one thread and a pass on another need no lock. A pass reads it once, when
// it works out its threshold.
std::atomic<int> ProjectDirReconciler::retentionDays { 7 };

namespace
{
constexpr const char* pattern = "*.vantor";

// One mutex per project folder, so that two passes over a folder never overlap.
std::mutex& folderMutex (const juce::String& projectDir)
{
    static std::mutex registryMutex;
    // Allocated once and never freed, so a pass that runs late during shutdown still finds the
    // map. Entries are never erased and each mutex has its own allocation, so the returned
    // reference stays valid while the map grows.
    static auto* locks = new std::map<juce::String, std::unique_ptr<std::mutex>>();

    const std::lock_guard hold (registryMutex);
    auto& entry = (*locks)[projectDir];
    if (entry == nullptr)
        entry = std::make_unique<std::mutex>();
    return *entry;
}

juce::Array<juce::File> kitFilesIn (const juce::File& folder)
{
    return FolderListing::list (folder, { .wildcard = pattern });
}

// Ids that share their first 8 characters fall together into one tag, so either of them keeps the
// files of both.
std::set<juce::String> tagsOf (const std::set<juce::String>& ids)
{
    std::set<juce::String> tags;
    for (const auto& id : ids)
        tags.insert (ProjectDirReconciler::makeInstanceTag (id));
    return tags;
}

// Moves a kit file into the recycle folder, its modification time set to now so that the
// retention period counts from here.
bool recycle (const juce::File& file, const juce::File& recycleFolder)
{
    if (! recycleFolder.isDirectory() && ! recycleFolder.createDirectory())
        return false;

    const auto target = recycleFolder.getChildFile (file.getFileName());
    if (target.existsAsFile())
        target.deleteFile();

    if (! file.moveFileTo (target))
        return false;

    // UTIME_NOW in the nanosecond field makes the system use its own clock for both access and
    // modification time. A move alone keeps the last write time, so a file written 30 days ago
    // would be purged in the very pass that recycled it when retention is 7 days.
    const timespec now[2] = { { 0, UTIME_NOW }, { 0, UTIME_NOW } };
    utimensat (AT_FDCWD, target.getFullPathName().toRawUTF8(), now, 0);
    return true;
}

bool isEmptyFolder (const juce::File& folder)
{
    // Hidden entries count too.
    return FolderListing::isEmptyFolder (folder);
}
} // namespace

void ProjectDirReconciler::schedule (const juce::String& projectDir)
{
    if (projectDir.isEmpty())
        return;

    // The delayed call is delivered by the message loop; without a message manager it would never
    // run.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        runSync (projectDir);
        return;
    }

    VANTOR_LOG (0) << "reconcile: scheduled in" << scheduleDelayMs << "ms for" << projectDir;
    // The path is captured by value because the caller's string may be gone when the timer fires.
    // Calls are not merged: three in a row give three passes.
    juce::Timer::callAfterDelay (scheduleDelayMs, [projectDir] { runSync (projectDir); });
}

void ProjectDirReconciler::runSync (const juce::String& projectDir)
{
    // A relative path would resolve against the process's working directory, and kit files there
    // could be moved.
    if (projectDir.isEmpty() || ! juce::File::isAbsolutePath (projectDir))
        return;

    // Held to the end of the pass, across host calls and file moves. The mutex is not recursive,
    // so nothing called below may start a pass over the same folder on this thread.
    const std::lock_guard folderLock (folderMutex (projectDir));

    const auto kitFolder = juce::File (projectDir).getChildFile ("Vantor");
    const auto recycleFolder = kitFolder.getChildFile (".recycle");

    auto& registry = LiveInstanceRegistry::get();
    const auto liveIds = registry.liveIdsForProjectDir (projectDir);

    std::set<juce::String> manifestIds;
    // The open project's ids come from the host's records, so its saved file is left out of the
    // scan. This stays empty when the host gives no project file, and then no file is left out.
    juce::String excludedFile;
    // Host calls only once the registry is released.
    if (auto host = registry.hostInterfaceForProjectDir (projectDir))
    {
        manifestIds = host->getKitRecordIds();
        if (const auto projectFile = host->getProjectFile(); projectFile != juce::File())
            excludedFile = projectFile.getFullPathName();
    }

    for (const auto& id : Host::Reaper::ProjectFileScan::collectProjectKitNames (projectDir, excludedFile))
        manifestIds.insert (id);

    VANTOR_LOG (0) << "reconcile" << projectDir << "live=" << (int) liveIds.size() << "manifest=" << (int) manifestIds.size();

    auto referenced = tagsOf (liveIds);
    referenced.merge (tagsOf (manifestIds));
    auto isReferenced = [&referenced] (const juce::String& tag) { return referenced.count (tag) > 0; };

    // Recycling needs at least one live instance of this folder. Without one the active files
    // stay, and just the restore and purge steps below run.
    if (kitFolder.isDirectory() && ! liveIds.empty())
    {
        for (const auto& file : kitFilesIn (kitFolder))
        {
            const auto name = file.getFileName();
            const auto tag = extractInstanceTag (name);
            if (tag.isEmpty())
                continue;

            if (isReferenced (tag))
            {
                VANTOR_LOG (0) << "reconcile: kept active" << name;
                continue;
            }

            const bool ok = recycle (file, recycleFolder);
            VANTOR_LOG (0) << "reconcile: active->recycle" << name << "ok=" << ok;
        }
    }

    VANTOR_LOG (0) << "reconcile: recycleDir=" << recycleFolder.getFullPathName() << "isDir=" << recycleFolder.isDirectory();

    if (recycleFolder.isDirectory())
    {
        // Seven days are 7 * 86400 * 1000 = 604,800,000 ms before now. The product is formed in
        // double because 25 days already exceed the range of a 32-bit int.
        const auto threshold = (juce::int64) ((double) juce::Time::currentTimeMillis() - getRetentionDays() * 86400.0 * 1000.0);
        // Listed after the step above, so files recycled a moment ago are included; their fresh
        // time keeps them from the purge.
        const auto recycled = kitFilesIn (recycleFolder);
        VANTOR_LOG (0) << "reconcile: recycle found" << recycled.size() << "files matching" << pattern;

        for (const auto& file : recycled)
        {
            const auto name = file.getFileName();
            const auto tag = extractInstanceTag (name);
            if (tag.isEmpty())
                continue;

            // A referenced file goes back whatever its age. If the kit folder already holds that
            // name, the active copy wins and the recycled one stays, unpurged as long as its tag
            // is referenced.
            if (isReferenced (tag))
            {
                if (! kitFolder.isDirectory())
                    kitFolder.createDirectory();
                if (const auto back = kitFolder.getChildFile (name); ! back.existsAsFile())
                    file.moveFileTo (back);
                continue;
            }

            const auto modified = getModificationTimeMs (file);
            VANTOR_LOG (0) << "reconcile: recycle" << name << "mtime=" << modified << "threshold=" << threshold;

            // A file whose time cannot be read is kept: its age is unknown.
            if (modified != 0 && modified < threshold)
            {
                const bool ok = file.deleteFile();
                VANTOR_LOG (0) << "reconcile: purge" << name << "ok=" << ok;
            }
        }

        // The recycle folder goes first: it lies inside the kit folder and would keep that from
        // counting as empty.
        if (isEmptyFolder (recycleFolder))
            recycleFolder.deleteFile();
    }

    if (isEmptyFolder (kitFolder))
        kitFolder.deleteFile();
}

// Recycles only: no restore, no purge and no scan of project files, so the caller's ids must
// already cover what the saved projects refer to. Unlike runSync it also recycles when no instance
// is live.
void ProjectDirReconciler::runPostCommandPass (const juce::String& projectDir, const std::set<juce::String>& ids)
{
    if (projectDir.isEmpty() || ! juce::File::isAbsolutePath (projectDir))
        return;

    const std::lock_guard folderLock (folderMutex (projectDir));

    const auto kitFolder = juce::File (projectDir).getChildFile ("Vantor");
    if (! kitFolder.isDirectory())
        return;

    // Open instances may not have saved yet: their files stay whatever the project files say.
    auto& registry = LiveInstanceRegistry::get();
    auto keep = ids;
    keep.merge (registry.liveIdsForProjectDir (projectDir));
    if (auto host = registry.hostInterfaceForProjectDir (projectDir))
        keep.merge (host->getKitRecordIds());

    const auto tags = tagsOf (keep);
    for (const auto& file : kitFilesIn (kitFolder))
    {
        const auto tag = extractInstanceTag (file.getFileName());
        if (tag.isNotEmpty() && tags.count (tag) == 0)
            recycle (file, kitFolder.getChildFile (".recycle"));
    }
}

void ProjectDirReconciler::setRetentionDays (int days)
{
    // Zero or a negative value would put the threshold at or after the present, and a file could
    // be purged right after it was recycled.
    retentionDays.exchange (days < 2 ? 1 : days);
}

int ProjectDirReconciler::getRetentionDays()
{
    return retentionDays.load();
}

juce::String ProjectDirReconciler::extractInstanceTag (const juce::String& fileName)
{
    // "Snare-Kit-1A2B3C4D.vantor" loses its extension, then everything up to the last dash, and
    // gives "1a2b3c4d". A base name without a dash is tested whole.
    const auto dot = fileName.lastIndexOfChar ('.');
    const auto base = dot >= 0 ? fileName.substring (0, dot) : fileName;
    const auto dash = base.lastIndexOfChar ('-');
    const auto tag = dash >= 0 ? base.substring (dash + 1) : base;

    if (tag.length() != 8 || ! tag.containsOnly ("0123456789abcdefABCDEF"))
        return {};
    return tag.toLowerCase();
}

// Does not check for hex digits. A text under 8 characters gives a shorter tag, which matches no
// file because extractInstanceTag answers 8 digits or nothing.
juce::String ProjectDirReconciler::makeInstanceTag (const juce::String& instanceIdText)
{
    return instanceIdText.substring (0, 8).toLowerCase();
}

bool ProjectDirReconciler::matchesInstanceTag (const juce::String& fileName, const juce::String& instanceIdText)
{
    const auto tag = extractInstanceTag (fileName);
    // Without the empty check, an untagged file and an empty id would both give an empty tag and
    // match.
    return tag.isNotEmpty() && tag == makeInstanceTag (instanceIdText);
}

juce::int64 ProjectDirReconciler::getModificationTimeMs (const juce::File& file)
{
    struct stat info {};
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    // Seconds are widened to 64 bits before the multiplication, and nanoseconds are cut to whole
    // milliseconds: 12 s and 345,678,901 ns give 12345.
    return (juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000;
}
