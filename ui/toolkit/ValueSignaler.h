#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/core/Object.h"

// A framework value's changes as a signal; its owner registers it on the value.
class ValueSignaler : public Object, public juce::Value::Listener
{
public:
    ValueSignaler() = default;

    juce::String getTypeName() const override { return "ValueSignaler"; }

    void valueChanged (juce::Value&) override { changed(); }

    Nano::Signal<void()> changed;
};
