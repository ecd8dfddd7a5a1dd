/*
 * Answers each query by walking a list of root folders afresh, with no stored index. Both finders
 * turn their query into a predicate and hand it to walk(), which runs DirectoryWalk over the roots
 * in order, spends one entry budget and one time budget across them, and appends matches to the
 * caller's vector. A query fails when it is stopped or when no root could be read; reaching a
 * limit still succeeds with the matches found so far.
 */
#include "platform/search/WalkingFileIndex.h"

#include <strings.h>

#include "engine/core/LogLine.h"
#include "platform/search/DirectoryWalk.h"

namespace
{
// The cast matters where char is signed: byte 0xc3 would read as -61 and pass for ASCII.
bool isAscii (std::string_view text)
{
    for (const char c : text)
        if ((unsigned char) c >= 0x80)
            return false;
    return true;
}
} // namespace

WalkingFileIndex::WalkingFileIndex() : WalkingFileIndex (getDefaultRoots())
{
}

WalkingFileIndex::WalkingFileIndex (juce::Array<juce::File> searchRoots, std::int64_t entries, std::chrono::milliseconds duration)
    : roots (std::move (searchRoots)), entryLimit (entries), durationLimit (duration)
{
}

juce::Array<juce::File> WalkingFileIndex::getDefaultRoots()
{
    juce::Array<juce::File> result;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    for (const auto& candidate : { home, juce::File ("/media"), juce::File ("/run/media"), juce::File ("/mnt") })
    {
        // A root inside another is walked with it.
        bool covered = false;
        // The test runs both ways, so a candidate that equals, lies under or contains a root
        // already taken is dropped, and no file is reported twice through nested roots.
        for (const auto& r : result)
            covered = covered || candidate == r || candidate.isAChildOf (r) || r.isAChildOf (candidate);
        if (! covered && candidate != juce::File())
            result.add (candidate);
    }
    return result;
}

template <typename Match>
bool WalkingFileIndex::walk (const Match& match, std::vector<juce::File>& results, const FileSearch::ShouldStop& shouldStop)
{
    DirectoryWalk::Options options;
    options.followSymlinks = false;
    options.skipHiddenFolders = true;
    options.shouldStop = shouldStop;
    options.maxDuration = durationLimit;

    const auto start = std::chrono::steady_clock::now();
    std::int64_t total = 0;
    int readable = 0;
    bool limited = false;

    for (const auto& root : roots)
    {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
        // Zero stands for no limit, so a spent budget is held at 1 instead of falling to 0. With a
        // limit of 200000 and 199990 entries read, the next root gets 10. The time left is treated
        // the same way.
        options.maxEntries = entryLimit > 0 ? juce::jmax<std::int64_t> (1, entryLimit - total) : 0;
        options.maxDuration = durationLimit.count() > 0 ? juce::jmax (std::chrono::milliseconds (1), durationLimit - spent) : std::chrono::milliseconds (0);

        std::int64_t read = 0;
        const auto outcome = DirectoryWalk::walk (root, options, [&] (const DirectoryWalk::File& file) {
            if (match (file))
                results.push_back (juce::File (juce::String::fromUTF8 (file.path().data(), (int) file.path().size())));
            return true;
        }, &read);
        // Counted before the outcome is examined, so a stopped walk's entries are included.
        total += read;
        entriesRead.store (total);

        // Matches already appended stay in results although the query fails.
        if (outcome == DirectoryWalk::Outcome::stopped)
            return false;
        if (outcome != DirectoryWalk::Outcome::unreadable)
            ++readable;
        if (outcome == DirectoryWalk::Outcome::limitReached)
        {
            limited = true;
            break;
        }
    }

    if (limited)
        VANTOR_LOG (2) << "File search ended at its limit after" << (juce::int64) total << "entries";

    // An empty root list ends here too.
    if (readable == 0)
    {
        VANTOR_LOG (0) << "No folder to search could be read";
        return false;
    }
    return true;
}

bool WalkingFileIndex::findByName (const juce::String& name, std::vector<juce::File>& results, const FileSearch::ShouldStop& shouldStop)
{
    if (name.isEmpty())
        return true;

    const std::string wanted = name.toStdString();
    const bool asciiName = isAscii (wanted);

    return walk ([&] (const DirectoryWalk::File& file) {
        const auto candidate = file.name();
        // Equal lengths are required first, since comparing only wanted.size() bytes would let
        // "a.wav" match "a.wav.bak". A non-ASCII byte in either name leads to the JUCE comparison,
        // because strncasecmp works byte by byte.
        if (asciiName && isAscii (candidate))
            return candidate.size() == wanted.size() && ::strncasecmp (candidate.data(), wanted.data(), wanted.size()) == 0;
        return juce::String::fromUTF8 (candidate.data(), (int) candidate.size()).equalsIgnoreCase (name);
    }, results, shouldStop);
}

bool WalkingFileIndex::findBySize (juce::int64 size, std::vector<juce::File>& results, const FileSearch::ShouldStop& shouldStop)
{
    // Empty files cannot be searched for: a size of 0 succeeds at once with no matches.
    if (size <= 0)
        return true;

    return walk ([size] (const DirectoryWalk::File& file) { return file.size() == size; }, results, shouldStop);
}
