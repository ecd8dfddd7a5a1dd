/*
 * Extends the framework's in-memory recent list with a locked text file. Construction reads the
 * file, while adding and removing entries change memory only until save() replaces the file as a
 * whole. The two factory functions choose the backing file.
 */
#include "state/files/PersistentRecentFilesList.h"

#include "state/files/ApplicationFolders.h"

namespace
{
// Ten paths; a bigger file is not ours and is not read.
constexpr juce::int64 maxListFileSize = 1024 * 1024;
} // namespace

juce::String PersistentRecentFilesList::getLockName (const juce::File& listFile)
{
    return listFile.getFileName() + "_lock";
}

PersistentRecentFilesList::PersistentRecentFilesList (const juce::File& listFile)
    : file (listFile), lock (getLockName (listFile))
{
    setMaxNumberOfItems (maximumEntries);
    load();
}

void PersistentRecentFilesList::load()
{
    InterProcessLock::ScopedLock scoped (lock);
    // Without the lock the file is not read, and the list stays empty as constructed.
    if (! scoped.isLocked())
        return;

    juce::String text;
    if (file.existsAsFile() && file.getSize() <= maxListFileSize)
        text = file.loadFileAsString();

    // An empty text is an empty list, not one empty entry.
    if (text.isEmpty())
        clear();
    else
        restoreFromString (text);

    // Cuts the restored list to the limit: of fourteen lines, the first ten stay.
    setMaxNumberOfItems (maximumEntries);
}

void PersistentRecentFilesList::addFile (const juce::File& fileToAdd)
{
    const auto path = fileToAdd.getFullPathName();
    if (path.containsAnyOf ("\r\n"))
        return;

    juce::RecentlyOpenedFilesList::addFile (fileToAdd);
}

bool PersistentRecentFilesList::save()
{
    // Held until the function returns, so the rename below is covered too.
    InterProcessLock::ScopedLock scoped (lock);
    if (! scoped.isLocked())
        return false;

    const auto text = getAllFilenames().joinIntoString ("\r\n");

    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory())
        return false;

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        // The inner block closes this stream before the rename.
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk())
            return false;
        out.writeText (text, false, false, nullptr);
        // Up to 16384 bytes may still be buffered, so a write error may show only after the flush.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

std::unique_ptr<PersistentRecentFilesList> PersistentRecentFilesList::createForKits()
{
    return std::make_unique<PersistentRecentFilesList> (getAppDataFile ("RecentlyUsedKits"));
}

std::unique_ptr<PersistentRecentFilesList> PersistentRecentFilesList::createForSampleDirectories()
{
    auto list = std::make_unique<PersistentRecentFilesList> (getAppDataFile ("RecentlyUsedSampleDirectories"));

    const auto samples = getAppDataFile ("Samples").getFullPathName();
    const auto cache = getItemProviderCacheFolder();
    // The trailing separator keeps a sibling folder whose name merely begins with the cache
    // folder's name from matching.
    const auto cachePrefix = cache.getFullPathName() + juce::File::getSeparatorString();

    const auto entries = list->getAllFilenames(); // a copy: removals change the list
    for (const auto& entry : entries)
        if (entry == samples || entry.startsWith (cachePrefix))
            list->removeFile (juce::File (entry));

    return list;
}
