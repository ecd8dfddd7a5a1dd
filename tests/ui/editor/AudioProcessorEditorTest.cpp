/*
 * Opens the plugin's editor on a real processor and checks how settings, state tree and host calls
 * shape it, and what it writes back. The fixture's open() and close() stand in for the host: a
 * test takes the editor over, uses it, and hands it back before the processor goes. Size and
 * layout come from the settings file; selection, split ratio and kit record come from the state
 * tree, which outlives each editor. Much of the editor's work arrives through the message loop, so
 * tests pump before checking such results, or leave the pumping out on purpose.
 */
#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "host/ApplicationCommands.h"
#include "state/document/StateIdentifiers.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/toolkit/AlertComponent.h"
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/OverlayAlert.h"
#include "ui/toolkit/OverlayModalDialog.h"

#include "../toolkit/ToolkitFixtures.h"
#include "samples/MissingSamplesFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

namespace ids = StateIdentifiers;
using R = juce::Rectangle<int>;
using vantor::test::pumpFor;
using vantor::test::pumpUntil;
using vantor::test::showsText;

// Whether any label or text in the tree shows the text somewhere in it.
bool containsTextIn (juce::Component& c, const juce::String& text)
{
    // Searches depth first and matches parts of a text. Text that a component paints itself is not
    // found, and hidden components count too.
    if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && label->getText().contains (text))
        return true;
    if (auto* editor = dynamic_cast<juce::TextEditor*> (&c); editor != nullptr && editor->getText().contains (text))
        return true;
    for (auto* child : c.getChildren())
        if (containsTextIn (*child, text))
            return true;
    return false;
}

struct EditorTest : ::testing::Test
{
    // Declared before the processor, so it is in place before the processor is built and goes only
    // after it is destroyed.
    vantor::test::ScopedFakeDesktop desktop { true };
    std::unique_ptr<AudioProcessor> processor = std::make_unique<AudioProcessor> (false, false);

    std::unique_ptr<AudioProcessorEditor> open()
    {
        // JUCE hands back the active editor if there still is one, so a second open() without
        // close() would give the same editor two owners. The cast yields null for an editor of
        // another type.
        return std::unique_ptr<AudioProcessorEditor> (dynamic_cast<AudioProcessorEditor*> (processor->createEditorIfNeeded()));
    }

    void close (std::unique_ptr<AudioProcessorEditor>& editor)
    {
        // The processor has to forget its active editor while the object still exists; only then
        // is it deleted. The caller's pointer is null afterwards.
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::PropertiesFile& settings() { return processor->getSettings(); }
};

TEST_F (EditorTest, SizeFromTheSettings)
{
    struct Case
    {
        const char* layout;
        const char* width;
        int w, h;
        float scale;
        const char* storedLayout;
    };
    // The stored width is read leniently: "  +1128x" counts as 1128, "abc" falls back to 752. It
    // is held between 752 and eight times that, 6016. For 1000 the height is 1000 x 450 / 752 =
    // 598.4, taken as 598, and the scale follows the height: 598 / 450 = 1.3289, not 1000 / 752 =
    // 1.3298. The layout name is case-sensitive, so "Row" ends up as "grid".
    const Case cases[] = {
        { nullptr, nullptr, 752, 450, 1.0f, "grid" },
        { "grid", "600", 752, 450, 1.0f, "grid" },
        { "grid", "abc", 752, 450, 1.0f, "grid" },
        { "grid", "1128", 1128, 675, 1.5f, "grid" },
        { "grid", "1000", 1000, 598, 598.0f / 450.0f, "grid" },
        { "grid", "99999999999999999999", 6016, 3600, 8.0f, "grid" },
        { "Row", "  +1128x", 1128, 675, 1.5f, "grid" },
        { "row", nullptr, 920, 350, 1.0f, "row" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.layout != nullptr ? c.layout : "-") + " " + (c.width != nullptr ? c.width : "-"));
        // Every round writes a layout and a width back, which would otherwise leak into the next
        // case.
        settings().clear();
        if (c.layout != nullptr)
            settings().setValue ("desktopLayout", c.layout);
        if (c.width != nullptr)
            settings().setValue ("width", c.width);

        auto editor = open();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), c.w);
        EXPECT_EQ (editor->getHeight(), c.h);
        EXPECT_FLOAT_EQ (editor->getContentComponent().getTransform().mat00, c.scale);
        EXPECT_EQ (settings().getValue ("desktopLayout"), c.storedLayout);
        close (editor);
        // The size in effect replaces the stored text, so "600" has become 752 by now.
        EXPECT_EQ (settings().getIntValue ("width"), c.w);
    }
}

