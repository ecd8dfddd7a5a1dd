#include "updates/UpdateInstallerRunner.h"

#include "engine/core/LogLine.h"
#include "state/files/ApplicationFolders.h"
#include "updates/UpdateDownloadFiles.h"

UpdateInstallerLauncher::Runner::Runner (const juce::String& installer, const juce::String& installerSignature, const juce::String& sha256,
                                         std::optional<juce::File> downloadToCopy)
    : juce::Thread ("Updater"), installerPath (installer), signature (installerSignature), expectedSha256 (sha256),
      download (std::move (downloadToCopy))
{
}

UpdateInstallerLauncher::Runner::~Runner()
{
    // The wait looks at the exit request, so this returns within one poll interval.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
    cancelPendingUpdate();
}

void UpdateInstallerLauncher::Runner::run()
{
    const int code = launch();
    if (threadShouldExit())
        return;
    exitCode = code;
    triggerAsyncUpdate();
}

int UpdateInstallerLauncher::Runner::launch()
{
    // Without its own copy the helper gets nothing: the result is a failure.
    if (download.has_value()
        && ! UpdateDownloadFiles::copyToNewFile (*download, juce::File (installerPath), [this] { return threadShouldExit(); }))
    {
        VANTOR_LOG (2) << "Couldn't copy downloaded file";
        return notStarted;
    }

    const auto helper = getInstallLocationFile (UpdateInstallerLauncher::helperName);
    if (helper == juce::File() || ! helper.existsAsFile())
    {
        VANTOR_LOG (0) << "Update helper not found!";
        return notStarted;
    }

    const juce::File installer (installerPath);

    // The copy is what the helper runs: it must still be the file that was verified.
    const auto digest = UpdateDownloadFiles::sha256Of (installer);
    if (digest.isEmpty() || digest != expectedSha256)
    {
        VANTOR_LOG (0) << "Installer copy doesn't match its checksum";
        installer.deleteFile();
        return notStarted;
    }

    // Closed before the helper could start: nobody needs the copy.
    if (threadShouldExit())
    {
        installer.deleteFile();
        return notStarted;
    }

    HelperProcess process;
    if (! process.start ({ helper.getFullPathName(), "/PREPARE", installerPath }))
    {
        VANTOR_LOG (0) << "Couldn't start installer process";
        return notStarted;
    }

    for (;;)
    {
        if (const auto code = process.poll())
        {
            // The helper ran the installer and is done with the copy.
            installer.deleteFile();
            installer.getParentDirectory().deleteFile();
            return *code;
        }
        if (threadShouldExit())
        {
            // Closing the viewer stops the wait, not the helper.
            process.release();
            return notStarted;
        }
        juce::Thread::sleep (pollIntervalMs);
    }
}

void UpdateInstallerLauncher::Runner::handleAsyncUpdate()
{
    finished();
}
