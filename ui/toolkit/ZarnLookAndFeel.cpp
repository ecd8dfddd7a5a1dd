/*
 * Draws buttons, combo boxes, popup menus, sliders, tabs and progress bars in a flat style on top
 * of default colours set in the constructor. JUCE calls the draw methods with a component and its
 * geometry; they pick colours, mostly through the component's own findColour(), so that a colour
 * set on one component wins over the default, and then fill and stroke shapes. They store nothing
 * in the object, so what is drawn depends on the arguments, the component's state and, for the
 * moving stripes, the time.
 */
#include "ui/toolkit/ZarnLookAndFeel.h"

#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/Label.h"

#include <cmath>

ZarnLookAndFeel::ZarnLookAndFeel()
{
    // Colours missing from this table keep what the base class gave them. The last entry,
    // outlineColourId, is the one that the button and progress bar outlines read.
    const std::pair<int, juce::Colour> defaults[] {
        { juce::PopupMenu::highlightedBackgroundColourId, AccentYellow },
        { juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff000000) },
        { juce::Slider::textBoxHighlightColourId, AccentYellow },
        { juce::Slider::textBoxOutlineColourId, juce::Colour (0xff555555) },
        { juce::Slider::trackColourId, juce::Colour (0xff000000) },
        { juce::Slider::rotarySliderFillColourId, AccentYellow },
        { juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff000000) },
        { juce::TextEditor::highlightColourId, AccentYellow },
        { juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff000000) },
        { juce::TextButton::buttonColourId, juce::Colour (0xffd5d5d5) },
        { juce::TextButton::buttonOnColourId, AccentYellow },
        { juce::TextButton::textColourOnId, juce::Colour (0xff000000) },
        { juce::ComboBox::backgroundColourId, juce::Colour (0xffd5d5d5) },
        { juce::ComboBox::buttonColourId, juce::Colour (0xff000000) },
        { juce::ComboBox::outlineColourId, juce::Colour (0xff555555) },
        { juce::GroupComponent::outlineColourId, juce::Colour (0xffa0a0a0) },
        { juce::ProgressBar::foregroundColourId, AccentYellow },
        { outlineColourId, juce::Colour (0xff555555) },
    };

    for (const auto& [id, colour] : defaults)
        setColour (id, colour);
}

ZarnLookAndFeel::~ZarnLookAndFeel() = default;

juce::Typeface::Ptr ZarnLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Goes straight to JUCE's default lookup, so a font replacement in a base class's version has
    // no effect.
    return juce::Font::getDefaultTypefaceForFont (font);
}

