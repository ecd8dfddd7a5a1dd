#include "platform/filechooser/NativeFileChooserService.h"

void NativeFileChooserService::chooseFileToSave (const SaveRequest& request, Answer answer)
{
    auto chooser = std::make_shared<juce::FileChooser> (request.title, request.initialFolder, request.pattern);
    open.insert (chooser);

    auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    if (request.warnAboutOverwriting)
        flags |= juce::FileBrowserComponent::warnAboutOverwriting;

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
