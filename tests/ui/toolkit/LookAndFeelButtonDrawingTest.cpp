/*
 * Draws buttons, combo boxes, popup menu items and editor outlines into a recording context and
 * checks the recorded operations instead of pixels. The fixture supplies the look-and-feel lf, the
 * graphics object g and the context behind it. Each draw adds to context.ops, and the tests filter
 * that list by kind and compare order, bounds and colours. Because the list keeps growing, a test
 * that draws again clears it first. Size and position methods are called directly and compared
 * with worked-out numbers.
 */
#include "ui/toolkit/LookAndFeel.h"

#include "RecordedDrawing.h"
#include "RecordingContext.h"
#include "ToolkitFixtures.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::RecordingContext;
using vantor::test::ScopedFakeDesktop;
using Kind = RecordingContext::Kind;

// Adds nothing to the shared fixture. TEST_F uses the struct's name as the suite name, so these
// tests are reported under Drawing.
struct Drawing : vantor::test::RecordedDrawing
{
};

// Compares position and size separately, because the bounds of rounded and stroked shapes carry
// small float errors. Each failure prints the whole actual rectangle.
void expectRect (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance = 0.01f)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << actual.toString();
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << actual.toString();
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance) << actual.toString();
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance) << actual.toString();
}

TEST_F (Drawing, TextButtonBackgroundInTheDarkScheme)
{
    juce::TextButton button;
    button.setLookAndFeel (&lf);
    button.setSize (100, 30);

    for (const bool highlighted : { false, true })
    {
        context.ops.clear();
        // Red is passed as the background colour but must not show up: the expected fill is
        // 0xff222222.
        lf.drawButtonBackground (g, button, juce::Colours::red, highlighted, false);
        const auto paths = context.ofKind (Kind::path);
        ASSERT_EQ (paths.size(), 2u);

        // The 100 x 30 button is inset by half a pixel on each side, which leaves 99 x 29 and
        // centres a 1 px outline on whole pixels.
        expectRect (paths[0].bounds, { 0.5f, 0.5f, 99.0f, 29.0f });
        ASSERT_TRUE (paths[0].isGradient());
        const auto& gradient = *paths[0].fill.gradient;
        const juce::Colour fill (0xff222222);
        EXPECT_EQ (gradient.getColour (0), fill.brighter (0.07f));
        EXPECT_EQ (gradient.getColour (1), fill);
        EXPECT_EQ (gradient.point1, juce::Point<float> (0.0f, 0.0f));
        // The gradient is 50 px long whatever the button's height, so a button of 30 px ends 60
        // per cent of the way towards the plain fill.
        EXPECT_EQ (gradient.point2, juce::Point<float> (0.0f, 50.0f));

        // The outline's stroke reaches half its width beyond the shape.
        const auto half = highlighted ? 0.5f : 0.35f;
        // The values stand for strokes of 1.0 px when highlighted and 0.7 px otherwise, so
        // highlighting thickens the outline and leaves its colour alone.
        EXPECT_EQ (paths[1].colour().getARGB(), 0xff555555u);
        expectRect (paths[1].bounds, juce::Rectangle<float> (0.5f, 0.5f, 99.0f, 29.0f).expanded (half), 0.02f);
    }
}

