#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "state/locations/SampleSource.h"
#include "ui/browser/DirectoryBrowserOverlayComponent.h"

class AudioProcessorEditor;
class SampledSound;

// The one way into the sample browser: shows it over an editor's browser area for a start
// folder (and the pad's sound, when it serves a pad) and reports the chosen sample once the
// browser has faded out and is gone. Closing without a choice reports nothing.
//
//     presenter = std::make_shared<DirectoryBrowserPresenter>();
//     presenter->sampleChosen.connect (this, [this] (const SampleSource& s) { ... });
//     presenter->present (editor, folder, sound);
//
// Message thread only.
class DirectoryBrowserPresenter : public juce::ChangeListener, public Object
{
public:
    static constexpr int fadeOutMs = 100;

    DirectoryBrowserPresenter();
    ~DirectoryBrowserPresenter() override;

    juce::String getTypeName() const override { return "DirectoryBrowserPresenter"; }

    // True when the browser was put up; false on every step of closing (repeats mean nothing more).
    Nano::Signal<void (bool)> visibilityChanged;
    // The chosen sample, after the browser is gone; at most once per choice.
    Nano::Signal<void (const SampleSource&)> sampleChosen;

    // The start folder may be empty, missing or a sample's own path; the sound may be null. A browser still held from before is
    // replaced without any signal for it.
    void present (AudioProcessorEditor& editor, const juce::String& startFolder, std::shared_ptr<SampledSound> sound);
    // Closes the browser; an empty choice means none. The overlay calls it.
    void dismiss (const SampleSource& choice);

    // The folder the browser opens at: an existing file's folder, else the text as given.
    static juce::String folderToOpen (const juce::String& startFolder);

    // The browser is up and not closing.
    bool isShowingBrowser() const;
    bool isFadingOut() const noexcept { return fading; }
    DirectoryBrowserOverlayComponent* getOverlay() const noexcept { return overlay.get(); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void finishLater();
    void reportChoice();

    juce::ComponentAnimator animator;
    std::unique_ptr<DirectoryBrowserOverlayComponent> overlay;
    SampleSource chosen;
    // A choice made and not yet reported.
    bool pending = false;
    bool fading = false;
    // Counts presents, so a late clean-up leaves a newer browser alone.
    int generation = 0;

    JUCE_DECLARE_NON_COPYABLE (DirectoryBrowserPresenter)
};
