#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "state/locations/SampleSource.h"
#include "ui/browser/DirectoryBrowser.h"
#include "ui/toolkit/DismissListener.h"

class AudioProcessor;
class AudioProcessorEditor;
class SampledSound;

// The sample browser as the presenter puts it into the editor: it covers the editor layout's
// browser area, follows the editor's size, and turns a mouse-down elsewhere in the editor into
// a close without a choice. Message thread only.
class DirectoryBrowserOverlayComponent : public juce::Component, public juce::ComponentListener, public Object
{
public:
    DirectoryBrowserOverlayComponent (const juce::String& startFolder, AudioProcessor* processor, std::shared_ptr<SampledSound> sound);
    ~DirectoryBrowserOverlayComponent() override;

    juce::String getTypeName() const override { return "DirectoryBrowserOverlayComponent"; }

    // The browser's choice; an empty source when it closed without one.
    Nano::Signal<void (const SampleSource&)> sampleChosen;

    DirectoryBrowser& getBrowser() noexcept { return browser; }
    // The editor the overlay attached to; null before that and once the editor is gone.
    AudioProcessorEditor* getEditor() const noexcept { return editor.getComponent(); }
    bool isDismissListenerInstalled() const noexcept { return listenerInstalled; }

    // The editor layout's browser area in the content component, or the empty rectangle.
    static juce::Rectangle<int> browserAreaOf (AudioProcessorEditor& editor);

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

private:
    DirectoryBrowser browser;
    // The editor may go first (a host closing its window); a safe pointer notices.
    juce::Component::SafePointer<AudioProcessorEditor> editor;
    DismissListener dismissListener { *this, DismissListener::ignoreModalDialogs };
    bool attached = false;
    bool listenerInstalled = false;

    JUCE_DECLARE_NON_COPYABLE (DirectoryBrowserOverlayComponent)
};
