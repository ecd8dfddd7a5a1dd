/*
 * Drives the sample viewer inside a pad's overview display: paging to neighbouring files,
 * searching beyond the folder, paging by MIDI, the position bar and the browser. A typical test
 * writes a folder of WAV files, loads one onto a pad, builds a display for that pad and then acts
 * on its viewer. The outcome is read either from a list filled by the neighbourChosen signal or
 * from the sound the voice dispatcher now holds for the pad. The PagingCyclesDir setting picks the
 * behaviour at the folder's ends: on, paging wraps round; off, a background search looks further.
 * Loads and searches finish through the message loop, so those tests pump it until a condition
 * holds.
 */
#include "ui/overview/OverviewFixture.h"

#include <atomic>

#include "mapping/EventMapper.h"
#include "state/KitFixtures.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"
#include "support/ScreenshotFile.h"
#include "ui/browser/DirectoryBrowserPresenter.h"
#include "ui/browser/OverviewSampleViewer.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/overview/SampledSoundEditor.h"
#include "ui/overview/OverviewDisplay.h"
#include "ui/toolkit/ColourIds.h"

namespace ids = StateIdentifiers;
using vantor::test::OverviewFixture;
using vantor::test::pumpUntil;
using vantor::test::WavFixtures;

namespace
{
class OverviewSampleViewerTest : public OverviewFixture
{
protected:
    // Each test starts with cycling on; those that need searches switch it off through setCycling.
    void SetUp() override { processor.getSettings().setValue ("PagingCyclesDir", true); }

    // A folder of short WAV files, each a sine of its own pitch.
    std::vector<juce::File> makeFolder (const juce::String& name, int files)
    {
        std::vector<juce::File> made;
        auto dir = folder / name;
        dir.createDirectory();
        for (int i = 0; i < files; ++i)
        {
            // Counting from 10 keeps the names at two digits, so they sort in the order they are
            // made: twelve files run from s10 to s21, and files[i] is also number i in the folder.
            auto file = dir.getChildFile ("s" + juce::String (i + 10) + ".wav");
            EXPECT_TRUE (WavFixtures::write (file, WavFixtures::sine (1, 4800, 220.0 * (i + 1), rate), rate, 24));
            made.push_back (file);
        }
        return made;
    }

    // Loads through the state tree, as a change of the pad's child element. An element already in
    // that slot is removed first, so the pad never has two. Failures are recorded with EXPECT
    // because ASSERT cannot be used in a function that returns a value; the result can therefore
    // be null or not yet loaded after a failure.
    std::shared_ptr<SampledSound> loadFile (int pad, const juce::File& file)
    {
        auto element = SampledSound::makeSoundTree (pad, juce::URL (file).toString (false));
        if (auto old = sounds().getChildWithProperty (ids::slot, pad); old.isValid())
            sounds().removeChild (old, nullptr);
        sounds().appendChild (element, nullptr);
        auto sound = processor.getVoiceDispatcher().getSound (pad);
        EXPECT_NE (sound, nullptr);
        if (sound != nullptr)
            EXPECT_TRUE (pumpUntil ([&] { return sound->isLoaded(); }));
        return sound;
    }

    // The display of the pad, following its sound as the sample editor panel does.
    std::unique_ptr<OverviewDisplay> makeDisplay (int pad)
    {
        auto display = std::make_unique<OverviewDisplay> (processor, processor.getVoiceDispatcher().getSound (pad), pad, nullptr);
        display->setBounds (0, 0, 400, 150);
        // The lambda holds the raw pointer because the unique_ptr itself moves to the caller,
        // while the display keeps its address.
        processor.getVoiceDispatcher().soundsChanged.connect (display.get(), [d = display.get(), pad, this]
        {
            // The signal does not say which pad changed, so each display compares its own pad's
            // sound and is left alone when another pad was loaded.
            if (d->getSound() != processor.getVoiceDispatcher().getSound (pad))
                d->setSound (processor.getVoiceDispatcher().getSound (pad));
        });
        return display;
    }

