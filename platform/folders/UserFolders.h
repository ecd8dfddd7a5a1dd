#pragma once

#include <juce_core/juce_core.h>

// The per-user folders of the desktop: XDG configuration home and the XDG user folders.
// Read from the environment on every call, so a changed HOME or XDG_CONFIG_HOME is seen at once.
struct UserFolders
{
    // $HOME, else the account's home folder.
    static juce::File home();

    // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    static juce::File configHome();

    // The program's own per-user folder: configHome()/Vantor (not created).
    static juce::File appData();

    // The XDG user folders from user-dirs.dirs; home when unset.
    static juce::File documents();
    static juce::File desktop();
    static juce::File downloads();

    // A folder for our temporary files that only this user can enter (mode 0700), made on first
    // use under the system's temporary folder; never a folder that someone else made or a link.
    static juce::File privateTemporaryFolder();

    // One XDG user folder ("XDG_DOCUMENTS_DIR" ...) from a user-dirs.dirs text; empty when unset or malformed.
    static juce::File parseUserDir (const juce::String& userDirsText, const juce::String& key, const juce::File& homeFolder);
};
