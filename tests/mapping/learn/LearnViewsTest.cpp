/*
 * Drives an open editor with synthetic mouse and key input and reads pixels back, to check how
 * pads, panel knobs and the overview display act while a mapping is learnt. A typical run samples
 * a pixel outside learn mode, switches learn on, presses a component and then asks the dispatcher
 * which consumer became the target. Learn mode, scope and target sit in the editor's one
 * dispatcher, so they carry over from step to step within a test. Panel parts are looked up again
 * after a selection, since that rebuilds the panel.
 */
#include "mapping/AssignmentDispatcher.h"
#include "mapping/learn/OverviewAssignmentViewer.h"
#include "ui/overview/SampledSoundEditor.h"
#include "ui/pads/PadsFixture.h"
#include "ui/toolkit/ColourIds.h"

using namespace vantor::test;

namespace
{

// The learn targets as the editor wires them: pads, the sample panel's knobs and its display.
struct LearnViewsTest : PadsTest
{
    AssignmentDispatcher& dispatcher() { return *openEditor().getAssignmentDispatcher(); }
    SampledSoundEditor& panel()
    {
        auto* p = dynamic_cast<SampledSoundEditor*> (openEditor().getSamplePanel());
        EXPECT_NE (p, nullptr);
        return *p;
    }
    void setLearning (bool on)
    {
        // The editor call flips the mode, so it is made only when the mode differs; otherwise
        // asking for a state already in place would leave it.
        if (dispatcher().isLearnModeEnabled() != on)
            openEditor().toggleMidiLearn();
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_EQ (dispatcher().isLearnModeEnabled(), on);
    }
    static juce::Colour pixel (juce::Component& c, int x, int y)
    {
        // Renders off screen at scale 1, so x and y are plain component coordinates.
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
    }
    // The learn fill over what the view paints outside learn mode.
    static void expectTinted (juce::Colour under, juce::Colour shown, juce::Colour highlight)
    {
        // 0x4c is 76 of 255, about 30 percent: a highlight channel of 200 over black gives roughly
        // 60. The tolerance of 3 below absorbs blending differences, and the last check fails if
        // nothing was painted at all, even where the tint is faint.
        const auto expected = under.overlaidWith (highlight.withAlpha ((juce::uint8) 0x4c));
        EXPECT_NEAR (shown.getRed(), expected.getRed(), 3);
        EXPECT_NEAR (shown.getGreen(), expected.getGreen(), 3);
        EXPECT_NEAR (shown.getBlue(), expected.getBlue(), 3);
        EXPECT_NE (shown, under);
    }
    // Near-black counts, each channel from 0 to 23, so a bracket pixel slightly blended with its
    // surroundings still passes.
    static bool isBlack (juce::Colour c) { return c.getRed() < 24 && c.getGreen() < 24 && c.getBlue() < 24; }
};

TEST_F (LearnViewsTest, APadPaintsTheOverlayAndALearnClickTargetsItInsteadOfPlaying)
{
    addPad (2);
    auto& pad = *grid().getPad (2);
    int hits = 0;
    pad.padTriggered.connect ([&] (PadComponent*, float) { ++hits; });
    const auto plain = pixel (pad, 12, 4);

    setLearning (true);
    expectTinted (plain, pixel (pad, 12, 4), pad.findColour (MappingHighlightColourId));
    EXPECT_FALSE (isBlack (pixel (pad, 5, 4))) << "brackets only on the active target";

    // Moves the selection away from pad 2, so that index 2 further down can only come from the
    // press.
    grid().selectPad (0);
    pad.mouseDown (mouseAt (pad, { 20, 20 }));
    pad.mouseUp (mouseAt (pad, { 20, 20 }, {}));
    EXPECT_EQ (hits, 0);
    // The cast gives both sides the same pointer type; the pad's own address may differ from that
    // of its consumer base.
    EXPECT_EQ (dispatcher().getActiveConsumer(), static_cast<AssignmentConsumer*> (&pad));
    EXPECT_EQ (grid().getSelectedIndex(), 2);
    EXPECT_TRUE (isBlack (pixel (pad, 5, 4)));

    // With learn off the same press has to play again, and the exact pixel match shows that no
    // trace of the overlay stays.
    setLearning (false);
    EXPECT_EQ (pixel (pad, 12, 4), plain);
    pad.mouseDown (mouseAt (pad, { 20, 20 }));
    pad.mouseUp (mouseAt (pad, { 20, 20 }, {}));
    EXPECT_EQ (hits, 1);
}

TEST_F (LearnViewsTest, AKnobPaintsTheOverlayOfTheScopeAndALearnPressDoesNotMoveIt)
{
    addPad (2);
    grid().selectPad (2);
    // Turning learn on reselects the pad, which rebuilds the panel: look the knob up afresh.
    auto knob = [this]() -> ParameterSlider& { return panel().getSlider (0); };
    ASSERT_EQ (panel().getSlot(), 2);
    ASSERT_GT (knob().getWidth(), 10);
    // Two spots on the knob: one near the left edge to sample the tint, one at the top centre to
    // press and drag from.
    const juce::Point<int> side (4, knob().getHeight() / 2), ring (knob().getWidth() / 2, 6);
    const auto plain = pixel (knob(), side.x, side.y);

    setLearning (true);
    ASSERT_EQ (dispatcher().getLearnScope(), AssignmentConsumer::secondaryScope);
    expectTinted (plain, pixel (knob(), side.x, side.y), knob().findColour (SelectedPadMappingHighlightColourId));
    dispatcher().setLearnScope (AssignmentConsumer::primaryScope);
    expectTinted (plain, pixel (knob(), side.x, side.y), knob().findColour (MappingHighlightColourId));

    // A plain drag on this very knob first, so the slider's own drag state is left set from a real press.
    auto& k = knob();
    // Switches the dispatcher directly instead of through the editor's toggle, because k is held
    // as a reference from here on and a rebuilt panel would leave it dangling.
    dispatcher().setLearnMode (false);
    const double rest = k.getValue();
    k.mouseDown (mouseAt (k, ring));
    k.mouseDrag (mouseAt (k, ring.translated (30, -30), juce::ModifierKeys::leftButtonModifier, ring));
    k.mouseUp (mouseAt (k, ring.translated (30, -30), {}, ring));
    const double before = k.getValue();
    // Without a real change here, the later check that a learn drag leaves the value alone would
    // prove little.
    ASSERT_NE (before, rest) << "the plain drag moves the knob";
    dispatcher().setLearnMode (true);

    k.mouseDown (mouseAt (k, ring));
    // Drags the opposite way to the plain drag. If the first drag had ended at a limit of the
    // range, repeating its direction could not show a movement that slipped through.
    k.mouseDrag (mouseAt (k, ring.translated (-30, 30), juce::ModifierKeys::leftButtonModifier, ring));
    k.mouseUp (mouseAt (k, ring.translated (-30, 30), {}, ring));
    EXPECT_EQ (k.getValue(), before);
    EXPECT_FALSE (k.isDragging());
    auto* target = dispatcher().getActiveConsumer();
    ASSERT_NE (target, nullptr);
    EXPECT_EQ (target->getTable().toString(), "parameterMap");
    EXPECT_EQ (target->getMappingKey().toString(), "id");
    // The target joins the slot and the parameter: slot 2 and "shape".
    EXPECT_EQ (target->getMappingTarget().toString(), "2:shape");
    EXPECT_TRUE (isBlack (pixel (k, 3, 2)));
    // Only the pressed knob carries the brackets.
    EXPECT_FALSE (isBlack (pixel (panel().getSlider (1), 3, 2)));

    setLearning (false);
    EXPECT_EQ (pixel (knob(), side.x, side.y), plain);
}

TEST_F (LearnViewsTest, TheDisplayShowsTheLearnPageWhileLearning)
{
    addPad (1);
    grid().selectPad (1);
    // Looked up on each use, since selecting the pad again replaces the panel and its display.
    auto display = [this]() -> OverviewDisplay& { return panel().getDisplay(); };
    ASSERT_NE (display().getAssignmentViewer(), nullptr);
    EXPECT_FALSE (display().getAssignmentViewer()->isVisible());
    EXPECT_TRUE (display().getSampleViewer().isVisible());

    // The page as switched on in place, and as a panel made while learning shows it.
    for (bool rebuilt : { false, true })
    {
        // The order of the passes matters: the first one switches learn on and it stays on, so the
        // second selection builds its panel in learn mode.
        if (rebuilt)
            grid().selectPad (1);
        else
            dispatcher().setLearnMode (true);
        auto* page = display().getAssignmentViewer();
        EXPECT_TRUE (page->isVisible()) << rebuilt;
        EXPECT_EQ (page->getBounds(), display().getLocalBounds());
        EXPECT_FALSE (display().getSampleViewer().isVisible());
        // The lookup returns the deepest component at that point, so a child of the page counts
        // too. It also shows that nothing else lies over the page's centre.
        auto* hit = display().getComponentAt (display().getLocalBounds().getCentre());
        EXPECT_TRUE (hit == page || page->isParentOf (hit));
    }

    // Its own exit leaves learn mode and brings the waveform back.
    auto* page = display().getAssignmentViewer();
    page->getExitButton().triggerClick();
    // triggerClick only posts a message, so the loop has to run before the mode changes; the wait
    // ends after 2000 ms at the latest.
    ASSERT_TRUE (pumpUntil ([&] { return ! dispatcher().isLearnModeEnabled(); }, 2000));
    EXPECT_FALSE (display().getAssignmentViewer()->isVisible());
    EXPECT_TRUE (display().getSampleViewer().isVisible());
}

TEST_F (LearnViewsTest, CtrlMMakesTheSelectedPadTheTarget)
{
    addPad (5);
    grid().selectPad (5);
    openEditor().attachKeyTrigger();
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    // Calls the key handler directly, so the test does not depend on keyboard focus. The same
    // stroke again has to leave learn mode and clear the target.
    openEditor().getKeyTrigger().keyPressed (juce::KeyPress ('m', ctrl, 0), nullptr);
    ASSERT_TRUE (dispatcher().isLearnModeEnabled());
    EXPECT_EQ (dispatcher().getActiveConsumer(), static_cast<AssignmentConsumer*> (grid().getPad (5)));
    EXPECT_EQ (grid().getSelectedIndex(), 5);
    EXPECT_TRUE (isBlack (pixel (*grid().getPad (5), 5, 4)));

    openEditor().getKeyTrigger().keyPressed (juce::KeyPress ('m', ctrl, 0), nullptr);
    EXPECT_FALSE (dispatcher().isLearnModeEnabled());
    EXPECT_EQ (dispatcher().getActiveConsumer(), nullptr);
}

// The editor in learn mode with a learnt pad and knob, written beside the build at both scales.
TEST_F (LearnViewsTest, ScreenshotsOfTheEditorInLearnMode)
{
    ScopedFakeDesktop desktop (false);
    for (int slot : { 0, 1, 4, 5 })
        addPad (slot, "Pad " + juce::String (slot + 1));
    grid().selectPad (5);
    setLearning (true);
    // assign() goes to whichever consumer is active, so each target is activated just before its
    // event: pad 0 for note 36, then the third knob, by a press, for controller 74 on channel 1.
    grid().getPad (0)->setActive();
    dispatcher().assign (AssignmentDispatcher::Event::forNote (36));
    panel().getSlider (2).mouseDown (mouseAt (panel().getSlider (2), { panel().getSlider (2).getWidth() / 2, 6 }));
    dispatcher().assign (AssignmentDispatcher::Event::forController (1, 74));
    pumpFor (50);
    auto& editor = openEditor();
    for (float scale : { 1.0f, 2.0f })
    {
        auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) editor.getWidth() * scale));
        const auto file = juce::File (VANTOR_BUILD_DIR).getChildFile (scale > 1.0f ? "editor-learn@2x.png" : "editor-learn.png");
        // The output stream appends to an existing file, so an older picture has to go first or
        // the new one would land behind it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
}

} // namespace
