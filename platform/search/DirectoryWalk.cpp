/*
 * Walks a tree with an explicit stack of folders instead of recursion. Each frame holds a folder's
 * complete entry list and the index of its next entry, so the loop works on the top frame and
 * resumes the parent once a subfolder is exhausted. The File given to the visitor borrows its
 * folder path and name from that frame, so it must not be kept after the visitor returns.
 */
#include "platform/search/DirectoryWalk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/search/FolderEntries.h"
#include "platform/text/Utf8Text.h"

namespace
{
using FolderEntries::Frame;
using Identity = std::pair<dev_t, ino_t>;

// A folder of / keeps its single slash: / and etc give /etc, while /home and a give /home/a.
std::string join (const std::string& folder, std::string_view name)
{
    std::string path;
    path.reserve (folder.size() + 1 + name.size());
    path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}
} // namespace

const std::string& DirectoryWalk::File::path() const
{
    if (fullPath.empty())
        fullPath = join (folderPath, fileName);
    return fullPath;
}

// A negative size means not yet known; a failed stat leaves it at -1, so the next call tries
// again.
std::int64_t DirectoryWalk::File::size() const
{
    if (fileSize < 0)
    {
        struct stat info {};
        if (::stat (path().c_str(), &info) == 0 && S_ISREG (info.st_mode))
            fileSize = (std::int64_t) info.st_size;
    }
    return fileSize;
}

DirectoryWalk::Outcome DirectoryWalk::walk (const juce::File& root, const Options& options, const Visitor& visitor,
                                            std::int64_t* entriesRead)
{
    std::int64_t entries = 0;
    // Its destructor reports the count on every way out, including the early returns.
    struct Count
    {
        std::int64_t& entries;
        std::int64_t* out;
        ~Count() { if (out != nullptr) *out = entries; }
    } const count { entries, entriesRead };

    const auto start = std::chrono::steady_clock::now();
    const bool timed = options.maxDuration.count() > 0;

    std::set<Identity> visited;
    std::vector<Frame> stack;

    // False only for a folder that could not be read, which matters for the root alone. The
    // identity is recorded before reading, so a folder that failed is not tried again by another
    // path.
    auto enter = [&] (std::string path, const struct stat& info) {
        if (! visited.insert ({ info.st_dev, info.st_ino }).second)
            return true; // met before: a loop or a second way in
        Frame frame { std::move (path), {}, 0 };
        // An unreadable subfolder is passed over; the walk goes on.
        if (! FolderEntries::read (frame.path, frame.items))
            return false;
        stack.push_back (std::move (frame));
        return true;
    };

    {
        const auto rootPath = root.getFullPathName().toStdString();
        struct stat info {};
        if (rootPath.empty() || ::stat (rootPath.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || ! enter (rootPath, info))
            return Outcome::unreadable;
    }

    while (! stack.empty())
    {
        auto& frame = stack.back();
        if (frame.next >= frame.items.size())
        {
            stack.pop_back();
            continue;
        }

        // The bounds are checked only when an entry is waiting: with maxEntries 3, a tree of three
        // entries finishes and one of four hits the limit.
        if (options.shouldStop && options.shouldStop())
            return Outcome::stopped;
        if (options.maxEntries > 0 && entries >= options.maxEntries)
            return Outcome::limitReached;
        if (timed && std::chrono::steady_clock::now() - start > options.maxDuration)
            return Outcome::limitReached;

        const auto& item = frame.items[frame.next++];
        // Counts folders, links and skipped names too, not just visited files.
        ++entries;

        // A name that is no UTF-8 text cannot become one of the framework's files: its strings misread it.
        if (! Utf8Text::isValid (item.name.data(), item.name.size()))
            continue;

        unsigned char type = item.type;
        if (type == DT_DIR && options.skipHiddenFolders && item.name[0] == '.')
            continue;

        struct stat info {};
        bool haveInfo = false;
        std::string path;

        // Links and file systems that do not report types need a look at the entry itself.
        if (type == DT_UNKNOWN || (type == DT_LNK && options.followSymlinks) || type == DT_DIR)
        {
            path = join (frame.path, item.name);
            // stat looks through a link being followed; lstat describes the entry itself. A known
            // folder is examined too, because enter needs its device and inode.
            const int result = (type == DT_LNK) ? ::stat (path.c_str(), &info) : ::lstat (path.c_str(), &info);
            if (result != 0)
                continue;
            haveInfo = true;
            type = S_ISDIR (info.st_mode) ? DT_DIR : S_ISREG (info.st_mode) ? DT_REG : DT_UNKNOWN;
        }

        if (type == DT_DIR)
        {
            // Catches folders whose type came only from the stat above.
            if (options.skipHiddenFolders && item.name[0] == '.')
                continue;
            // Copies: entering a folder may move the stack's storage.
            enter (std::move (path), info);
            continue;
        }

        if (type != DT_REG)
            continue;

        // An entry listed as a regular file was not examined, so its size stays -1 until size()
        // asks.
        const File file (frame.path, item.name, haveInfo ? (std::int64_t) info.st_size : -1);
        if (! path.empty())
            file.fullPath = std::move (path);
        if (! visitor (file))
            return Outcome::ended;
    }

    return Outcome::finished;
}