TEST_F (EditorTest, ConstrainerAndHostResize)
{
    auto editor = open();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // This is 752 / 450, the size of the grid layout at scale 1.
    EXPECT_FLOAT_EQ ((float) constrainer->getFixedAspectRatio(), 1.6711111f);
    EXPECT_EQ (constrainer->getMinimumWidth(), 752);

    const auto padsBefore = editor->getPadGrid().getBounds();
    // The width alone would allow a scale of 2, the height only 600 / 450 = 1.3333; the smaller
    // one wins. The pads keep their bounds because the content is laid out unscaled and then
    // transformed.
    editor->setSize (1504, 600);
    EXPECT_FLOAT_EQ (editor->getContentComponent().getTransform().mat00, 1.3333334f);
    EXPECT_EQ (editor->getPadGrid().getBounds(), padsBefore);
    EXPECT_EQ (editor->getLayout().getArea (16), R (8, 183, 437, 257));

    editor->setLayoutMode (1);
    // Changing the layout drops the host's 1504 x 600 and starts again from the row layout's own
    // size.
    EXPECT_EQ (editor->getWidth(), 920);
    EXPECT_EQ (editor->getHeight(), 350);
    // The same constrainer object now holds 920 / 350, so a host that kept the pointer sees the
    // new ratio.
    EXPECT_FLOAT_EQ ((float) constrainer->getFixedAspectRatio(), 2.6285715f);
    EXPECT_EQ (editor->getPadGrid().getColumns(), 16);
    EXPECT_EQ (editor->getPadGrid().getRows(), 1);
    EXPECT_EQ (settings().getValue ("desktopLayout"), "row");
    // The mode bar sits right-aligned at the top of the pad area, the pads below it.
    const auto padArea = editor->getLayout().getArea (16);
    EXPECT_EQ (editor->getModeBar().getRight(), padArea.getRight());
    EXPECT_EQ (editor->getModeBar().getY(), padArea.getY());
    EXPECT_GT (editor->getPadGrid().getY(), editor->getModeBar().getBottom());
    EXPECT_EQ (editor->getPadGrid().getBottom(), padArea.getBottom());
    close (editor);
}

