#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "state/locations/FilePath.h"
#include "state/locations/SampleSource.h"
#include "ui/toolkit/DrawableButton.h"
#include "ui/toolkit/Label.h"

class CloudFileDownload;
class DrawableWaitAnimation;

// Stands in for a sample that is only a cloud placeholder: a download button with the file's
// name, and a spinner while the download runs. A finished download comes back as a file source.
class DownloadSamplePlaceholder : public juce::Component, public Object
{
public:
    DownloadSamplePlaceholder();
    ~DownloadSamplePlaceholder() override;

    juce::String getTypeName() const override { return "DownloadSamplePlaceholder"; }

    std::function<void (const SampleSource&)> onDownloaded;

    void setFile (const FilePath& path);
    void toggleDownload();
    void cancelDownload();

    bool isDownloading() const noexcept { return download != nullptr; }
    CloudFileDownload* getDownload() const noexcept { return download.get(); }
    juce::String getShownName() const { return nameLabel.getText(); }
    // The spinner exists only while a download runs, so nothing animates while idle.
    DrawableWaitAnimation* getSpinner() const noexcept { return spinner.get(); }
    DrawableButton& getButton() { return button; }

    void resized() override;

private:
    void completed();
    void becameIdle();

    FilePath file;
    DrawableButton button { "Download" };
    Label nameLabel;
    std::unique_ptr<DrawableWaitAnimation> spinner;
    std::unique_ptr<CloudFileDownload> download;
};
