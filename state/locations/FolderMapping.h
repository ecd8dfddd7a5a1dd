#pragma once

#include <juce_core/juce_core.h>

// Where a folder of samples moved to: paths below `from` now live below `to`.
struct FolderMapping
{
    juce::String from;
    juce::String to;

    bool isValid() const { return from.isNotEmpty() && to.isNotEmpty(); }
};

// From one sample's old and new paths: the two folders below which both paths continue identically.
FolderMapping makeFolderMapping (const juce::File& oldPath, const juce::File& newPath);

// The path moved through the mapping; an empty path when it lies outside `from` or the mapping is invalid.
juce::File applyFolderMapping (const FolderMapping& mapping, const juce::File& path);

// The child of `folder` named like `file`'s last path piece.
juce::File inFolder (const juce::File& folder, const juce::File& file);