    // Keeps file names only, so expectations do not depend on where the temporary folder is. The
    // list is captured by reference and must still exist whenever the signal fires.
    static void record (OverviewSampleViewer& viewer, std::vector<juce::String>& chosen)
    {
        viewer.neighbourChosen.connect ([&chosen] (SampleSource s) { chosen.push_back (s.getFileName()); });
    }

    void setCycling (bool on)
    {
        processor.getSettings().setValue ("PagingCyclesDir", on);
        // The settings report their change on the next message-loop turn.
        vantor::test::pumpFor (30);
    }
};

// Adds nothing to the fixture. The separate class gives the tests with background searches a suite
// name of their own, which a gtest filter can select.
class OverviewSampleViewerThreaded : public OverviewSampleViewerTest
{
};

// The location is stored as a URL string, so the tests look for the file name in it and do not
// compare whole paths.
juce::String locationOf (const std::shared_ptr<SampledSound>& sound)
{
    return sound->getState().getProperty (ids::location).toString();
}
} // namespace

TEST_F (OverviewSampleViewerTest, PagingLoadsTheNeighbourOntoThePadAndPlaysIt)
{
    const auto files = makeFolder ("drums", 3);
    // The middle file of three has a neighbour on either side, so neither direction has to wrap
    // here.
    loadFile (2, files[1]);
    auto display = makeDisplay (2);
    auto& viewer = display->getSampleViewer();
    ASSERT_NE (viewer.getNextButton(), nullptr);
    EXPECT_EQ (viewer.getCount(), 3);
    EXPECT_EQ (viewer.getIndex(), 1);

    processor.prepareToPlay (rate, 512);
    juce::AudioBuffer<float> out (processor.getTotalNumOutputChannels(), 512);
    // Renders four blocks of 512 samples and returns the peak of channel 0. The MIDI buffer is
    // empty each time, so whatever is heard was not started by a note.
    auto render = [&]
    {
        float peak = 0.0f;
        for (int block = 0; block < 4; ++block)
        {
            juce::MidiBuffer midi;
            out.clear();
            processor.processBlock (out, midi);
            peak = juce::jmax (peak, out.getMagnitude (0, 0, out.getNumSamples()));
        }
        return peak;
    };
    // Silence before the click proves that loading alone plays nothing and that the later peak
    // comes from paging.
    EXPECT_EQ (render(), 0.0f);

    // JUCE delivers triggerClick through the message queue, so nothing has happened yet when it
    // returns.
    viewer.getNextButton()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
    {
        // The pad's sound is looked up on every turn because paging can replace the object.
        // Besides the new location and the finished load, the display must have followed, which
        // happens in the soundsChanged handler of makeDisplay.
        auto now = processor.getVoiceDispatcher().getSound (2);
        return now != nullptr && locationOf (now).contains ("s12.wav") && now->isLoaded() && display->getSound() == now;
    }));
    // The audition is queued once the sample has loaded; the next blocks play it.
    float peak = 0.0f;
    // Rendering happens inside the condition because both sides must advance: the message loop to
    // queue the audition and the audio blocks to play it.
    ASSERT_TRUE (pumpUntil ([&] { return (peak = render()) > 0.01f; }, 3000));
    EXPECT_EQ (display->getSampleViewer().getIndex(), 2);

    // And back again.
    display->getSampleViewer().getPreviousButton()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return locationOf (processor.getVoiceDispatcher().getSound (2)).contains ("s11.wav"); }));
}

