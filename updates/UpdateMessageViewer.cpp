/*
 * Shows a web page in a panel and, when a file is offered, downloads it, checks its SHA-256 and
 * either starts the installer or moves the file to Downloads. showUpdateViewer and
 * showMessageViewer build the panel only after a test load of the page succeeds. startDownload
 * drops the page and starts the task; progress and finished then arrive on the task's thread and
 * change the controls only through post. The file paths are set before that thread starts, and the
 * destructor joins it before it cleans them up.
 */
#include "updates/UpdateMessageViewer.h"

#include "engine/core/LogLine.h"
#include "platform/folders/UserFolders.h"
#include "platform/launcher/SystemLauncher.h"
#include "ui/toolkit/OverlayHost.h"
#include "ui/toolkit/OverlayModalDialog.h"
#include "updates/FutureMessageDialog.h"
#include "updates/SimpleWebBrowserComponent.h"
#include "updates/UpdateDownloadFiles.h"
#include "updates/UpdateDownloadTask.h"
#include "updates/UpdateInstallerLauncher.h"
#include "updates/UpdateTestLoad.h"

namespace
{
UpdateMessageViewer::PageViewFactory& pageViewOverride()
{
    static UpdateMessageViewer::PageViewFactory factory;
    return factory;
}

// The patterns come from the whitelist and the page's own url, and a replacement factory gets the
// same ones. A factory must not return null, as the constructor dereferences the result.
std::unique_ptr<juce::Component> makePageView (const juce::String& url, const juce::StringArray& whitelist)
{
    const auto patterns = UpdateMessageViewer::SimpleWebBrowserComponent::makePatterns (whitelist, url);
    if (auto& factory = pageViewOverride())
        return factory (url, patterns);

    auto view = std::make_unique<UpdateMessageViewer::SimpleWebBrowserComponent> (patterns);
    const juce::StringArray headers ("Accept: text/html");
    view->loadWhenShown (url, headers);
    return view;
}
} // namespace

// Overrides may nest, since each puts back the factory it found; they must end in the reverse
// order of their start.
UpdateMessageViewer::ScopedPageViewOverride::ScopedPageViewOverride (PageViewFactory factory) : previous (pageViewOverride())
{
    pageViewOverride() = std::move (factory);
}

UpdateMessageViewer::ScopedPageViewOverride::~ScopedPageViewOverride()
{
    pageViewOverride() = std::move (previous);
}

UpdateMessageViewer::UpdateMessageViewer (const juce::String& url, const juce::StringArray& whitelist)
{
    browser = makePageView (url, whitelist);
    addAndMakeVisible (*browser);

    addChildComponent (progressBar);
    addChildComponent (instanceList);
    addChildComponent (label);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setMinimumHorizontalScale (0.7f);

    closeButton.setButtonText (TRANS ("Close"));
    skipButton.setButtonText (TRANS ("Skip this version"));
    downloadButton.setButtonText (TRANS ("Download"));
    addAndMakeVisible (closeButton);
    addChildComponent (skipButton);
    addChildComponent (downloadButton);

    closeButton.clicked.connect<&UpdateMessageViewer::closeViewer> (this);
    downloadButton.clicked.connect<&UpdateMessageViewer::startDownload> (this);
    skipButton.clicked.connect<&UpdateMessageViewer::skipVersion> (this);

    // Last, because a change of size calls resized, which lays out the children added above.
    setSize (width, height);
}

// Joining the download thread also settles keepTemporaryFile, which moveToDownloads sets on that
// thread. The launcher goes next, while the controls it points to still exist.
UpdateMessageViewer::~UpdateMessageViewer()
{
    // The download first: its thread may still be handling the file.
    downloadTask.reset();
    installerLauncher.reset();
    if (! keepTemporaryFile && temporaryFile != juce::File())
        temporaryFile.deleteFile();
    // Removed only when empty: the helper may still need the installer copy in it.
    if (privateFolder != juce::File() && ! keepTemporaryFile)
        privateFolder.deleteFile();
}

