#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "platform/ipc/InterProcessLock.h"

// A recently-used list kept in a text file shared by every instance of the program for the user:
// UTF-8, one full path per line, newest first, CR LF between lines. Loaded on construction,
// written only by save(), both under an inter-process lock named after the file.
class PersistentRecentFilesList : public juce::RecentlyOpenedFilesList
{
public:
    static constexpr int maximumEntries = 10;

    explicit PersistentRecentFilesList (const juce::File& file);

    static std::unique_ptr<PersistentRecentFilesList> createForKits();

    // Leaves out the application-data "Samples" folder and folders inside the item-provider cache.
    static std::unique_ptr<PersistentRecentFilesList> createForSampleDirectories();

    // False when the lock could not be taken or the file not be written; the old file then stays.
    bool save();

    // A path holding a line break would split into several entries: such paths are not added.
    void addFile (const juce::File& file);

    const juce::File& getBackingFile() const { return file; }

    // The lock's name for a list file: its file name followed by "_lock".
    static juce::String getLockName (const juce::File& listFile);

private:
    void load();

    juce::File file;
    InterProcessLock lock;
};