TEST_F (Drawing, ButtonFillColourRules)
{
    struct Case
    {
        const char* what;
        juce::uint32 colour;
        bool enabled, down, toggled;
        juce::uint32 expected;
    };
    const juce::uint32 on = 0xff0e0e0e;
    // Disabling scales the alpha to 60 per cent, so 0xff becomes 0x99 and a transparent colour
    // stays at 0. Pressing darkens the colour. The toggled colour replaces both, as the last two
    // cases show by combining it with down and with disabled.
    const Case cases[] {
        { "plain", 0xff222222, true, false, false, 0xff222222 },
        { "disabled opaque", 0xff222222, false, false, false, 0x99222222 },
        { "disabled transparent", 0x00222222, false, false, false, 0x00222222 },
        { "down", 0xff8c8c8c, true, true, false, juce::Colour (0xff8c8c8c).darker (0.4f).getARGB() },
        { "toggled while down", 0xff222222, true, true, true, on },
        { "toggled and disabled", 0xff222222, false, false, true, on },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setLookAndFeel (&lf);
        button.setSize (40, 20);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (c.colour));
        button.setEnabled (c.enabled);
        button.setToggleState (c.toggled, juce::dontSendNotification);

        context.ops.clear();
        lf.drawButtonBackground (g, button, juce::Colours::red, false, c.down);
        const auto paths = context.ofKind (Kind::path);
        ASSERT_FALSE (paths.empty()) << c.what;
        // The gradient ends in the fill colour itself.
        EXPECT_EQ (paths[0].fill.gradient->getColour (1).getARGB(), c.expected) << c.what;
    }
}

TEST_F (Drawing, CornersFollowConnectedSidesAndCornerRadius)
{
    struct Case
    {
        int connected;
        int cornerRadius; // -1: the default
        bool square[4]; // top-left, top-right, bottom-left, bottom-right
    };
    using B = juce::Button;
    // Connecting one side squares the two corners on that side, so top and bottom together square
    // all four. A radius of 0 does the same without any connection.
    const Case cases[] {
        { 0, -1, { false, false, false, false } },
        { B::ConnectedOnLeft, -1, { true, false, true, false } },
        { B::ConnectedOnRight, -1, { false, true, false, true } },
        { B::ConnectedOnTop | B::ConnectedOnBottom, -1, { true, true, true, true } },
        { 0, 0, { true, true, true, true } },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setSize (60, 24);
        button.setConnectedEdges (c.connected);
        // The property is left off entirely for -1, so those cases exercise the default radius and
        // not a stored value.
        if (c.cornerRadius >= 0)
            button.getProperties().set ("CornerRadius", c.cornerRadius);

        context.ops.clear();
        lf.drawButtonBackground (g, button, {}, false, false);
        const auto shape = context.ofKind (Kind::path)[0].path;
        // Just inside each corner of the shape: filled only when the corner is square.
        const juce::Point<float> corners[] { { 0.6f, 0.6f }, { 59.4f, 0.6f }, { 0.6f, 23.4f }, { 59.4f, 23.4f } };
        // The shape is inset by 0.5, so each probe lies 0.1 px inside two of its edges, for
        // example at 59.4 against an edge at 59.5. A rounded corner leaves that spot empty.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (shape.contains (corners[i]), c.square[i]) << "flags " << c.connected << " corner " << i;
    }

    // Combo boxes ignore the property and stay rounded.
    juce::ComboBox box;
    box.setSize (60, 24);
    box.getProperties().set ("CornerRadius", 0);
    context.ops.clear();
    lf.drawComboBox (g, 60, 24, false, 40, 0, 20, 24, box);
    EXPECT_FALSE (context.ofKind (Kind::path)[0].path.contains (0.6f, 0.6f));
}

TEST_F (Drawing, ToggleButtonKeepsItsBoxAndBaselineAtAnyHeight)
{
    juce::ToggleButton toggle ("Loop");
    toggle.setLookAndFeel (&lf);
    toggle.setSize (120, 30);
    toggle.setToggleState (true, juce::dontSendNotification);

    lf.drawToggleButton (g, toggle, false, false);
    const auto paths = context.ofKind (Kind::path);
    ASSERT_GE (paths.size(), 3u);
    // The box: a 14 px square at (2, 2) drawn from its half-pixel inset.
    expectRect (paths[0].bounds, { 2.5f, 2.5f, 13.0f, 13.0f });
    // The gradient starts at the top of the box and runs 34 px down, well past the box itself, so
    // just the first part of it is visible.
    EXPECT_EQ (paths[0].fill.gradient->point1, juce::Point<float> (2.0f, 2.0f));
    EXPECT_EQ (paths[0].fill.gradient->point2, juce::Point<float> (2.0f, 36.0f));

    const auto glyphs = context.ofKind (Kind::glyph);
    ASSERT_FALSE (glyphs.empty());
    // Baseline and indent are fixed numbers: the text starts 8 px right of the box, which ends at
    // 2 + 14 = 16, and it is not centred in the 30 px height.
    EXPECT_FLOAT_EQ (glyphs[0].origin.y, 13.0f);
    EXPECT_FLOAT_EQ (glyphs[0].origin.x, 24.0f);
    EXPECT_EQ (glyphs[0].colour().getARGB(), 0xffffffffu);
}

