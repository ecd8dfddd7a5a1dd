#pragma once

#include <functional>
#include <memory>

#include "engine/core/Object.h"

class AssignmentConsumer;
class AudioProcessorEditor;
class FileChangeListener;
class UpdateResultPresenter;

// The editor's settings toggles and option actions. Settings that other instances reload are
// saved at once; the editor follows changes of the settings file on disk. Message thread.
class OptionActions : public Object
{
public:
    OptionActions (AudioProcessorEditor& editor, UpdateResultPresenter& updates);
    ~OptionActions() override;

    juce::String getTypeName() const override { return "OptionActions"; }

    void toggleCollectSamplesInProject();
    void setPagingCyclesDir (bool stayInFolder);
    void setUpdatePadNamesOnLoad (bool value);
    void toggleExternalTrigSelectsPad();
    // 0 off, 1 radial, 2 linear; the pads get the number as it is.
    void setPadVelocitySensitivity (int mode);
    void reloadPadSettings();
    void setTriggerChannelMask (int mask);
    void setMultiOut (bool on);
    void setLayoutMode (int mode);

    bool isMidiLearnActive() const;
    void toggleMidiLearn();

    // Shows the held result when the last check succeeded, "Already up to date." when it offers
    // nothing; after a failed or missing check it checks again and answers when that ends.
    void checkForUpdatesNow();
    void sendFeedback();
    void showAbout();

    // The learn target of a pad of the main grid; the pads provide it.
    std::function<AssignmentConsumer* (int pad)> padLearnTarget;

    // The page address's start; the build's endpoint unless replaced.
    juce::String feedbackEndpoint;

    // Starts following the settings file on disk.
    void watchSettingsFile();
    FileChangeListener* getSettingsWatcher() const { return settingsWatcher.get(); }

    // Every finished check: answers a waiting user request, else shows a pending result.
    void handleUpdateCheckFinished();

private:
    void applyVelocityMode (int mode);

    AudioProcessorEditor& editor;
    UpdateResultPresenter& updates;
    std::unique_ptr<FileChangeListener> settingsWatcher;
    bool answeringUserCheck = false;
};
