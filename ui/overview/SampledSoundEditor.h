#pragma once

#include <array>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "mapping/learn/ParameterSliderAssignment.h"
#include "ui/overview/OverviewDisplay.h"
#include "ui/overview/ParameterSlider.h"

class AssignmentDispatcher;
class AudioProcessor;
class EditorLayout;
class SampledSound;

// The "Sample Editor" panel of the selected pad: the overview display and the pad's six
// parameter knobs, placed by the editor's layout. The knobs work only while the pad has a usable
// sample; pan needs a stereo main output.
class SampledSoundEditor : public juce::Component, public Object
{
public:
    // The knobs in their order, with their parameters.
    static constexpr int numSliders = 6;
    static const std::array<const char*, numSliders> identifiers;

    SampledSoundEditor (AudioProcessor&, std::shared_ptr<SampledSound>, int slot, std::shared_ptr<AssignmentDispatcher>,
                        const EditorLayout* layout = nullptr);
    ~SampledSoundEditor() override;

    juce::String getTypeName() const override { return "SampledSoundEditor"; }

    void updateEnablement();
    void onSoundsChanged();
    void dimSliders (bool hovered);
    void clearShapeCompatibility();
    bool isAnySliderDragging() const;

    OverviewDisplay& getDisplay() noexcept { return display; }
    ParameterSlider& getSlider (int index) noexcept { return *sliders[(size_t) index]; }
    // The knob's parameter id ("3:shape"), for the host's parameter lookups.
    juce::String getParameterId (int index) const;
    int getSlot() const noexcept { return slot; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static juce::String monoPanTooltip();

private:
    void bindSlider (int index, const std::shared_ptr<AssignmentDispatcher>& dispatcher);

    AudioProcessor& processor;
    std::shared_ptr<SampledSound> sound;
    int slot;
    const EditorLayout* layout;
    OverviewDisplay display;
    juce::Component sliderArea;
    std::array<std::unique_ptr<ParameterSlider>, numSliders> sliders;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numSliders> attachments;
    // After the knobs: they go first and unplug from them.
    std::array<std::unique_ptr<ParameterSliderAssignment>, numSliders> learnTargets;
    std::unique_ptr<Object> soundReceiver;
};
