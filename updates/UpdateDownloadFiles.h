#pragma once

#include <functional>

#include <juce_core/juce_core.h>

#include "updates/UpdateQuery.h"

// The files of an offered download: its name in Downloads, the private folder it is written to,
// its digest and the move that never replaces a file of the user's.
struct UpdateDownloadFiles
{
    // The name to save the download under: the record's file name, else the last segment of its
    // URL, reduced to the part after the last slash or backslash. An empty, "." or ".." name
    // becomes "VantorUpdate" with the extension of the URL's last segment.
    static juce::String fileNameFor (const UpdateQuery::Download& download);

    // The Downloads folder's child of that name; none when it would not lie directly in it.
    static juce::File targetFor (const UpdateQuery::Download& download, const juce::File& downloadsFolder);

    // A new folder only this user can enter, created exclusively under the private temporary
    // folder; none when it could not be made.
    static juce::File makePrivateFolder();

    // SHA-256 of the file as 64 lower-case hexadecimal digits; empty when it cannot be read.
    static juce::String sha256Of (const juce::File& file);

    // Moves the file to target, or to the first free numbered sibling of target ("name(2).ext")
    // when target exists, never replacing a file; the file's new place, or none when it failed
    // (then the file stays where it was). Creates the target's folder when it is missing.
    static juce::File moveWithoutReplacing (const juce::File& file, const juce::File& target);

    // Copies the file's content to target, which must not exist yet, to the end of what it
    // gives (a pipe too); false, with no target left, when that failed or shouldStop said so.
    static bool copyToNewFile (const juce::File& file, const juce::File& target, const std::function<bool()>& shouldStop = {});

    static constexpr const char* fallbackName = "VantorUpdate";
};