TEST_F (OverviewSampleViewerTest, CyclingWrapsAtTheEndsAndAOneSampleFolderDisablesBoth)
{
    const auto files = makeFolder ("loop", 3);
    std::vector<juce::String> chosen;

    // Pad 0 holds the last file, so next wraps from index 2 to 0 (s10); pad 1 holds the first, so
    // previous wraps from 0 to 2 (s12).
    loadFile (0, files[2]);
    auto last = makeDisplay (0);
    record (last->getSampleViewer(), chosen);
    last->getSampleViewer().showNextSample();
    loadFile (1, files[0]);
    auto first = makeDisplay (1);
    record (first->getSampleViewer(), chosen);
    first->getSampleViewer().showPreviousSample();
    // Nothing is pumped before this check: with cycling on, the neighbour is reported within the
    // call itself.
    EXPECT_EQ (chosen, (std::vector<juce::String> { "s10.wav", "s12.wav" }));
    EXPECT_EQ (first->getSampleViewer().getPreviousSearch(), nullptr);

    const auto alone = makeFolder ("alone", 1);
    loadFile (3, alone[0]);
    auto single = makeDisplay (3);
    auto& viewer = single->getSampleViewer();
    ASSERT_NE (viewer.getPreviousButton(), nullptr);
    // In a folder of one, wrapping would lead back to the same sample, so the buttons exist but
    // are disabled.
    EXPECT_FALSE (viewer.getPreviousButton()->isEnabled());
    EXPECT_FALSE (viewer.getNextButton()->isEnabled());
}

TEST_F (OverviewSampleViewerThreaded, WithoutCyclingTheEndsSearchOnAndTheSettingRebuildsAtOnce)
{
    const auto alone = makeFolder ("alone", 1);
    loadFile (3, alone[0]);
    auto display = makeDisplay (3);
    auto& viewer = display->getSampleViewer();
    EXPECT_EQ (viewer.getPreviousSearch(), nullptr);

    setCycling (false);
    // The only file is both first and last in its folder, so without cycling both directions have
    // to search beyond it. The buttons are fetched anew after each switch because the setting
    // rebuilds the controls.
    ASSERT_NE (viewer.getPreviousButton(), nullptr);
    EXPECT_TRUE (viewer.getPreviousButton()->isEnabled());
    EXPECT_TRUE (viewer.getNextButton()->isEnabled());
    EXPECT_NE (viewer.getPreviousSearch(), nullptr) << "both start at once";
    EXPECT_NE (viewer.getNextSearch(), nullptr);

    setCycling (true);
    EXPECT_EQ (viewer.getPreviousSearch(), nullptr);
    EXPECT_FALSE (viewer.getNextButton()->isEnabled());
}

TEST_F (OverviewSampleViewerThreaded, AWaitedSearchShowsTheSpinnerThenTheFoundSampleOrNothing)
{
    const auto files = makeFolder ("A", 2);
    const auto beyond = makeFolder ("B", 1);
    setCycling (false);
    // s11 is the last file in A: its next neighbour has to be searched for, while its previous
    // one, s10, is in the same folder and needs no search.
    loadFile (4, files[1]);
    auto display = makeDisplay (4);
    auto& viewer = display->getSampleViewer();

    // A walk held until the test lets it go: found for next, nothing for previous.
    std::atomic<bool> release { false };
    viewer.setNeighbourSearch ([&] (const SampleSource&, AsyncBrowseResult::SearchDirection direction, const std::function<bool()>& stop)
    {
        while (! release && ! stop())
            juce::Thread::sleep (2);
        return direction == AsyncBrowseResult::next ? SampleSource (FilePath (beyond[0])) : SampleSource();
    });
    // The viewer was set up before the function above was installed; refreshing starts its
    // searches again with the new one.
    viewer.refreshSound();
    ASSERT_NE (viewer.getNextSearch(), nullptr);
    EXPECT_EQ (viewer.getPreviousSearch(), nullptr) << "not the first of its folder";

    std::vector<juce::String> chosen;
    record (viewer, chosen);
    auto* next = viewer.getNextButton();
    viewer.showNextSample();
    viewer.showNextSample(); // a second press only renews the wait
    EXPECT_TRUE (chosen.empty());
    EXPECT_TRUE (next->getIconName().isEmpty()) << "the spinner stands in for the arrow";

    release = true;
    ASSERT_TRUE (pumpUntil ([&] { return ! chosen.empty(); }));
    // Leaves time for a second report to arrive, since two presses were made; without it the check
    // for a single entry could pass too early.
    vantor::test::pumpFor (50);
    EXPECT_EQ (chosen, std::vector<juce::String> { "s10.wav" }) << "once";

    // The first sample: its previous search finds nothing, and the arrow comes back disabled.
    release = false;
    // s10 is the first file in A, so this time it is previous that has to search.
    loadFile (5, files[0]);
    auto firstDisplay = makeDisplay (5);
    auto& first = firstDisplay->getSampleViewer();
    first.setNeighbourSearch ([&] (const SampleSource&, AsyncBrowseResult::SearchDirection, const std::function<bool()>& stop)
    {
        while (! release && ! stop())
            juce::Thread::sleep (2);
        // An empty source is how a walk says that it found nothing.
        return SampleSource();
    });
    first.refreshSound();
    ASSERT_NE (first.getPreviousSearch(), nullptr);
    first.showPreviousSample();
    EXPECT_TRUE (first.getPreviousButton()->getIconName().isEmpty());
    release = true;
    // The icon's return marks the end of the wait; only then does the enabled state tell the
    // outcome.
    ASSERT_TRUE (pumpUntil ([&] { return first.getPreviousButton()->getIconName() == "Left.svg"; }));
    EXPECT_FALSE (first.getPreviousButton()->isEnabled());
}

