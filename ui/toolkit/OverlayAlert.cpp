/*
 * Lays out and paints a banner across the top of its parent, and turns two inputs, its own button
 * and mouse-downs seen by a listener on the parent, into one call of the stored callback. show()
 * makes the banner a child of the parent and sizes it from there. After that the parent's resizes
 * run updateBounds(), whose new size leads to resized() and a fresh grid. resized() leaves the
 * text rectangle in textArea for paint(). The parent is held weakly, so code after construction
 * checks it for null.
 */
#include "ui/toolkit/OverlayAlert.h"

#include "ui/toolkit/ColourIds.h"

namespace
{
const juce::Colour bannerButtonText { 0xfff5f5f5 };
constexpr int spacing = 10;
} // namespace

OverlayAlert::OALookAndFeel::OALookAndFeel()
{
    applyButtonColours();
}

void OverlayAlert::OALookAndFeel::setColourScheme (bool dark)
{
    LookAndFeel::setColourScheme (dark);
    // The scheme's text colours would make the buttons unreadable on the banner's blue.
    applyButtonColours();
}

void OverlayAlert::OALookAndFeel::applyButtonColours()
{
    setColour (juce::TextButton::textColourOffId, bannerButtonText);
    setColour (juce::TextButton::textColourOnId, bannerButtonText);
}

void OverlayAlert::OALookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                        bool highlighted, bool down)
{
    auto colour = button.findColour (juce::TextButton::textColourOnId);
    const auto r = button.getLocalBounds().reduced (2).toFloat();

    if (down)
    {
        // Alpha 0x33 is 51 of 255, a fill of 20 percent. It is taken before the hover step, so
        // hovering brightens only the outline.
        g.setColour (colour.withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (r, 5.0f);
    }
    if (highlighted)
        colour = colour.brighter (0.4f);

    g.setColour (colour);
    g.drawRoundedRectangle (r, 5.0f, 1.0f);
}

OverlayAlert::OverlayAlert (const juce::String& text, juce::Component& p) : parent (&p), messageText (text)
{
    message.setText (text);
    dismissButton.setButtonText (TRANS ("Ok"));
    addAndMakeVisible (dismissButton);
    dismissButton.clicked.connect (this, [this] { dismiss(); });

    setAlwaysOnTop (true);
    shadower.setOwner (this);

    // With true the listener also gets events from all nested children of the parent, so a click
    // on a control deep in the view counts too.
    p.addMouseListener (&dismissListener, true);
    dismissListener.dismissed.connect (this, [this] { dismiss(); });
    p.addComponentListener (this);

    setLookAndFeel (&lookAndFeel);
}

OverlayAlert::~OverlayAlert()
{
    // The parent holds plain pointers to both listeners, so they must be taken back while it still
    // exists.
    if (auto* p = parent.getComponent())
    {
        p->removeComponentListener (this);
        p->removeMouseListener (&dismissListener);
    }
    // The added components are shared and may outlive the banner.
    removeAllChildren();
    // The look-and-feel is a member and dies before the Component base, which must not keep
    // pointing at it.
    setLookAndFeel (nullptr);
}

void OverlayAlert::setOnDismiss (std::function<void()> callback)
{
    onDismiss = std::move (callback);
}

// Runs a local copy, because deleting the banner destroys onDismiss too. No member is touched
// after the call.
void OverlayAlert::dismiss()
{
    // The holder usually deletes the banner from inside the callback.
    if (auto callback = onDismiss)
        callback();
}

void OverlayAlert::addComponent (std::shared_ptr<juce::Component> component)
{
    if (component == nullptr)
        return;
    addAndMakeVisible (*component);
    components.push_back (std::move (component));
    resized();
}

void OverlayAlert::setButtonColumn (juce::Grid::TrackInfo track)
{
    buttonColumn = track;
    if (isVisible())
        resized();
}

void OverlayAlert::show()
{
    setVisible (true);
    if (auto* p = parent.getComponent())
        p->addAndMakeVisible (this);
    updateBounds();
}

void OverlayAlert::updateBounds()
{
    if (auto* p = parent.getComponent())
    {
        const int w = p->getWidth();
        // A parent 520 wide gives a height of 37, one 519 wide gives 77.
        setBounds (0, 0, w, w >= wideMinimumWidth ? wideHeight : narrowHeight);
    }
}

void OverlayAlert::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (wasResized && &c == parent.getComponent())
        updateBounds();
}

void OverlayAlert::resized()
{
    if (getWidth() == 0 || getHeight() == 0)
        return;

    using Fr = juce::Grid::Fr;
    using Px = juce::Grid::Px;
    juce::Grid grid;
    grid.columnGap = Px (spacing);
    grid.rowGap = Px (spacing);

    const auto extras = (int) components.size();
    juce::GridItem textCell;

    if (getWidth() >= wideMinimumWidth)
    {
        grid.templateRows = { juce::Grid::TrackInfo (Fr (1)) };
        grid.templateColumns = { juce::Grid::TrackInfo (Fr (1)) };
        for (int i = 0; i <= extras; ++i)
            grid.templateColumns.add (buttonColumn);
    }
    else
    {
        // The height of 77 less two margins of 10, the gap of 10 and the button row of 30 leaves
        // 17 for the text, as much as the single wide row has (37 - 20).
        grid.templateRows = { juce::Grid::TrackInfo (Fr (1)), juce::Grid::TrackInfo (Px (30)) };
        for (int i = 0; i <= extras; ++i)
            grid.templateColumns.add (juce::Grid::TrackInfo (Fr (1)));
        if (extras > 0)
            textCell = textCell.withArea (1, 1, 2, extras + 2);
    }

    grid.items.add (textCell);
    grid.items.add (juce::GridItem (dismissButton));
    for (auto& c : components)
        grid.items.add (juce::GridItem (*c));

    grid.performLayout (getLocalBounds().reduced (spacing));
    // The text cell has no component, so its bounds are read back here. It must stay the first
    // item.
    textArea = grid.items.getReference (0).currentBounds;
}

void OverlayAlert::paint (juce::Graphics& g)
{
    g.fillAll (findColour (OverlayAlertBackgroundColourId));

    message.setFont (juce::Font (12.0f));
    message.setColour (findColour (OverlayAlertTextColourId));
    message.setJustification (juce::Justification::centredLeft);

    // Lines wrap and nothing is cut off with an ellipsis; what does not fit is clipped.
    juce::TextLayout layout;
    layout.createLayout (message, textArea.getWidth(), 10000000.0f);
    layout.draw (g, textArea);
}