void UpdateMessageViewer::setDownload (const UpdateQuery::Download& record)
{
    download = record;
    // A record without a checksum can't pass the comparison in finished, so it gets no button.
    downloadButton.setVisible (download.url.isNotEmpty() && download.sha256.isNotEmpty());
    resized();
}

void UpdateMessageViewer::setUpdate (int versionCode, juce::PropertiesFile* settingsFile)
{
    version = versionCode;
    settings = settingsFile;
    closeButton.setButtonText (TRANS ("Remind me later"));
    skipButton.setVisible (true);
    resized();
}

void UpdateMessageViewer::skipVersion()
{
    if (settings == nullptr)
        return;
    settings->setValue ("skipUpdateVersion", version);
    closeViewer();
}

// Finds the dialog around this panel by walking up the parents. It is dismissed only while it is
// the host's current modal dialog, so a late call can't close another one. Outside a dialog
// nothing happens.
void UpdateMessageViewer::closeViewer()
{
    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* dialog = dynamic_cast<OverlayModalDialog*> (c))
        {
            if (auto* host = dialog->getHost(); host != nullptr && host->getModalDialog() == dialog)
                host->dismissModalDialog (false);
            return;
        }
}

void UpdateMessageViewer::showMessage (const juce::String& text, const juce::String& buttonText)
{
    label.setText (text, juce::dontSendNotification);
    progressBar.setVisible (false);
    label.setVisible (true);
    if (buttonText.isNotEmpty())
        closeButton.setButtonText (buttonText);
    // 50 pixels are the label row of 15, a gap of 10 and the button row of 25.
    setHeightKeepingPlace (messageHeight);
    resized();
}

void UpdateMessageViewer::showMessageWithClose (const juce::String& text)
{
    showMessage (text, TRANS ("Close"));
}

void UpdateMessageViewer::setHeightKeepingPlace (int newHeight)
{
    setBounds (getX(), getY(), getWidth(), newHeight);
}

// Callers capture values, not this: the viewer may be gone when the change is due, and the safe
// pointer then drops it.
void UpdateMessageViewer::post (std::function<void (UpdateMessageViewer&)> change)
{
    juce::MessageManager::callAsync ([safe = self, change = std::move (change)] {
        if (auto* viewer = safe.getComponent())
            change (*viewer);
    });
}

// Stacks full-width rows over one row of equal button columns. A visible page takes the only upper
// row: at a height of 300 it gets 300 - 10 - 25 = 265 pixels. Without it the label sits above the
// progress bar or, when that is hidden, the instance list.
void UpdateMessageViewer::resized()
{
    using Track = juce::Grid::TrackInfo;
    juce::Grid grid;
    grid.rowGap = grid.columnGap = juce::Grid::Px (10);

    std::vector<juce::Component*> buttons;
    if (skipButton.isVisible())
        buttons.push_back (&skipButton);
    buttons.push_back (&closeButton);
    if (downloadButton.isVisible())
        buttons.push_back (&downloadButton);
    for (size_t i = 0; i < buttons.size(); ++i)
        grid.templateColumns.add (Track (juce::Grid::Fr (3)));

    const int columns = (int) buttons.size();
    int row = 1;
    auto addSpanning = [&] (juce::Component& c, Track track) {
        grid.templateRows.add (track);
        grid.items.add (juce::GridItem (c).withArea (row, 1, row + 1, columns + 1));
        ++row;
    };

    if (browser != nullptr && browser->isVisible())
        addSpanning (*browser, Track (juce::Grid::Fr (1)));
    else
    {
        if (label.isVisible())
            addSpanning (label, Track (juce::Grid::Px (15)));
        if (progressBar.isVisible())
            addSpanning (progressBar, Track (juce::Grid::Fr (1)));
        else if (instanceList.isVisible())
            addSpanning (instanceList, Track (juce::Grid::Fr (1)));
    }

    grid.templateRows.add (Track (juce::Grid::Px (25)));
    for (int i = 0; i < columns; ++i)
        grid.items.add (juce::GridItem (*buttons[(size_t) i]).withArea (row, i + 1));

    grid.performLayout (getLocalBounds());
}

