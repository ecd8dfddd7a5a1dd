/*
 * Selects the chooser in use and supplies fallback open requests that answer as if the user had
 * cancelled.
 */
#include "platform/filechooser/FileChooserService.h"

#include "platform/filechooser/NativeFileChooserService.h"

FileChooserService& FileChooserService::current()
{
    // Constructed on the first call, even while an override is installed.
    static NativeFileChooserService native;
    return ScopedOverride::currentOr (native);
}

void FileChooserService::chooseFileToOpen (const OpenRequest&, Answer answer)
{
    // Posted, so the answer runs after this call has returned.
    juce::MessageManager::callAsync ([answer = std::move (answer)] { answer (juce::File()); });
}

void FileChooserService::chooseFilesToOpen (const OpenRequest&, FilesAnswer answer)
{
    // Runs inside this call; an empty std::function would throw if invoked.
    if (answer)
        answer ({});
}
