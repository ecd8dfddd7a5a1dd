/*
 * Keeps the standalone program's state on disk, with a lock file that outlives a crash during
 * loading.
 */
#include "host/standalone/SavedStateFiles.h"

SavedStateFiles::SavedStateFiles (const juce::File& file) : savedState (file)
{
}

bool SavedStateFiles::quarantineIfLocked()
{
    const auto lock = getLock();
    if (! lock.exists())
        return false;

    bool moved = false;
    if (savedState.existsAsFile())
    {
        // Only the latest quarantined state is kept.
        getQuarantine().deleteFile();
        moved = savedState.moveFileTo (getQuarantine());
    }
    lock.deleteFile();
    return moved;
}

bool SavedStateFiles::read (juce::MemoryBlock& data) const
{
    if (! savedState.existsAsFile() || savedState.getSize() > maximumSize)
        return false;
    // Loading appends to the block, so old content has to go first.
    data.reset();
    return savedState.loadFileAsData (data) && data.getSize() > 0;
}

bool SavedStateFiles::createLock() const
{
    const auto lock = getLock();
    return lock.getParentDirectory().createDirectory() && (lock.existsAsFile() || lock.create());
}

void SavedStateFiles::deleteLock() const
{
    getLock().deleteFile();
}

bool SavedStateFiles::write (const juce::MemoryBlock& data) const
{
    if (data.isEmpty())
        return savedState.deleteFile();
    if (! savedState.getParentDirectory().createDirectory())
        return false;
    // The new state is written in full beside the old one and then put in its place, so a failed
    // write leaves the old state whole.
    juce::TemporaryFile temp (savedState);
    if (! temp.getFile().replaceWithData (data.getData(), data.getSize()))
        return false;
    return temp.overwriteTargetFileWithTemporary();
}
