/*
 * Covers the overview display of a pad: its length caption, the parameter pictures that stand in
 * for the sample view, the load area and error line, replacing a sample in place, and file drags.
 * For the pictures, addSliderViewer ties a component and a parameter to a viewer; the tests then
 * call the hover and MIDI handlers directly and read getCurrentViewer, where null means that the
 * sample is showing. Hover delays run on real time with the message loop pumped, while the MIDI
 * gate reads a fake clock that the test advances by hand.
 */
#include "ui/overview/OverviewFixture.h"

#include "engine/pads/PadParameters.h"
#include "ui/overview/OverviewDisplay.h"

namespace ids = StateIdentifiers;
using vantor::test::OverviewFixture;
using vantor::test::WavFixtures;

namespace
{

// Kept at namespace scope because fakeClock is a free function and has no object to hold the time.
double fakeNow = 0.0;
double fakeClock() { return fakeNow; }

// The counter is static and so shared by all displays. Restoring it in the destructor also covers
// a test that an ASSERT ends early.
struct ScopedFakeClock
{
    ScopedFakeClock() { OverviewDisplay::millisecondCounter = &fakeClock; }
    ~ScopedFakeClock() { OverviewDisplay::millisecondCounter = &juce::Time::getMillisecondCounterHiRes; }
};

class OverviewDisplayTest : public OverviewFixture
{
protected:
    juce::AudioProcessorParameter* parameter (int pad, const juce::String& id)
    {
        return processor.getParameterState().getParameter (makePadParameterId (pad, id));
    }
};

TEST (OverviewDisplayCaption, LengthsInMillisecondsAndSeconds)
{
    // The unit is chosen before rounding: 0.9996 s is below one second, so it reads "1000 ms" and
    // not "1.0 s".
    const std::pair<double, const char*> cases[] { { 0.4, "400 ms" }, { 0.0004, "0 ms" }, { 0.9996, "1000 ms" },
                                                   { 1.0, "1.0 s" }, { 2.26, "2.3 s" }, { 12.04, "12.0 s" } };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (OverviewDisplay::formatLength (seconds), text) << seconds;
}

TEST_F (OverviewDisplayTest, HoverShowsThePictureAfter150MsAndLeavingReturnsAtOnce)
{
    auto s = loadPad (3, WavFixtures::sine (1, 19200, 220.0, rate));
    OverviewDisplay display (processor, s, 3, nullptr);
    display.setBounds (0, 0, 400, 150);
    // 19200 frames at 48000 per second last 0.4 s.
    EXPECT_EQ (display.getLengthLabel().getText(), "400 ms");

    juce::Component slider;
    display.addSliderViewer (slider, parameter (3, "shape"), display.getShapeViewer());
    // Taken before the hover starts, so the measured time is never shorter than the real one. A
    // reading below 140 ms therefore lies inside the 150 ms delay.
    const auto entered = juce::Time::getMillisecondCounterHiRes();
    display.onSliderEnter (&display.getShapeViewer());
    vantor::test::pumpFor (80);
    // A loaded machine may pump past the delay; only an early look can see "not yet".
    if (juce::Time::getMillisecondCounterHiRes() - entered < 140.0)
        EXPECT_EQ (display.getCurrentViewer(), nullptr) << "not yet";
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return display.getCurrentViewer() == &display.getShapeViewer(); }, 1000));

    // No pumping follows, so the switch back and both alpha values must be in place when the call
    // returns.
    display.hideViewer();
    EXPECT_EQ (display.getCurrentViewer(), nullptr);
    EXPECT_EQ (display.getShapeViewer().getAlpha(), 0.0f);
    EXPECT_EQ (display.getSampleViewer().getAlpha(), 1.0f);
}

TEST_F (OverviewDisplayTest, MidiSwitchesAreGatedBy250MsOnAMonotonicClock)
{
    // Declared before the display, so the fake clock is still installed while the display is
    // destroyed.
    ScopedFakeClock clock;
    auto s = loadPad (3, WavFixtures::sine (1, 19200, 220.0, rate));
    OverviewDisplay display (processor, s, 3, nullptr);
    display.setBounds (0, 0, 400, 150);
    juce::Component a, b;
    display.addSliderViewer (a, parameter (3, "volume"), display.getVolumeViewer());
    display.addSliderViewer (b, parameter (3, "tuning"), display.getTuningViewer());

    fakeNow = 10000.0;
    display.onParameterSetFromMidi (parameter (3, "volume"));
    EXPECT_EQ (display.getCurrentViewer(), &display.getVolumeViewer());
    fakeNow += 100.0;
    // 100 ms after the first switch, inside the 250 ms gate.
    display.onParameterSetFromMidi (parameter (3, "tuning"));
    EXPECT_EQ (display.getCurrentViewer(), &display.getVolumeViewer()) << "ignored entirely";
    fakeNow += 200.0;
    // 300 ms after the switch to volume but only 200 ms after the ignored call, so this passes
    // only if an ignored call does not restart the gate.
    display.onParameterSetFromMidi (parameter (3, "tuning"));
    EXPECT_EQ (display.getCurrentViewer(), &display.getTuningViewer());
    // No viewer was registered for this parameter, so the picture stays as it is.
    display.onParameterSetFromMidi (parameter (3, "solo"));
    EXPECT_EQ (display.getCurrentViewer(), &display.getTuningViewer());

    // fakeNow stands still during this wait, so the return to the sample must not depend on it.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return display.getCurrentViewer() == nullptr; }, 2000)) << "back to the sample";
}

