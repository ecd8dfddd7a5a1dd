/*
 * Exercises the grid as a whole: where cells lie, how files from drops, the clipboard and the
 * chooser spread over the slots, and how dragging a pad moves, swaps or copies its sound. Results
 * are mostly read back from the voice dispatcher, by slot or by sound name, so they prove what the
 * processor holds and not just what is painted. A drop that moves a pad runs an animation first,
 * so slots may be read only once the grid is no longer busy; the drag helper does that waiting.
 * Closing the editor destroys the grid, after which it must be fetched again.
 */
#include "host/ApplicationCommands.h"
#include "samples/SliceHints.h"
#include "platform/filechooser/FileChooserService.h"
#include "ui/toolkit/OverlayAlert.h"
#include "ui/toolkit/TextButton.h"

#include "support/InMemoryClipboard.h"

#include "PadsFixture.h"

#include <unistd.h>

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
TextButton* findButton (juce::Component& c, const juce::String& text)
{
    return findInTree<TextButton> (c, [&] (TextButton& b) { return b.getButtonText() == text; });
}

// Holds each request to open files until the test answers it.
class HeldFileChooser : public FileChooserService
{
public:
    // Saving and choosing a folder are answered at once with an empty result; just the requests to
    // open files are held.
    void chooseFileToSave (const SaveRequest&, Answer answer) override { answer ({}); }
    void chooseFolder (const FolderRequest&, Answer answer) override { answer ({}); }
    void chooseFilesToOpen (const OpenRequest& request, FilesAnswer answer) override
    {
        // A request and its answer share one index in the two lists, so both are appended
        // together.
        requests.push_back (request);
        answers.push_back (std::move (answer));
    }

    std::vector<OpenRequest> requests;
    std::vector<FilesAnswer> answers;

private:
    // Declared last so that the lists exist before the chooser is installed and it is uninstalled
    // before they are destroyed.
    ScopedOverride installed { *this };
};

struct PadGridTest : PadsTest
{
    juce::Point<float> centreOf (int pad) { return grid().cellBoundsOfPad (pad).getCentre(); }

    juce::StringArray writeFiles (int n, const juce::String& prefix = "f")
    {
        juce::StringArray paths;
        for (int i = 0; i < n; ++i)
            paths.add (writeSample (prefix + juce::String (i) + ".wav", 441, i + 1).getFullPathName());
        return paths;
    }

    // Slots come in ascending order, so a test can compare the whole list and also notice a pad
    // that should have stayed empty.
    std::vector<int> filledSlots()
    {
        std::vector<int> slots;
        for (int i = 0; i < 16; ++i)
            if (processor->getVoiceDispatcher().getSound (i) != nullptr)
                slots.push_back (i);
        return slots;
    }

    void drag (int from, juce::Point<float> to)
    {
        auto* pad = grid().getPad (from);
        grid().dragMove (pad, to);
        grid().dropPad (pad);
        // The move is finished only after the drop's animation, so wait for it, at most two
        // seconds, and then let messages still queued arrive.
        pumpUntil ([&] { return ! grid().isBusy(); }, 2000);
        pumpFor (20);
    }
};

