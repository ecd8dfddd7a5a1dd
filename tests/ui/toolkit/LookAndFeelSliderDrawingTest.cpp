/*
 * Checks the layout and drawing of knobs, and also labels, progress bars and tooltips. Layouts are
 * compared as plain rectangles, and drawing is compared through the operations that the fixture's
 * context records. For knobs, makeKnob() creates the slider and draw() passes its layout and value
 * to the look-and-feel, so a test sets values and properties between the two. Animated drawing
 * reads a replaceable clock, which ClockAt sets to a chosen time. Recorded operations pile up, so
 * repeated draws clear them first.
 */
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/Label.h"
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

struct SliderDrawing : vantor::test::RecordedDrawing
{
    // The range of 0 to 1 makes the value equal to the proportion along the arc. The slider refers
    // to the fixture's lf, so it must be gone before the fixture is.
    std::unique_ptr<juce::Slider> makeKnob (int w, int h, const juce::String& name = "Volume")
    {
        auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider->setName (name);
        slider->setLookAndFeel (&lf);
        slider->setRange (0.0, 1.0);
        slider->setSize (w, h);
        return slider;
    }

    // Draws the knob as the slider's paint does: into the knob rectangle of its layout.
    void draw (juce::Slider& slider)
    {
        const auto knob = LookAndFeel::getKnobLayout (slider.getWidth(), slider.getHeight()).knob;
        const auto params = slider.getRotaryParameters();
        lf.drawRotarySlider (g, knob.getX(), knob.getY(), knob.getWidth(), knob.getHeight(),
                             (float) slider.valueToProportionOfLength (slider.getValue()), params.startAngleRadians,
                             params.endAngleRadians, slider);
    }
};

void expectRect (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance = 0.01f)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << actual.toString();
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << actual.toString();
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance) << actual.toString();
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance) << actual.toString();
}

TEST (KnobLayout, Table)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> knob, valueBox, nameRow;
    };
    // In the wide case the texts start 3 px after the knob, at 3 + 40 + 3 = 46, and take the
    // remaining 154 px. Otherwise the 55 px value box is centred: (80 - 55) / 2 = 12, and (40 -
    // 55) / 2 gives -7 in whole numbers, so it sticks out on both sides of a narrow knob.
    const Case cases[] {
        // Wide: name and value right of the knob.
        { 200, 40, { 3, 0, 40, 40 }, { 46, 21, 154, 16 }, { 46, 2, 154, 16 } },
        { 80, 80, { 1, 19, 78, 60 }, { 12, 41, 55, 16 }, { 0, 0, 80, 16 } },
        // Tall: everything moves down to the middle; the value box keeps its minimum width.
        { 40, 120, { 1, 50, 38, 38 }, { -7, 61, 55, 16 }, { 0, 31, 40, 16 } },
    };
    for (const auto& c : cases)
    {
        const auto layout = LookAndFeel::getKnobLayout (c.w, c.h);
        EXPECT_EQ (layout.knob, c.knob) << c.w << "x" << c.h;
        EXPECT_EQ (layout.valueBox, c.valueBox) << c.w << "x" << c.h;
        EXPECT_EQ (layout.nameRow, c.nameRow) << c.w << "x" << c.h;
    }

    ScopedFakeDesktop desktop;
    LookAndFeel lf;
    juce::Slider slider;
    slider.setSize (200, 40);
    // The layout handed to a real slider has to agree with the first row of the table, or the
    // slider's own parts would not match what is drawn.
    const auto layout = lf.getSliderLayout (slider);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (3, 0, 40, 40));
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (46, 21, 154, 16));
}

TEST_F (SliderDrawing, SoftHyphenCutsANameThatDoesNotFit)
{
    const juce::String name = juce::String ("Com") + juce::String::charToString ((juce::juce_wchar) 0xad) + "pression";
    const juce::Font font (12.0f);
    // Measured without the soft hyphen, since that character is removed from the text before it is
    // shown.
    const int fullWidth = (int) std::ceil (font.getStringWidthFloat ("Compression"));

    // One pixel too few cuts the name at the hyphen and adds a dot. At exactly the full width it
    // stays whole, so the limit is inclusive.
    EXPECT_EQ (LookAndFeel::fitKnobName (name, font, fullWidth - 1), "Com.");
    EXPECT_EQ (LookAndFeel::fitKnobName (name, font, fullWidth), "Compression");
    // No hyphen, or one at the very start: never cut, only cleaned.
    EXPECT_EQ (LookAndFeel::fitKnobName ("Compression", font, 5), "Compression");
    // Cutting at a leading hyphen would leave nothing but the dot, so the full name is kept even
    // at a width of 1.
    EXPECT_EQ (LookAndFeel::fitKnobName (juce::String::charToString ((juce::juce_wchar) 0xad) + "Tone", font, 1), "Tone");

    // Drawn: the name comes last, after the value.
    for (const int width : { fullWidth - 1, fullWidth })
    {
        auto slider = makeKnob (width, 80, name);
        context.ops.clear();
        draw (*slider);
        const auto expected = RecordingContext::glyphsOf (width < fullWidth ? "Com." : "Compression", font);
        const auto drawn = context.glyphs();
        // Stops the test when too few glyphs were drawn, because stepping back from the end below
        // would otherwise leave the vector.
        ASSERT_GE (drawn.size(), expected.size());
        // Compares just the tail of the glyphs, which skips the value text in front of the name.
        EXPECT_EQ (std::vector<int> (drawn.end() - (long) expected.size(), drawn.end()), expected) << width;
        EXPECT_EQ (context.ofKind (Kind::glyph).back().colour().getARGB(), 0xffccccccu);
    }
}