TEST_F (Drawing, RadioTickBoxIsARoundBoxWithADot)
{
    juce::ToggleButton radio ("A");
    // A radio button is the same class as a toggle button, and the group id is what sets it apart
    // here.
    radio.setRadioGroupId (7);
    lf.drawTickBox (g, radio, 2.0f, 2.0f, 14.0f, 14.0f, true, true, false, false);
    const auto paths = context.ofKind (Kind::path);
    ASSERT_EQ (paths.size(), 3u);
    expectRect (paths[0].bounds, { 2.0f, 2.0f, 14.0f, 14.0f });
    // The 6 px dot is centred on (9, 9), which is also the centre of the 14 px box at (2, 2).
    expectRect (paths[2].bounds, { 6.0f, 6.0f, 6.0f, 6.0f });
}

TEST_F (Drawing, PopupItemSizesAreFixed)
{
    const juce::PopupMenu::Options options;
    const auto font = lf.getPopupMenuFont();
    // The item height must come out as 20 for each of these, while the standard height still
    // affects the width.
    for (const int standard : { 0, 14, 30 })
    {
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSizeWithOptions ("Open Kit...", false, standard, w, h, options);
        EXPECT_EQ (h, 20) << standard;

        // Zero means no standard height, so one is derived from the font: 14 * 1.3 = 18.2, rounded
        // to 18.
        const int itemHeight = standard > 0 ? standard : juce::roundToInt (font.getHeight() * 1.3f);
        auto measured = font;
        // The font shrinks when it is too tall for the item. For 18 the limit is about 13.85, so
        // 14 is reduced a little; for 14 it is about 10.77; for 30 it is about 23, and the font
        // stays at 14.
        if (measured.getHeight() > (float) itemHeight / 1.3f)
            measured.setHeight ((float) itemHeight / 1.3f);
        EXPECT_EQ (w, (int) std::ceil (measured.getStringWidthFloat ("Open Kit...")) + 2 * itemHeight + 40) << standard;

        // A separator ignores both the text and the standard height, so its size is the same in
        // every round.
        lf.getIdealPopupMenuItemSizeWithOptions ({}, true, standard, w, h, options);
        EXPECT_EQ (h, 8);
        EXPECT_EQ (w, 90);
    }
    EXPECT_EQ (lf.getPopupMenuBorderSize(), 5);
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
}

TEST_F (Drawing, PopupItemHighlightAndInactiveOpacity)
{
    const juce::Rectangle<int> area (0, 0, 200, 20);

    // The flags after the area are separator, active, highlighted, ticked and sub-menu, in that
    // order.
    lf.drawPopupMenuItem (g, area, false, true, true, false, false, "Item", {}, nullptr, nullptr);
    auto paths = context.ofKind (Kind::path);
    ASSERT_FALSE (paths.empty());
    // The rounded highlight, then the inner one over the narrowed area reduced by 1.
    expectRect (paths[0].bounds, { 5.0f, 0.0f, 190.0f, 20.0f });
    const auto rects = context.ofKind (Kind::rect);
    ASSERT_FALSE (rects.empty());
    // The narrowed area runs from x = 10 to 190. Reducing it by 1 gives 11 to 189, a width of 178,
    // and a height of 20 - 2 = 18.
    expectRect (rects[0].bounds, { 11.0f, 1.0f, 178.0f, 18.0f });

    context.ops.clear();
    // Still flagged as highlighted, but inactive, which is what has to suppress the highlight.
    lf.drawPopupMenuItem (g, area, false, false, true, true, true, "Item", {}, nullptr, nullptr);
    // Inactive: no rounded highlight, and everything after the inner fill at 0.3.
    EXPECT_EQ (context.ops.front().kind, Kind::rect);
    // Makes sure that something follows the inner fill, since the loop below would pass without
    // checking anything otherwise.
    ASSERT_GT (context.ops.size(), 2u);
    for (size_t i = 1; i < context.ops.size(); ++i)
        EXPECT_FLOAT_EQ (context.ops[i].opacity, 0.3f) << i;
    // Tick and sub-menu arrow are among them.
    EXPECT_GE (context.ofKind (Kind::path).size(), 2u);
}

