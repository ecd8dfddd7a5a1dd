#pragma once

#include <set>

#include <juce_core/juce_core.h>

namespace Host::Reaper
{
// Finds which instances the saved project files of a folder refer to: the ids of the kit records
// in their "<VANTOR" chunk. Files are read as streams, and a file is read again only when its
// modification time changed.
class ProjectFileScan
{
public:
    // The "*.rpp" then "*.rpp-bak" files of the project folder and of its parent.
    static std::set<juce::String> collectProjectKitNames (const juce::String& projectPath, const juce::String& excludedFile);
    static void parseProjectKitNames (const juce::File& file, const juce::String& excludedFile, std::set<juce::String>& target);
    // The ids in one project file's text.
    static std::set<juce::String> parse (juce::InputStream& stream);

    // Tests: how many files were parsed since start.
    static int getParseCount();

    // Lines longer than this are cut; no project line of ours comes near it.
    static constexpr int maxLineLength = 64 * 1024;
};
} // namespace Host::Reaper