TEST_F (SliderDrawing, SmallKnobIsTwoArcs)
{
    // 20 x 20 is wide (20 / 1 > 2.4): a 20 px knob, so the dial's outer radius is 9.
    auto slider = makeKnob (20, 20);
    slider->setValue (0.0);
    // The point is given as a proportion of the range, so 0.5 is the middle of the arc.
    slider->getProperties().set ("BipolarPoint", 0.5);
    draw (*slider);

    const auto paths = context.ofKind (Kind::path);
    ASSERT_EQ (paths.size(), 2u);
    EXPECT_EQ (paths[0].colour().getARGB(), 0xff0c0c0cu);
    EXPECT_EQ (paths[1].colour(), AccentYellow);

    // With the bipolar point at the centre and the value at its minimum, the arc runs from the
    // start angle to the centre angle.
    const auto params = slider->getRotaryParameters();
    // The drawing records the outline of a stroked arc, so the expected arc is stroked in the same
    // way before the bounds are compared. Its centre is (13, 10) because the 20 px knob starts at
    // x = 3.
    juce::Path arc, stroked;
    arc.addCentredArc (13.0f, 10.0f, 7.0f, 7.0f, 0.0f, params.startAngleRadians,
                       (params.startAngleRadians + params.endAngleRadians) * 0.5f, true);
    juce::PathStrokeType (3.0f).createStrokedPath (stroked, arc);
    expectRect (paths[1].bounds, stroked.getBounds());
}

TEST_F (SliderDrawing, FullKnobParts)
{
    auto slider = makeKnob (80, 80);
    slider->setValue (0.5);
    draw (*slider);
    const auto paths = context.ofKind (Kind::path);
    // Track, value sector, body, body outline, pointer, track outline.
    ASSERT_EQ (paths.size(), 6u);
    EXPECT_EQ (paths[0].colour().getARGB(), 0xff0c0c0cu);
    EXPECT_EQ (paths[1].colour(), AccentYellow);
    ASSERT_TRUE (paths[2].isGradient());
    EXPECT_EQ (paths[2].fill.gradient->getColour (1).getARGB(), 0xff222222u);
    EXPECT_EQ (paths[3].colour().getARGB(), 0xffb2b2b2u);
    EXPECT_EQ (paths[5].colour().getARGB(), 0xff525252u);

    // The dial is 58 across (the knob's smaller side less 2) at (11, 20); its body's radius
    // max(8, (58 - 18) / 2) = 20 is raised to 0.7 of the outer radius 29, around (11 + 9 + 20 - 0.5, 20 + 9 + 20 - 0.5).
    const float ri = 29.0f * 0.7f;
    // With ri = 20.3 this is a square of 40.6 px whose corner lies at (19.2, 28.2).
    expectRect (paths[2].bounds, { 39.5f - ri, 48.5f - ri, 2.0f * ri, 2.0f * ri });

    // Disabled: grey fills, the disabled inner outline.
    slider->setEnabled (false);
    context.ops.clear();
    draw (*slider);
    const auto disabled = context.ofKind (Kind::path);
    // Disabling must keep the six parts and their order, so the same indices can be compared with
    // those of the enabled knob.
    ASSERT_EQ (disabled.size(), 6u);
    // The accent loses its saturation first and is then darkened, and the track is made grey and
    // shifted for contrast. The outline keeps its colour and drops its alpha from 0xff to 0x80.
    EXPECT_EQ (disabled[1].colour(), AccentYellow.withSaturation (0.0f).darker (0.4f));
    EXPECT_EQ (disabled[0].colour(), juce::Colour (0xff0c0c0c).withSaturation (0.0f).contrasting (0.2f));
    EXPECT_EQ (disabled[3].colour().getARGB(), 0x80b2b2b2u);
}

TEST_F (SliderDrawing, LabelFonts)
{
    juce::Label framework;
    framework.setFont (juce::Font (30.0f));
    // A plain juce::Label gets the 12 px font even though it asked for 30.
    EXPECT_FLOAT_EQ (lf.getLabelFont (framework).getHeight(), 12.0f);

    Label own;
    EXPECT_FLOAT_EQ (lf.getLabelFont (own).getHeight(), 12.0f);
    own.setFont (juce::Font (30.0f));
    // Setting a font on the toolkit's own Label clears this flag, and from then on its 30 px font
    // is used instead of the default 12.
    EXPECT_FALSE (own.usesLookAndFeelFont);
    EXPECT_FLOAT_EQ (lf.getLabelFont (own).getHeight(), 30.0f);
}