TEST_F (Drawing, SeparatorAndSectionHeaderLines)
{
    lf.drawPopupMenuItem (g, { 0, 0, 100, 8 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    auto rects = context.ofKind (Kind::rect);
    ASSERT_EQ (rects.size(), 2u);
    // The dark and the light line sit next to each other around the middle of the 8 px item, at y
    // = 3 and 4, each 15 px in from both sides: 100 - 30 = 70.
    expectRect (rects[0].bounds, { 15.0f, 3.0f, 70.0f, 1.0f });
    EXPECT_EQ (rects[0].colour().getARGB(), 0x33000000u);
    expectRect (rects[1].bounds, { 15.0f, 4.0f, 70.0f, 1.0f });
    EXPECT_EQ (rects[1].colour().getARGB(), 0x66ffffffu);

    // The line must have the same colour in both schemes. The area starts at y = 40 to show that
    // the line follows the area and is not drawn at the top of the canvas.
    for (const bool dark : { true, false })
    {
        lf.setColourScheme (dark);
        context.ops.clear();
        lf.drawPopupMenuSectionHeader (g, { 0, 40, 150, 22 }, "Kits");
        rects = context.ofKind (Kind::rect);
        ASSERT_EQ (rects.size(), 1u);
        expectRect (rects[0].bounds, { 1.0f, 40.0f, 148.0f, 1.0f });
        EXPECT_EQ (rects[0].colour().getARGB(), 0xffd3d3d3u);
    }
}

TEST_F (Drawing, ComboBoxTextPosition)
{
    struct Case
    {
        int width, height;
    };
    for (const auto c : { Case { 120, 24 }, Case { 21, 24 }, Case { 10, 30 } })
    {
        juce::ComboBox box;
        box.setSize (c.width, c.height);
        // The look-and-feel returns a new label that the caller owns, so the unique_ptr deletes
        // it.
        std::unique_ptr<juce::Label> label (lf.createComboBoxTextBox (box));
        EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (0));
        lf.positionComboBoxText (box, *label);

        // For 120 x 24 the font height is min(15, 20.4) = 15, so the label is 20 high at y = (24 -
        // 15 - 5) / 2 = 2 and 120 - 22 = 98 wide. Boxes narrower than 22 get a width of 0 and not
        // a negative one.
        const auto fh = juce::roundToInt (juce::jmin (15.0f, (float) c.height * 0.85f));
        EXPECT_EQ (label->getBounds(),
                   juce::Rectangle<int> (6, (c.height - fh - 5) / 2, c.width < 22 ? 0 : c.width - 22, fh + 5))
            << c.width;
    }
}

TEST_F (Drawing, TextEditorOutlineFollowsFocus)
{
    juce::TextEditor editor;
    editor.setLookAndFeel (&lf);
    // The editor has not been given the focus, so this is the unfocused outline: four rectangles,
    // one for each side of the frame.
    lf.drawTextEditorOutline (g, 80, 20, editor);
    const auto rects = context.ofKind (Kind::rect);
    ASSERT_EQ (rects.size(), 4u);
    EXPECT_EQ (rects[0].colour().getARGB(), 0x4c000000u);
}

} // namespace
