/*
 * Derives from one moved folder the shortest pair of old and new prefixes, then applies that pair
 * to other paths to find where they went. An empty mapping or file means that no translation
 * applies.
 */
#include "state/locations/FolderMapping.h"

#include "state/locations/PathHelpers.h"

namespace
{
const juce::String separator = juce::File::getSeparatorString();
} // namespace

FolderMapping makeFolderMapping (const juce::File& oldPath, const juce::File& newPath)
{
    auto oldText = oldPath.getFullPathName();
    auto newText = newPath.getFullPathName();

    if (oldText.isEmpty() || newText.isEmpty() || getPathLastPiece (oldText) != getPathLastPiece (newText))
        return {};

    // Shared trailing folders are stripped: /old/Music/Kits and /new/Music/Kits give /old and
    // /new. Equal paths strip down to the root, where the parent check ends the loop.
    while (getPathLastPiece (oldText) == getPathLastPiece (newText))
    {
        const auto oldParent = getPathParentText (oldText);
        const auto newParent = getPathParentText (newText);
        if (oldParent == oldText || newParent == newText)
            break;
        oldText = oldParent;
        newText = newParent;
    }

    return { oldText, newText };
}

juce::File applyFolderMapping (const FolderMapping& mapping, const juce::File& path)
{
    if (! mapping.isValid() || ! juce::File::isAbsolutePath (mapping.to))
        return {};

    const auto text = path.getFullPathName();
    if (text == mapping.from)
        return juce::File (mapping.to);

    // The closing separator keeps /old from matching /older/x; a mapping from the root already
    // ends with one.
    const auto prefix = mapping.from.endsWith (separator) ? mapping.from : mapping.from + separator;
    if (! text.startsWith (prefix))
        return {};

    auto rest = text.substring (prefix.length());
    while (rest.startsWith (separator))
        rest = rest.substring (1);

    return childFileOf (juce::File (mapping.to), rest);
}

juce::File inFolder (const juce::File& folder, const juce::File& file)
{
    return childFileOf (folder, file.getFileName());
}
