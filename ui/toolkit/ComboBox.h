#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// The framework combo box with its changes as signals.
class ComboBox : public juce::ComboBox, private juce::ComboBox::Listener, public Object
{
public:
    explicit ComboBox (const juce::String& name = {});
    ~ComboBox() override;

    juce::String getTypeName() const override { return "ComboBox"; }

    // Emitted in this order on every change; the index and id only when something is selected.
    Nano::Signal<void (juce::String)> textChanged;
    Nano::Signal<void (int)> selectedIndexChanged;
    Nano::Signal<void (int)> selectedIdChanged;
    Nano::Signal<void()> changed;

private:
    void comboBoxChanged (juce::ComboBox*) override;
};
