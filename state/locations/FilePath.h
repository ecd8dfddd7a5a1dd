#pragma once

#include <juce_core/juce_core.h>

// A native path with status flags. `needsDownload` marks a cloud placeholder whose content
// is not on the local disk yet; the other flags and the note are carried unchanged.
class FilePath
{
public:
    FilePath() = default;
    explicit FilePath (const juce::String& nativePath) : path (nativePath), isDefault (false) {}
    explicit FilePath (const juce::File& file) : FilePath (file.getFullPathName()) {}

    juce::String path;
    bool isDefault = true;
    bool flag1 = false;
    bool needsDownload = false;
    bool flag3 = false;
    bool flag4 = false;
    juce::String note;

    bool isEmpty() const { return path.isEmpty(); }

    // Not empty, and something (file or folder) exists there.
    bool exists() const;
    bool isDirectory() const;
    // An existing folder, or a path with the kit extension (ignoring case, existence not tested).
    bool isFolderOrKitFile() const;

    // Text after the last separator (all of it when there is none).
    juce::String getFileName() const;

    // The path as a file; an empty file for anything but an absolute path, so that text from
    // another machine ("C:\...", relative paths) never resolves against the working folder.
    juce::File getFile() const;
};
