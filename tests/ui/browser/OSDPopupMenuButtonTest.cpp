/*
 * Checks the layout, hit areas, colours and presses of the small display widgets without an editor
 * or a processor. Mouse events are built by hand and passed directly to the handlers, and the
 * expected coordinates follow from the fixed bounds each test sets. The fixture holds only the
 * look, whose colours the tests compare against. The last test puts the widgets together on one
 * dark component and writes a picture of them at two scales.
 */
#include "ui/browser/CarouselIndicator.h"
#include "ui/browser/OSDPopupMenuButton.h"
#include "ui/browser/SampleLabel.h"
#include "ui/toolkit/ColourIds.h"

#include "BrowserFixtures.h"

#include <gtest/gtest.h>

namespace
{

struct DisplayButtons : ::testing::Test
{
    vantor::test::ScopedBrowserLook look;
};

TEST_F (DisplayButtons, ClicksCountOnlyOnTheTextAndArrow)
{
    OSDPopupMenuButton button;
    button.setBounds (0, 0, 200, 22);
    int presses = 0;
    button.onPress = [&] { ++presses; };

    // Without text the whole button takes clicks.
    EXPECT_EQ (button.getContentBounds(), juce::Rectangle<float> (0.0f, 0.0f, 200.0f, 22.0f));
    EXPECT_TRUE (button.hitTest (1, 1));
    // Calling mouseDown directly bypasses hitTest, so this shows only that one press runs onPress
    // once. Which points take clicks is checked through hitTest itself.
    button.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button,
                                        &button, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (presses, 1);

    // Right-justified: the bezel ends 2.5 px from the right and holds the text plus 22 px.
    button.setText ("Sample");
    // The text width depends on the font, so only the right edge is checked exactly (200 - 2.5 =
    // 197.5) and the width merely has to lie between 22 and 200. Once there is text, x 2 falls
    // left of the content and is no longer clickable, while x 190 still is.
    const auto content = button.getContentBounds();
    EXPECT_FLOAT_EQ (content.getRight(), 197.5f);
    EXPECT_GT (content.getWidth(), 22.0f);
    EXPECT_LT (content.getWidth(), 200.0f);
    EXPECT_EQ (button.getBackgroundBounds(), content.translated (5.0f, 0.0f));
    EXPECT_FALSE (button.hitTest (2, 10));
    EXPECT_TRUE (button.hitTest (190, 10));
    // Measured from the button's own right edge, not from the content's 197.5: 200 - 22 = 178.
    EXPECT_EQ (button.getArrowBounds(), juce::Rectangle<float> (178.0f, 0.0f, 22.0f, 22.0f));

    // Left-justified: content from x 5, arrows in its right 20 px.
    OSDPopupMenuButton left;
    left.setJustification (juce::Justification::centredLeft);
    left.setBounds (0, 0, 200, 22);
    left.setText ("Drums");
    const auto leftContent = left.getContentBounds();
    EXPECT_FLOAT_EQ (leftContent.getX(), 5.0f);
    // Here the arrows follow the text instead of the button's edge: content of width w runs from 5
    // to 5 + w, and the arrow area from w - 15 to 5 + w.
    EXPECT_EQ (left.getArrowBounds(), leftContent.withTrimmedLeft (leftContent.getWidth() - 20.0f));
}

TEST_F (DisplayButtons, ArrowsAndChevronSitInTheArrowArea)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 22.0f, 20.0f);
    // The area's centre is (11, 10). The pair of arrows is 6.4 wide and 10 high around it, hence
    // 7.8 to 14.2 and 5 to 15.
    const auto arrows = OSDPopupMenuButton::makePopupArrows (area).getBounds();
    EXPECT_NEAR (arrows.getX(), 7.8f, 1.0e-4f);
    EXPECT_NEAR (arrows.getRight(), 14.2f, 1.0e-4f);
    EXPECT_NEAR (arrows.getY(), 5.0f, 1.0e-4f);
    EXPECT_NEAR (arrows.getBottom(), 15.0f, 1.0e-4f);

    // 3 wide and 8 high around the same centre, which leaves 6 px above and below. The 4 px area
    // that follows is less than those two margins together, so the height has to stop at zero and
    // not turn negative.
    EXPECT_EQ (OSDPopupMenuButton::makeChevron (area).getBounds(), juce::Rectangle<float> (9.5f, 6.0f, 3.0f, 8.0f));
    // Too small an area folds the chevron to a point's height.
    EXPECT_EQ (OSDPopupMenuButton::makeChevron ({ 0.0f, 0.0f, 0.0f, 4.0f }).getBounds().getHeight(), 0.0f);
}

