#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// A text button of the on-screen display with popup arrows (or a disclosure chevron) beside
// its text, run on mouse-down; it takes clicks only on its text and arrow.
class OSDPopupMenuButton : public juce::Component, public Object
{
public:
    enum Style
    {
        popupArrows = 0,
        disclosureChevron = 1
    };

    OSDPopupMenuButton();

    juce::String getTypeName() const override { return "OSDPopupMenuButton"; }

    std::function<void()> onPress;

    void setText (const juce::String& text);
    juce::String getText() const { return text.getText(); }
    void setFont (const juce::Font& font);
    void setDisclosureStyle();
    void setHighlighted();
    void setJustification (juce::Justification newJustification) { justification = newJustification; }
    int getStyle() const noexcept { return style; }
    juce::Colour getTextColour() const;

    juce::Rectangle<float> getContentBounds() const;
    juce::Rectangle<float> getBackgroundBounds() const { return getContentBounds().translated (5.0f, 0.0f); }
    juce::Rectangle<float> getArrowBounds() const;

    // True draws the text in the highlight colour as if hovered.
    virtual bool isActive() const { return false; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool hitTest (int x, int y) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void colourChanged() override;
    void parentHierarchyChanged() override;

    static juce::Path makePopupArrows (juce::Rectangle<float> area);
    static juce::Path makeChevron (juce::Rectangle<float> area);

protected:
    void updateTextColour();

private:
    void layoutText();
    void applyColour (juce::Colour colour);

    juce::Font font { 12.0f };
    juce::AttributedString text;
    juce::TextLayout layout;
    int style = popupArrows;
    juce::Justification justification { 34 };
    bool highlighted = false;
};
