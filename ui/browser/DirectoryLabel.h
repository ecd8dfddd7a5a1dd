#pragma once

#include "state/locations/SampleSource.h"
#include "ui/browser/DirectoryBrowserPresenter.h"
#include "ui/browser/OSDPopupMenuButton.h"

// The sample viewer's folder label: shows the name of the current sample's folder and, when
// pressed, opens the sample browser there. It owns its browser: destroying the label closes a
// browser it still shows. Message thread only.
class DirectoryLabel : public OSDPopupMenuButton
{
public:
    DirectoryLabel();
    ~DirectoryLabel() override;

    juce::String getTypeName() const override { return "DirectoryLabel"; }

    // The sample chosen in the browser this label opened.
    Nano::Signal<void (const SampleSource&)> sampleChosen;

    // A folder shows its own name; anything else (a file, a path that is gone) its folder's.
    void setPath (const juce::String& path);
    const juce::String& getPath() const noexcept { return path; }

    // Opens the browser at the path in the nearest editor, for no pad; without an editor nothing happens.
    void openBrowser();

    // Keeps the highlight colour while its browser shows.
    bool isActive() const override { return presenter.isShowingBrowser(); }

    DirectoryBrowserPresenter& getPresenter() noexcept { return presenter; }

private:
    juce::String path;
    DirectoryBrowserPresenter presenter;
};