TEST_F (DisplayButtons, AnActiveButtonKeepsTheHighlightColour)
{
    // Makes the active state a plain switch, so the test needs no popup to turn it on and off.
    struct Active : OSDPopupMenuButton
    {
        bool isActive() const override { return active; }
        bool active = true;
    } button;
    button.setBounds (0, 0, 120, 22);
    button.setText ("Kicks");

    juce::Component parent;
    parent.addAndMakeVisible (button);
    // No mouse event has been sent yet: being active is enough for the highlight.
    EXPECT_EQ (button.getTextColour(), look.lf.findColour (OSDPopupMenuButtonHighlightTextColourId));

    button.active = false;
    // On this exit an inactive button falls back to the label text colour.
    button.mouseExit (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button,
                                        &button, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false));
    EXPECT_EQ (button.getTextColour(), look.lf.findColour (juce::Label::textColourId));
}

TEST_F (DisplayButtons, TheSampleLabelLaysOutItsTextAndReportsPresses)
{
    SampleLabel label;
    label.setBounds (0, 0, 150, 20);
    label.setFont (juce::Font (12.0f));
    label.setText ("kick 1.wav");
    EXPECT_EQ (label.getText(), "kick 1.wav");
    const auto text = label.getTextBounds();
    EXPECT_GT (text.getWidth(), 10.0f);
    EXPECT_TRUE (label.getLocalBounds().toFloat().contains (text));
    EXPECT_FLOAT_EQ (text.getX(), 0.0f);

    int clicks = 0;
    label.clicked.connect ([&] { ++clicks; });
    label.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &label,
                                       &label, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
    // The press alone fires the signal, with no mouseUp needed.
    EXPECT_EQ (clicks, 1);
}

} // namespace

namespace
{

TEST_F (DisplayButtons, ScreenshotsOfTheButtonsLabelAndPageDotsAtBothScales)
{
    // Declared before the widgets, so they are destroyed first and detach themselves from a parent
    // that still exists.
    struct Display : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff020202)); }
    } display;
    display.setSize (240, 90);
    display.setColour (OverviewBackgroundColourId, juce::Colour (0xff020202));

    OSDPopupMenuButton sample, folder;
    sample.setBounds (120, 4, 116, 22);
    sample.setText ("Sample");
    folder.setJustification (juce::Justification::centredLeft);
    // This button takes the disclosure style, the left justification and the highlight, so the
    // picture shows it beside a button with the defaults.
    folder.setDisclosureStyle();
    folder.setHighlighted();
    folder.setBounds (4, 4, 116, 22);
    folder.setText ("Kicks");
    SampleLabel name;
    name.setBounds (8, 32, 200, 20);
    name.setText ("kick 1.wav");
    CarouselIndicator dots;
    dots.setBounds (20, 60, 200, 10);
    // The count goes in before the index, so 6 is within range when it arrives.
    dots.setPageCount (12);
    dots.setPageIndex (6);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (juce::Component* c : { (juce::Component*) &sample, (juce::Component*) &folder, (juce::Component*) &name, (juce::Component*) &dots })
        display.addAndMakeVisible (c);
    dots.setColour (CarouselIndicatorPillColourId, juce::Colour (0x80020202));

    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = display.createComponentSnapshot (display.getLocalBounds(), true, scale);
        // 240 pixels at scale 1 and 480 at scale 2. Only the width is asserted; how the widgets
        // look is left to whoever opens the picture.
        EXPECT_EQ (image.getWidth(), juce::roundToInt (240 * scale));
        vantor::test::writeScreenshot (image, "browser-display-widgets@" + juce::String ((int) scale) + "x.png");
    }
}

} // namespace