TEST_F (PadGridTest, CellsOfBothArrangements)
{
    struct Case
    {
        int columns, rows, pad, item;
    };
    // Pads count from the bottom left, items from the top left, so the rows are flipped and the
    // columns kept. Pad 5 of 4 x 4 is in row 1, column 1: (3 - 1) * 4 + 1 = 9. With a single row
    // both numbers are equal.
    const Case cases[] = { { 4, 4, 0, 12 }, { 4, 4, 3, 15 }, { 4, 4, 12, 0 }, { 4, 4, 15, 3 }, { 4, 4, 5, 9 },
                           { 16, 1, 0, 0 }, { 16, 1, 15, 15 }, { 2, 2, 0, 2 },  { 2, 2, 2, 0 },  { 2, 2, 1, 3 } };
    for (const auto& c : cases)
        EXPECT_EQ (PadGrid::cellItemForPad (c.pad, c.columns, c.rows), c.item) << c.columns << "x" << c.rows << " pad " << c.pad;

    auto& g = grid();
    g.setSize (400, 400);
    g.setGridSize (4, 4);
    const auto p0 = g.getPad (0)->getBounds(), p12 = g.getPad (12)->getBounds(), p15 = g.getPad (15)->getBounds();
    EXPECT_EQ (p0.getX(), 0);
    EXPECT_EQ (p0.getBottom(), 400);
    EXPECT_EQ (p12.getY(), 0);
    EXPECT_EQ (p15.getRight(), 400);
    EXPECT_FALSE (g.getKeyLabel (0)->isVisible());

    // Sixteen cells of 50 px and fifteen gaps of 2 px, 830 px in all, so that each cell gets a
    // whole number of pixels.
    g.setSize (16 * 50 + 15 * 2, 100);
    g.setGridSize (16, 1);
    for (int i = 0; i < 15; ++i)
        EXPECT_LT (g.getPad (i)->getX(), g.getPad (i + 1)->getX());
    EXPECT_EQ (g.getKeyLabel (3)->getHeight(), 13);
    EXPECT_EQ (g.getKeyLabel (3)->getBottom(), 100);
    // In the single row a 13 px key label sits at the bottom with a 2 px gap above it, which
    // leaves the pad ending at 85 of 100.
    EXPECT_EQ (g.getPad (3)->getBottom(), 100 - 13 - 2);
    EXPECT_EQ (g.getKeyLabel (3)->getX(), g.getPad (3)->getX());
    EXPECT_TRUE (g.getKeyLabel (3)->isVisible());
    EXPECT_EQ (g.getNormalStrip().getWidth(), 50);
}

TEST_F (PadGridTest, DroppedFilesFillFromThePadOn)
{
    auto& g = grid();
    g.handleFilesDropped (g.getPad (10), writeFiles (20));
    // Twenty files from pad 10 on: six fit and the other 14 are dropped. They do not wrap round to
    // pad 0.
    EXPECT_EQ (filledSlots(), (std::vector<int> { 10, 11, 12, 13, 14, 15 }));
    EXPECT_EQ (processor->getVoiceDispatcher().getSound (10)->getState().getProperty (ids::name).toString(), "f0.wav");
    EXPECT_EQ (g.getSelectedIndex(), 10);

    // Empty paths (a folder without audio among them) are skipped; they never replace a pad.
    const auto before = processor->getVoiceDispatcher().getSound (10);
    g.handleFilesDropped (g.getPad (10), juce::StringArray (juce::String(), (folder / "notes.txt").getFullPathName()));
    // Compares the sound object itself, so reloading the same sample would fail here too.
    EXPECT_EQ (processor->getVoiceDispatcher().getSound (10), before);
    g.loadFileIntoPad (g.getPad (3), {}, false);
    EXPECT_EQ (processor->getVoiceDispatcher().getSound (3), nullptr);
}

TEST_F (PadGridTest, FolderScansStopAtThePadsLeftAndFollowNoCycles)
{
    const auto kit = folder / "kit";
    kit.getChildFile ("inner").createDirectory();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (WavFixtures::write (kit.getChildFile ("inner").getChildFile ("h" + juce::String (i) + ".wav"), WavFixtures::silence (1, 100)));
    kit.getChildFile ("readme.txt").replaceWithText ("x");
    // A link back to the folder itself.
    ASSERT_EQ (symlink (kit.getFullPathName().toRawUTF8(), kit.getChildFile ("inner").getChildFile ("loop").getFullPathName().toRawUTF8()), 0);

    auto& g = grid();
    EXPECT_EQ (g.collectAudioFiles ({ kit.getFullPathName() }, 16).size(), 5u);
    // The limit is the number of pads left; the scan gives no more files than that, even though
    // the folder holds five.
    EXPECT_EQ (g.collectAudioFiles ({ kit.getFullPathName() }, 3).size(), 3u);

    // While files hover, the pads they would fill light up: five audio files from pad 3 on give
    // pads 3 to 7. The text file is not counted.
    g.handleFileDragEntered (g.getPad (3), { kit.getFullPathName() });
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (g.getPad (i)->isHighlighted(), i >= 3 && i <= 7) << i;
    g.clearHighlights();
    EXPECT_FALSE (g.getPad (3)->isHighlighted());
}

