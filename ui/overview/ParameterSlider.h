#pragma once

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

class AssignmentDispatcher;

// A rotary slider bound to one pad parameter: texts through the parameter, an optional snap
// while dragging (never with Shift), "Edit value" on a right click, a text entry with Alt and a
// ring-shaped hit area.
class ParameterSlider : public juce::Slider, private juce::Slider::Listener, public Object
{
public:
    explicit ParameterSlider (std::shared_ptr<AssignmentDispatcher> dispatcher = {});
    ~ParameterSlider() override;

    juce::String getTypeName() const override { return "ParameterSlider"; }

    using SnapFunction = std::function<float (float value, juce::Slider::DragMode)>;

    void setParameter (juce::RangedAudioParameter* parameter, juce::NormalisableRange<float> range);
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    void setBipolarPoint (double point);
    void setSnapFunction (SnapFunction f) { snapFunction = std::move (f); }
    bool isDragging() const noexcept { return dragging; }
    bool isTextBoxEditApplied() const noexcept { return getTextBoxPosition() == juce::Slider::TextBoxAbove; }
    // The value entry above the knob; stays there afterwards.
    void showTextEntry();

    // MIDI learn draws over the slider and takes its presses while active; the learn room sets
    // these (a press it takes returns true).
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> paintLearnOverlay;
    std::function<bool (const juce::MouseEvent&)> learnMouseDown;
    std::function<void()> learnMouseUp;

    Nano::Signal<void()> dragStarted;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    double getValueFromText (const juce::String&) override;
    juce::String getTextFromValue (double) override;
    double snapValue (double value, juce::Slider::DragMode) override;

private:
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void showContextMenu();

    std::shared_ptr<AssignmentDispatcher> dispatcher;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::NormalisableRange<float> range { 0.0f, 1.0f };
    bool dragging = false;
    SnapFunction snapFunction;
    bool shiftDown = false;
};