TEST_F (OverviewDisplayTest, ActionAreaAndErrorLine)
{
    // A null sound stands for an empty pad, which offers loading but has no error to report.
    OverviewDisplay empty (processor, nullptr, 4, nullptr);
    empty.setBounds (0, 0, 400, 150);
    EXPECT_TRUE (empty.getActionArea().isVisible());
    EXPECT_FALSE (empty.getErrorLabel().isVisible());
    EXPECT_EQ (empty.getLoadButton().getButtonText(), "Browse Samples...");

    // The file is never written, so loading has to fail.
    auto element = SampledSound::makeSoundTree (5, juce::URL (folder / "gone.wav").toString (false));
    sounds().appendChild (element, nullptr);
    auto s = processor.getVoiceDispatcher().getSound (5);
    ASSERT_NE (s, nullptr);
    // A failed load may leave either no resource or one marked as failed; both end the wait.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return s->getResource() == nullptr || s->getResource()->hasFailed(); }));
    OverviewDisplay failed (processor, s, 5, nullptr);
    failed.setBounds (0, 0, 400, 150);
    EXPECT_TRUE (failed.getActionArea().isVisible());
    EXPECT_TRUE (failed.getErrorLabel().isVisible());
    EXPECT_EQ (failed.getErrorLabel().getText(), "Error loading gone.wav");
}

TEST_F (OverviewDisplayTest, PagingInPlaceKeepsThePadAndDropsTheOldSamplesTraces)
{
    // The range 100 to 4000 puts a sampleStart into the state, which the paging must remove again.
    auto s = loadPad (2, WavFixtures::sine (1, 4800, 220.0, rate), 100, 4000);
    // A ValueTree refers to shared data, so e shows what loadSample does to the pad's own element.
    // If the element were replaced by a new one, the checks below would still see the old values.
    auto e = s->getState();
    e.setProperty (ids::name, "Kick", nullptr);
    e.setProperty (ids::reversed, true, nullptr);
    juce::ValueTree substitutes (ids::substituteLocations);
    substitutes.appendChild (juce::ValueTree ("locationMatch"), nullptr);
    e.appendChild (substitutes, nullptr);
    // With this setting off, the new file's name must not replace "Kick".
    processor.getSettings().setValue ("UpdatePadNamesOnLoad", false);

    OverviewDisplay display (processor, s, 2, nullptr);
    auto next = folder / "next.wav";
    ASSERT_TRUE (WavFixtures::write (next, WavFixtures::sine (1, 4800, 440.0, rate), rate, 24));
    display.loadSample (SampleSource (FilePath (next)), 0);

    EXPECT_EQ (e.getProperty (ids::name).toString(), "Kick");
    EXPECT_FALSE (e.hasProperty (ids::reversed));
    EXPECT_FALSE (e.hasProperty (ids::sampleStart));
    EXPECT_TRUE ((bool) e.getProperty (ids::newSample));
    EXPECT_FALSE (e.getChildWithName (ids::substituteLocations).isValid());
    EXPECT_TRUE (e.getProperty (ids::location).toString().contains ("next.wav"));
}

TEST_F (OverviewDisplayTest, DropTestUsesTheFileNamesExtensionOnly)
{
    OverviewDisplay display (processor, nullptr, 0, nullptr);
    // The folder carries an audio extension on purpose, so paths inside it contain ".wav" without
    // being audio files.
    auto audioFolder = folder / "drums.wav";
    ASSERT_TRUE (audioFolder.createDirectory());
    auto nested = audioFolder.getChildFile ("sub");
    ASSERT_TRUE (nested.createDirectory());
    ASSERT_TRUE (WavFixtures::write (nested.getChildFile ("a.wav"), WavFixtures::sine (1, 100, 100.0, rate)));
    auto plain = folder / "notes";
    ASSERT_TRUE (plain.createDirectory());

    // This file does not exist, so the extension alone decides.
    EXPECT_TRUE (display.isInterestedInFileDrag ({ (folder / "x.wav").getFullPathName() }));
    EXPECT_FALSE (display.isInterestedInFileDrag ({ (folder / "x.txt").getFullPathName() }));
    // Only the folder part of this path ends in .wav; the file name has no extension.
    EXPECT_FALSE (display.isInterestedInFileDrag ({ audioFolder.getChildFile ("readme").getFullPathName() }));
    EXPECT_TRUE (display.isInterestedInFileDrag ({ audioFolder.getFullPathName() })) << "audio in a sub-folder";
    // The folder without audio comes first and settles the answer, so the wav file after it does
    // not count.
    EXPECT_FALSE (display.isInterestedInFileDrag ({ plain.getFullPathName(), (folder / "x.wav").getFullPathName() }))
        << "a folder ends the scan";
}

} // namespace