TEST_F (OverviewSampleViewerThreaded, ATimedOutSearchBehavesAsNothingFoundWhetherWaitedForOrPressedLater)
{
    const auto alone = makeFolder ("alone", 1);
    setCycling (false);
    loadFile (6, alone[0]);
    auto display = makeDisplay (6);
    auto& viewer = display->getSampleViewer();
    // This walk never finds anything and returns only once it is told to stop, so the searches
    // stay pending until the test ends them.
    viewer.setNeighbourSearch ([] (const SampleSource&, AsyncBrowseResult::SearchDirection, const std::function<bool()>& stop)
    {
        while (! stop())
            juce::Thread::sleep (2);
        return SampleSource();
    });
    viewer.refreshSound();
    std::vector<juce::String> chosen;
    record (viewer, chosen);

    // Waited for: the spinner, then at the time limit the arrow comes back disabled.
    viewer.showPreviousSample();
    EXPECT_TRUE (viewer.getPreviousButton()->getIconName().isEmpty());
    // Calling timeout directly avoids waiting for the real limit, and its effect on the button can
    // be checked at once without pumping.
    viewer.getPreviousSearch()->timeout();
    EXPECT_EQ (viewer.getPreviousButton()->getIconName(), "Left.svg");
    EXPECT_FALSE (viewer.getPreviousButton()->isEnabled());

    // Ran out of time with nobody waiting: a later press finds nothing at once, no spinner.
    viewer.getNextSearch()->timeout();
    viewer.showNextSample();
    EXPECT_EQ (viewer.getNextButton()->getIconName(), "Right.svg");
    EXPECT_FALSE (viewer.getNextButton()->isEnabled());
    EXPECT_TRUE (chosen.empty());
}

TEST_F (OverviewSampleViewerTest, MidiNextSamplePagesLikeTheArrow)
{
    const auto files = makeFolder ("midi", 3);
    loadFile (7, files[0]);
    auto display = makeDisplay (7);
    std::vector<juce::String> chosen;
    record (display->getSampleViewer(), chosen);

    // Maps controller 20 on channel 1 to the nextSample command, the same channel and number as
    // the event sent below.
    juce::ValueTree item ("item");
    item.setProperty ("id", "nextSample", nullptr).setProperty ("channel", 1, nullptr).setProperty ("midiCC", 20, nullptr);
    auto mapping = processor.getState().getOrCreateChildWithName ("mapping", nullptr);
    mapping.getOrCreateChildWithName ("commandsMap", nullptr).appendChild (item, nullptr);
    // The item was written straight into the state, so the mapper is told here, before any block
    // is processed.
    processor.getEventMapper().handleMappingChanged();

    processor.prepareToPlay (rate, 64);
    juce::AudioBuffer<float> out (processor.getTotalNumOutputChannels(), 64);
    juce::MidiBuffer none;
    processor.processBlock (out, none);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);
    processor.processBlock (out, midi);
    // The command passes from the audio callback to the interface through a queue. Emptying it by
    // hand brings the choice here before the check, with no pumping.
    processor.getUIChannelConsumer().dispatchAll();
    EXPECT_EQ (chosen, std::vector<juce::String> { "s11.wav" });
}