// Sets the look-and-feel's clock to a fixed time for as long as it exists. The destructor puts
// back the real clock and not the previous one, so two of these must not be nested.
struct ClockAt
{
    explicit ClockAt (juce::uint32 ms)
    {
        now() = ms;
        // The lambda captures nothing and reads the time from a static, so the hook does not
        // depend on the address of this object.
        ZarnLookAndFeel::millisecondCounter = [] { return now(); };
    }
    ~ClockAt() { ZarnLookAndFeel::millisecondCounter = &juce::Time::getMillisecondCounter; }
    static juce::uint32& now()
    {
        static juce::uint32 value = 0;
        return value;
    }
};

TEST_F (SliderDrawing, IndeterminateProgressMovesOnePixelEvery15ms)
{
    // The bar keeps a reference to this variable, so it has to be declared first in order to
    // outlive the bar. A negative value stands for progress of unknown length.
    double indeterminate = -1.0;
    juce::ProgressBar bar (indeterminate);
    bar.setLookAndFeel (&lf);

    const auto stripesLeft = [&] (juce::uint32 ms)
    {
        ClockAt clock (ms);
        context.ops.clear();
        lf.drawProgressBar (g, bar, 100, 20, -1.0, {});
        const auto paths = context.ofKind (Kind::path);
        // An ASSERT would not compile in a lambda that returns a value, so the empty case is
        // handled by hand below.
        EXPECT_EQ (paths.size(), 1u);
        return paths.empty() ? 0.0f : paths[0].bounds.getX();
    };

    // The shift is the time divided by 15 in whole numbers, wrapped at the height of 20: 14 ms
    // gives 0, 15 ms gives 1 and 45 ms gives 3, while 300 ms gives 20 and so wraps back to 0.
    EXPECT_FLOAT_EQ (stripesLeft (0), -10.0f);
    EXPECT_FLOAT_EQ (stripesLeft (14), -10.0f);
    EXPECT_FLOAT_EQ (stripesLeft (15), -11.0f);
    EXPECT_FLOAT_EQ (stripesLeft (45), -13.0f);
    // A full period of the bar's height later the stripes are back.
    EXPECT_FLOAT_EQ (stripesLeft (15 * 20), -10.0f);
}

TEST_F (SliderDrawing, ProgressBarFillAndText)
{
    double value = 0.0;
    juce::ProgressBar bar (value);
    bar.setLookAndFeel (&lf);

    lf.drawProgressBar (g, bar, 100, 20, 0.5, {});
    auto rects = context.ofKind (Kind::rect);
    ASSERT_GE (rects.size(), 2u);
    EXPECT_EQ (rects[0].colour().getARGB(), 0xff1c1c1cu);
    // The fill is inset by 3 px, which leaves 20 - 6 = 14 in height, and at half progress it ends
    // at x = 47.
    expectRect (rects[1].bounds, { 3.0f, 3.0f, 44.0f, 14.0f });
    EXPECT_EQ (rects[1].colour(), AccentYellow);
    EXPECT_EQ (rects.back().colour().getARGB(), 0xff555555u);

    // The text colour depends on how far the fill has come: at 0.6 the text is black against the
    // yellow fill, at 0.4 it is light against the dark background.
    for (const auto& [progress, colour] : { std::pair { 0.6, 0xff000000u }, std::pair { 0.4, 0xffccccccu } })
    {
        context.ops.clear();
        lf.drawProgressBar (g, bar, 100, 20, progress, "Loading");
        const auto glyphs = context.ofKind (Kind::glyph);
        ASSERT_FALSE (glyphs.empty());
        EXPECT_EQ (glyphs[0].colour().getARGB(), colour) << progress;
    }
}

TEST_F (SliderDrawing, TooltipPlacementAndFrame)
{
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    const auto below = lf.getTooltipBounds ("Tip", { 100, 100 }, parent);
    // A point in the upper left half of the parent puts the tip to its lower right, 24 px across
    // and 6 px down.
    EXPECT_EQ (below.getPosition(), juce::Point<int> (124, 106));
    const auto above = lf.getTooltipBounds ("Tip", { 900, 700 }, parent);
    // At (900, 700) the tip flips to the upper left. Its size depends on the text, so the edges
    // nearest to the point are checked instead of the position.
    EXPECT_EQ (above.getRight(), 900 - 12);
    EXPECT_EQ (above.getBottom(), 700 - 6);

    lf.drawTooltip (g, "Tip", 60, 24);
    const auto rects = context.ofKind (Kind::rect);
    ASSERT_GE (rects.size(), 5u);
    EXPECT_EQ (rects[0].colour().getARGB(), 0xff303030u);
    // The first side of the inner frame: it is inset by 1 px, so 58 of the 60 px remain.
    expectRect (rects[1].bounds, { 1.0f, 1.0f, 58.0f, 1.0f });
    EXPECT_EQ (rects[1].colour().getARGB(), 0xff404040u);
}

} // namespace
