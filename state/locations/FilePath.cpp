#include "state/locations/FilePath.h"

juce::File FilePath::getFile() const
{
    if (! path.startsWithChar ('/'))
        return {};

    return juce::File (path);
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
