/*
 * Starts a runner for the viewer's downloaded file and turns the exit code it brings back into
 * what the viewer shows. The constructor does the first part; the runner's finished signal then
 * leads to showResult. Codes 1 and 2 list the applications to close, the others end in a message.
 * The viewer is held by a plain pointer and must outlive this object.
 */
#include "updates/UpdateInstallerLauncher.h"

#include "updates/UpdateInstallerRunner.h"
#include "updates/UpdateMessageViewer.h"

UpdateInstallerLauncher::UpdateInstallerLauncher (UpdateMessageViewer* viewerToUse) : viewer (viewerToUse)
{
    // The runner makes the copy: the message thread only names it.
    const auto& download = viewer->getTemporaryFile();
    const auto copy = download.getParentDirectory().getNonexistentChildFile ("installer", download.getFileExtension(), false);
    runner = std::make_unique<Runner> (copy.getFullPathName(), viewer->getDownload().signature, viewer->getDownload().sha256,
                                       std::optional<juce::File> (download));
    // Connected before the thread starts, so a quick end isn't missed.
    runner->finished.connect<&UpdateInstallerLauncher::showResult> (this);
    runner->startThread();
}

UpdateInstallerLauncher::~UpdateInstallerLauncher()
{
    runner.reset();
}

void UpdateInstallerLauncher::showResult()
{
    if (runner == nullptr)
        return;

    const int code = runner->getExitCode();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("VantorInstances");
    auto& closeButton = viewer->getCloseButton();

    if (code == 1 || code == 2)
    {
        auto& list = viewer->getInstanceList();
        auto& label = viewer->getLabel();
        list.setFolder (folder);
        closeButton.setButtonText (TRANS ("Ok"));
        closeButton.setEnabled (true);
        viewer->getProgressBar().setVisible (false);
        list.setVisible (true);
        label.setText (list.getNumRows() == 0 ? TRANS ("Please close all applications running Vantor")
                                              : TRANS ("Please close the following applications to complete the installation"),
                       juce::dontSendNotification);
        label.setVisible (true);

        // The list has its folder by now, as its height counts. With a 25-pixel button and a
        // 60-pixel list this is 140, so a panel of 85 grows; a taller one keeps its height.
        const int wanted = 15 + 40 + closeButton.getHeight() + list.getPreferredHeight();
        viewer->setHeightKeepingPlace (juce::jmax (viewer->getHeight(), wanted));
        // setBounds skips resized when the size stays the same, yet the visible parts have
        // changed.
        viewer->resized();
        return;
    }

    closeButton.setEnabled (true);
    // Runner::notStarted (256) falls to the last branch and reads as a failure.
    if (code == 0)
        viewer->showMessage (TRANS ("Update completed"), TRANS ("Close"));
    else if (code == -1)
        viewer->showMessageWithClose (TRANS ("Update canceled"));
    else
        viewer->showMessageWithClose (TRANS ("Update failed"));
}
