#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

class WaveformEditor;

// Watches the mouse anywhere in a waveform editor: of two overlapping handles the one nearer the
// mouse comes to the front, and a popup-menu click on either handle asks for the editor's menu.
class TrimHandlePriorityListener : public juce::MouseListener, public Object
{
public:
    explicit TrimHandlePriorityListener (WaveformEditor& editor);

    juce::String getTypeName() const override { return "TrimHandlePriorityListener"; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    WaveformEditor& editor;
};
