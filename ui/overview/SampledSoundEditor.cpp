/*
 * Connects one pad's six knobs to their parameters and to the display that pictures them. The
 * constructor builds in a fixed order: knobs, attachments, binding, then registration with the
 * display, since each step uses what the one before it set up. Afterwards signals drive the panel:
 * a change of the pad's sound swaps it in the display and renews the load connections, and the end
 * of a load, good or bad, refreshes which knobs are enabled. Layout comes from the editor's areas
 * when there is a layout and a parent, else from a simple row.
 */
#include "ui/overview/SampledSoundEditor.h"

#include "engine/AudioProcessor.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "samples/SampleResource.h"
#include "state/document/StateIdentifiers.h"
#include "ui/editor/EditorLayout.h"

namespace ids = StateIdentifiers;

namespace
{
// Index into sliders, attachments, learnTargets and identifiers alike, so this order must match
// the identifiers table. Tone (3) uses the parameter name "reserved1" there and pan (5) uses
// "reserved0".
enum SliderIndex { shape, compression, tuning, tone, volume, pan };

// Receives the signals of the current sound on the editor's behalf, so those connections can be
// replaced together while the ones made with the editor itself stay.
struct Receiver : Object
{
    juce::String getTypeName() const override { return "SampledSoundEditor::Receiver"; }
};

// Marks where a long word may be broken and is otherwise invisible. Descriptions built with it do
// not compare equal to the plain word.
const juce::String softHyphen = juce::String::charToString ((juce::juce_wchar) 0xad);
} // namespace

const std::array<const char*, SampledSoundEditor::numSliders> SampledSoundEditor::identifiers { "shape", "compression", "tuning",
                                                                                               "reserved1", "volume", "reserved0" };

juce::String SampledSoundEditor::monoPanTooltip()
{
    return juce::translate ("Reload Vantor in a stereo-channel to use pan");
}

SampledSoundEditor::SampledSoundEditor (AudioProcessor& p, std::shared_ptr<SampledSound> s, int padSlot,
                                        std::shared_ptr<AssignmentDispatcher> dispatcher, const EditorLayout* editorLayout)
    : processor (p), sound (s), slot (padSlot), layout (editorLayout), display (p, s, padSlot, dispatcher)
{
    // Records the shown pad in the view state. The null undo manager keeps selecting a pad out of
    // the undo history.
    processor.getState().getOrCreateChildWithName (ids::viewState, nullptr).setProperty (ids::selectedSlot, slot, nullptr);

    for (auto& slider : sliders)
        slider = std::make_unique<ParameterSlider> (dispatcher);
    // The attachment gives the knob the parameter's range and current value and keeps the two in
    // step from here on.
    for (int i = 0; i < numSliders; ++i)
        attachments[(size_t) i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.getParameterState(), getParameterId (i), *sliders[(size_t) i]);

    setOpaque (true);
    sliders[shape]->setDescription (juce::translate ("Shape"));
    sliders[compression]->setDescription ("Comp" + softHyphen + "ression");
    sliders[tuning]->setDescription (juce::translate ("Tuning"));
    sliders[tone]->setDescription (juce::translate ("Tone"));
    sliders[volume]->setDescription ("Vol" + softHyphen + "ume");
    sliders[pan]->setDescription (juce::translate ("Pan"));
    // Shape and tone have their neutral point in the middle at 0.5, tuning and pan at 0.
    sliders[shape]->setBipolarPoint (0.5);
    sliders[tuning]->setBipolarPoint (0.0);
    sliders[tone]->setBipolarPoint (0.5);
    sliders[pan]->setBipolarPoint (0.0);
    for (int i = 0; i < numSliders; ++i)
        bindSlider (i, dispatcher);

    display.setDescription (juce::translate ("Sample Editor"));
    const std::pair<int, juce::Component*> registrations[] {
        { shape, &display.getShapeViewer() },         { pan, &display.getPanViewer() },
        { volume, &display.getVolumeViewer() },       { compression, &display.getCompressionViewer() },
        { tuning, &display.getTuningViewer() },       { tone, &display.getToneViewer() },
    };
    // Has to follow bindSlider: the parameter used as the key is null until setParameter has run.
    for (auto [index, viewer] : registrations)
        display.addSliderViewer (*sliders[(size_t) index], sliders[(size_t) index]->getParameter(), *viewer);
    // The knob asks for this just while dragging without Shift, so typed tunings are kept as
    // entered.
    sliders[tuning]->setSnapFunction ([this] (float value, juce::Slider::DragMode) { return display.snapTuning (value); });

    addAndMakeVisible (display);
    addAndMakeVisible (sliderArea);

    display.pagingHoverChanged.connect (this, [this] (bool hovered) { dimSliders (hovered); });
    processor.getVoiceDispatcher().soundsChanged.connect (this, [this] { onSoundsChanged(); });
    // Fires when the user starts a gesture on the knob, not when the host or a preset moves the
    // parameter, so the compatibility flag survives automation.
    sliders[shape]->dragStarted.connect (this, [this] { clearShapeCompatibility(); });
    soundReceiver = std::make_unique<Receiver>();
    if (sound != nullptr)
    {
        // Both outcomes of a load lead to the same refresh, which looks at the resource itself to
        // tell them apart.
        sound->loaded.connect (soundReceiver.get(), [this] { updateEnablement(); });
        sound->loadFailed.connect (soundReceiver.get(), [this] { updateEnablement(); });
    }
    updateEnablement();

    if (processor.isMainOutputMono())
    {
        // updateEnablement applies the same mono rule on each later call, so a finished load does
        // not switch pan back on. The tooltip is set here once to tell the user why.
        sliders[pan]->setEnabled (false);
        sliders[pan]->setTooltip (monoPanTooltip());
    }
}