TEST_F (EditorTest, SharedLookAndFeelLivesWithTheEditors)
{
    auto first = open();
    auto* shared = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE (dynamic_cast<LookAndFeel*> (shared), nullptr);

    // A second processor is needed to have two editors open at once.
    AudioProcessor other (false, false);
    std::unique_ptr<AudioProcessorEditor> second (dynamic_cast<AudioProcessorEditor*> (other.createEditorIfNeeded()));
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    close (first);
    // The second editor still uses the shared look, so closing the first must not take it away.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    // The same order as in close(), written out because that helper only tells the fixture's own
    // processor.
    other.editorBeingDeleted (second.get());
    second.reset();
    // With the last editor gone the default is no longer the plugin's look, so nothing is left
    // pointing at it.
    EXPECT_EQ (dynamic_cast<LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (EditorTest, PluginCommandSet)
{
    auto editor = open();
    juce::Array<juce::CommandID> commands;
    editor->getAllCommands (commands);
    // Arrays compare element by element, so the order of the commands is checked along with their
    // numbers.
    EXPECT_EQ (commands, juce::Array<juce::CommandID> ({ 720641, 720642, 720643, 720644, 720645, 720646, 720647 }));
    // With nothing focused the editor is the first target.
    EXPECT_EQ (processor->getCommandManager().getFirstCommandTarget (720643), editor.get());
    close (editor);
}

TEST_F (EditorTest, KitFileDrops)
{
    struct Case
    {
        const char* path;
        bool kit;
    };
    // Only the end of the file name counts, in upper or lower case. A folder with the extension
    // does not make its contents a kit, with slashes or backslashes.
    const Case cases[] = {
        { "/a/b/Kit.vantor", true }, { "/a/b/KIT.VANTOR", true }, { "/a/b.vantor/file", false },
        { "/a/b/kit.wav", false }, { "/a/b/kit", false }, { "C:\\x.vantor\\kit", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioProcessorEditor::hasKitExtension (c.path), c.kit) << c.path;

    auto editor = open();
    juce::Array<juce::File> opened;
    editor->onKitFileDropped = [&] (const juce::File& f) { opened.add (f); };
    // The first kit file in the list is the one to open: loop.wav is passed over and second.vantor
    // ignored.
    const juce::StringArray files { "/x/loop.wav", "/x/First.VANTOR", "/x/second.vantor" };
    EXPECT_TRUE (editor->isInterestedInFileDrag (files));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ "/x/loop.wav", "/x.vantor/y" }));

    // Paints the whole editor anew on each call, since the drag highlight can only be seen in the
    // picture.
    const auto pixel = [&] (int x, int y) {
        auto image = editor->createComponentSnapshot (editor->getLocalBounds(), false);
        return image.getPixelAt (x, y);
    };
    editor->fileDragEnter (files, 10, 10);
    EXPECT_EQ (pixel (2, 200), AccentBlue);
    editor->fileDragExit (files);
    EXPECT_NE (pixel (2, 200), AccentBlue);

    editor->filesDropped (files, 10, 10);
    EXPECT_EQ (opened, juce::Array<juce::File> ({ juce::File ("/x/First.VANTOR") }));
    EXPECT_FALSE (editor->isFileDragHovering());
    close (editor);
}

TEST_F (EditorTest, ModalSlot)
{
    auto editor = open();
    int dismissedA = 0, dismissedB = 0;
    auto a = std::make_unique<OverlayModalDialog> (std::make_unique<AlertComponent> ("A", "first"));
    a->onDismiss = [&] { ++dismissedA; };
    editor->showModalDialog (std::move (a));
    auto b = std::make_unique<OverlayModalDialog> (std::make_unique<AlertComponent> ("B", "second"));
    // Taken before the move, because b is empty once the editor has the dialog.
    auto* bPointer = b.get();
    b->onDismiss = [&] { ++dismissedB; };
    editor->showModalDialog (std::move (b));
    // Showing a dialog while the slot is taken dismisses the old one and runs its callback, once.
    EXPECT_EQ (dismissedA, 1);
    EXPECT_EQ (editor->getModalDialog(), bPointer);
    EXPECT_EQ (bPointer->getParentComponent(), &editor->getContentComponent());

    // With true the dialog goes without its callback, so dismissedB stays 0.
    editor->dismissModalDialog (true);
    EXPECT_EQ (dismissedB, 0);
    EXPECT_EQ (editor->getModalDialog(), nullptr);
    editor->dismissModalDialog (false); // an empty slot
    // Lets anything still queued run first, so that a late second callback for A would be noticed.
    pumpFor (20);
    EXPECT_EQ (dismissedA, 1);

    // A dismiss callback that shows the next dialog leaves that one on screen.
    auto c = std::make_unique<OverlayModalDialog> (std::make_unique<AlertComponent> ("C", ""));
    // The callback fills the slot while the dismissal is still under way. Emptying the slot after
    // the callback would throw D away.
    c->onDismiss = [&] { editor->showMessage ("D", "next"); };
    editor->showModalDialog (std::move (c));
    editor->dismissModalDialog (false);
    ASSERT_NE (editor->getModalDialog(), nullptr);
    EXPECT_NE (dynamic_cast<AlertComponent*> (editor->getModalDialog()->getPanel()), nullptr);
    close (editor);
}