TEST_F (PadGridTest, ClipboardFilesPasteFromThePadOn)
{
    InMemoryClipboard clipboard;
    const auto files = writeFiles (4, "c");
    // One entry is a file URL and the others are plain paths, one to a line, so both forms are
    // covered. Four files from pad 14 on leave room for two.
    clipboard.text = juce::URL (juce::File (files[0])).toString (false) + "\n" + files[1] + "\n" + files[2] + "\n" + files[3];
    grid().pasteFromClipboard (14);
    EXPECT_EQ (filledSlots(), (std::vector<int> { 14, 15 }));
    EXPECT_EQ (processor->getVoiceDispatcher().getSound (14)->getState().getProperty (ids::name).toString(), "c0.wav");
}

TEST_F (PadGridTest, SlicingOfferWritesTheSlicesFromTheSlotOn)
{
    openEditor().setSize (752, 450);
    auto sound = addPad (13, "Loop");
    auto hints = std::make_shared<SliceHints> (nullptr, std::weak_ptr<SampleResource>());
    // Five onsets in 4410 samples. Each slice runs from its onset to the next one.
    hints->setOnsets ({ 0, 1000, 2000, 3000, 4000 }, 4410);
    auto& g = grid();
    // The hints are handed over together with the sound they belong to, in place of a real
    // analysis.
    g.setSliceHintsForTests (hints, sound);
    g.offerSlicing();

    auto* banner = g.getSlicingOffer();
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->getMessage(),
               "There seem to be several distinct sounds in the sample you selected. Do you want to slice them to separate pads?");
    EXPECT_EQ (banner->getDismissButton().getButtonText(), "Later");
    auto* slice = findButton (*banner, "Slice");
    ASSERT_NE (slice, nullptr);

    // Hovering over the button previews the slots the slices would take, here 13 to 15.
    slice->onMouseEnter();
    EXPECT_TRUE (g.getPad (15)->isHighlighted());
    EXPECT_FALSE (g.getPad (12)->isHighlighted());
    slice->triggerClick();
    // triggerClick only posts the click; the slices are written on a later turn of the message
    // loop.
    pumpFor (30);
    EXPECT_EQ (g.getSlicingOffer(), nullptr);
    EXPECT_FALSE (g.getPad (15)->isHighlighted());
    // Five slices from slot 13: three fit.
    EXPECT_EQ (filledSlots(), (std::vector<int> { 13, 14, 15 }));
    const auto s14 = processor->getVoiceDispatcher().getSound (14)->getState();
    // Slot 14 holds the second slice, from onset 1000 to onset 2000. Its choke group names its own
    // slot, not the 13 of the sound it was cut from.
    EXPECT_EQ ((int) s14.getProperty (ids::sampleStart), 1000);
    EXPECT_EQ ((int) s14.getProperty (ids::sampleEnd), 2000);
    EXPECT_TRUE ((bool) s14.getProperty (ids::sliced));
    EXPECT_EQ ((int) s14.getChildWithName (ids::chokeGroup).getChild (0).getProperty (ids::index), 14);
}

TEST_F (PadGridTest, ChooserAnswersAfterTheGridIsGoneDoNothing)
{
    HeldFileChooser chooser;
    const auto files = writeFiles (3);
    // "Load Sample..." on a pad reaches the grid's chooser through the editor.
    grid().getPad (2)->invoke (juce::ApplicationCommandTarget::InvocationInfo (ApplicationCommands::loadSample), false);
    ASSERT_EQ (chooser.answers.size(), 1u);
    EXPECT_EQ (chooser.requests[0].title, "Select sample");
    EXPECT_TRUE (chooser.requests[0].multiple);

    // Several files load from the pad on, in natural order; the folder is remembered.
    const juce::File kick10 = writeSample ("kick10.wav"), kick2 = writeSample ("kick2.wav");
    // Handed over as 10 before 2: natural order compares the numbers, so kick2 takes slot 2, while
    // plain text order would put kick10 first.
    chooser.answers[0] ({ kick10, kick2 });
    EXPECT_EQ (processor->getVoiceDispatcher().getSound (2)->getState().getProperty (ids::name).toString(), "kick2.wav");
    EXPECT_EQ (processor->getVoiceDispatcher().getSound (3)->getState().getProperty (ids::name).toString(), "kick10.wav");
    EXPECT_EQ (processor->getSettings().getValue ("LastSampleDir"), folder.get().getFullPathName());

    grid().chooseSampleForPad (grid().getPad (7));
    closeEditor();
    // The held answer outlives the grid that asked. It must notice this and load nothing, instead
    // of touching the destroyed grid.
    chooser.answers[1] ({ juce::File (files[0]) });
    EXPECT_EQ (processor->getVoiceDispatcher().getSound (7), nullptr);
}

