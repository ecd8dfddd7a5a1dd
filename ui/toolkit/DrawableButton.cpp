/*
 * Draws cached icons as a button's images and re-emits its mouse and click events as signals.
 * setIconName, setOnIconName and setTinted all go through colourChanged, which rebuilds the
 * images; a new parent does so too. Where more work follows a callback, a tracked pointer tells
 * whether a slot has deleted the button.
 */
#include "ui/toolkit/DrawableButton.h"

#include "engine/core/TrackedPointer.h"
#include "ui/toolkit/IconLoader.h"

namespace
{
// Gives the button a drawable of its own: the loader's are shared, and paintOverChildren recolours
// the arrow in place.
std::unique_ptr<juce::Drawable> copyOf (const std::shared_ptr<juce::Drawable>& drawable)
{
    return drawable != nullptr ? drawable->createCopy() : nullptr;
}
} // namespace

DrawableButton::DrawableButton (const juce::String& name)
    : juce::DrawableButton (name, juce::DrawableButton::ImageOnButtonBackground)
{
    addListener (this);
    setEdgeIndent (1);
}

DrawableButton::~DrawableButton()
{
    removeListener (this);
}

void DrawableButton::setIconName (const juce::String& name)
{
    iconName = name;
    colourChanged();
}

void DrawableButton::setOnIconName (const juce::String& name)
{
    onIconName = name;
    colourChanged();
}

void DrawableButton::setTinted()
{
    tinted = true;
    colourChanged();
}

void DrawableButton::colourChanged()
{
    juce::DrawableButton::colourChanged();
    updateImages();
}

void DrawableButton::updateImages()
{
    repaint();
    // Without a normal icon the images set earlier stay.
    if (iconName.isEmpty())
        return;

    if (! tinted)
    {
        const auto normal = IconLoader::get (iconName);
        const auto on = IconLoader::get (getEffectiveOnIconName());
        // The framework's button copies the drawables, so these shared pointers may end with the
        // scope.
        setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
        return;
    }

    // The lookup can reach into the parents, so the tint may change when the button moves to
    // another parent.
    const auto off = findColour (juce::TextButton::textColourOffId, true);
    const auto onColour = findColour (juce::TextButton::textColourOnId, true);
    const auto normal = IconLoader::getColoured (IconLoader::IconSpec (iconName).withColour (off));
    const auto on = IconLoader::getColoured (IconLoader::IconSpec (getEffectiveOnIconName()).withColour (onColour));

    // Unless the over colour is set on this button itself this stays null, and an off button keeps
    // its normal image on hover.
    std::shared_ptr<juce::Drawable> over;
    if (isColourSpecified (iconOverColourId))
        over = IconLoader::getColoured (IconLoader::IconSpec (iconName).withColour (findColour (iconOverColourId, true)));

    setImages (normal.get(), over.get(), nullptr, nullptr, on.get());
}

void DrawableButton::setDropDown()
{
    hasDropDownArrow = true;
    dropDownArrow = copyOf (IconLoader::get ("DropDownArrow.svg"));
    setMouseClickGrabsKeyboardFocus (false);
    setTriggeredOnMouseDown (true);
}

void DrawableButton::mouseDown (const juce::MouseEvent& e)
{
    draggedFar = false;
    TrackedPointer<DrawableButton> self (this);
    juce::DrawableButton::mouseDown (e);
    // Comes after the framework's handling, so a button that triggers on mouse-down emits clicked
    // before pressed.
    if (self != nullptr && isEnabled())
        pressed();
}

void DrawableButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::DrawableButton::mouseDrag (e);
    // Stays set until the next press, so a drag that returns to its start still counts. A distance
    // of 20 does not count, 21 does.
    if (e.getDistanceFromDragStart() > clickDragThreshold)
        draggedFar = true;
}

void DrawableButton::mouseUp (const juce::MouseEvent& e)
{
    TrackedPointer<DrawableButton> self (this);

    // The framework's mouseUp turns a release into a click; passing it over drops clicked and
    // toggled, while the release signals below are still emitted.
    if (ignoresClickAfterDrag && draggedFar)
    {
        // The framework's release without its click: the state follows the mouse.
        setState (isEnabled() && isMouseOver() ? buttonOver : buttonNormal);
    }
    else
        juce::DrawableButton::mouseUp (e);

    if (self == nullptr)
        return;

    if (! isEnabled())
    {
        releasedWhileDisabled();
        return;
    }

    released();
    if (self != nullptr)
        releasedWithModifiers (e.mods);
}

void DrawableButton::buttonClicked (juce::Button*)
{
    TrackedPointer<DrawableButton> self (this);
    clicked();
    // Emitted on every click, with an unchanged state if the click does not toggle.
    if (self != nullptr)
        toggled (getToggleState());
}

void DrawableButton::parentHierarchyChanged()
{
    juce::DrawableButton::parentHierarchyChanged();
    updateImages();
}

void DrawableButton::lookAndFeelChanged()
{
    juce::DrawableButton::lookAndFeelChanged();
    // Only a fresh copy has black left for the next paint to recolour.
    if (hasDropDownArrow)
        dropDownArrow = copyOf (IconLoader::get ("DropDownArrow.svg"));
}

void DrawableButton::paintOverChildren (juce::Graphics& g)
{
    if (! hasDropDownArrow || getStyle() != juce::DrawableButton::ImageOnButtonBackground || dropDownArrow == nullptr)
        return;

    // After the first paint no black is left: the colour holds until the next fresh copy.
    dropDownArrow->replaceColour (juce::Colours::black, findColour (juce::ComboBox::arrowColourId, false));
    const auto area = juce::Rectangle<int> (2, 2, juce::jmax (getWidth() - 4, 0), juce::jmax (getHeight() - 4, 0));
    dropDownArrow->drawWithin (g, area.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}
