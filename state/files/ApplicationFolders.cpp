/*
 * Composes the paths of the program's data, documents, cache and kit folders from the user folders
 * and an install location kept in the registry.
 */
#include "state/files/ApplicationFolders.h"

#include "platform/folders/UserFolders.h"
#include "platform/registry/Registry.h"

juce::File getAppDataFile (const juce::String& name)
{
    return UserFolders::appData().getChildFile (name);
}

juce::File getDocumentsFolder()
{
    return UserFolders::documents();
}

juce::File getItemProviderCacheFolder()
{
    return getDocumentsFolder().getChildFile ("Library").getChildFile ("Caches").getChildFile ("ItemProvider");
}

juce::File getInstallLocationFile (const juce::String& name)
{
    const auto location = Registry::readText ("InstallLocation");

    // Only an absolute path names a folder; anything else would resolve against the working folder.
    if (! juce::File::isAbsolutePath (location) || ! location.startsWithChar ('/'))
        return {};

    return juce::File (location).getChildFile (name);
}

// The install folder comes first, the data folder second. Without a usable install location the
// first entry is an empty File, so the list has two entries either way.
std::vector<juce::File> getKitFolders (const juce::String& name)
{
    return { getInstallLocationFile (name), getAppDataFile (name) };
}
