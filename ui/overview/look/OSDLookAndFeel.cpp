/*
 * Fills the colour table for the overview display and draws its tabs and slider text boxes. The
 * constructor sets the whole table once, and a later scheme change rewrites just the background
 * entry. Components using this look pick the entries up through findColour when they paint. The
 * tab methods share one grey, so the front tab and the line under the bar read as one surface.
 */
#include "ui/overview/look/OSDLookAndFeel.h"

#include "platform/appearance/DesktopAppearance.h"
#include "platform/plugin/PluginEnvironment.h"
#include "ui/toolkit/ColourIds.h"

namespace
{
// Brightening by 0.4 as the framework does it: each channel moves 1 / 1.4 of the way to white.
juce::Colour brightenedByPointFour (juce::Colour c)
{
    // The distance left to white is divided by 1.4. A channel of 0x55 is 85, 170 short of white,
    // and comes out near 133; black comes out near 72.
    return c.brighter (0.4f);
}
} // namespace

OSDLookAndFeel::OSDLookAndFeel()
{
    // Either condition is enough: a host that is forced dark gets the dark background even while
    // the desktop is in light mode.
    const bool dark = isForcedDarkHost (PluginEnvironment::getHostType())
                      || DesktopAppearance::current().isDarkModeActive();
    const juce::Colour accent = AccentYellow;
    const juce::Colour clear (0x00000000);

    setColour (OverviewBackgroundColourId, juce::Colour (dark ? darkBackground : lightBackground));
    setColour (juce::Label::textColourId, accent);
    setColour (juce::Slider::trackColourId, juce::Colours::white);
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::white);
    setColour (juce::Slider::textBoxBackgroundColourId, clear);
    setColour (juce::Slider::textBoxOutlineColourId, clear);
    setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::buttonColourId, juce::Colours::white);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::white);
    setColour (juce::ComboBox::textColourId, juce::Colours::white);
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xfff5f5f5));
    setColour (0x900e403, accent);
    setColour (juce::TextButton::buttonColourId, clear);
    setColour (juce::TextButton::buttonOnColourId, clear);
    setColour (juce::DrawableButton::backgroundColourId, clear);
    setColour (juce::DrawableButton::backgroundOnColourId, clear);
    // CircularProgressComponent reads this entry for its ring, arc and mark, so changing it
    // recolours more than buttons.
    setColour (juce::TextButton::textColourOnId, accent);
    setColour (juce::TextButton::textColourOffId, accent);
}

void OSDLookAndFeel::setColourScheme (bool dark)
{
    setColour (OverviewBackgroundColourId, juce::Colour (dark ? darkBackground : lightBackground));
}

int OSDLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // The height given here is replaced at once by one that follows the tab depth: a depth of 24
    // measures the text at height 20. The width is rounded up before the padding is added, so text
    // 37.2 wide gives 38 + 10 = 48.
    juce::Font font (12.0f);
    font.setHeight ((float) (tabDepth - 4));
    return juce::roundToInt (std::ceil (font.getStringWidthFloat (button.getButtonText()))) + 10;
}

void OSDLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    const bool front = button.isFrontTab();
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    juce::Path shape;
    // The front tab is drawn 5 past the bottom edge, which puts its lower rounded corners outside
    // the button and leaves straight sides meeting the line below. Other tabs stop 2 short of the
    // edge. With a height of 24 the front shape runs from 0.5 to 29, the others from 0.5 to 22.
    shape.addRoundedRectangle (0.5f, 0.5f, w - 1.0f, front ? h + 5.0f - 0.5f : h - 2.5f, 5.0f);

    if (front)
    {
        const juce::Colour fill (0xff555555);
        g.setColour (isMouseOver ? brightenedByPointFour (fill) : fill);
        g.fillPath (shape);
    }
    else if (isMouseOver)
    {
        g.setColour (brightenedByPointFour (juce::Colours::black));
        g.fillPath (shape);
    }
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    const int textId = front ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId;
    auto& bar = button.getTabbedButtonBar();
    // A colour set on the bar itself wins, then one set on this look, then black.
    juce::Colour text = bar.isColourSpecified (textId)  ? bar.findColour (textId)
                        : isColourSpecified (textId) ? findColour (textId)
                                                     : juce::Colours::black;
    g.setColour (text);
    g.setFont (juce::Font (12.0f - 4.0f));

    auto area = juce::Rectangle<int> (1, 1, button.getWidth() - 2, button.getHeight() - 2);
    const auto orientation = bar.getOrientation();
    if (orientation == juce::TabbedButtonBar::TabsAtLeft || orientation == juce::TabbedButtonBar::TabsAtRight)
    {
        // Sideways tabs carry their text turned a quarter to follow the tab.
        const float angle = orientation == juce::TabbedButtonBar::TabsAtLeft ? -juce::MathConstants<float>::halfPi
                                                                               : juce::MathConstants<float>::halfPi;
        const auto centre = area.toFloat().getCentre();
        // Restores the transform on leaving the block, so the rotation touches only this text.
        juce::Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::rotation (angle, centre.x, centre.y));
        // Width and height are swapped about the same centre, so the quarter turn lands the text
        // box exactly on the tab. An area of 18 by 78 is laid out as 78 by 18, which gives the
        // text the long side to fit in.
        auto turned = juce::Rectangle<int> (area.getHeight(), area.getWidth()).withCentre (area.getCentre());
        g.drawFittedText (button.getButtonText(), turned, juce::Justification::centred, 1);
        return;
    }
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 1);
}

void OSDLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int, int)
{
    const int width = bar.getX() + bar.getWidth();
    if (width <= 0)
        return;
    // This must stay the same grey as the front tab's fill in drawTabButton, or a seam shows where
    // the tab meets the line.
    g.setColour (juce::Colour (0xff555555));
    g.fillRect (0, bar.getHeight() - 1, width, 1);
}

juce::Label* OSDLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V3::createSliderTextBox (slider);
    const auto style = slider.getSliderStyle();
    const bool rotary = style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
                        || style == juce::Slider::RotaryVerticalDrag
                        || style == juce::Slider::RotaryHorizontalVerticalDrag;
    // With the box to the right of a knob, left justification starts the text at the edge nearest
    // the knob. Other styles and positions keep the justification the base class chose.
    if (rotary && slider.getTextBoxPosition() == juce::Slider::TextBoxRight
        && label->getJustificationType() != juce::Justification::centredLeft)
        label->setJustificationType (juce::Justification::centredLeft);
    return label;
}