TEST_F (OverviewSampleViewerTest, PositionBarIsTheSamplesShareOfTheControlsWidth)
{
    const auto files = makeFolder ("twelve", 12);
    loadFile (8, files[2]);
    auto display = makeDisplay (8);
    auto& viewer = display->getSampleViewer();
    EXPECT_EQ (viewer.getCount(), 12);
    const int controls = viewer.getControlsArea().getWidth();
    EXPECT_EQ (controls, 392);
    // files[2] is the third of twelve, so its share is 3 / 12 = 0.25 and the bar is 392 * 0.25 =
    // 98 px wide.
    EXPECT_EQ (viewer.getPositionBarWidth(), juce::roundToInt (controls * 0.25));

    const auto image = display->createComponentSnapshot (display->getLocalBounds(), true, 1.0f);
    // x 50 lies within the 98 px bar and x 150 beyond it; the third probe, at y 5, shows that the
    // bar is only a thin strip at the top.
    EXPECT_EQ (image.getPixelAt (50, 1), AccentYellow);
    EXPECT_NE (image.getPixelAt (150, 1), AccentYellow);
    EXPECT_NE (image.getPixelAt (50, 5), AccentYellow);

    // A listing that lost the sample (count 0) draws no bar rather than dividing by it.
    loadFile (9, files[5]);
    auto emptyDisplay = makeDisplay (9);
    auto sound = emptyDisplay->getSound();
    // Swaps the sound's listing for an empty one while the file itself stays on disk. The refresh
    // below makes the viewer read it.
    sound->getResource()->setLocationContext (makeLocationContext (FilePath (files[5]), {}));
    emptyDisplay->getSampleViewer().refreshSound();
    EXPECT_EQ (emptyDisplay->getSampleViewer().getCount(), 0);
    EXPECT_EQ (emptyDisplay->getSampleViewer().getPositionBarWidth(), 0);
    const auto empty = emptyDisplay->createComponentSnapshot (emptyDisplay->getLocalBounds(), true, 1.0f);
    // Samples the row the bar would occupy, every 7 px, and stops at the first yellow pixel.
    for (int x = 0; x < empty.getWidth(); x += 7)
        ASSERT_NE (empty.getPixelAt (x, 1), AccentYellow) << x;
    // With nothing listed there is no neighbour to go to; the check is that the call returns
    // normally.
    emptyDisplay->getSampleViewer().showNextSample();
}

