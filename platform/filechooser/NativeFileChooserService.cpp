/*
 * Shows the platform's save, open and folder dialogs without blocking and passes what was picked
 * to the caller's answer. The single-result requests differ in their flags and go through
 * launch(), while the multi-file request takes the same steps with getResults(). Both paths keep
 * the chooser in the open set while its dialog is up and drop it through a posted message once the
 * answer has run. The set has no lock, so calls belong on the message thread, where the callbacks
 * arrive too.
 */
#include "platform/filechooser/NativeFileChooserService.h"

void NativeFileChooserService::chooseFileToSave (const SaveRequest& request, Answer answer)
{
    auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    if (request.warnAboutOverwriting)
        flags |= juce::FileBrowserComponent::warnAboutOverwriting;

    launch (std::make_shared<juce::FileChooser> (request.title, request.initialFolder, request.pattern), flags, std::move (answer));
}

void NativeFileChooserService::chooseFileToOpen (const OpenRequest& request, Answer answer)
{
    // request.multiple is not looked at here, because this answer takes one file;
    // chooseFilesToOpen() honours it.
    launch (std::make_shared<juce::FileChooser> (request.title, request.initialFolder, request.pattern),
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, std::move (answer));
}

void NativeFileChooserService::chooseFolder (const FolderRequest& request, Answer answer)
{
    launch (std::make_shared<juce::FileChooser> (request.title, request.initialFolder, juce::String()),
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories, std::move (answer));
}

void NativeFileChooserService::chooseFilesToOpen (const OpenRequest& request, FilesAnswer answer)
{
    auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    if (request.multiple)
        flags |= juce::FileBrowserComponent::canSelectMultipleItems;

    auto chooser = std::make_shared<juce::FileChooser> (request.title, request.initialFolder, request.pattern);
    open.insert (chooser);
    // The chooser stores the callback, so a strong pointer captured in it would make the chooser
    // own itself.
    std::weak_ptr<juce::FileChooser> weak = chooser;
    chooser->launchAsync (flags, [this, weak, answer = std::move (answer)] (const juce::FileChooser& finished)
    {
        answer (finished.getResults());
        juce::MessageManager::callAsync ([this, weak]
        {
            if (auto done = weak.lock())
                open.erase (done);
        });
    });
}

void NativeFileChooserService::launch (std::shared_ptr<juce::FileChooser> chooser, int flags, Answer answer)
{
    // Once launchAsync() has returned, this set holds the lasting reference; without it the
    // chooser would be destroyed and its dialog closed with it.
    open.insert (chooser);

    std::weak_ptr<juce::FileChooser> weak = chooser;
    chooser->launchAsync (flags, [this, weak, answer = std::move (answer)] (const juce::FileChooser& finished)
    {
        const auto result = finished.getResult();
        answer (result);

        // The chooser is still running this callback: let it go afterwards.
        juce::MessageManager::callAsync ([this, weak]
        {
            if (auto done = weak.lock())
                open.erase (done);
        });
    });
}
