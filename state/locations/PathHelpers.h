#pragma once

#include <functional>
#include <vector>

#include <juce_core/juce_core.h>

#include "state/locations/FilePath.h"

// The volume a path lies on: a removable or mounted volume under /media/USER, /run/media/USER
// or /mnt, or the root file system "/".
struct VolumeEntry
{
    juce::File root;
    juce::String name;
    int kind = 0;

    bool isEmpty() const { return name.isEmpty(); }

    // The root file system is always connected; a mounted volume when its folder is a mount point.
    bool isConnected() const;
};

// A path split at its enclosing kit file: the kit file and the "/"-separated entry inside it.
struct KitPathSplit
{
    juce::String kitFile;
    juce::String entry;
};

inline const char* const kitFileExtension = ".vantor";

VolumeEntry getVolumeOfPath (const FilePath& path);

// True when the folder holds an audio file at any depth (stops at the first one).
bool isFolderWithAudioFiles (const juce::File& folder);

// The file of an absolute path; none for a relative one, and none when its ".." steps climb above the
// root: the framework would be left with a relative name, which it resolves against the working folder
// (or, starting with "~", keeps, and then loops for ever asking whether it lies inside a folder).
juce::File absoluteFileOf (const juce::String& path);

// Whether the file lies inside the folder, at any depth. False unless both are absolute: the framework's
// own test never ends for a relative name without a separator.
bool isInsideFolder (const juce::File& file, const juce::File& folder);

// The folder's child at the relative path, as the framework finds it, except that a name starting with
// "~" which names no user's home stays a name inside the folder (the framework would keep it relative).
juce::File childFileOf (const juce::File& folder, const juce::String& relativePath);

// The absolute local path of a "file:///" URL; empty for other schemes and for network forms.
juce::String fileUrlToPath (const juce::URL& url);
bool isLocalFileUrl (const juce::URL& url);

// The URL's scheme: the leading run of letters, digits, "+", "-" and "." before the first ":".
juce::String getUrlScheme (const juce::String& urlText);

int countPathSeparators (const juce::File& file, const juce::File& folder);

juce::String joinUrlPath (const juce::String& base, const juce::String& name);
juce::String getUrlFolderPrefix (const juce::String& name);
juce::String getUrlPathFileName (const juce::String& name);
juce::String getUrlPathExtension (const juce::String& name);
juce::String getUrlPathNameWithoutExtension (const juce::String& name);

// The text before and after a native path's last separator ("/" for a top-level entry; the whole
// text when there is no separator).
juce::String getPathParentText (const juce::String& path);
juce::String getPathLastPiece (const juce::String& path);

// A file name taken from stored text that may come from another machine: split at "\" and "/".
juce::String getStoredPathFileName (const juce::String& storedPath);

// whatToLookFor: juce::File's bits (1 folders, 2 files, 4 ignore hidden). Folders first, then
// the natural order of the full paths ignoring case. Files are regular files whose extension
// matches the wildcard ignoring case.
std::vector<FilePath> listFilesForBrowsing (const FilePath& folder, int whatToLookFor, const juce::String& wildcard);

// Subfolders and audio files of a folder, hidden ones left out.
std::vector<FilePath> findAudioFiles (const FilePath& folder);

KitPathSplit findEnclosingKitPath (const juce::String& path);

// The wildcard of every registered audio format ("*.aif;*.wav;..."), and the test of one extension
// (dot included, compared ignoring case).
juce::String getAudioFileWildcard();
bool isAudioFileExtension (const juce::String& extensionWithDot);

// True for an existing regular file (not a folder, FIFO or device).
bool isRegularFile (const juce::File& file);