TEST_F (PadGridTest, InsertionShiftsThePadsBetween)
{
    for (int i = 2; i <= 5; ++i)
        addPad (i, "P" + juce::String (i));
    auto& g = grid();
    const auto cell5 = g.cellBoundsOfPad (5);
    g.dragMove (g.getPad (2), { cell5.getX() + 5.0f, cell5.getCentreY() });
    EXPECT_EQ (g.getLastInsert(), 5);
    EXPECT_TRUE (g.getInsertIndicator().isVisible());
    // The indicator is 20 px wide and centred on the cell's left edge, 10 px to each side.
    EXPECT_EQ (g.getInsertIndicator().getBounds(), juce::Rectangle<float> (cell5.getX() - 10.0f, cell5.getY(), 20.0f, cell5.getHeight()).toNearestInt());

    g.dropPad (g.getPad (2));
    EXPECT_TRUE (g.isBusy());
    EXPECT_TRUE (g.getAnimator().isAnimating (g.getPad (3)));
    pumpUntil ([&] { return ! g.isBusy(); }, 2000);
    pumpFor (20);
    EXPECT_EQ (slotOf ("P3"), 2);
    EXPECT_EQ (slotOf ("P4"), 3);
    // The insert index 5 means before pad 5. Taking P2 out of slot 2 moves P3 and P4 down by one,
    // so P2 ends in slot 4 and P5 stays.
    EXPECT_EQ (slotOf ("P2"), 4);
    EXPECT_EQ (slotOf ("P5"), 5);
    EXPECT_EQ (g.getSelectedIndex(), 4);
    EXPECT_EQ (g.getRenumberNotice(), nullptr); // nothing had been played

    // Onto the right strip of pad 5 it lands in slot 5.
    const auto cell = g.cellBoundsOfPad (5);
    drag (4, { cell.getRight() - 3.0f, cell.getCentreY() });
    EXPECT_EQ (slotOf ("P2"), 5);
    EXPECT_EQ (slotOf ("P5"), 4);
}

TEST_F (PadGridTest, DropsThatMoveNothingKeepTheSelection)
{
    addPad (5, "P5");
    addPad (4, "P4");
    auto& g = grid();
    const auto cell5 = g.cellBoundsOfPad (5);
    // The pad's own centre, its left and right strips, and a point outside the grid: none of them
    // may move the sound or lose the selection.
    for (auto at : { centreOf (5), juce::Point<float> (cell5.getX() + 2.0f, cell5.getCentreY()), juce::Point<float> (cell5.getRight() - 2.0f, cell5.getCentreY()),
                     juce::Point<float> (-50.0f, -50.0f) })
    {
        g.selectPad (5);
        drag (5, at);
        EXPECT_EQ (g.getSelectedPad(), g.getPad (5));
        EXPECT_TRUE (g.getPad (5)->isSelected());
        EXPECT_EQ (slotOf ("P5"), 5);
    }
    // Onto the left strip of pad 4 it swaps with pad 4.
    const auto cell4 = g.cellBoundsOfPad (4);
    // Moving to a lower slot needs no correction by one: inserted before pad 4, P5 lands in slot 4
    // and pushes P4 up to 5.
    drag (5, { cell4.getX() + 2.0f, cell4.getCentreY() });
    EXPECT_EQ (slotOf ("P5"), 4);
    EXPECT_EQ (slotOf ("P4"), 5);
}

