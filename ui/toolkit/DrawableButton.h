#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// The program's icon button: icons from IconLoader by file name drawn on the normal button
// background, optionally tinted by the button's text colours, with an optional drop-down arrow,
// and its mouse and click events as signals.
class DrawableButton : public juce::DrawableButton, private juce::Button::Listener, public Object
{
public:
    enum ColourIds
    {
        // Set on a tinted button for a separate icon colour while the mouse is over it.
        iconOverColourId = (int) 0xffede001,
    };

    // Beyond this many pixels a drag may swallow the click that ends it.
    static constexpr int clickDragThreshold = 20;

    explicit DrawableButton (const juce::String& name);
    ~DrawableButton() override;

    juce::String getTypeName() const override { return "DrawableButton"; }

    void setIconName (const juce::String& name);
    const juce::String& getIconName() const noexcept { return iconName; }
    // The icon for the toggled-on state; empty means the normal icon.
    void setOnIconName (const juce::String& name);
    juce::String getEffectiveOnIconName() const { return onIconName.isNotEmpty() ? onIconName : iconName; }

    // Recolours the icons' black from the text colours of the off and on states.
    void setTinted();
    bool isTinted() const noexcept { return tinted; }

    // Shows a drop-down arrow over the image and clicks on mouse-down without taking the focus.
    void setDropDown();
    bool hasDropDown() const noexcept { return hasDropDownArrow; }

    // A click that ends a drag further than clickDragThreshold pixels is dropped.
    void setIgnoresClickAfterDrag() { ignoresClickAfterDrag = true; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paintOverChildren (juce::Graphics&) override;
    void colourChanged() override;

    Nano::Signal<void()> pressed;
    Nano::Signal<void()> released;
    Nano::Signal<void (juce::ModifierKeys)> releasedWithModifiers;
    Nano::Signal<void()> clicked;
    Nano::Signal<void()> releasedWhileDisabled;
    Nano::Signal<void (bool)> toggled;

private:
    void buttonClicked (juce::Button*) override;
    void updateImages();

    bool hasDropDownArrow = false;
    std::unique_ptr<juce::Drawable> dropDownArrow;
    juce::String iconName, onIconName;
    bool tinted = false;
    bool ignoresClickAfterDrag = false;
    bool draggedFar = false;
};