TEST_F (EditorTest, MissingSampleQuestionsWaitForTheModalSlot)
{
    // A pad whose sample the search found elsewhere: the presenter asks about it.
    vantor::test::ScopedTempFolder temp;
    // Only this file is written. The pad refers to old/Kick.wav, which does not exist.
    const auto found = temp / "found/Kick.wav";
    found.getParentDirectory().createDirectory();
    ASSERT_TRUE (vantor::test::WavFixtures::write (found, vantor::test::WavFixtures::sine (1, 4410, 440.0, 44100.0)));
    vantor::test::addMissingPad (*processor, 3, temp / "old/Kick.wav", found);
    juce::ValueTree substitutes (ids::substituteLocations);
    juce::ValueTree match (ids::locationMatch);
    match.setProperty (ids::location, vantor::test::urlOf (found), nullptr);
    // The match is put in before the list joins the pad's tree, so listeners on that tree get it
    // complete.
    substitutes.appendChild (match, nullptr);
    vantor::test::soundTree (*processor, 3).appendChild (substitutes, nullptr);
    ASSERT_TRUE (vantor::test::waitForPads (*processor));

    auto editor = open();
    pumpFor (20);
    // Recognises the question by the sample's name, which the "Busy" dialog does not contain.
    const auto asksAboutKick = [&] {
        auto* dialog = editor->getModalDialog();
        return dialog != nullptr && containsTextIn (*dialog, "Kick.wav");
    };

    editor->showMessage ("Busy", "");
    // The slot is taken, so the request may not push the dialog out; it is kept as the pending
    // flag.
    processor->showMissingFilesInEditor();
    pumpFor (20);
    EXPECT_EQ (editor->getMissingFilesAlert(), nullptr);
    EXPECT_TRUE (processor->isMissingFilesPending());

    // The busy dialog goes: the questions follow in the modal slot, and the flag is cleared.
    editor->dismissModalDialog (false);
    ASSERT_TRUE (pumpUntil (asksAboutKick, 2000));
    EXPECT_FALSE (processor->isMissingFilesPending());
    ASSERT_NE (editor->getMissingFilesAlert(), nullptr);
    close (editor);
}

TEST_F (EditorTest, AClosedEditorLeavesTheMissingSampleQuestionsPending)
{
    auto editor = open();
    pumpFor (20);
    processor->setMissingFilesPending (true);
    // The editor closes before the loop is pumped again. Whatever this call left in the queue must
    // then neither reach the deleted editor nor clear the flag, so that a later editor can still
    // ask.
    editor->showMissingFilesAlert();
    close (editor);
    pumpFor (50);
    EXPECT_TRUE (processor->isMissingFilesPending());
}

TEST_F (EditorTest, BannersReplaceEachOther)
{
    auto editor = open();
    editor->showOverlayAlert ("one");
    editor->showOverlayAlert ("two");
    ASSERT_NE (editor->getOverlayAlert(), nullptr);
    EXPECT_EQ (editor->getOverlayAlert()->getMessage(), "two");
    // triggerClick() posts the click instead of running it at once, hence the wait for the banner
    // to go.
    editor->getOverlayAlert()->getDismissButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return editor->getOverlayAlert() == nullptr; }, 1000));
    close (editor);
}

TEST_F (EditorTest, LoadReportAfterARestore)
{
    struct Case
    {
        const char* document;
        const char* title;
    };
    const Case cases[] = {
        { "<?xml version=\"1.0\"?><nonsense/>", "Loading Project Failed" },
    };

    for (const auto& c : cases)
    {
        auto editor = open();
        // Lets the work queued by opening settle, so that the dialog found later comes from the
        // restore.
        pumpFor (20);
        const juce::String doc (c.document);
        // Well-formed XML with a foreign root element: it parses, but cannot be restored. The size
        // passed leaves out the terminating zero.
        processor->setStateInformation (doc.toRawUTF8(), (int) doc.getNumBytesAsUTF8());
        // Copied before pumping, because once the dialog has shown it the processor's error is
        // back to code 0.
        const auto error = processor->getLastLoadError();
        ASSERT_NE (error.getCode(), 0);
        ASSERT_TRUE (pumpUntil ([&] { return editor->getModalDialog() != nullptr; }, 1000));
        auto* alert = dynamic_cast<AlertComponent*> (editor->getModalDialog()->getPanel());
        ASSERT_NE (alert, nullptr);
        EXPECT_TRUE (showsText (*alert, c.title));
        EXPECT_TRUE (showsText (*alert, error.getMessage()));
        EXPECT_EQ (processor->getLastLoadError().getCode(), 0);
        close (editor);
    }
}

