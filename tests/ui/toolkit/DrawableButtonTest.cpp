/*
 * Checks a button that draws icons, and an animated drawable of three dots. Clicks are sent
 * through a test window so that the real press, drag and release handling runs, and signal
 * handlers count or list what was emitted. Colours are read either from pixels of a rendered icon
 * or from the paths a recording context collects. The animation reads its time from a replaceable
 * static function, which lets a test choose the moment that is drawn.
 */
#include "ui/toolkit/DrawableButton.h"
#include "ui/toolkit/DrawableWaitAnimation.h"
#include "ui/toolkit/IconLoader.h"
#include "ui/toolkit/LookAndFeel.h"

#include "RecordingContext.h"
#include "ToolkitFixtures.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::MouseWindow;
using vantor::test::RecordingContext;
using vantor::test::ScopedFakeDesktop;

// Tints come from the default look-and-feel, so it is installed before a button is made and
// cleared while the member still exists. The shared icon loader is held for the whole test.
struct DrawableButtons : ::testing::Test
{
    ScopedFakeDesktop desktop { true };
    juce::SharedResourcePointer<IconLoader> icons;
    LookAndFeel lf;
    DrawableButtons() { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    ~DrawableButtons() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

// The colour of the fully opaque pixels of a drawable rendered at 32 x 32.
juce::Colour opaqueColourOf (const juce::Drawable* drawable)
{
    // A null drawable, like one without a fully opaque pixel, gives transparent black, which fails
    // a comparison with an opaque colour instead of crashing.
    if (drawable == nullptr)
        return {};
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    {
        // The graphics context is closed before the pixels are read, so that its drawing has
        // reached the image.
        juce::Graphics g (image);
        drawable->drawWithin (g, { 0.0f, 0.0f, 32.0f, 32.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() == 255)
                return c;
    return {};
}

TEST_F (DrawableButtons, IconsLoadOnceNamed)
{
    DrawableButton button ("Mute");
    EXPECT_EQ (button.getTypeName(), "DrawableButton");
    EXPECT_EQ (button.getNormalImage(), nullptr);
    EXPECT_EQ (button.getEdgeIndent(), 1);
    button.setIconName ("Mute.svg");
    ASSERT_NE (button.getNormalImage(), nullptr);
    EXPECT_EQ (opaqueColourOf (button.getNormalImage()).getARGB(), 0xff000000u);
    // Without an icon of its own, the on state falls back to the normal icon's name.
    EXPECT_EQ (button.getEffectiveOnIconName(), "Mute.svg");
    button.setOnIconName ("Solo.svg");
    EXPECT_EQ (button.getEffectiveOnIconName(), "Solo.svg");
}

TEST_F (DrawableButtons, TintingFollowsTheTextColoursAndTheScheme)
{
    DrawableButton button ("Mute");
    button.setIconName ("Mute.svg");
    button.setTinted();

    EXPECT_EQ (opaqueColourOf (button.getNormalImage()).getARGB(), 0xffccccccu);
    // No over colour set: no over image, the normal one stays while hovering.
    EXPECT_EQ (button.getOverImage(), button.getNormalImage());
    // Changed without notification, so only the image choice is under test and no click is
    // involved.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (opaqueColourOf (button.getCurrentImage()).getARGB(), 0xffffffffu);
    button.setToggleState (false, juce::dontSendNotification);

    button.setColour (DrawableButton::iconOverColourId, juce::Colour (0xff00ff00));
    EXPECT_EQ (opaqueColourOf (button.getOverImage()).getARGB(), 0xff00ff00u);

    // A scheme change reaches the button through the look-and-feel change its editor sends.
    lf.setColourScheme (false);
    // The scheme alone does not retint the icon here: the button is told of the change and then
    // gives black instead of light grey.
    button.sendLookAndFeelChange();
    EXPECT_EQ (opaqueColourOf (button.getNormalImage()).getARGB(), 0xff000000u);
}

// The farthest distance from the press decides, not the point of release: the pointer returns to x
// = 10 before the button is let go. A distance of 20 px still clicks and 21 does not, while the
// release is signalled in both cases. The button is 200 px wide, so x = 31 is still inside it and
// leaving the button plays no part.
TEST_F (DrawableButtons, ClickAfterALongDragIsDropped)
{
    MouseWindow window;
    DrawableButton button ("Pad");
    button.setIgnoresClickAfterDrag();
    window.add (button, { 0, 0, 200, 100 });

    int clicks = 0, releases = 0;
    button.clicked.connect ([&] { ++clicks; });
    button.released.connect ([&] { ++releases; });

    struct Case
    {
        int distance;
        int clicks;
    };
    for (const auto c : { Case { 20, 1 }, Case { 21, 0 } })
    {
        clicks = releases = 0;
        window.move ({ 10, 50 });
        window.down ({ 10, 50 });
        window.drag ({ 10 + c.distance, 50 });
        window.drag ({ 10, 50 });
        window.up ({ 10, 50 });
        EXPECT_EQ (clicks, c.clicks) << c.distance;
        EXPECT_EQ (releases, 1) << c.distance;
    }

    // The next press starts afresh.
    clicks = 0;
    window.click ({ 10, 50 });
    EXPECT_EQ (clicks, 1);
}

// The list fixes the order that handlers may rely on: the click and the new toggle state come
// before the release signals, and the plain release before the one with modifiers. A disabled
// button reports its release through a separate signal and nothing else.
TEST_F (DrawableButtons, SignalsOfAPressAndOfADisabledButton)
{
    MouseWindow window;
    DrawableButton button ("Solo");
    button.setClickingTogglesState (true);
    window.add (button, { 0, 0, 100, 40 });

    std::vector<juce::String> order;
    button.pressed.connect ([&] { order.push_back ("pressed"); });
    button.released.connect ([&] { order.push_back ("released"); });
    button.releasedWithModifiers.connect ([&] (juce::ModifierKeys) { order.push_back ("releasedWithModifiers"); });
    button.clicked.connect ([&] { order.push_back ("clicked"); });
    button.toggled.connect ([&] (bool on) { order.push_back (on ? "on" : "off"); });
    button.releasedWhileDisabled.connect ([&] { order.push_back ("releasedWhileDisabled"); });

    window.click ({ 20, 20 });
    EXPECT_EQ (order, (std::vector<juce::String> { "pressed", "clicked", "on", "released", "releasedWithModifiers" }));

    order.clear();
    button.setEnabled (false);
    window.click ({ 20, 20 });
    EXPECT_EQ (order, (std::vector<juce::String> { "releasedWhileDisabled" }));
}

// The release signal normally follows the click, but here the button no longer exists by then.
// After emitting the click it must notice this and touch none of its members, so the release count
// stays 0.
TEST_F (DrawableButtons, ClickHandlerMayDeleteTheButton)
{
    MouseWindow window;
    auto* button = new DrawableButton ("Close");
    window.add (*button, { 0, 0, 100, 40 });
    int released = 0;
    button->released.connect ([&] { ++released; });
    button->clicked.connect ([&] { delete button; });
    window.click ({ 20, 20 });
    EXPECT_EQ (released, 0);
}

TEST_F (DrawableButtons, DropDownClicksOnPressAndDrawsItsArrow)
{
    MouseWindow window;
    DrawableButton button ("Options");
    button.setIconName ("EllipsisVertical.svg");
    button.setDropDown();
    EXPECT_TRUE (button.hasDropDown());
    // Clicking must not take keyboard focus away from the component that has it.
    EXPECT_FALSE (button.getMouseClickGrabsKeyboardFocus());
    window.add (button, { 0, 0, 40, 30 });

    int clicks = 0;
    button.clicked.connect ([&] { ++clicks; });
    window.move ({ 10, 10 });
    window.down ({ 10, 10 });
    // The click comes with the press, and the release below must not add a second one.
    EXPECT_EQ (clicks, 1);
    window.up ({ 10, 10 });
    EXPECT_EQ (clicks, 1);

    RecordingContext context;
    juce::Graphics g (context);
    button.paintOverChildren (g);
    const auto paths = context.ofKind (RecordingContext::Kind::path);
    ASSERT_FALSE (paths.empty());
    // The artwork's transparent frame, then the arrow in the scheme's arrow colour, fitted into the inset area.
    EXPECT_EQ (paths.back().colour().getARGB(), 0xffc8c8c8u);
    // The button is 40 x 30, and an inset of 2 px on each side leaves 36 x 26.
    EXPECT_TRUE (juce::Rectangle<float> (2, 2, 36, 26).contains (paths[0].bounds));
    EXPECT_TRUE (juce::Rectangle<float> (2, 2, 36, 26).contains (paths.back().bounds));
}

// Replaces the animation's time source while it exists. The function it installs captures nothing,
// so the time is kept in a static variable that it can read. The destructor puts the real counter
// back rather than the previous setting, so after an inner instance ends, an outer one no longer
// applies.
struct WaitClock
{
    explicit WaitClock (double ms)
    {
        now() = ms;
        DrawableWaitAnimation::millisecondCounter = [] { return now(); };
    }
    ~WaitClock() { DrawableWaitAnimation::millisecondCounter = &juce::Time::getMillisecondCounterHiRes; }
    static double& now()
    {
        static double value = 0;
        return value;
    }
};

TEST (DrawableWaitAnimation, DotGeometry)
{
    WaitClock clock (1000.0);
    // Built at 1000 ms, which is the start that the elapsed times below are counted from.
    DrawableWaitAnimation animation;
    EXPECT_EQ (animation.getTypeName(), "DrawableWaitAnimation");
    EXPECT_EQ (animation.getDrawableBounds(), juce::Rectangle<float> (0, 0, 16, 16));
    EXPECT_TRUE (animation.getOutlineAsPath().isEmpty());
    animation.setSize (10, 12);

    for (const double elapsed : { 0.0, 500.0, 1300.0 })
    {
        // Installed anew in each round, because the end of the previous round restored the real
        // counter.
        WaitClock later (1000.0 + elapsed);
        RecordingContext context;
        juce::Graphics g (context);
        animation.paint (g);
        const auto dots = context.ofKind (RecordingContext::Kind::path);
        ASSERT_EQ (dots.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            // The angle grows by 90 degrees a second and by 30 degrees per dot. At 0 ms the sines
            // are 0, 0.5 and 0.866, so the radii are 0.5, 1.5 and about 2.23, and the widths are
            // twice that.
            const auto r = 0.5 + 2.0 * std::abs (std::sin (elapsed / 1000.0 * juce::MathConstants<double>::halfPi
                                                          + i / 3.0 * juce::MathConstants<double>::halfPi));
            // The centres lie at x = 1, 4 and 7, and at half the height of 12.
            EXPECT_NEAR (dots[(size_t) i].bounds.getCentreX(), 1 + 3 * i, 1e-3) << i;
            EXPECT_NEAR (dots[(size_t) i].bounds.getCentreY(), 6.0, 1e-3) << i;
            EXPECT_NEAR (dots[(size_t) i].bounds.getWidth(), 2.0 * r, 1e-3) << i << " at " << elapsed;
            EXPECT_EQ (dots[(size_t) i].colour().getARGB(), 0xff000000u);
        }
    }
}

TEST (DrawableWaitAnimation, ColourAndCopy)
{
    DrawableWaitAnimation animation;
    // The dots are black by default, not red, yet the call succeeds: the new colour is taken
    // whatever colour it was meant to replace.
    EXPECT_TRUE (animation.replaceColour (juce::Colours::red, juce::Colour (0xff336699)));
    EXPECT_EQ (animation.getColour().getARGB(), 0xff336699u);
    const auto copy = animation.createCopy();
    auto* copied = dynamic_cast<DrawableWaitAnimation*> (copy.get());
    ASSERT_NE (copied, nullptr);
    // The copy must carry the replaced colour, not fall back to the default black.
    EXPECT_EQ (copied->getColour().getARGB(), 0xff336699u);
}

} // namespace
