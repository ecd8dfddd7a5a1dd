#include "ui/browser/DirectoryBrowserOverlayComponent.h"

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/editor/EditorLayout.h"

DirectoryBrowserOverlayComponent::DirectoryBrowserOverlayComponent (const juce::String& startFolder, AudioProcessor* processor,
                                                                    std::shared_ptr<SampledSound> sound)
    : browser (startFolder, processor, std::move (sound))
{
    addAndMakeVisible (browser);
    browser.sampleChosen.connect (this, [this] (const SampleSource& source) { sampleChosen.fire (source); });
    dismissListener.dismissed.connect (this, [this] { sampleChosen.fire (SampleSource()); });
}

DirectoryBrowserOverlayComponent::~DirectoryBrowserOverlayComponent()
{
    if (auto* e = editor.getComponent())
    {
        e->repaint();
        e->removeComponentListener (this);
        e->removeMouseListener (&dismissListener);
    }
}

juce::Rectangle<int> DirectoryBrowserOverlayComponent::browserAreaOf (AudioProcessorEditor& e)
{
    // Areas live in the content component's unscaled coordinates, where the overlay sits.
    return e.getLayout().getArea (EditorLayout::browserArea);
}

void DirectoryBrowserOverlayComponent::parentHierarchyChanged()
{
    if (attached)
        return;
    auto* found = findParentComponentOfClass<AudioProcessorEditor>();
    if (found == nullptr)
        return;

    attached = true;
    editor = found;

    // Added on the next turn, so the mouse-down that opened the browser does not close it again.
    juce::Component::SafePointer<AudioProcessorEditor> target (found);
    juce::Component::SafePointer<DirectoryBrowserOverlayComponent> self (this);
    juce::MessageManager::callAsync ([target, self] {
        auto* overlay = self.getComponent();
        auto* e = target.getComponent();
        if (overlay == nullptr || e == nullptr)
            return;
        e->addMouseListener (&overlay->dismissListener, true);
        overlay->listenerInstalled = true;
    });

    found->addComponentListener (this);
    found->repaint();
}

void DirectoryBrowserOverlayComponent::paint (juce::Graphics& g)
{
    // The framework's look-and-feel leaves this colour transparent, which would let the views
    // beneath (the mode bar) show through the browser's header; the window colour stands in.
    auto colour = findColour (juce::TabbedComponent::backgroundColourId);
    if (colour.isTransparent())
        colour = findColour (juce::ResizableWindow::backgroundColourId);
    g.fillAll (colour);
}

void DirectoryBrowserOverlayComponent::resized()
{
    browser.setBounds (getLocalBounds());
}

void DirectoryBrowserOverlayComponent::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized)
        return;
    if (auto* e = editor.getComponent(); e != nullptr && &component == e)
        setBounds (browserAreaOf (*e));
}
