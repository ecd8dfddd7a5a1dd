/*
 * Wraps an icon in a learn target that holds no command of its own: the owner sets the table, key
 * and target. Presses go to the consumer's handler, and a changed assignment comes back as a
 * repaint.
 */
#include "mapping/learn/BrowseButtonMappingPlaceholder.h"

BrowseButtonMappingPlaceholder::BrowseButtonMappingPlaceholder (std::shared_ptr<AssignmentDispatcher> dispatcherToUse)
    : AssignmentConsumer (std::move (dispatcherToUse))
{
    setFlags (hasSecondary);
    setInterceptsMouseClicks (true, false);
    addAndMakeVisible (icon);
    icon.setTinted(); // reloads the icon in the text colours
    icon.addMouseListener (this, true);
}

BrowseButtonMappingPlaceholder::~BrowseButtonMappingPlaceholder()
{
    // The icon is a member and still exists here; it is destroyed after this body.
    icon.removeMouseListener (this);
}

void BrowseButtonMappingPlaceholder::mouseDown (const juce::MouseEvent& e)
{
    handleMouseDown (e);
}

// Painting after the children keeps the highlight and mapping texts on top of the icon.
void BrowseButtonMappingPlaceholder::paintOverChildren (juce::Graphics& g)
{
    paintAssignmentOverlay (g, *this, getLocalBounds());
}

void BrowseButtonMappingPlaceholder::resized()
{
    icon.setBounds (2, 2, juce::jmax (0, getWidth() - 4), juce::jmax (0, getHeight() - 4));
}

void BrowseButtonMappingPlaceholder::assignmentChanged()
{
    repaint();
}

void BrowseButtonMappingPlaceholder::showAssignmentMenu (juce::Array<juce::PopupMenu::Item> items)
{
    juce::PopupMenu menu;
    for (auto& item : items)
        menu.addItem (std::move (item));
    menu.showMenuAsync (juce::PopupMenu::Options());
}
