/*
 * Answers questions about a stored path by turning it into a file first, so text that is not an
 * absolute path counts as neither existing nor a folder.
 */
#include "state/locations/FilePath.h"

#include "state/locations/PathHelpers.h"

juce::File FilePath::getFile() const
{
    return absoluteFileOf (path);
}

bool FilePath::exists() const
{
    const auto file = getFile();
    return file != juce::File() && file.exists();
}

bool FilePath::isDirectory() const
{
    const auto file = getFile();
    return file != juce::File() && file.isDirectory();
}

juce::String FilePath::getFileName() const
{
    return path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
}

bool FilePath::isFolderOrKitFile() const
{
    return isDirectory() || path.endsWithIgnoreCase (".vantor");
}