double UpdateMessageViewer::progressValue (juce::int64 bytesDownloaded, juce::int64 totalLength)
{
    // 50 of 200 bytes give 0.25. A total of 0 counts as unknown, which also avoids a division by
    // zero; more bytes than announced are held at 1.
    if (totalLength <= 0 || bytesDownloaded < 0)
        return -1.0;
    return juce::jlimit (0.0, 1.0, (double) bytesDownloaded / (double) totalLength);
}

void UpdateMessageViewer::startDownload()
{
    if (download.url.isEmpty() || downloadTask != nullptr)
        return;

    skipButton.setVisible (false);
    downloadButton.setVisible (false);
    if (browser != nullptr)
    {
        browser->setVisible (false);
        removeChildComponent (browser.get());
        browser.reset();
    }

    progressBar.setProgress (-1.0);
    progressBar.setVisible (true);
    label.setText (TRANS ("Downloading"), juce::dontSendNotification);
    label.setVisible (true);
    closeButton.setButtonText (TRANS ("Cancel"));

    targetFile = UpdateDownloadFiles::targetFor (download, UserFolders::downloads());
    privateFolder = UpdateDownloadFiles::makePrivateFolder();
    if (privateFolder != juce::File() && targetFile != juce::File())
    {
        // Takes only the extension from the target's name. It is set before the task exists,
        // because the task's constructor starts the thread that ends in finished.
        temporaryFile = privateFolder.getChildFile ("download" + targetFile.getFileExtension());
        downloadTask = std::make_unique<UpdateDownloadTask> (juce::URL (download.url), temporaryFile, this);
    }
    else
    {
        showMessageWithClose (TRANS ("Couldn't start download."));
    }

    // 85 leaves the progress bar 25 pixels, after the label's 15, the buttons' 25 and two gaps of
    // 10.
    setHeightKeepingPlace (downloadingHeight);
    resized();
}

void UpdateMessageViewer::progress (juce::URL::DownloadTask*, juce::int64 bytesDownloaded, juce::int64 totalLength)
{
    const auto value = progressValue (bytesDownloaded, totalLength);
    post ([value] (UpdateMessageViewer& v) { v.progressBar.setProgress (value); });
}

// Decides what becomes of the download while still on its thread, so hashing a large file doesn't
// hold up the message thread. The members it reads stay valid because the viewer's destructor
// waits for this thread.
void UpdateMessageViewer::finished (juce::URL::DownloadTask* task, bool success)
{
    if (! success || task == nullptr || task->statusCode() != 200)
    {
        post ([] (UpdateMessageViewer& v) { v.showMessageWithClose (TRANS ("Download failed")); });
        return;
    }

    // An unreadable file has no digest, so it never matches.
    const auto digest = UpdateDownloadFiles::sha256Of (temporaryFile);
    // Compared as exact text, so the record must write its digest the way sha256Of does.
    if (digest.isEmpty() || digest != download.sha256)
    {
        temporaryFile.deleteFile();
        post ([] (UpdateMessageViewer& v) { v.showMessageWithClose (TRANS ("Download checksums don't match")); });
        return;
    }

    if (download.afterDownloadAction == "install_update")
    {
        post ([] (UpdateMessageViewer& v) {
            // The viewer can be closed during these 100 ms, so the delayed call looks it up again.
            juce::Timer::callAfterDelay (100, [safe = v.self] {
                if (auto* viewer = safe.getComponent())
                    viewer->launchInstaller();
            });
        });
        return;
    }

    moveToDownloads();
}