// A corner is rounded only if neither of its two edges joins a neighbour. With only
// ConnectedOnLeft set, both left corners are square and both right ones round, so joined buttons
// look like one bar.
juce::Path ZarnLookAndFeel::makeButtonShape (float width, float height, float cornerRadius, int connected)
{
    const bool left = (connected & juce::Button::ConnectedOnLeft) != 0;
    const bool right = (connected & juce::Button::ConnectedOnRight) != 0;
    const bool top = (connected & juce::Button::ConnectedOnTop) != 0;
    const bool bottom = (connected & juce::Button::ConnectedOnBottom) != 0;

    juce::Path shape;
    // The inset of half a pixel puts the 1-pixel outline on whole pixels: at width 100 the path
    // runs from 0.5 to 99.5 and its stroke covers 0 to 100.
    shape.addRoundedRectangle (0.5f, 0.5f, width - 1.0f, height - 1.0f, cornerRadius, cornerRadius,
                               ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    return shape;
}

int ZarnLookAndFeel::getCornerRadius (const juce::Component& component)
{
    // A component can carry its own radius in this property. It is read as an integer, so a
    // fraction is dropped.
    return (int) component.getProperties().getWithDefault ("CornerRadius", getDefaultCornerRadius());
}

void ZarnLookAndFeel::drawComboBoxArrows (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    juce::Path arrows;
    // In a 20 by 20 area at the origin the upper arrow has its tip at (10, 5) and its base at y =
    // 9 from x = 6 to 14; the lower one mirrors it, with its tip at (10, 15) and its base at y =
    // 11.
    arrows.addTriangle (x + w * 0.5f, y + h * 0.25f, x + w * 0.7f, y + h * 0.45f, x + w * 0.3f, y + h * 0.45f);
    arrows.addTriangle (x + w * 0.5f, y + h * 0.75f, x + w * 0.7f, y + h * 0.55f, x + w * 0.3f, y + h * 0.55f);
    g.setColour (colour);
    g.fillPath (arrows);
}

void ZarnLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                            bool highlighted, bool down)
{
    const auto shape = makeButtonShape ((float) button.getWidth(), (float) button.getHeight(),
                                        (float) getCornerRadius (button), button.getConnectedEdgeFlags());
    auto colour = background;
    // Down is tested first because JUCE normally reports a pressed button as highlighted too.
    if (down)
        colour = colour.darker (0.15f);
    else if (highlighted)
        colour = colour.brighter (0.15f);

    g.setColour (colour);
    g.fillPath (shape);
    g.setColour (button.findColour (outlineColourId));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

void ZarnLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        juce::Rectangle<int> r (area.getX() + 5, area.getY(), juce::jmax (area.getWidth() - 10, 0),
                                juce::jmax (area.getHeight(), 0));
        // Leaves the two lines around the middle: at height 10 four rows are skipped, the dark
        // line takes row 4 and the light one row 5.
        r.removeFromTop (juce::jmin (r.getHeight() / 2 - 1, r.getHeight()));
        g.setColour (juce::Colour (0x33000000));
        g.fillRect (r.removeFromTop (1));
        g.setColour (juce::Colour (0x66ffffff));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        // The highlight's text colour replaces even a colour passed in for this item.
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    g.setColour (colour);

    // Has to follow setColour(), which would reset the opacity. The tick, the submenu arrow and
    // both texts are drawn with this fill and so fade together.
    if (! isActive)
        g.setOpacity (0.3f);

    auto font = getPopupMenuFont();
    // The text may take at most the row height divided by 1.3: a row of 26 limits the font to 20.
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // The column is a quarter wider than the row is high, but never wider than the row. For a
    // reduced row of 20 it is 25 wide, and the tick's box inside it measures 19 by 14.
    const auto iconWidth = juce::jmin (r.getWidth(), r.getHeight() * 5 / 4);
    const auto iconColumn = r.removeFromLeft (iconWidth);
    const juce::Rectangle<int> inner (iconColumn.getX() + 3, r.getY() + 3, juce::jmax (iconWidth - 6, 0),
                                      juce::jmax (r.getHeight() - 6, 0));

    if (icon != nullptr)
    {
        // The icon sits one box width to the right of the tick, so a ticked item can show both.
        // The text then moves right by the same width.
        icon->drawWithin (g, inner.translated (inner.getWidth(), 0).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::jmin (r.getWidth(), iconWidth - 6));
    }

    if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (inner.toFloat(), true));
    }

    if (hasSubMenu)
    {
        // Measured from the menu font before the row height limited it. With an ascent of 10 the
        // arrow is 6 high and 3.6 wide, in a strip 6 wide.
        const auto arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const auto strip = r.removeFromRight (juce::jmin (r.getWidth(), (int) arrowHeight));
        const auto x0 = (float) strip.getX();
        const auto cy = (float) (r.getY() + r.getHeight() / 2);
        juce::Path arrow;
        arrow.addTriangle (x0, cy - arrowHeight * 0.5f, x0, cy + arrowHeight * 0.5f, x0 + arrowHeight * 0.6f, cy);
        g.fillPath (arrow);
    }

    r.removeFromRight (3);
    // One line only; a scale of 0 makes JUCE use its default limit for squeezing text.
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1, 0.0f);

    if (shortcutKeyText.isNotEmpty())
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
}

juce::Font ZarnLookAndFeel::getPopupMenuFont()
{
    return labelFont;
}

void ZarnLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                    int buttonW, int buttonH, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);

    // With false, focus on a child of the box does not count.
    const bool focused = box.isEnabled() && box.hasKeyboardFocus (false);
    g.setColour (box.findColour (focused ? juce::ComboBox::buttonColourId : juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    drawComboBoxArrows (g, juce::Rectangle<int> (buttonX, buttonY, buttonW, buttonH).toFloat(),
                        box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
}

juce::Font ZarnLookAndFeel::getLabelFont (juce::Label& label)
{
    // Only the program's own Label has this flag. A plain juce::Label gets labelFont whatever font
    // was set on it.
    if (auto* own = dynamic_cast<Label*> (&label); own != nullptr && ! own->usesLookAndFeelFont)
        return label.getFont();

    return labelFont;
}

void ZarnLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float,
                                                  float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // A rectangle 2 pixels thick with a 1-pixel border is completely filled. At height 20 the
    // horizontal track covers rows 9 and 10.
    g.setColour (slider.findColour (juce::Slider::trackColourId));

    // The cross-axis position comes from the size alone.
    if (slider.isHorizontal())
        g.drawRect (x, height / 2 - 1, width, 2, 1);
    else if (slider.isVertical())
        g.drawRect (width / 2 - 1, y, 2, height, 1);
}

void ZarnLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                             float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    auto colour = juce::Colour (slider.isMouseOver() ? 0xffdadada : 0xffd5d5d5);
    // Darkens whichever grey the hover test chose.
    if (slider.isMouseButtonDown())
        colour = colour.darker (0.15f);

    const auto t = (float) getSliderThumbRadius (slider);
    juce::Path thumb;

    // The tip marks the value on the track's centre line. Styles that are neither horizontal nor
    // vertical get no thumb.
    if (slider.isHorizontal())
    {
        const auto cy = (float) height * 0.5f;
        // The body stands above the track: with height 30 and t = 5 the tip is at y = 15 and the
        // base at y = 5, 10 wide.
        thumb.addTriangle (sliderPos, cy, sliderPos - t, cy - 2.0f * t, sliderPos + t, cy - 2.0f * t);
    }
    else if (slider.isVertical())
    {
        const auto cx = (float) width * 0.5f;
        // The body lies to the right of the track: with width 30 and t = 5 the tip is at x = 15
        // and the base at x = 19.5.
        thumb.addTriangle (cx, sliderPos, cx + t - 0.5f, sliderPos - t, cx + t - 0.5f, sliderPos + t);
    }
    else
        return;

    g.setColour (colour);
    g.fillPath (thumb);
    g.setColour (juce::Colour (0xff555555));
    g.strokePath (thumb, juce::PathStrokeType (1.0f));
}

void ZarnLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    const auto side = (float) juce::jmin (width, height);
    // Keeps the ring 2 pixels thick at different sizes: a side of 40 gives 36 / 40 = 0.9, an inner
    // diameter of 36. The test avoids dividing by zero.
    const auto innerProportion = side > 0.0f ? (side - 4.0f) / side : 0.0f;
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat();
    // sliderPos is a proportion here, not a pixel position as in the linear sliders: 0.25 lies a
    // quarter of the way from startAngle to endAngle.
    const auto valueAngle = startAngle + sliderPos * (endAngle - startAngle);

    const auto segment = [&] (float from, float to, int colourId)
    {
        juce::Path pie;
        pie.addPieSegment (area, from, to, innerProportion);
        g.setColour (slider.findColour (colourId));
        g.fillPath (pie);
    };

    // Both segments meet at valueAngle, so together they cover the arc once.
    segment (startAngle, valueAngle, juce::Slider::rotarySliderFillColourId);
    segment (valueAngle, endAngle, juce::Slider::rotarySliderOutlineColourId);
}

void ZarnLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto colour = button.getTabBackgroundColour();
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    auto& bar = button.getTabbedButtonBar();
    const auto orientation = bar.getOrientation();

    // Extended past the bar side so those corners are hidden.
    juce::Rectangle<float> shapeArea;
    // The extension equals the corner radius. For a top tab 30 high the shape ends at y = 35, so
    // its lower curves begin at 30, just outside the button.
    switch (orientation)
    {
        case juce::TabbedButtonBar::TabsAtTop: shapeArea = { 0.5f, 0.5f, w - 1.0f, h + 5.0f - 0.5f }; break;
        case juce::TabbedButtonBar::TabsAtBottom: shapeArea = { 0.5f, -5.0f, w - 1.0f, h + 5.0f - 0.5f }; break;
        case juce::TabbedButtonBar::TabsAtLeft: shapeArea = { 0.5f, 0.5f, w + 5.0f - 1.0f, h - 1.0f }; break;
        case juce::TabbedButtonBar::TabsAtRight: shapeArea = { -5.0f, 0.5f, w + 5.0f - 0.5f, h - 1.0f }; break;
    }

    juce::Path shape;
    shape.addRoundedRectangle (shapeArea, 5.0f);
    g.setColour (colour);
    g.fillPath (shape);

    const bool front = button.getToggleState();
    // The two IDs belong to different enums, so both are cast to int to give the conditional one
    // type.
    g.setColour (bar.findColour (front ? (int) juce::TabbedComponent::outlineColourId
                                       : (int) juce::TabbedButtonBar::tabOutlineColourId));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    const int textId = front ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId;
    juce::Colour textColour;
    // Asks whether a colour is specified before fetching it, because findColour() returns a colour
    // in either case and the contrasting fallback would never be reached.
    if (bar.isColourSpecified (textId))
        textColour = bar.findColour (textId);
    else if (isColourSpecified (textId))
        textColour = findColour (textId);
    else
        textColour = colour.contrasting (1.0f);

    const auto textArea = button.getTextArea().toFloat();
    // The text is laid out horizontally first. On a vertical bar it runs along the tab's height,
    // so the sides change places.
    auto length = textArea.getWidth(), depth = textArea.getHeight();
    if (bar.isVertical())
        std::swap (length, depth);

    juce::TextLayout layout;
    createTabTextLayout (button, length, depth, textColour, layout);

    juce::AffineTransform t;
    switch (orientation)
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            // Turns the text to read upwards from the bottom left. For a text area at (2, 4), 20
            // wide and 60 high, the line's start goes to (2, 64) and its far end to (2, 4).
            t = t.rotated (-juce::MathConstants<float>::halfPi).translated (textArea.getX(), textArea.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            // Turns the text to read downwards from the top right; its depth then extends to the
            // left, back into the text area.
            t = t.rotated (juce::MathConstants<float>::halfPi).translated (textArea.getRight(), textArea.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
            t = t.translated (textArea.getX(), textArea.getY());
            break;
    }

    // The transform stays on g, so the text is drawn last.
    g.addTransform (t);
    layout.draw (g, { length, depth });
}

void ZarnLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                       double progress, const juce::String& textToShow)
{
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

    g.setColour (background);
    g.fillRect (0, 0, width, height);

    if (progress >= 0.0 && progress <= 1.0)
    {
        // Leaves a margin of 3 on each side when full: at width 100 a progress of 1 fills x = 3 to
        // 97 and 0.5 fills 3 to 47. Below 7 pixels nothing is filled.
        const auto p = juce::roundToInt ((double) width * progress);
        g.setColour (foreground);
        g.fillRect (3, 3, p < 7 ? 0 : p - 6, height < 7 ? 0 : height - 6);
    }
    else
    {
        // Stripes that move one pixel every 15 ms.
        const int h = height;
        g.setColour (foreground);
        if (h > 0)
        {
            juce::Path stripes;
            // The offset wraps at h, which is also the distance between stripes, so the motion has
            // no jump. With h = 20 and a counter of 345 the step is 23, the offset 3 and the first
            // stripe starts at x = -3. The h > 0 test guards the remainder and keeps the loop
            // advancing.
            for (int x0 = -(int) ((millisecondCounter() / 15) % (juce::uint32) h); x0 < width + h; x0 += h)
            {
                const auto fx = (float) x0, fh = (float) h;
                stripes.startNewSubPath (fx, 0.0f);
                stripes.lineTo (fx + fh / 2.0f, 0.0f);
                stripes.lineTo (fx, fh);
                stripes.lineTo (fx - fh / 2.0f, fh);
                stripes.closeSubPath();
            }
            g.fillPath (stripes);
        }
        // Covers the stripes on pixels 1 and 2 along the edge. With the outline on pixel 0 this
        // gives the same margin of 3 as the filled bar.
        g.setColour (background);
        g.drawRect (1, 1, width - 2, height - 2, 2);
    }

    g.setColour (bar.findColour (outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    if (textToShow.isNotEmpty())
    {
        auto font = g.getCurrentFont();
        // Keeps 8 pixels of the height free: a bar 20 high limits the text to 12.
        font.setHeight (juce::jmin ((float) (height - 8), font.getHeight()));
        g.setFont (font);
        // Past the half, the centred text lies mostly on the filled part, so it takes a grey that
        // contrasts with the foreground. Values above 1 use this colour as well.
        g.setColour (progress > 0.5 ? foreground.contrasting (1.0f).withSaturation (0.0f)
                                    : bar.findColour (juce::Label::textColourId));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, true);
    }
}