TEST_F (EditorTest, ReactionsToTheViewState)
{
    auto& state = processor->getState();
    // Opening an editor has to create the view state again, and that alone must not mark the kit
    // as modified.
    state.removeChild (state.getChildWithName (ids::viewState), nullptr);
    processor->getUnsavedChangesListener().setModified (false);

    {
        auto editor = open();
        EXPECT_TRUE (state.getChildWithName (ids::viewState).isValid());
        EXPECT_FALSE (processor->getUnsavedChangesListener().isModified());
        EXPECT_EQ (editor->getPadGrid().getSelectedIndex(), 0);
        close (editor);
    }

    // Looked up again, since this is the child made by the first editor and not the one removed
    // above.
    auto viewState = state.getChildWithName (ids::viewState);
    viewState.setProperty (ids::selectedSlot, 5, nullptr);
    // Ratios are limited to 0 to 1: 1.7 becomes 1.0 here, and -0.2 becomes 0.0 further down.
    viewState.setProperty (ids::auxGridSplitRatio, 1.7, nullptr);
    auto editor = open();
    EXPECT_EQ (editor->getPadGrid().getSelectedIndex(), 5);
    ASSERT_NE (editor->getSamplePanel(), nullptr);
    EXPECT_EQ (editor->getSamplePanel()->getBounds(), editor->getLayout().getArea (6));
    EXPECT_EQ (editor->getSplitLayout().getRatio(), 1.0);

    // There is no pad 42, so the refresh keeps pad 5 selected.
    viewState.setProperty (ids::selectedSlot, 42, nullptr);
    viewState.setProperty (ids::auxGridSplitRatio, -0.2, nullptr);
    editor->refreshFromState();
    EXPECT_EQ (editor->getPadGrid().getSelectedIndex(), 5);
    EXPECT_EQ (editor->getSplitLayout().getRatio(), 0.0);

    editor->handlePadSelected (-1);
    EXPECT_EQ (editor->getSamplePanel(), nullptr);
    // Deselecting takes the sample panel away but leaves the stored slot as it was, even the
    // unusable 42.
    EXPECT_EQ ((int) viewState.getProperty (ids::selectedSlot), 42);
    close (editor);
}

TEST_F (EditorTest, OutsideTriggersSelectThroughTheGate)
{
    auto editor = open();
    juce::int64 now = 1000;
    // The gate reads the test's own variable, so time passes only when now is changed and the test
    // needs no real waiting.
    editor->getPadSelectGate().setClock ([&] { return now; });
    editor->setExternalTrigSelectsPad (true);
    using O = SampledVoice::TriggerData;

    editor->handlePadTriggered (0, O::midi);
    // Only 100 after the first trigger the gate is still shut, and pad 1 is not selected. At 1700
    // it is open again and pad 2 is taken.
    now = 1100;
    editor->handlePadTriggered (1, O::midi);
    pumpFor (20);
    EXPECT_EQ (editor->getPadGrid().getSelectedIndex(), 0);

    now = 1700;
    editor->handlePadTriggered (2, O::midi);
    pumpFor (20);
    EXPECT_EQ (editor->getPadGrid().getSelectedIndex(), 2);

    // Long after the last trigger, so the gate's timing cannot be what holds pad 3 back; only its
    // source can.
    now = 5000;
    editor->handlePadTriggered (3, O::mainGrid); // pads hit in the editor never select this way
    pumpFor (20);
    EXPECT_EQ (editor->getPadGrid().getSelectedIndex(), 2);

    editor->setExternalTrigSelectsPad (false);
    // Again far enough on in time that only the switched-off setting explains the unchanged
    // selection.
    now = 9000;
    editor->handlePadTriggered (4, O::midi);
    pumpFor (20);
    EXPECT_EQ (editor->getPadGrid().getSelectedIndex(), 2);
    close (editor);
}