TEST_F (PadGridTest, SwappingPlayedPadsShowsTheNoticeAndUndoes)
{
    auto& editor = openEditor();
    // The third argument is what makes the move raise the notice; the insertion test adds its pads
    // without it and gets none.
    addPad (1, "A", true);
    addPad (6, "B", true);
    auto& g = grid();
    // A drop on the centre of a cell swaps the two sounds, where a drop on a side strip inserts.
    drag (1, centreOf (6));
    EXPECT_EQ (slotOf ("A"), 6);
    EXPECT_EQ (slotOf ("B"), 1);
    ASSERT_NE (g.getRenumberNotice(), nullptr);
    EXPECT_EQ (g.getRenumberNotice()->getMessage(), "Moving pads changes their notes / outputs. We've highlighted those used in your project (plus old values) so "
                                                     "you can update your sequences / automations.");
    ASSERT_EQ (g.getBadges().size(), 2u);
    // Each badge keeps the number its pad had before the move, so the old and new numbers can be
    // shown together.
    EXPECT_EQ (g.getBadges()[0]->oldIndex, 1);
    EXPECT_EQ (g.getBadges()[1]->oldIndex, 6);
    EXPECT_FALSE (g.getPad (6)->isMuteSoloVisible());
    // The notice is also kept in the view state, and that is how a new editor can show it again.
    EXPECT_TRUE (editor.getViewState().hasProperty (ids::indexChangedOverlayObject));

    // A new editor shows the notice of the last move again.
    closeEditor();
    EXPECT_NE (grid().getRenumberNotice(), nullptr);
    EXPECT_EQ (grid().getBadges().size(), 2u);

    auto* undo = findButton (*grid().getRenumberNotice(), "Undo");
    ASSERT_NE (undo, nullptr);
    undo->triggerClick();
    pumpFor (50);
    EXPECT_EQ (slotOf ("A"), 1);
    EXPECT_EQ (slotOf ("B"), 6);
    EXPECT_EQ (grid().getRenumberNotice(), nullptr);
    EXPECT_TRUE (grid().getBadges().empty());
    EXPECT_FALSE (openEditor().getViewState().hasProperty (ids::indexChangedOverlayObject));
}

TEST_F (PadGridTest, UndoRefusesWhenThePadsChangedSince)
{
    auto& editor = openEditor();
    addPad (1, "A", true);
    addPad (6, "B", true);
    drag (1, centreOf (6));
    ASSERT_NE (grid().getRenumberNotice(), nullptr);
    auto* undo = findButton (*grid().getRenumberNotice(), "Undo");

    // A new sample replaced the sound the move put on slot 1.
    grid().loadFileIntoPad (grid().getPad (1), writeSample ("other.wav", 441, 9).getFullPathName(), false);
    undo->triggerClick();
    pumpFor (50);
    EXPECT_EQ (slotOf ("A"), 6);
    EXPECT_EQ (slotOf ("other.wav"), 1);
    // slotOf gives -1 when no slot holds the name: the refused undo did not bring B back, and it
    // left A in slot 6.
    EXPECT_EQ (slotOf ("B"), -1);
    EXPECT_EQ (grid().getRenumberNotice(), nullptr);
    ASSERT_NE (editor.getOverlayAlert(), nullptr);
    EXPECT_TRUE (editor.getOverlayAlert()->getMessage().contains ("can no longer be undone"));
}

TEST_F (PadGridTest, CopyOntoAnotherPad)
{
    addPad (3, "Snare");
    auto& params = processor->getParameterState();
    int n = 0;
    for (const auto& id : PadParameters::getPadParameterIdentifiers())
        if (auto* p = params.getParameter (makePadParameterId (3, id)))
            p->setValueNotifyingHost (0.1f + 0.1f * (float) n++);

    auto& g = grid();
    // The grid reads Ctrl from JUCE's global modifier state, which turns the move into a copy. It
    // is shared by the whole process and must be cleared before later tests.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::ctrlModifier;
    g.dragMove (g.getPad (3), centreOf (7));
    EXPECT_TRUE (g.getPad (7)->isHighlighted());
    g.dropPad (g.getPad (3));
    juce::ModifierKeys::currentModifiers = {};
    pumpFor (20);

    EXPECT_EQ (slotOf ("Snare"), 3);
    const auto copy = processor->getVoiceDispatcher().getSound (7);
    ASSERT_NE (copy, nullptr);
    // The copy's choke group has to name slot 7; copied unchanged, it would still point to slot 3.
    EXPECT_EQ ((int) copy->getState().getChildWithName (ids::chokeGroup).getChild (0).getProperty (ids::index), 7);
    for (const auto& id : PadParameters::getPadParameterIdentifiers())
        EXPECT_EQ (params.getParameter (makePadParameterId (7, id))->getValue(), params.getParameter (makePadParameterId (3, id))->getValue()) << id.toString();
    EXPECT_EQ (n, 8);
    EXPECT_EQ (g.getRenumberNotice(), nullptr);
    EXPECT_EQ (g.getSelectedIndex(), 7);
}
} // namespace
