#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

class DirectoryBrowserListModel;

// A location row under the mouse: the row as the model paints it, with a play mark on its
// preview square while hovered.
class BrowserHoverComponent : public juce::Component, public Object
{
public:
    BrowserHoverComponent (DirectoryBrowserListModel& model, int row);

    juce::String getTypeName() const override { return "BrowserHoverComponent"; }

    void setRow (int newRow);
    int getRow() const noexcept { return row; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;

    static void drawPlayAffordance (juce::Graphics&, juce::Rectangle<int> previewArea, juce::Colour listBackground);

private:
    DirectoryBrowserListModel& model;
    int row;
};
