#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

// A depth-first walk of a folder tree through the POSIX calls, bounded and stoppable: each
// folder's entries are visited in the order the file system lists them, a subfolder entered when
// the walk meets it. Only regular files reach the visitor. Directories are entered once each
// (by device and inode), so neither bind mounts nor followed links can make it go round.
class DirectoryWalk
{
public:
    struct Options
    {
        // Links to folders are entered and links to regular files visited; without it links are passed over.
        bool followSymlinks = false;
        // Folders whose name starts with "." are not entered (files are still visited).
        bool skipHiddenFolders = false;
        // Entries read, over all folders; 0 for no bound.
        std::int64_t maxEntries = 0;
        // Wall-clock bound of the walk; zero for none.
        std::chrono::milliseconds maxDuration { 0 };
        // Polled before every entry.
        std::function<bool()> shouldStop;
    };

    enum class Outcome
    {
        finished,     // every folder read
        ended,        // the visitor asked to end
        stopped,      // shouldStop answered true
        limitReached, // maxEntries or maxDuration
        unreadable    // the root could not be opened as a folder
    };

    // One regular file met by the walk.
    class File
    {
    public:
        std::string_view name() const noexcept { return fileName; }
        const std::string& path() const;
        // Its size in bytes (stat on first use); -1 when it cannot be read.
        std::int64_t size() const;

    private:
        friend class DirectoryWalk;
        File (const std::string& folder, std::string_view name, std::int64_t knownSize)
            : folderPath (folder), fileName (name), fileSize (knownSize) {}

        const std::string& folderPath;
        std::string_view fileName;
        mutable std::string fullPath;
        mutable std::int64_t fileSize;
    };

    // Returns false to end the walk.
    using Visitor = std::function<bool (const File&)>;

    static Outcome walk (const juce::File& root, const Options& options, const Visitor& visitor,
                         std::int64_t* entriesRead = nullptr);
};
