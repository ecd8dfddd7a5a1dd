#pragma once

#include <atomic>
#include <optional>

#include <juce_events/juce_events.h>

#include "updates/HelperProcess.h"
#include "updates/UpdateInstallerLauncher.h"

// Starts the update helper on the thread "Updater" with [helper, "/PREPARE", installer] and
// waits for it. Given a download, it first copies it to the installer path there: an installer
// can be large, and the message thread must not wait for its copy. Asked to stop, it stops
// copying or waiting and leaves a helper that runs running.
class UpdateInstallerLauncher::Runner : public juce::Thread, private juce::AsyncUpdater, public Object
{
public:
    Runner (const juce::String& installerPath, const juce::String& signature, const juce::String& expectedSha256,
            std::optional<juce::File> download = std::nullopt);
    ~Runner() override;

    juce::String getTypeName() const override { return "Runner"; }

    // Emitted on the message thread after the helper has ended, or could not be started.
    Nano::Signal<void()> finished;

    void run() override;

    // The helper's exit code; notStarted when it never ran.
    int getExitCode() const noexcept { return exitCode.load(); }
    const juce::String& getInstallerPath() const noexcept { return installerPath; }

    static constexpr int notStarted = 256;
    static constexpr int pollIntervalMs = 2;

private:
    void handleAsyncUpdate() override;
    int launch();

    std::atomic<int> exitCode { -1 };
    juce::String installerPath;
    juce::String signature; // kept for the helper's side; not checked here
    juce::String expectedSha256;
    std::optional<juce::File> download; // none: the installer is in place already
};
