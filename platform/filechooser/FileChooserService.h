#pragma once

#include "platform/seams/ScopedServiceOverride.h"

#include <functional>

#include <juce_core/juce_core.h>

// Asks the user for files, behind a seam that tests replace. Message thread only; answers arrive
// later on the message thread.
class FileChooserService
{
public:
    struct SaveRequest
    {
        juce::String title;
        juce::File initialFolder;
        juce::String pattern;
        bool warnAboutOverwriting = true;
    };

    struct FolderRequest
    {
        juce::String title;
        juce::File initialFolder;
    };

    struct OpenRequest
    {
        juce::String title;
        juce::File initialFolder;
        juce::String pattern;
        bool multiple = false;
    };

    // The chosen file, or juce::File() when the user cancelled.
    using Answer = std::function<void (const juce::File&)>;
    // The chosen files in the chooser's order; empty when the user cancelled.
    using FilesAnswer = std::function<void (const juce::Array<juce::File>&)>;

    virtual ~FileChooserService() = default;

    // Shows an asynchronous save dialog; the answer is delivered exactly once.
    virtual void chooseFileToSave (const SaveRequest& request, Answer answer) = 0;

    // Shows an asynchronous chooser of one existing file; the answer is delivered exactly once.
    // Choosers that offer no such dialog answer as cancelled.
    virtual void chooseFileToOpen (const OpenRequest& request, Answer answer);

    // Shows an asynchronous chooser of one existing folder; the answer is delivered exactly once.
    virtual void chooseFolder (const FolderRequest& request, Answer answer) = 0;

    // Shows an asynchronous chooser of existing files; the answer is delivered exactly once. A
    // service without one answers at once with no files.
    virtual void chooseFilesToOpen (const OpenRequest& request, FilesAnswer answer);

    // The override a test installed, else the framework's native chooser.
    static FileChooserService& current();

    using ScopedOverride = ScopedServiceOverride<FileChooserService>;
};
