#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "ui/toolkit/Label.h"
#include "ui/toolkit/ProgressBar.h"
#include "ui/toolkit/TextButton.h"
#include "updates/InstanceListView.h"
#include "updates/UpdateQuery.h"

class OverlayHost;
class UpdateInstallerLauncher;

// The panel that shows the release notes of an offered update, or a message page, in a web view,
// with "Skip this version" (updates only), "Remind me later" or "Close", and "Download" when a
// file is offered. The same panel then carries the download, the installer hand-over and their
// messages. Message thread, except the download callbacks.
class UpdateMessageViewer : public juce::Component, public juce::URL::DownloadTaskListener, public Object
{
public:
    class SimpleWebBrowserComponent;
    class TestLoad;
    class FutureMessageDialog;

    UpdateMessageViewer (const juce::String& url, const juce::StringArray& whitelist);
    ~UpdateMessageViewer() override;

    juce::String getTypeName() const override { return "UpdateMessageViewer"; }

    // Shows "Download" when the record has both a URL and a checksum.
    void setDownload (const UpdateQuery::Download& download);
    // Makes this an update viewer: "Skip this version" stores the version in the settings.
    void setUpdate (int versionCode, juce::PropertiesFile* settingsFile);

    void skipVersion();
    void closeViewer();
    void showMessage (const juce::String& text, const juce::String& buttonText);
    void showMessageWithClose (const juce::String& text);

    void startDownload();
    void launchInstaller();

    void resized() override;

    // The download task's thread.
    void finished (juce::URL::DownloadTask* task, bool success) override;
    void progress (juce::URL::DownloadTask* task, juce::int64 bytesDownloaded, juce::int64 totalLength) override;

    // The progress bar's value for a download's progress: -1 (moving stripes) without a length.
    static double progressValue (juce::int64 bytesDownloaded, juce::int64 totalLength);

    // The web view's part: builds the view that shows url and keeps to the allowed patterns.
    using PageViewFactory = std::function<std::unique_ptr<juce::Component> (const juce::String& url, const juce::StringArray& allowed)>;
    // Replaces the web view while it lives (tests). Message thread.
    class ScopedPageViewOverride
    {
    public:
        explicit ScopedPageViewOverride (PageViewFactory factory);
        ~ScopedPageViewOverride();

    private:
        PageViewFactory previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedPageViewOverride)
    };

    juce::Component* getPageView() const noexcept { return browser.get(); }
    TextButton& getCloseButton() noexcept { return closeButton; }
    TextButton& getSkipButton() noexcept { return skipButton; }
    TextButton& getDownloadButton() noexcept { return downloadButton; }
    Label& getLabel() noexcept { return label; }
    ProgressBar& getProgressBar() noexcept { return progressBar; }
    InstanceListView& getInstanceList() noexcept { return instanceList; }
    const UpdateQuery::Download& getDownload() const noexcept { return download; }
    const juce::File& getTemporaryFile() const noexcept { return temporaryFile; }
    const juce::File& getTargetFile() const noexcept { return targetFile; }
    UpdateInstallerLauncher* getLauncher() const noexcept { return installerLauncher.get(); }

    static constexpr int width = 400, height = 300;
    static constexpr int messageHeight = 50, downloadingHeight = 85;

private:
    friend class UpdateInstallerLauncher;

    void setHeightKeepingPlace (int newHeight);
    // Runs on the message thread while this viewer exists.
    void post (std::function<void (UpdateMessageViewer&)> change);
    void moveToDownloads();

    juce::PropertiesFile* settings = nullptr;
    std::unique_ptr<juce::Component> browser;
    ProgressBar progressBar;
    InstanceListView instanceList;
    Label label;
    TextButton closeButton, skipButton, downloadButton;
    int version = 0;
    UpdateQuery::Download download;
    juce::File privateFolder; // made for this download only
    juce::File temporaryFile;
    juce::File targetFile;
    bool keepTemporaryFile = false; // a download that could not reach Downloads stays where it is
    std::unique_ptr<juce::URL::DownloadTask> downloadTask;
    std::unique_ptr<UpdateInstallerLauncher> installerLauncher;
    juce::Component::SafePointer<UpdateMessageViewer> self { this };
};

// Shows the update viewer in the host once its release notes are known to load; nothing when
// they do not, or when the host is gone by then. The host's pending-dialog slot keeps the handle.
std::shared_ptr<UpdateMessageViewer::FutureMessageDialog> showUpdateViewer (const UpdateQuery::UpdateInfo& info, OverlayHost* editor,
                                                                            juce::PropertiesFile* settings);

// The same for a message page.
std::shared_ptr<UpdateMessageViewer::FutureMessageDialog> showMessageViewer (const UpdateQuery::Message& message, OverlayHost* editor);
