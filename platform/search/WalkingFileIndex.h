#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/search/FileSearch.h"

// The desktop search index of Linux: a bounded walk of the home folder and the volume folders
// (/media, /run/media, /mnt). Regular files only, no links followed, hidden folders skipped;
// a literal file name ignoring case, or an exact size. The stop request is polled per entry.
class WalkingFileIndex : public FileSearch::Index
{
public:
    static constexpr std::int64_t maxEntries = 200000;
    static constexpr std::chrono::milliseconds maxDuration { 20000 };

    // The home folder and the volume folders.
    WalkingFileIndex();
    explicit WalkingFileIndex (juce::Array<juce::File> roots, std::int64_t entryLimit = maxEntries,
                               std::chrono::milliseconds durationLimit = maxDuration);

    bool findByName (const juce::String& name, std::vector<juce::File>& results, const FileSearch::ShouldStop& shouldStop) override;
    bool findBySize (juce::int64 size, std::vector<juce::File>& results, const FileSearch::ShouldStop& shouldStop) override;

    // Entries read by the last query to end (for measurements). Queries may run on several threads at once.
    std::int64_t getEntriesRead() const noexcept { return entriesRead.load(); }

    static juce::Array<juce::File> getDefaultRoots();

private:
    template <typename Match>
    bool walk (const Match& match, std::vector<juce::File>& results, const FileSearch::ShouldStop& shouldStop);

    juce::Array<juce::File> roots;
    std::int64_t entryLimit;
    std::chrono::milliseconds durationLimit;
    std::atomic<std::int64_t> entriesRead { 0 };
};
