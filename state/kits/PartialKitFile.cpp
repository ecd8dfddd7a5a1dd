/*
 * Reserves a uniquely named file beside a kit, lets the caller fill it, then renames it over the
 * kit. Sharing the kit's folder matters because rename does not work across file systems. The file
 * member is non-empty only while there is something to remove, so the destructor clears away
 * whatever replaceKit did not move.
 */
#include "state/kits/PartialKitFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr const char* suffix = ".part";
}

PartialKitFile::PartialKitFile (const juce::File& kitFile) : kit (kitFile)
{
    const auto folder = kit.getParentDirectory();
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto tag = juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8);
        const auto candidate = folder.getChildFile ("." + kit.getFileName() + "-" + tag + suffix);
        // O_EXCL makes a taken name fail instead of opening that file. Only then is another tag
        // tried, since other errors do not come from the name being taken.
        const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            ::close (fd);
            file = candidate;
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

PartialKitFile::~PartialKitFile()
{
    if (file != juce::File())
        file.deleteFile();
}

bool PartialKitFile::replaceKit()
{
    if (file == juce::File())
        return false;

    // rename() replaces the kit in one step; a busy file system may refuse for a moment.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (std::rename (file.getFullPathName().toRawUTF8(), kit.getFullPathName().toRawUTF8()) == 0)
        {
            // Cleared so that the destructor has nothing to delete and a second call returns
            // false.
            file = juce::File();
            return true;
        }
        juce::Thread::sleep (100);
    }
    return false;
}

bool PartialKitFile::isPartialKitFileName (const juce::String& fileName)
{
    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (suffix))
        return false;

    const auto stem = fileName.dropLastCharacters ((int) std::strlen (suffix));
    const auto dash = stem.lastIndexOfChar ('-');
    // ".Kit-0a1b2c3d.part" leaves a stem of 13 characters with the dash at 4, and 13 - 4 - 1 = 8
    // digits.
    return dash > 1 && stem.length() - dash - 1 == 8 && stem.substring (dash + 1).containsOnly ("0123456789abcdef");
}

bool PartialKitFile::isLeftover (const juce::File& candidate)
{
    return isPartialKitFileName (candidate.getFileName()) && candidate.existsAsFile()
           && candidate.getLastModificationTime() < juce::Time::getCurrentTime() - juce::RelativeTime::days (1);
}
