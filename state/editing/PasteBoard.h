#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/core/Object.h"

// The process-wide holder of a copied state tree that the command targets share, held through
// juce::SharedResourcePointer<PasteBoard>. Nothing assigns its content yet, so it stays invalid.
class PasteBoard : public Object
{
public:
    juce::String getTypeName() const override { return "PasteBoard"; }

    juce::ValueTree getContent() const { return content; }

    Nano::Signal<void()> changed;

private:
    juce::ValueTree content;
};
