/*
 * Turns a mouse press with its release, or a press through accessibility, into a menuRequested
 * signal. The pressed flag links the two mouse calls, so a release without a press asks for
 * nothing.
 */
#include "ui/editor/options/OptionsMenuButton.h"

#include "engine/core/LogLine.h"

OptionsMenuButton::OptionsMenuButton (const juce::String& name) : DrawableButton (name) {}

OptionsMenuButton::~OptionsMenuButton()
{
    menuRequested.disconnectAll();
}

void OptionsMenuButton::setUpForEditor()
{
    setDescription ("Kit and app settings");
    setButtonStyle (juce::DrawableButton::ImageFitted);
    setIconName ("EllipsisCircle.svg");
    setDropDown();
    setTinted();
    setEdgeIndent (3);
}

void OptionsMenuButton::mouseDown (const juce::MouseEvent& e)
{
    pressed = true;
    DrawableButton::mouseDown (e);
}

void OptionsMenuButton::mouseUp (const juce::MouseEvent& e)
{
    if (pressed)
    {
        // Cleared before the signal, so a listener already finds the button released.
        pressed = false;
        // A listener may delete the button; the base class is then not called.
        juce::Component::SafePointer<OptionsMenuButton> self (this);
        menuRequested.fire (e.mods.isAltDown());
        if (self == nullptr)
            return;
    }
    DrawableButton::mouseUp (e);
}

std::unique_ptr<juce::AccessibilityHandler> OptionsMenuButton::createAccessibilityHandler()
{
    // The handler's action carries no modifier keys, so it asks for the plain menu.
    juce::Component::SafePointer<OptionsMenuButton> self (this);
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [self] {
            VANTOR_LOG (1);
            if (self != nullptr)
                self->menuRequested.fire (false);
        }));
}