void UpdateMessageViewer::moveToDownloads()
{
    const auto moved = UpdateDownloadFiles::moveWithoutReplacing (temporaryFile, targetFile);
    if (moved == juce::File())
    {
        // The file stays where it is; the user is told where.
        keepTemporaryFile = true;
        const auto kept = temporaryFile;
        VANTOR_LOG (1) << "Couldn't move the download to" << targetFile.getFullPathName() << "kept at" << kept.getFullPathName();
        post ([kept] (UpdateMessageViewer& v) {
            v.showMessageWithClose (TRANS ("Couldn't move the file to Downloads. It was kept here:") + " " + kept.getFullPathName());
            SystemLauncher::current().revealFile (kept);
        });
        return;
    }

    // moved is the place the file really reached, so targetFile is brought in line with it.
    // closeViewer comes last, as the dialog it dismisses owns this viewer.
    post ([moved] (UpdateMessageViewer& v) {
        v.targetFile = moved;
        SystemLauncher::current().revealFile (moved);
        v.closeViewer();
    });
}

void UpdateMessageViewer::launchInstaller()
{
    progressBar.setProgress (-1.0);
    closeButton.setEnabled (false);
    label.setText ("Preparing Installation...", juce::dontSendNotification);
    // Waits for the download thread to end, so it no longer uses the file when the runner copies
    // it.
    downloadTask.reset();
    // An old launcher must go first: the assignment below would build the new one while the old
    // one still existed.
    installerLauncher.reset();
    installerLauncher = std::make_unique<UpdateInstallerLauncher> (this);
}

namespace
{
// Returns the handle of a pending dialog; dropping it before the page has loaded means nothing is
// shown. The callback holds the dialog weakly, since the dialog is given the test that holds the
// callback, and a strong pointer could close a circle that never frees itself.
template <typename Build>
std::shared_ptr<UpdateMessageViewer::FutureMessageDialog> showOncePageLoads (const juce::String& url, OverlayHost* editor, Build build)
{
    auto dialog = std::make_shared<UpdateMessageViewer::FutureMessageDialog>();
    std::weak_ptr<UpdateMessageViewer::FutureMessageDialog> weakDialog = dialog;
    // Kept as a component so that its deletion is noticed. The callback casts it back, which gives
    // null for a host that is gone or was never given.
    juce::Component::SafePointer<juce::Component> host (editor != nullptr ? &editor->getHostComponent() : nullptr);

    auto test = std::make_shared<UpdateMessageViewer::TestLoad> (juce::URL (url), [weakDialog, host, url, build] (bool loads) {
        auto* shownIn = dynamic_cast<OverlayHost*> (host.getComponent());
        if (! loads || weakDialog.expired() || shownIn == nullptr)
            return;

        auto viewer = build();
        viewer->resized();
        shownIn->showModalDialog (std::make_unique<OverlayModalDialog> (std::move (viewer)));
    });

    dialog->setTestLoad (test);
    test->startThread();
    return dialog;
}
} // namespace

// info is copied into the callback but settings is a plain pointer, so that file must outlive both
// the pending load and the viewer.
std::shared_ptr<UpdateMessageViewer::FutureMessageDialog> showUpdateViewer (const UpdateQuery::UpdateInfo& info, OverlayHost* editor,
                                                                            juce::PropertiesFile* settings)
{
    return showOncePageLoads (info.releaseNotesUrl, editor, [info, settings] {
        auto viewer = std::make_unique<UpdateMessageViewer> (info.releaseNotesUrl, info.whitelist);
        viewer->setUpdate (info.version, settings);
        viewer->setDownload (info.download);
        return viewer;
    });
}

std::shared_ptr<UpdateMessageViewer::FutureMessageDialog> showMessageViewer (const UpdateQuery::Message& message, OverlayHost* editor)
{
    return showOncePageLoads (message.url, editor, [message] {
        auto viewer = std::make_unique<UpdateMessageViewer> (message.url, message.whitelist);
        viewer->setDownload (message.download);
        return viewer;
    });
}
