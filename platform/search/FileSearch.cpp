/*
 * Turns one query into at most one index call: a non-zero size selects the lookup by size,
 * otherwise the name is used. Results are kept only on success.
 */
#include "platform/search/FileSearch.h"

#include "platform/search/WalkingFileIndex.h"

FileSearch::Index& FileSearch::Index::current()
{
    static WalkingFileIndex walk;
    return ScopedOverride::currentOr (walk);
}

FileSearch::FileSearch (const juce::String& fileName, Index& searchIndex) : name (fileName), index (searchIndex)
{
}

FileSearch::FileSearch (int fileSize, Index& searchIndex) : size (fileSize), index (searchIndex)
{
}

bool FileSearch::startSearch (const ShouldStop& shouldStop)
{
    results.clear();
    std::vector<juce::File> found;
    bool ok = false;

    // A negative size or an empty name fails without asking the index.
    if (size != 0)
        ok = size > 0 && index.findBySize (size, found, shouldStop);
    else
        ok = name.isNotEmpty() && index.findByName (name, found, shouldStop);

    if (ok)
        results = std::move (found);
    return ok;
}
