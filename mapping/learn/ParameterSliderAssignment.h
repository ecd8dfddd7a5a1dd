#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "mapping/AssignmentConsumer.h"

class ParameterSlider;

// The learn target of one parameter knob: "parameterMap" by the pad's parameter id ("3:shape")
// or, for any selected pad, by the bare identifier. It plugs into the knob's learn hooks and
// unplugs when it goes, so it must not outlive the knob.
class ParameterSliderAssignment : public AssignmentConsumer
{
public:
    ParameterSliderAssignment (std::shared_ptr<AssignmentDispatcher> dispatcher, ParameterSlider& slider,
                               const juce::String& parameterId, const juce::String& identifier);
    ~ParameterSliderAssignment() override;

    void assignmentChanged() override;
    void showAssignmentMenu (juce::Array<juce::PopupMenu::Item> items) override;

private:
    ParameterSlider& slider;

    JUCE_DECLARE_NON_COPYABLE (ParameterSliderAssignment)
};
