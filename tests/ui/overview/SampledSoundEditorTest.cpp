/*
 * Checks the sample editor panel against a live processor: which pad parameter each knob drives,
 * when a knob is enabled, what resting on a knob and Alt-clicking it do, and how long a paint
 * takes. Each test loads a pad through the fixture or passes no sound, builds the panel for that
 * slot and reads the outcome from its sliders and display or from the processor's state. The tests
 * that hit-test or paint lend the shared look-and-feel to the panel and take it back before the
 * panel goes.
 */
#include "ui/overview/OverviewFixture.h"

#include "ui/overview/SampledSoundEditor.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/ToolkitFixtures.h"

using vantor::test::OverviewFixture;
using vantor::test::WavFixtures;

namespace
{

class SampledSoundEditorTest : public OverviewFixture
{
protected:
    // Reference-counted handle to one LookAndFeel shared by its holders; as a fixture member it
    // outlives the panels built inside the tests.
    juce::SharedResourcePointer<LookAndFeel> lookAndFeel;
};

TEST_F (SampledSoundEditorTest, KnobsBindTheirPadsParameters)
{
    auto s = loadPad (3, WavFixtures::sine (1, 9600, 220.0, rate));
    SampledSoundEditor panel (processor, s, 3, nullptr);
    // In slider index order, which the other tests rely on: index 0 is shape, 4 is volume, and 5
    // is the pan knob, whose parameter is reserved0.
    const char* expected[] { "3:shape", "3:compression", "3:tuning", "3:reserved1", "3:volume", "3:reserved0" };
    for (int i = 0; i < SampledSoundEditor::numSliders; ++i)
    {
        EXPECT_EQ (panel.getParameterId (i), expected[i]);
        // Stops the test on a null parameter, because the next line dereferences it.
        ASSERT_NE (panel.getSlider (i).getParameter(), nullptr) << expected[i];
        EXPECT_EQ (panel.getSlider (i).getParameter()->getParameterID(), expected[i]);
        EXPECT_TRUE (panel.getSlider (i).isEnabled());
    }
    EXPECT_EQ ((int) processor.getState().getChildWithName (StateIdentifiers::viewState).getProperty (StateIdentifiers::selectedSlot), 3);
    // 0xad is the soft hyphen, which shows only where a line breaks; the description is therefore
    // not equal to a plain "Compression".
    EXPECT_EQ (panel.getSlider (1).getDescription(), juce::String ("Comp") + juce::String::charToString (0xad) + "ression");
}

TEST_F (SampledSoundEditorTest, KnobsWaitForAUsableSampleAndPanForStereo)
{
    SampledSoundEditor empty (processor, nullptr, 2, nullptr);
    for (int i = 0; i < SampledSoundEditor::numSliders; ++i)
        EXPECT_FALSE (empty.getSlider (i).isEnabled());

    // The bus layout is a copy, so the change takes effect only if the processor accepts it below.
    // The panel under test is built after the switch and meets the mono output from the start.
    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    if (! processor.setBusesLayout (layout))
        GTEST_SKIP() << "the processor keeps a stereo main bus";
    auto s = loadPad (2, WavFixtures::sine (1, 9600, 220.0, rate));
    SampledSoundEditor panel (processor, s, 2, nullptr);
    EXPECT_TRUE (panel.getSlider (0).isEnabled());
    // The shape knob above is enabled with the same sample, so what disables this knob is the mono
    // output.
    EXPECT_FALSE (panel.getSlider (5).isEnabled());
    EXPECT_EQ (panel.getSlider (5).getTooltip(), "Reload Vantor in a stereo-channel to use pan");
}

TEST_F (SampledSoundEditorTest, AltClickEntersTheValueAndHoverShowsThePicture)
{
    vantor::test::ScopedFakeDesktop desktop (true);
    auto s = loadPad (3, WavFixtures::sine (1, 19200, 220.0, rate));
    SampledSoundEditor panel (processor, s, 3, nullptr);
    panel.setLookAndFeel (&lookAndFeel.get());
    vantor::test::MouseWindow window (600, 320);
    window.add (panel, { 0, 0, 600, 320 });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // A point on the knob's ring, at its top.
    auto ringTop = [&] (ParameterSlider& slider)
    {
        const auto knob = lookAndFeel->getSliderLayout (slider).sliderBounds;
        // l is the smaller side of the knob less 2 px, taken as the circle's diameter. The point
        // lies 4 px inside its top: bounds of 60 x 60 give l = 58 and a point 25 px above the
        // centre.
        const int l = std::min (knob.getWidth(), knob.getHeight()) - 2;
        const juce::Point<int> local (knob.getCentreX(), knob.getCentreY() - l / 2 + 4);
        EXPECT_TRUE (slider.hitTest (local.x, local.y));
        EXPECT_FALSE (slider.hitTest (knob.getCentreX(), knob.getCentreY())) << "the middle of the knob is not the knob";
        // The mouse is driven in the window content's coordinates, so the slider's local point is
        // converted before it is returned.
        return window.content().getLocalPoint (&slider, local);
    };
    // Resting on the shape knob shows its picture after 150 ms.
    auto& shapeKnob = panel.getSlider (0);
    const auto onShape = ringTop (shapeKnob);
    window.move (onShape);
    // The move alone must not bring up the picture; the wait that follows allows up to a second
    // for the delay.
    EXPECT_EQ (panel.getDisplay().getCurrentViewer(), nullptr);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return panel.getDisplay().getCurrentViewer() == &panel.getDisplay().getShapeViewer(); }, 1000));
    // This point is 10 px from the right and bottom edges, away from the knob. The picture has to
    // go at once, without waiting on the message loop.
    window.move ({ 590, 310 });
    EXPECT_EQ (panel.getDisplay().getCurrentViewer(), nullptr);
    auto& volume = panel.getSlider (4);
    const auto onVolume = ringTop (volume);
    const double before = volume.getValue();
    // A mouse event carries positions relative to its component, so the window point is turned
    // back into the slider's own space.
    const auto at = volume.getLocalPoint (&window.content(), onVolume).toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    volume.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, alt, 1.0f, 0.0f, 0.0f, 0.0f,
                                        0.0f, &volume, &volume, now, at, now, 1, false));
    // Alt-click opens the text entry; the value has to stay as it was until something is typed, so
    // the press must not count as a drag or jump.
    EXPECT_TRUE (volume.isTextBoxEditApplied());
    EXPECT_EQ (volume.getValue(), before);

    window.content().removeChildComponent (&panel);
    panel.setLookAndFeel (nullptr);
}

