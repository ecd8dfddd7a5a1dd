#pragma once

#include <functional>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/core/Object.h"
#include "platform/seams/ScopedServiceOverride.h"

// One query of the desktop's file index: every file of a name, or of a size. The name is
// compared literally, ignoring case; it is never read as a pattern or a query language.
// Made, run and read by one thread.
class FileSearch : public Object
{
public:
    using ShouldStop = std::function<bool()>;

    // Where the files are looked up. Tests install a fake one fed with paths.
    class Index
    {
    public:
        virtual ~Index() = default;
        // Fill results; false when the query failed or was stopped (results then hold what was found).
        virtual bool findByName (const juce::String& name, std::vector<juce::File>& results, const ShouldStop& shouldStop) = 0;
        virtual bool findBySize (juce::int64 size, std::vector<juce::File>& results, const ShouldStop& shouldStop) = 0;

        // The installed override, else the bounded walk of the user's folders and volumes.
        // Ask on the message thread and hand the reference to the searching thread.
        static Index& current();
        using ScopedOverride = ScopedServiceOverride<Index>;
    };

    explicit FileSearch (const juce::String& fileName, Index& index = Index::current());
    explicit FileSearch (int fileSize, Index& index = Index::current());

    juce::String getTypeName() const override { return "FileSearch"; }

    // Runs the query once; false on failure, with the results left empty.
    bool startSearch (const ShouldStop& shouldStop = {});
    std::vector<juce::File> getResults() const { return results; }

private:
    juce::String name;
    int size = 0;
    std::vector<juce::File> results;
    Index& index;
};
