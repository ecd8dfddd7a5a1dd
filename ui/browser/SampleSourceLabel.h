#pragma once

#include <memory>

#include "state/locations/FilePath.h"
#include "state/locations/SampleSource.h"
#include "ui/browser/SampleLabel.h"
#include "ui/toolkit/DrawableButton.h"

class DirectoryBrowserPresenter;

// The touch viewer's path line: "folder ⟩ name" of the shown sample, or a browse button when
// there is none; a click on either opens the sample browser there.
class SampleSourceLabel : public SampleLabel
{
public:
    SampleSourceLabel();
    ~SampleSourceLabel() override;

    juce::String getTypeName() const override { return "SampleSourceLabel"; }

    Nano::Signal<void (SampleSource)> sampleChosen;

    void setSource (const FilePath& path);
    FilePath getSource() const { return path; }
    void openBrowser();
    bool isBrowserShown() const noexcept { return browserShown; }

    DrawableButton& getBrowseButton() noexcept { return browseButton; }
    DirectoryBrowserPresenter& getPresenter() noexcept { return *presenter; }

    void resized() override;
    void colourChanged() override;

private:
    void rebuildText();

    FilePath path;
    DrawableButton browseButton { "Browse" };
    std::unique_ptr<DirectoryBrowserPresenter> presenter;
    bool browserShown = false;
};
