/*
 * Declares the dialog service whose public requests each start one chooser and return before the
 * user has picked anything.
 */
#pragma once

#include <memory>
#include <set>

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/filechooser/FileChooserService.h"

// The framework's file chooser, launched asynchronously; each chooser lives until its answer has run.
class NativeFileChooserService : public FileChooserService
{
public:
    void chooseFileToSave (const SaveRequest& request, Answer answer) override;
    void chooseFileToOpen (const OpenRequest& request, Answer answer) override;
    void chooseFolder (const FolderRequest& request, Answer answer) override;
    void chooseFilesToOpen (const OpenRequest& request, FilesAnswer answer) override;

private:
    void launch (std::shared_ptr<juce::FileChooser> chooser, int flags, Answer answer);

    // Owns the choosers whose dialogs are up; an entry is added before launchAsync() and erased by
    // a later message after its answer.
    std::set<std::shared_ptr<juce::FileChooser>> open;
};
