/*
 * Re-emits a framework label's edit and mouse events as signals and tells clicks on the text from
 * clicks beside it.
 */
#include "ui/toolkit/Label.h"

#include <cmath>

Label::Label (const juce::String& text) : juce::Label ({}, text)
{
    setBorderSize (juce::BorderSize<int> (0));
    addListener (&events);
}

Label::~Label()
{
    removeListener (&events);
}

void Label::Events::labelTextChanged (juce::Label*)
{
    owner.textChanged (owner.getText());
}

void Label::Events::editorHidden (juce::Label*, juce::TextEditor&)
{
    owner.editorHidden();
}

// Hides the framework's setter of the same name, so a call through a juce::Label reference leaves
// the flag on.
void Label::setFont (const juce::Font& newFont)
{
    juce::Label::setFont (newFont);
    usesLookAndFeelFont = false;
}

int Label::getTextWidth()
{
    const auto shownFont = getLookAndFeel().getLabelFont (*this);
    return (int) std::ceil (shownFont.getStringWidthFloat (getText()));
}

void Label::mouseDown (const juce::MouseEvent& e)
{
    juce::Label::mouseDown (e);
    if (! isEditableOnSingleClick())
        pressed();
}

void Label::mouseUp (const juce::MouseEvent& e)
{
    // The framework's handler can run callbacks that delete the label.
    juce::Component::SafePointer<Label> self (this);
    juce::Label::mouseUp (e);
    if (self == nullptr)
        return;

    const int textWidth = getTextWidth();
    const int height = getHeight();
    if (textWidth == 0 || height == 0)
        return;

    const auto placement = getJustificationType();
    juce::Rectangle<int> textArea;
    // Justified text counts as filling the whole label.
    if (placement.testFlags (juce::Justification::horizontallyJustified))
        textArea = getLocalBounds();
    else
    {
        const int width = getWidth();
        // With a width of 100 and a text of 40, centred text starts at x 30 and right-aligned text
        // at 60.
        int x = (width - textWidth) / 2;
        if (placement.testFlags (juce::Justification::left))
            x = 0;
        else if (placement.testFlags (juce::Justification::right))
            x = width - textWidth;
        textArea = { x, 0, textWidth, height };
    }

    const auto p = e.getPosition();
    if (textArea.contains (p))
        textClicked();
}
