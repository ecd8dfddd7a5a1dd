#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "mapping/AssignmentFixture.h"

namespace vantor::test
{

// A view that is a learn target, as a slider, pad or command button would be.
struct TargetView : juce::Component, AssignmentConsumer
{
    TargetView (std::shared_ptr<AssignmentDispatcher> d, const char* tableName, int flags) : AssignmentConsumer (std::move (d))
    {
        setTable (tableName);
        setFlags (flags);
    }

    juce::String getTypeName() const override { return "TargetView"; }
    void assignmentChanged() override { ++repaints; }
    void paint (juce::Graphics& g) override { paintAssignmentOverlay (g, *this, getLocalBounds()); }

    int repaints = 0;
};

// A dispatcher over a bare state, in learn mode, with views for targets.
struct BareLearnState : AssignmentFixture<TargetView>
{
    BareLearnState() { dispatcher->setLearnMode (true); }
};

} // namespace vantor::test