SampledSoundEditor::~SampledSoundEditor()
{
    // The attachments refer to the knobs, so they are dropped before the members start to go.
    for (auto& a : attachments)
        a.reset();
}

juce::String SampledSoundEditor::getParameterId (int index) const
{
    return makePadParameterId (slot, identifiers[(size_t) index]);
}

void SampledSoundEditor::bindSlider (int index, const std::shared_ptr<AssignmentDispatcher>& dispatcher)
{
    auto& slider = *sliders[(size_t) index];
    sliderArea.addAndMakeVisible (slider);
    auto* parameter = processor.getParameterState().getParameter (getParameterId (index));
    // Without such a parameter the knob falls back to a 0 to 1 range and shows plain numbers with
    // two decimals.
    slider.setParameter (parameter, parameter != nullptr ? parameter->getNormalisableRange() : juce::NormalisableRange<float> (0.0f, 1.0f));
    // Without a dispatcher the knob gets no learn target, and its learn callbacks stay empty.
    if (dispatcher != nullptr)
        learnTargets[(size_t) index] = std::make_unique<ParameterSliderAssignment> (dispatcher, slider, getParameterId (index),
                                                                                   identifiers[(size_t) index]);
}

void SampledSoundEditor::updateEnablement()
{
    auto resource = sound != nullptr ? sound->getResource() : nullptr;
    // No sound, no resource or a failed resource turns the knobs off. Whether loading has finished
    // is not asked, so a resource that has not failed is enough.
    const bool usable = resource != nullptr && ! resource->hasFailed();
    for (int i = 0; i < numSliders; ++i)
        sliders[(size_t) i]->setEnabled (usable && (i != pan || ! processor.isMainOutputMono()));
}

