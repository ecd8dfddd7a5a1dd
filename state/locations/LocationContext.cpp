/*
 * Finds a sample's neighbours in two ways: by its position in a given list of siblings, wrapping
 * at the ends, and by walking folder listings depth first without wrapping. The walk calls itself
 * for a folder it meets and, when climbing, for the parent's listing. Descents and climbs both
 * raise the depth, so a chain of the two shares one limit.
 */
#include "state/locations/LocationContext.h"

#include "state/locations/PathHelpers.h"

namespace
{
constexpr int maxDepth = 16;
}

LocationContext makeLocationContext (const FilePath& file, const std::vector<SampleSource>& siblings)
{
    LocationContext context;
    if (! file.exists())
        return context;

    context.resolved = true;
    context.count = (int) siblings.size();
    context.siblings = siblings;

    // When the file is not among the siblings, index stays 0 and both neighbours stay default,
    // although count is already set.
    const SampleSource self (file);
    for (size_t i = 0; i < siblings.size(); ++i)
    {
        if (siblings[i] == self)
        {
            context.index = (int) i;
            // With three siblings, index 0 gets 2 as its previous and index 2 gets 0 as its next;
            // a single sibling is its own neighbour on both sides.
            context.previous = siblings[i == 0 ? siblings.size() - 1 : i - 1];
            context.next = siblings[i + 1 == siblings.size() ? 0 : i + 1];
            break;
        }
    }

    return context;
}

juce::String findAdjacentSample (const std::function<bool()>& shouldStop, int depth, const std::vector<FilePath>& entries,
                                 int start, bool forward, bool climb)
{
    if ((shouldStop != nullptr && shouldStop()) || depth > maxDepth || entries.empty())
        return {};

    const int step = forward ? 1 : -1;
    const int end = forward ? (int) entries.size() : -1;

    for (int position = start; position != end && position >= 0 && position < (int) entries.size(); position += step)
    {
        if (shouldStop != nullptr && shouldStop())
            return {};

        const auto& entry = entries[(size_t) position];
        if (entry.isDirectory())
        {
            const auto listing = findAudioFiles (entry);
            // A folder is entered at its near end: the first entry going forward, the last going
            // back. Climbing is off because this loop itself goes on behind the folder.
            const auto found = findAdjacentSample (shouldStop, depth + 1, listing, forward ? 0 : (int) listing.size() - 1, forward, false);
            if (found.isNotEmpty())
                return found;
        }
        else
        {
            return entry.path;
        }
    }

    if (! climb)
        return {};

    const auto folder = entries.front().getFile().getParentDirectory();
    const auto parent = folder.getParentDirectory();
    if (folder == juce::File() || parent == folder)
        return {};

    const auto listing = findAudioFiles (FilePath (parent));
    // Starting one step past the folder just left keeps the walk from entering it again. If that
    // index lies outside the listing, the loop above does not run and the walk climbs once more.
    for (int i = 0; i < (int) listing.size(); ++i)
        if (listing[(size_t) i].path == folder.getFullPathName())
            return findAdjacentSample (shouldStop, depth + 1, listing, i + step, forward, true);

    return {};
}
