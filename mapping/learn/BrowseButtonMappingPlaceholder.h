#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "mapping/AssignmentConsumer.h"
#include "ui/toolkit/DrawableButton.h"

// Stands in on the learn page for the sample viewer's previous and next buttons, so that a MIDI
// trigger can be learnt for their commands. It takes the clicks itself; its icon only shows.
class BrowseButtonMappingPlaceholder : public juce::Component, public AssignmentConsumer
{
public:
    explicit BrowseButtonMappingPlaceholder (std::shared_ptr<AssignmentDispatcher> dispatcher);
    ~BrowseButtonMappingPlaceholder() override;

    juce::String getTypeName() const override { return "BrowseButtonMappingPlaceholder"; }

    DrawableButton& getIcon() noexcept { return icon; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void assignmentChanged() override;
    void showAssignmentMenu (juce::Array<juce::PopupMenu::Item> items) override;

private:
    DrawableButton icon { {} };
};