TEST_F (EditorTest, ArrowKeysInBothLayouts)
{
    using M = AudioProcessorEditor::Move;
    struct Case
    {
        int mode, from;
        M move;
        int to;
    };
    // In mode 0 the pads lie in rows of four with pad 0 at the bottom, so up adds 4 (5 to 9) and
    // down takes 4 away (5 to 1). A move past either end leaves the selection alone instead of
    // wrapping: 13 + 4 = 17 is beyond pad 15, so 13 stays. Mode 1 is a single row, where up and
    // down do nothing.
    const Case cases[] = {
        { 0, 5, M::previous, 4 }, { 0, 5, M::next, 6 }, { 0, 5, M::up, 9 }, { 0, 5, M::down, 1 },
        { 0, 0, M::previous, 0 }, { 0, 15, M::next, 15 }, { 0, 13, M::up, 13 }, { 0, 2, M::down, 2 },
        { 1, 5, M::previous, 4 }, { 1, 5, M::next, 6 }, { 1, 5, M::up, 5 }, { 1, 5, M::down, 5 },
        { 1, 15, M::next, 15 }, { 1, 0, M::previous, 0 },
    };

    auto editor = open();
    for (const auto& c : cases)
    {
        // The layout comes first because it decides what a move means. The starting pad is set
        // anew for each case, so no case depends on the one before.
        editor->setLayoutMode (c.mode);
        editor->getPadGrid().selectPad (c.from);
        editor->moveSelection (c.move);
        EXPECT_EQ (editor->getPadGrid().getSelectedIndex(), c.to) << c.mode << " " << c.from << " " << (int) c.move;
    }
    close (editor);
}

TEST_F (EditorTest, KitTitleAndKitFile)
{
    auto editor = open();
    juce::StringArray titles;
    editor->kitTitleChanged.connect ([&] (juce::String t) { titles.add (t); });
    processor->setKitLabel ("Deep House");
    processor->getUnsavedChangesListener().setModified (true);
    processor->getUnsavedChangesListener().setModified (false);
    // Three calls, but exactly two titles: the first with an en dash and "Edited", the second
    // plain again.
    EXPECT_EQ (titles, juce::StringArray (juce::String::fromUTF8 ("Deep House \xe2\x80\x93 Edited"), juce::String ("Deep House")));

    // A kit record qualifies only for this very file: existing, same checksum, not changed since.
    vantor::test::ScopedTempFolder folder;
    const auto kitFile = folder / "Mine.vantor";
    kitFile.replaceWithText ("kit bytes");
    auto record = processor->getState().getChildWithName (ids::kit);
    ASSERT_TRUE (record.isValid());
    const auto setRecord = [&] (const juce::File& f, juce::Time date, const juce::String& md5) {
        record.setProperty (ids::ref, juce::URL (f).toString (true), nullptr);
        record.setProperty (ids::date, date.toISO8601 (true), nullptr);
        record.setProperty (ids::md5, md5, nullptr);
    };
    // A minute ahead, so the record is certain to be newer than the file just written.
    const auto later = juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1);
    const auto md5 = juce::MD5 (kitFile).toHexString();

    setRecord (kitFile, later, md5);
    editor->refreshFromState();
    EXPECT_EQ (editor->getCurrentKitFile(), kitFile.getFullPathName());

    const auto other = folder / "Other.txt";
    other.replaceWithText ("kit bytes");
    struct Case
    {
        juce::File file;
        juce::Time date;
        juce::String md5;
    };
    // Each row breaks one condition and keeps the rest: a wrong checksum, a date before the file
    // was written, a file that does not exist, and a file with the same bytes but another
    // extension.
    const Case failing[] = {
        { kitFile, later, "0123" },
        { kitFile, juce::Time (2001, 0, 1, 0, 0), md5 },
        { folder / "Gone.vantor", later, md5 },
        { other, later, md5 },
    };
    for (const auto& c : failing)
    {
        // Set to the good file first, so the empty result must come from the refresh and not from
        // an earlier round.
        editor->setCurrentKitFile (kitFile.getFullPathName());
        setRecord (c.file, c.date, c.md5);
        editor->refreshFromState();
        EXPECT_EQ (editor->getCurrentKitFile(), juce::String()) << c.file.getFullPathName();
    }
    close (editor);
}

