/*
 * Makes the button its own click listener and passes clicks on as signals. The mouse overrides run
 * the base behaviour before the optional function.
 */
#include "ui/toolkit/TextButton.h"

#include "engine/core/TrackedPointer.h"

TextButton::TextButton()
{
    addListener (this);
}

TextButton::TextButton (const juce::String& name, const juce::String& tooltip) : juce::TextButton (name, tooltip)
{
    addListener (this);
}

TextButton::~TextButton()
{
    removeListener (this);
}

void TextButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::TextButton::mouseEnter (e);
    if (onMouseEnter)
        onMouseEnter();
}

void TextButton::mouseExit (const juce::MouseEvent& e)
{
    juce::TextButton::mouseExit (e);
    if (onMouseExit)
        onMouseExit();
}

void TextButton::buttonClicked (juce::Button*)
{
    TrackedPointer<TextButton> self (this);
    clicked();
    // A handler of clicked may have deleted the button, so self is tested before any member is
    // read.
    if (self != nullptr && getClickingTogglesState())
        toggled (getToggleState());
}