void SampledSoundEditor::onSoundsChanged()
{
    auto current = processor.getVoiceDispatcher().getSound (slot);
    // The signal carries no slot, so it also arrives for changes to other pads; comparing the
    // pointers leaves those without effect.
    if (current == sound)
        return;
    sound = current;
    // The new receiver takes the place of the old one before anything is connected, so signals
    // from the previous sound no longer reach this panel. An emptied pad leaves a receiver with no
    // connections.
    soundReceiver = std::make_unique<Receiver>();
    if (sound != nullptr)
    {
        sound->loaded.connect (soundReceiver.get(), [this] { updateEnablement(); });
        sound->loadFailed.connect (soundReceiver.get(), [this] { updateEnablement(); });
    }
    display.setSound (sound);
    updateEnablement();
}

void SampledSoundEditor::dimSliders (bool hovered)
{
    // The target bounds are the present ones, so only the opacity moves: down to 70 % in 150 ms,
    // back to full in 250 ms. Fading the common parent dims the knobs together.
    juce::Desktop::getInstance().getAnimator().animateComponent (&sliderArea, sliderArea.getBounds(), hovered ? 0.7f : 1.0f,
                                                                 hovered ? 150 : 250, false, 1.0, 1.0);
}

void SampledSoundEditor::clearShapeCompatibility()
{
    // The flag lives in the sound's state tree, and its removal bypasses undo. Sounds not in this
    // mode are left alone, which avoids needless change messages.
    if (sound != nullptr && sound->isShapeCompatibilityMode())
        sound->getState().removeProperty (ids::shapeCompatibility, nullptr);
}

bool SampledSoundEditor::isAnySliderDragging() const
{
    for (auto& s : sliders)
        if (s->isDragging())
            return true;
    return false;
}

void SampledSoundEditor::resized()
{
    // Areas 9 to 12 are the shape, compression, tuning and tone cells, 13 pan and 14 volume.
    const std::pair<int, int> cells[] { { shape, 9 }, { compression, 10 }, { tuning, 11 }, { tone, 12 }, { pan, 13 }, { volume, 14 } };
    if (layout != nullptr && getParentComponent() != nullptr)
    {
        display.setBounds (layout->getArea (EditorLayout::overviewArea, this));
        // Placed before the knobs, because their areas are asked for relative to sliderArea.
        sliderArea.setBounds (layout->getArea (EditorLayout::sliderPanelArea, this));
        for (auto [index, area] : cells)
            sliders[(size_t) index]->setBounds (layout->getArea (area, &sliderArea));
        return;
    }
    // Without an editor: the display above, the knobs in a row below.
    auto bounds = getLocalBounds().reduced (4);
    // The row takes a third of the height but at most 90 pixels. A panel 300 high leaves 292 after
    // the margin; a third would be 97, so the row gets 90 and the display 198 after its 4 pixel
    // gap.
    sliderArea.setBounds (bounds.removeFromBottom (juce::jmin (90, bounds.getHeight() / 3)));
    display.setBounds (bounds.withTrimmedBottom (4));
    // Whole pixels only: a 392 wide row gives knobs of 65 and leaves 2 pixels free on the right.
    const int w = sliderArea.getWidth() / numSliders;
    for (int i = 0; i < numSliders; ++i)
        sliders[(size_t) i]->setBounds (i * w, 0, w, sliderArea.getHeight());
}

void SampledSoundEditor::paint (juce::Graphics& g)
{
    // The component is marked opaque, so this has to cover its whole area; JUCE paints nothing
    // behind it.
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    // Draws a one pixel divider 2 pixels right of the first knob, from that knob's top to the
    // second one's bottom. Knob bounds are relative to sliderArea and are converted first; a pair
    // that would give no height is skipped.
    auto line = [&] (ParameterSlider& left, ParameterSlider& bottom)
    {
        const auto a = getLocalArea (&sliderArea, left.getBounds());
        const auto b = getLocalArea (&sliderArea, bottom.getBounds());
        if (b.getBottom() > a.getY())
            g.fillRect (a.getRight() + 2, a.getY(), 1, b.getBottom() - a.getY());
    };
    line (*sliders[shape], *sliders[compression]);
    line (*sliders[tuning], *sliders[tone]);
}
