#pragma once

#include <vector>

#include <juce_core/juce_core.h>

// Where the program's own files live. Nothing here creates anything on disk.

// The per-user application-data folder "Vantor", child `name`.
juce::File getAppDataFile (const juce::String& name);

juce::File getDocumentsFolder();

// Documents/Library/Caches/ItemProvider: a file-provider cache whose folders never count as recent sample folders.
juce::File getItemProviderCacheFolder();

// The install location's child `name`; an empty path when no install location is recorded.
juce::File getInstallLocationFile (const juce::String& name);

// The install location's child, then the application-data child (the first may be an empty path).
std::vector<juce::File> getKitFolders (const juce::String& name);