// A host restore reaches the editor: a record of another kit file leaves nothing to save over.
TEST_F (EditorTest, HostRestoreQualifiesTheKitRecord)
{
    auto editor = open();
    vantor::test::ScopedTempFolder folder;
    const auto kitFile = folder / "Mine.vantor";
    kitFile.replaceWithText ("kit bytes");
    const auto later = juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1);

    // Takes the processor's own saved state, changes only the kit record in it and hands it back
    // as a host would. A failed ASSERT leaves just the lambda, so the checks after the call still
    // run.
    const auto restoreWith = [&] (const juce::String& md5) {
        juce::MemoryBlock data;
        processor->getStateInformation (data);
        auto xml = juce::parseXML (data.toString());
        ASSERT_NE (xml, nullptr);
        auto* kit = xml->getChildByName ("state") != nullptr ? xml->getChildByName ("state")->getChildByName ("kit") : nullptr;
        ASSERT_NE (kit, nullptr);
        kit->setAttribute ("ref", juce::URL (kitFile).toString (true));
        kit->setAttribute ("date", later.toISO8601 (true));
        kit->setAttribute ("md5", md5);
        const auto text = xml->toString();
        // A path that neither outcome expects: whether the record qualifies or not, the restore
        // has to replace it.
        editor->setCurrentKitFile ("/somewhere/Else.vantor");
        processor->setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    };

    restoreWith (juce::MD5 (kitFile).toHexString());
    // Checked without pumping: the editor has its kit file by the time the restore returns.
    EXPECT_EQ (editor->getCurrentKitFile(), kitFile.getFullPathName());
    // Same file and date, but a checksum that does not match, so the path is emptied.
    restoreWith ("00000000000000000000000000000000");
    EXPECT_EQ (editor->getCurrentKitFile(), juce::String());
    close (editor);
}

TEST_F (EditorTest, AuxiliaryGridSharesThePadArea)
{
    vantor::test::MouseWindow window (800, 500);
    auto editor = open();
    window.add (*editor, editor->getBounds());
    auto viewState = editor->getViewState();

    editor->setAuxiliaryGridVisible (true);
    ASSERT_TRUE (editor->hasAuxiliaryGrid());
    // The auxiliary grid takes the place of the sample panel, and the main grid stops showing its
    // selection meanwhile.
    EXPECT_EQ (editor->getSamplePanel(), nullptr);
    EXPECT_FALSE (editor->getPadGrid().showsSelection());
    EXPECT_TRUE ((bool) viewState.getProperty (ids::showsAuxiliaryGrid));
    const auto split = editor->getSplitLayout().getBounds();
    EXPECT_EQ (split.getRight(), editor->getLayout().getArea (15).getRight());
    EXPECT_EQ (split.getBottom(), editor->getLayout().getArea (15).getBottom());
    // Pad grid, divider and auxiliary grid adjoin without a gap, in this order from left to right.
    EXPECT_EQ (editor->getPadGrid().getRight(), editor->getSplitView().getX());
    EXPECT_EQ (editor->getSplitView().getRight(), editor->getAuxiliaryGrid()->getX());

    editor->getSplitLayout().setRatio (0.3);
    // The ratio is read from the view state only after this call, which is what writes it there.
    editor->saveSplitRatio();
    EXPECT_DOUBLE_EQ ((double) viewState.getProperty (ids::auxGridSplitRatio), 0.3);

    // Hiding has to undo everything: the divider leaves its parent, and selection, sample panel
    // and full opacity return.
    editor->setAuxiliaryGridVisible (false);
    EXPECT_FALSE (editor->hasAuxiliaryGrid());
    EXPECT_EQ (editor->getSplitView().getParentComponent(), nullptr);
    EXPECT_TRUE (editor->getPadGrid().showsSelection());
    EXPECT_NE (editor->getSamplePanel(), nullptr);
    EXPECT_FLOAT_EQ (editor->getPadGrid().getAlpha(), 1.0f);
    // The window only shows the editor, so it is taken out of the content before close() deletes
    // it.
    window.content().removeChildComponent (editor.get());
    close (editor);
}

} // namespace
