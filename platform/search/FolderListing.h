#pragma once

#include <functional>

#include <juce_core/juce_core.h>

// A folder's entries through the POSIX calls, in place of the framework's directory iterator: that
// one builds each name with an unchecked copy, which writes past its buffer for a name that is no
// UTF-8 text (another system's encoding). Such names are passed over here; every other entry is
// listed as the framework would list it, hidden ones included, in the order the file system gives.
class FolderListing
{
public:
    enum class What
    {
        files = 1,
        folders = 2,
        both = 3
    };

    struct Options
    {
        What what = What::files;
        // Subfolders are entered (depth first, each right after it is met).
        bool recursive = false;
        // Entries reported must match one of these (WildcardPatterns); folders are entered whether
        // they match or not.
        juce::String wildcard = "*";
        // Links to folders are entered when recursive; each folder is entered once however it is reached.
        bool enterLinkedFolders = false;
    };

    struct Entry
    {
        juce::File file;
        bool isFolder = false;
        bool isHidden = false;
    };

    // Returns false to end the listing.
    using Visitor = std::function<bool (const Entry&)>;

    static void forEach (const juce::File& folder, const Options& options, const Visitor& visitor);

    // Every entry's file.
    static juce::Array<juce::File> list (const juce::File& folder, const Options& options);

    // True for a folder with no entry at all, counting those that are no text.
    static bool isEmptyFolder (const juce::File& folder);
};
