/*
 * Gathers kit ids from project files on disk. collectProjectKitNames walks the project folder and
 * its parent, parseProjectKitNames answers from a cache or opens the file, and parse takes the ids
 * from one chunk, line by line through LineReader. ProjectDirReconciler keeps kit files by these
 * ids, so an id missed here can send a file to the recycle folder. The cache lives as long as the
 * process and is guarded by cacheMutex.
 */
#include "host/reaper/ProjectFileScan.h"

#include <atomic>
#include <map>
#include <mutex>

#include "host/ProjectDirReconciler.h"
#include "platform/search/FolderListing.h"

namespace Host::Reaper
{
namespace
{
struct CacheEntry
{
    // Compared for equality, not order, so a file replaced by an older copy is read again too.
    juce::int64 modified = 0;
    std::set<juce::String> ids;
};

std::mutex cacheMutex;
std::map<juce::String, CacheEntry>& cache()
{
    static auto* entries = new std::map<juce::String, CacheEntry>();
    return *entries;
}

std::atomic<int> parseCount { 0 };

// Reads lines ended by "\n", "\r\n" or "\r", each cut at the line cap.
class LineReader
{
public:
    explicit LineReader (juce::InputStream& in) : stream (in) {}

    // False means the stream ended with nothing read. An empty line gives true with empty text,
    // and so does a last line without a line break, with its text.
    bool next (std::string& line)
    {
        line.clear();
        bool any = false;

        for (;;)
        {
            const int c = read();
            if (c < 0)
                return any;
            any = true;

            if (c == '\n')
                return true;
            if (c == '\r')
            {
                // peek refills the buffer when needed, so a "\r\n" split across two reads still
                // counts as one line end.
                if (peek() == '\n')
                    read();
                return true;
            }
            // Characters past the cap are read but dropped: memory stays bounded and the next line
            // still starts in the right place.
            if ((int) line.size() < ProjectFileScan::maxLineLength)
                line.push_back ((char) c);
        }
    }

private:
    int read()
    {
        // The unsigned cast keeps a byte of 0xFF (255) apart from the -1 that marks the end.
        if (fill())
            return (unsigned char) buffer[(size_t) position++];
        return -1;
    }

    int peek() { return fill() ? (unsigned char) buffer[(size_t) position] : -1; }

    bool fill()
    {
        if (position < available)
            return true;
        available = stream.read (buffer.data(), (int) buffer.size());
        position = 0;
        return available > 0;
    }

    juce::InputStream& stream;
    std::array<char, 16384> buffer {};
    int position = 0, available = 0;
};

bool isHex (char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string trimmed (const std::string& s)
{
    const auto first = s.find_first_not_of (" \t\v\f");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of (" \t\v\f");
    return s.substr (first, last - first + 1);
}
} // namespace

std::set<juce::String> ProjectFileScan::parse (juce::InputStream& stream)
{
    std::set<juce::String> ids;
    LineReader reader (stream);
    std::string line;

    // Only the first chunk counts; what follows "<VANTOR" on its own line is its header.
    bool found = false;
    while (reader.next (line))
        if (line.find ("<VANTOR") != std::string::npos)
        {
            found = true;
            break;
        }

    if (! found)
        return ids;

    while (reader.next (line))
    {
        // Trimmed because the closing mark may be indented. Ids after it do not count.
        if (trimmed (line) == ">")
            break;

        // Each line ends in a line break inside the chunk, so an id never runs across lines.
        line.push_back ('\n');
        for (size_t n = 0;;)
        {
            const auto at = line.find ("KIT_", n);
            // The start of the digits never lies past the end of the line, so the unsigned
            // subtraction cannot wrap. The added line break counts here: 31 digits and the break
            // pass this test, then fail the hex check.
            if (at == std::string::npos || line.size() - (at + 4) < 32)
                break;

            bool valid = true;
            for (size_t i = at + 4; i < at + 36; ++i)
                valid = valid && isHex (line[i]);

            // Lower case makes the same id from different files one entry in the set.
            if (valid)
                ids.insert (juce::String (line.substr (at + 4, 32)).toLowerCase());

            n = at + (valid ? 36 : 5);
        }
    }

    return ids;
}

void ProjectFileScan::parseProjectKitNames (const juce::File& file, const juce::String& excludedFile, std::set<juce::String>& target)
{
    if (excludedFile.isNotEmpty() && excludedFile == file.getFullPathName())
        return;

    // Read before the contents: if the file is written during the parse, the cache holds the
    // earlier time and the next call reads it again.
    const auto modified = ProjectDirReconciler::getModificationTimeMs (file);
    const auto path = file.getFullPathName();

    {
        // The lock covers the lookup and, later, the store, but not the parse, so a slow file does
        // not hold up other threads. Two threads may therefore parse the same file at once.
        const std::lock_guard hold (cacheMutex);
        if (const auto entry = cache().find (path); entry != cache().end() && entry->second.modified == modified)
        {
            target.insert (entry->second.ids.begin(), entry->second.ids.end());
            return;
        }
    }

    std::set<juce::String> ids;
    juce::FileInputStream stream (file);
    if (stream.openedOk())
        ids = parse (stream);
    // Counts cache misses, also when the file could not be opened; hits and the excluded file
    // return earlier.
    ++parseCount;

    {
        const std::lock_guard hold (cacheMutex);
        cache()[path] = CacheEntry { modified, ids };
    }
    target.insert (ids.begin(), ids.end());
}

std::set<juce::String> ProjectFileScan::collectProjectKitNames (const juce::String& projectPath, const juce::String& excludedFile)
{
    std::set<juce::String> ids;
    if (projectPath.isEmpty() || ! juce::File::isAbsolutePath (projectPath))
        return ids;

    const juce::File folder (projectPath);
    juce::Array<juce::File> folders;
    if (folder.isDirectory())
        folders.add (folder);
    // A file system root is its own parent; the comparison keeps it from being listed twice.
    if (const auto parent = folder.getParentDirectory(); parent.isDirectory() && parent != folder)
        folders.add (parent);

    for (const auto& dir : folders)
        for (const auto* pattern : { "*.rpp", "*.rpp-bak" })
            for (const auto& file : FolderListing::list (dir, { .wildcard = pattern }))
                parseProjectKitNames (file, excludedFile, ids);

    return ids;
}

int ProjectFileScan::getParseCount()
{
    return parseCount.load();
}
} // namespace Host::Reaper
