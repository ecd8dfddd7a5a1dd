#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "host/standalone/SavedStateFiles.h"

class AudioProcessor;
class AudioProcessorEditor;
class StandaloneCommandLine;
class StandaloneConverter;
class StandaloneWindow;

// The standalone program: reads the command line, then either converts a kit without a window
// and quits, or opens the main window and restores the state the previous run left, guarded so
// that a state that killed the program is put aside instead of loaded again.
class StandaloneApplication : public juce::JUCEApplication, public Object
{
public:
    StandaloneApplication();
    ~StandaloneApplication() override;

    juce::String getTypeName() const override { return "StandaloneApplication"; }

    const juce::String getApplicationName() override { return "Vantor"; }
    const juce::String getApplicationVersion() override { return "2.1.1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void suspended() override {}
    void memoryWarningReceived() override;

    StandaloneWindow* getMainWindow() const { return mainWindow.get(); }
    AudioProcessorEditor* getActiveEditor() const;
    AudioProcessor* getProcessor() const;
    void openKitFile (const juce::String& path);
    void deleteSaveStateLock();

    static SavedStateFiles getSavedStateFiles();

    // Exit status of a conversion run.
    enum ExitCode { success = 0, loadFailed = 1, usageError = 2, saveFailed = 3 };

private:
    void startConversion (const StandaloneCommandLine& commandLine);
    void applyMappingFile (const juce::File& file);
    enum class Restore { nothing, restored, quarantined };
    Restore restoreSavedState();
    void listenForTermination();

    std::unique_ptr<StandaloneConverter> converter;
    juce::ApplicationProperties settings;
    std::unique_ptr<StandaloneWindow> mainWindow;
    int terminationPipe[2] = { -1, -1 };
};
