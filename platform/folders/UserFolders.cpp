/*
 * Works out the user's folders from environment variables and the user-dirs.dirs file, and makes a
 * private folder for temporary files. The documents, desktop and downloads lookups go through
 * userDir(), which reads the file under configHome() and hands its text to parseUserDir(), falling
 * back to home(). These lookups keep nothing between calls; only the temporary folder is
 * remembered, behind a mutex, and checked again before it is reused.
 */
#include "platform/folders/UserFolders.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String (juce::CharPointer_UTF8 (value)) : juce::String();
}

juce::File userDir (const char* key)
{
    const auto homeFolder = UserFolders::home();
    const auto dirsFile = UserFolders::configHome().getChildFile ("user-dirs.dirs");

    // The file is a handful of lines; a huge one is not worth reading.
    if (dirsFile.existsAsFile() && dirsFile.getSize() < 64 * 1024)
    {
        const auto folder = UserFolders::parseUserDir (dirsFile.loadFileAsString(), key, homeFolder);
        if (folder != juce::File())
            return folder;
    }

    return homeFolder;
}
} // namespace

juce::File UserFolders::home()
{
    const auto value = environment ("HOME");
    if (juce::File::isAbsolutePath (value))
        return juce::File (value);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File UserFolders::configHome()
{
    const auto value = environment ("XDG_CONFIG_HOME");
    if (value.startsWithChar ('/'))
        return juce::File (value);

    return home().getChildFile (".config");
}

juce::File UserFolders::appData()
{
    return configHome().getChildFile ("Vantor");
}

juce::File UserFolders::privateTemporaryFolder()
{
    static std::mutex mutex;
    static juce::File made;
    std::lock_guard<std::mutex> lock (mutex);

    // Uses lstat so that a symbolic link is judged as itself and fails the directory test. Any
    // group or other permission bit refuses the folder: 0755 & 0077 leaves 0055, while 0700 leaves
    // 0.
    auto isOurs = [] (const juce::File& folder)
    {
        struct stat info {};
        return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
               && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
    };

    if (made != juce::File() && isOurs (made))
        return made;

    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto named = base.getChildFile ("vantor-" + juce::String ((int) ::getuid()));

    // mkdir comes first because it creates and claims the name in one step; a name that exists
    // already is accepted only after the ownership and mode check. For uid 1000 the name is
    // vantor-1000.
    if (::mkdir (named.getFullPathName().toRawUTF8(), 0700) == 0 || isOurs (named))
    {
        made = named;
        return made;
    }

    // The usual name is taken by something that is not ours: a fresh unique folder.
    auto pattern = base.getChildFile ("vantor-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) != nullptr)
        made = juce::File (juce::String (pattern));

    return made;
}

juce::File UserFolders::documents() { return userDir ("XDG_DOCUMENTS_DIR"); }
juce::File UserFolders::desktop() { return userDir ("XDG_DESKTOP_DIR"); }
juce::File UserFolders::downloads() { return userDir ("XDG_DOWNLOAD_DIR"); }

juce::File UserFolders::parseUserDir (const juce::String& userDirsText, const juce::String& key, const juce::File& homeFolder)
{
    juce::StringArray lines;
    lines.addLines (userDirsText);

    for (auto line : lines)
    {
        line = line.trim();
        if (line.startsWithChar ('#') || ! line.startsWith (key + "="))
            continue;

        auto value = line.substring (key.length() + 1).trim();
        // The first line with the key decides: a malformed value there ends the search with an
        // empty result. The length test matters for a lone quote, which both starts and ends with
        // one.
        if (value.length() < 2 || ! value.startsWithChar ('"') || ! value.endsWithChar ('"'))
            return {};

        value = value.substring (1, value.length() - 1);

        // The format allows only "$HOME/..." or an absolute path.
        if (value == "$HOME" || value == "$HOME/")
            return homeFolder;

        // For "$HOME/Docs" the substring from 6 is "Docs", which is resolved against homeFolder.
        if (value.startsWith ("$HOME/"))
            return homeFolder.getChildFile (value.substring (6));

        if (value.startsWithChar ('/'))
            return juce::File (value);

        return {};
    }

    return {};
}