TEST_F (OverviewSampleViewerTest, NoControlsForAMissingFileOrAKitsSample)
{
    const auto files = makeFolder ("gone", 2);
    auto sound = loadFile (10, files[0]);
    auto display = makeDisplay (10);
    ASSERT_NE (display->getSampleViewer().getSampleLabel(), nullptr);
    EXPECT_EQ (display->getSampleViewer().getSampleLabel()->getText(), "s10.wav");

    // The sound was loaded before its file is deleted, so the waveform can stay visible while the
    // label, the arrows and the bar go at the next refresh.
    files[0].deleteFile();
    display->getSampleViewer().refreshSound();
    auto& viewer = display->getSampleViewer();
    EXPECT_EQ (viewer.getSampleLabel(), nullptr);
    EXPECT_EQ (viewer.getPreviousButton(), nullptr);
    EXPECT_EQ (viewer.getPositionBarWidth(), 0);
    EXPECT_TRUE (viewer.getWaveformEditor().isVisible());
    std::vector<juce::String> chosen;
    record (viewer, chosen);
    viewer.showNextSample();
    EXPECT_TRUE (chosen.empty());

    // A kit's sample does not page, even when the file it came from is still in its folder.
    using vantor::test::KitFixtures;
    const auto kitFile = folder / "Pack.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (kitFile, { { "Samples/s11.wav", KitFixtures::wav() },
                                                   { "kit1.xml", KitFixtures::text (KitFixtures::manifest ({})) } }));
    processor.getKitManager().addKit (std::make_shared<Kit> (kitFile));
    auto element = SampledSound::makeSoundTree (12, SampleSource::makeKitLocation (kitFile.getFullPathName(), "Samples/s11.wav").toString (false));
    // The location points into the kit, but the origin names files[1], which was not deleted. The
    // effective source is therefore a file on disk with a folder around it, and the viewer must
    // still offer no paging because the sound itself is a kit entry.
    element.setProperty (ids::origin, juce::URL (files[1]).toString (false), nullptr);
    sounds().appendChild (element, nullptr);
    auto kitSound = processor.getVoiceDispatcher().getSound (12);
    ASSERT_NE (kitSound, nullptr);
    ASSERT_TRUE (kitSound->getSource().isKitEntry());
    // A failed load is accepted as well: the checks below need the loading to have settled, not
    // the audio. The resource can be null, so it is tested first.
    ASSERT_TRUE (pumpUntil ([&] { return kitSound->isLoaded() || (kitSound->getResource() != nullptr && kitSound->getResource()->hasFailed()); }));
    EXPECT_EQ (kitSound->getEffectiveSource().path, files[1].getFullPathName());
    auto kitDisplay = makeDisplay (12);
    EXPECT_EQ (kitDisplay->getSampleViewer().getNextButton(), nullptr);
    EXPECT_EQ (kitDisplay->getSampleViewer().getCount(), 0);
}

TEST_F (OverviewSampleViewerTest, ScreenshotsAtBothScales)
{
    const auto files = makeFolder ("Snares", 12);
    loadFile (11, files[2]);
    auto display = makeDisplay (11);
    auto& viewer = display->getSampleViewer();
    // Shown explicitly, so that the snapshot includes the controls and the sample button without
    // any mouse event.
    viewer.setBrowsingControlsVisible (true);
    viewer.getSampleButton().setVisible (true);
    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = display->createComponentSnapshot (display->getLocalBounds(), true, scale);
        vantor::test::writePng (image, "screenshots/overview-sample-viewer@" + juce::String ((int) scale) + "x.png");
        EXPECT_EQ (image.getWidth(), (int) (400 * scale));
    }
}

TEST_F (OverviewSampleViewerTest, BrowseSamplesOpensTheBrowserAtTheSamplesFolderAndLoadsTheChoice)
{
    const auto files = makeFolder ("Claps", 3);
    loadFile (0, files[0]);
    // Uses a real editor instead of makeDisplay, since the browser opens over one. The caller owns
    // the returned editor.
    std::unique_ptr<AudioProcessorEditor> editor (dynamic_cast<AudioProcessorEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    // The pad is selected first, because the sample panel fetched next is the one for the selected
    // pad.
    editor->getPadGrid().selectPad (0);
    auto* panel = dynamic_cast<SampledSoundEditor*> (editor->getSamplePanel());
    ASSERT_NE (panel, nullptr);
    auto& viewer = panel->getDisplay().getSampleViewer();

    // The sample menu's "Browse Samples..." and the load button both come here.
    viewer.openBrowser();
    auto& presenter = viewer.getPresenter();
    ASSERT_TRUE (presenter.isShowingBrowser());
    EXPECT_EQ (DirectoryBrowserPresenter::folderToOpen (files[0].getFullPathName()), files[0].getParentDirectory().getFullPathName());

    // Stands in for the user's choice: dismissing with a source closes the browser and hands over
    // files[2], s12.wav, which reaches the pad through the message loop.
    presenter.dismiss (SampleSource (FilePath (files[2])));
    ASSERT_TRUE (pumpUntil ([&]
    {
        auto now = processor.getVoiceDispatcher().getSound (0);
        return now != nullptr && locationOf (now).contains ("s12.wav");
    }));
    EXPECT_FALSE (presenter.isShowingBrowser());

    // The processor has to drop its pointer before the editor is deleted. The panel, viewer and
    // presenter belong to the editor, so none of them may be used after the reset.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}
