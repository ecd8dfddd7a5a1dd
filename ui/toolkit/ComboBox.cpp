/*
 * Relays the framework's change callback as signals in the order text, plain change, index, id,
 * stopping once a slot has deleted the box.
 */
#include "ui/toolkit/ComboBox.h"

#include "engine/core/TrackedPointer.h"

ComboBox::ComboBox (const juce::String& name) : juce::ComboBox (name)
{
    addListener (this);
}

ComboBox::~ComboBox()
{
    removeListener (this);
}

void ComboBox::comboBoxChanged (juce::ComboBox*)
{
    // A slot may delete the box.
    TrackedPointer<ComboBox> self (this);
    textChanged (getText());
    if (self == nullptr)
        return;
    changed();
    if (self == nullptr)
        return;
    if (const auto index = getSelectedItemIndex(); index >= 0)
        selectedIndexChanged (index);
    if (self == nullptr)
        return;
    // Id 0 is the framework's value for no selection.
    if (const auto id = getSelectedId(); id > 0)
        selectedIdChanged (id);
}
