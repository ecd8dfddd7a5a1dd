/*
 * Makes an existing slider a learn target for two mappings: one by parameter id, one by the
 * identifier used for the selected pad. It is not a component itself, so it hooks into the
 * slider's callbacks for painting and mouse input.
 */
#include "mapping/learn/ParameterSliderAssignment.h"

#include "state/document/StateIdentifiers.h"
#include "ui/overview/ParameterSlider.h"

namespace ids = StateIdentifiers;

ParameterSliderAssignment::ParameterSliderAssignment (std::shared_ptr<AssignmentDispatcher> dispatcher, ParameterSlider& s,
                                                      const juce::String& parameterId, const juce::String& identifier)
    : AssignmentConsumer (std::move (dispatcher)), slider (s)
{
    setPrimaryTarget (ids::parameterMap, ids::id, parameterId);
    setSecondaryTarget (ids::parameterMap, ids::selected, identifier);
    setFlags (hasPrimary | hasSecondary);

    slider.paintLearnOverlay = [this] (juce::Graphics& g, juce::Rectangle<int> bounds) { paintAssignmentOverlay (g, slider, bounds); };
    slider.learnMouseDown = [this] (const juce::MouseEvent& e)
    {
        // The result tells the slider whether the press was taken for learning.
        if (! isLearning())
            return false;
        handleMouseDown (e);
        return true;
    };
    slider.learnMouseUp = [this]
    {
        if (isLearning())
            stopTimer();
    };
}

ParameterSliderAssignment::~ParameterSliderAssignment()
{
    // The callbacks capture this object, so they must be cleared before it goes; the slider has to
    // outlive it.
    slider.paintLearnOverlay = nullptr;
    slider.learnMouseDown = nullptr;
    slider.learnMouseUp = nullptr;
}

void ParameterSliderAssignment::assignmentChanged()
{
    slider.repaint();
}

void ParameterSliderAssignment::showAssignmentMenu (juce::Array<juce::PopupMenu::Item> items)
{
    juce::PopupMenu menu;
    for (auto& item : items)
        menu.addItem (item);
    menu.showMenuAsync (juce::PopupMenu::Options());
}