// The panel's paint at both scales, written beside the build; the times go to the log.
TEST_F (SampledSoundEditorTest, ScreenshotAndPaintTimeAtBothScales)
{
    auto audio = WavFixtures::noiseBursts (1, 48000, { 1000, 16000, 30000 }, 8000);
    auto s = loadPad (3, audio);
    giveOnsets (s, { 1000, 16000, 30000 });
    SampledSoundEditor panel (processor, s, 3, nullptr);
    panel.setLookAndFeel (&lookAndFeel.get());
    panel.setBounds (0, 0, 560, 300);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    for (float scale : { 1.0f, 2.0f })
    {
        juce::Image image;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        constexpr int runs = 20;
        for (int i = 0; i < runs; ++i)
            image = panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
        // Mean over 20 snapshots; the image written below is the last of them.
        const double each = (juce::Time::getMillisecondCounterHiRes() - start) / runs;
        std::printf ("sample editor panel paint at scale %.0f: %.2f ms\n", scale, each);
        EXPECT_LT (each, 100.0 * vantor::test::slowBuildFactor);
        const auto file = juce::File (VANTOR_BUILD_DIR).getChildFile (scale > 1.0f ? "sample-panel@2x.png" : "sample-panel.png");
        // A FileOutputStream opens an existing file at its end, so without the delete a second run
        // would append its PNG to the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    panel.setLookAndFeel (nullptr);
}

} // namespace
