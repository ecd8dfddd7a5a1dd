/*
 * Covers the host's content with a dimmed layer, centres a panel on it and sends Escape and clicks
 * on the layer to the host's modal slot. attachTo() has to come first: until it stores the host
 * component, getHost() returns null, and layout and dismissal do nothing. Later size changes of
 * the host or the panel arrive in componentMovedOrResized() and lead back to updateLayout().
 */
#include "ui/toolkit/OverlayModalDialog.h"

#include "ui/toolkit/ColourIds.h"

OverlayModalDialog::OverlayModalDialog (std::unique_ptr<juce::Component> p) : panel (std::move (p))
{
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    if (panel != nullptr)
    {
        panel->addComponentListener (this);
        addAndMakeVisible (*panel);
    }
}

OverlayModalDialog::~OverlayModalDialog()
{
    if (panel != nullptr)
        panel->removeComponentListener (this);
    if (auto* host = hostComponent.getComponent())
        host->removeComponentListener (this);
}

OverlayHost* OverlayModalDialog::getHost() const
{
    // OverlayHost is not itself a Component, hence the cast across. The result is null once the
    // host component is gone.
    return dynamic_cast<OverlayHost*> (hostComponent.getComponent());
}

void OverlayModalDialog::attachTo (OverlayHost& host)
{
    auto& editor = host.getHostComponent();
    hostComponent = &editor;

    setVisible (true);
    host.getOverlayContent().addAndMakeVisible (this);
    toFront (false);
    editor.setAlwaysOnTop (true);
    editor.addComponentListener (this);
    setBounds (0, 0, editor.getWidth(), editor.getHeight());
    updateLayout();

    if (auto* handler = getAccessibilityHandler(); handler != nullptr && ! handler->hasFocus (false))
        handler->grabFocus();
}

void OverlayModalDialog::updateLayout()
{
    auto* host = getHost();
    if (host == nullptr)
        return;

    auto& content = host->getOverlayContent();
    setBounds (0, 0, content.getWidth(), content.getHeight());

    // The content is scaled inside the host: centre the panel in the part that is visible.
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (&content);
    if (panel != nullptr && scale > 0.0f)
    {
        // With content 800 wide at scale 2, 400 units are visible, so a panel 300 wide goes to x =
        // 50.
        const int visibleWidth = (int) ((float) content.getWidth() / scale);
        const int visibleHeight = (int) ((float) content.getHeight() / scale);
        panel->setTopLeftPosition ((visibleWidth - panel->getWidth()) / 2, (visibleHeight - panel->getHeight()) / 2);
    }
    repaint();
}

void OverlayModalDialog::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // updateLayout() moves the panel, and that move is reported here as well. Reacting to size
    // changes only keeps the two from calling each other endlessly.
    if (wasResized)
        updateLayout();
}

void OverlayModalDialog::paint (juce::Graphics& g)
{
    g.fillAll (findColour (OverlayModalOverlayColourId));
    if (panel == nullptr)
        return;

    juce::Path card;
    card.addRoundedRectangle (panel->getBounds().expanded (cardMargin).toFloat(), 10.0f);
    // The shadow goes first so that the card covers its middle.
    juce::DropShadow (juce::Colour (0x4c000000), 10, { 1, 1 }).drawForPath (g, card);
    g.setColour (findColour (juce::AlertWindow::backgroundColourId));
    g.fillPath (card);
}

void OverlayModalDialog::dismissThroughHost()
{
    if (auto* host = getHost())
        host->dismissModalDialog (false);
}

bool OverlayModalDialog::keyPressed (const juce::KeyPress& key)
{
    // Other keys are reported as unused, so JUCE can offer them to the parent components.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    dismissThroughHost();
    return true;
}

void OverlayModalDialog::mouseUp (const juce::MouseEvent&)
{
    dismissThroughHost();
}

std::unique_ptr<juce::AccessibilityHandler> OverlayModalDialog::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}
