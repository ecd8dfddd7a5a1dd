/*
 * Drives the kit commands through an open editor and checks what a user would see: the prompts,
 * the kit label, the current kit file, the modified flag and the files on disk. File choosers are
 * answered from `chooser.answers`, which has to be filled before the command runs, and
 * `chooser.asked` records each request. Samples, choosers and some clicks finish later, so the
 * tests pump messages with `waitLoaded` or `pumpUntil` before they check. Prompts are answered
 * with `press`, or closed with `dismissModalDialog`.
 */
#include "ui/editor/kits/KitCommands.h"

#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "mapping/BuiltInMappings.h"
#include "platform/folders/UserFolders.h"
#include "state/document/StateIdentifiers.h"
#include "state/kits/KitManager.h"
#include "ui/editor/kits/KitNames.h"
#include "ui/editor/kits/KitPrompts.h"
#include "ui/toolkit/ExportKitDialog.h"
#include "ui/toolkit/OverlayAlert.h"

#include "KitEditorFixture.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
// Shared by the failed save and the failed re-export, which have to show the same message.
const juce::String savingFailed = "Couldn't save kit. Please try saving to a different file.";

// Collects the notes in tree order, so a comparison checks their order as well as their values. A
// state without a mapping or trigger map gives an empty array, because iterating an invalid
// ValueTree visits nothing.
juce::Array<int> mappedNotes (const juce::ValueTree& state)
{
    juce::Array<int> notes;
    for (const auto& item : state.getChildWithName (ids::mapping).getChildWithName (ids::triggerMap))
        notes.add ((int) item.getProperty (ids::midiNote));
    return notes;
}

// A missing or unreadable file gives an empty block instead of an error, so comparing two results
// means something only while the file is known to exist.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

// The decoded audio of a pad, as a digest; empty while it has none.
juce::String padAudio (AudioProcessor& p, int pad)
{
    auto sound = p.getVoiceDispatcher().getSound (pad);
    if (sound == nullptr || ! sound->isLoaded())
        return {};
    const auto& buffer = sound->getBuffer();
    juce::MemoryOutputStream out;
    // Channels are written one after another as raw floats, so the digest covers the exact sample
    // values. The sample rate is not part of it.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        out.write (buffer.getReadPointer (ch), sizeof (float) * (size_t) buffer.getNumSamples());
    return juce::MD5 (out.getMemoryBlock()).toHexString();
}

} // namespace

TEST_F (KitEditorTest, NewKitAsksOnlyAboutUnsavedChanges)
{
    open();
    ASSERT_TRUE (commands().loadKit (libraryKit ("Verir 808")));
    // Settled first: a load that reports later clears the flag the test sets.
    ASSERT_TRUE (waitLoaded());
    // Gives New Kit something to remove, and lets the Cancel branch show that nothing was touched.
    editor->setAuxiliaryGridVisible (true);
    pumpFor (100);

    // Edited: the question comes first, and Cancel leaves everything as it was.
    unsaved().setModified (true);
    commands().newKitFlow();
    ASSERT_TRUE (alertShows ("Unsaved changes"));
    press ("Cancel");
    EXPECT_EQ (processor->getKitLabel(), "Verir 808");
    EXPECT_TRUE (editor->hasAuxiliaryGrid());
    // The escapes are the UTF-8 bytes of an en dash. They need fromUTF8 because juce::String's
    // plain char constructor expects ASCII.
    EXPECT_EQ (editor->getKitComboBox().getText(), juce::String::fromUTF8 ("Verir 808 \xe2\x80\x93 Edited"));

    // The question has to come up again, since Cancel kept the modified flag. Had the flag been
    // lost, there would be no alert to press a button in.
    commands().newKitFlow();
    press ("Change Kit");
    pumpFor (100);
    EXPECT_EQ (processor->getKitLabel(), "Untitled");
    // An untitled kit has neither a path nor a Kit object; both are cleared along with the label.
    EXPECT_EQ (editor->getCurrentKitFile(), "");
    EXPECT_EQ (editor->getCurrentKit(), nullptr);
    EXPECT_EQ (editor->getPadGrid().getSelectedIndex(), 0);
    EXPECT_FALSE (editor->hasAuxiliaryGrid());
    EXPECT_FALSE (commands().hasTrimFilter());
    // The default mapping is sixteen consecutive notes, 36 to 51, in ascending order.
    EXPECT_EQ (mappedNotes (processor->getState()), juce::Array<int> ({ 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51 }));
    // Replacing the sounds and the mapping changes the state too, but must not leave the new kit
    // marked as edited.
    EXPECT_FALSE (unsaved().isModified());

    // Not edited: no question.
    commands().newKitFlow();
    EXPECT_EQ (editor->getModalDialog(), nullptr);
}

// Runs the prompt through its three outcomes, then without a prompt, then with the prompt pushed
// aside by another panel. The answer callback has to run exactly once in each of them.
TEST_F (KitEditorTest, UnsavedChangesPromptAndItsSetting)
{
    open();
    auto& settings = processor->getSettings();
    struct Case
    {
        bool tick;
        const char* button;
        bool answer, stillAsks;
    };
    // The tick counts only together with Change Kit: ticked and cancelled, the prompt still asks
    // next time. The case that turns the question off has to stay last, or the cases after it
    // would find no alert.
    const Case cases[] = { { true, "Cancel", false, true }, { false, "Change Kit", true, true }, { true, "Change Kit", true, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        // A list instead of a single bool, so that a callback called twice, or not at all, fails
        // the comparison below.
        std::vector<bool> answers;
        editor->confirmKitChange ([&] (bool a) { answers.push_back (a); });
        ASSERT_TRUE (alertShows ("Unsaved changes"));
        auto* toggle = dynamic_cast<juce::ToggleButton*> (alert()->getChildComponent (2));
        // Looks the toggle up by type, so it is found wherever it sits among the alert's children.
        for (auto* child : alert()->getChildren())
            if (auto* t = dynamic_cast<juce::ToggleButton*> (child))
                toggle = t;
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getButtonText(), "Don't show again");
        // Set without a notification, so the setting can change only if the prompt reads the
        // toggle once a button is pressed.
        toggle->setToggleState (c.tick, juce::dontSendNotification);
        press (c.button);
        EXPECT_EQ (answers, std::vector<bool> { c.answer });
        // The default of true means that a missing setting counts as "ask".
        EXPECT_EQ (settings.getBoolValue ("ShowKitChangeAlert", true), c.stillAsks);
    }

    // Off: the answer comes at once.
    std::vector<bool> answers;
    editor->confirmKitChange ([&] (bool a) { answers.push_back (a); });
    EXPECT_EQ (answers, std::vector<bool> { true });
    EXPECT_EQ (editor->getModalDialog(), nullptr);

    // A prompt replaced by another panel answers false once.
    settings.removeValue ("ShowKitChangeAlert");
    answers.clear();
    editor->confirmKitChange ([&] (bool a) { answers.push_back (a); });
    editor->showMessage ("Other", "panel");
    EXPECT_EQ (answers, std::vector<bool> { false });
}

TEST_F (KitEditorTest, PickedKitWaitsForTheAnswer)
{
    open();
    // The kit is written straight into the user kits folder, so the scan below is needed before
    // `libraryKit` can find it by name.
    writeTestKit (userKits().getChildFile ("Mine.vantor"), 3);
    processor->getKitManager().scanUserKits();
    ASSERT_TRUE (commands().loadKit (libraryKit ("Verir 808")));
    waitLoaded();

    unsaved().setModified (true);
    // Stands in for a pick in the combo box, which shows the new name before the question is
    // answered. Declining has to put the old text back.
    editor->getKitComboBox().setText ("Mine", juce::dontSendNotification);
    editor->selectKit (libraryKit ("Mine"));
    ASSERT_TRUE (alertShows ("Unsaved changes"));
    // Closing the prompt without pressing a button counts as a refusal.
    editor->dismissModalDialog (false);
    pumpFor (50);
    EXPECT_EQ (processor->getKitLabel(), "Verir 808");
    EXPECT_EQ (editor->getKitComboBox().getText(), juce::String::fromUTF8 ("Verir 808 \xe2\x80\x93 Edited"));

    editor->selectKit (libraryKit ("Mine"));
    press ("Change Kit");
    EXPECT_EQ (processor->getKitLabel(), "Mine");
    EXPECT_EQ (editor->getCurrentKitFile(), userKits().getChildFile ("Mine.vantor").getFullPathName());
}

// Follows one target file through three saves: created from a bare name, refused when it already
// exists, then overwritten on request.
TEST_F (KitEditorTest, SaveAsAddsTheExtensionAndRemembersTheFolder)
{
    open();
    commands().loadKit (libraryKit ("Verir 808"));
    waitLoaded();
    EXPECT_EQ (editor->getCurrentKitFile(), "");

    // A factory kit has no file of its own: Save asks for one.
    chooser.answers = { elsewhere / "foo" };
    editor->saveKit();
    // Works as a signal only because the path was empty before, as checked above.
    pumpUntil ([&] { return editor->getCurrentKitFile().isNotEmpty(); });
    const auto foo = elsewhere / "foo.vantor";
    EXPECT_EQ (chooser.asked.back().title, "Save Kit As");
    // No folder has been remembered yet, so the chooser starts at home; the later request below
    // starts in the folder of this save.
    EXPECT_EQ (chooser.asked.back().initial, UserFolders::home());
    EXPECT_EQ (editor->getCurrentKitFile(), foo.getFullPathName());
    EXPECT_TRUE (foo.existsAsFile());
    EXPECT_EQ (processor->getSettings().getValue ("LastUserKitDir"), elsewhere.get().getFullPathName());
    EXPECT_EQ (processor->getKitLabel(), "foo");

    // "foo" again: the chooser did not know about foo.vantor, so the editor asks.
    const auto before = bytesOf (foo);
    unsaved().setModified (true);
    // A foreign extension is replaced, not added to: "foo.txt" becomes "foo.vantor", which exists.
    // With "foo.txt.vantor" there would be no alert.
    chooser.answers = { elsewhere / "foo.txt" };
    editor->saveKitAs();
    pumpUntil ([&] { return alert() != nullptr; });
    EXPECT_EQ (chooser.asked.back().initial, elsewhere.get());
    ASSERT_TRUE (alertShows ("File already exists"));
    press ("Cancel");
    // Refusing to overwrite means nothing was saved, so the edits still count as unsaved and the
    // file keeps its bytes.
    EXPECT_TRUE (unsaved().isModified());
    EXPECT_EQ (bytesOf (foo), before);

    chooser.answers = { elsewhere / "foo" };
    editor->saveKitAs();
    pumpUntil ([&] { return alert() != nullptr; });
    press ("Overwrite");
    EXPECT_FALSE (unsaved().isModified());
}

TEST_F (KitEditorTest, SavingIntoAReadOnlyFolderFails)
{
    open();
    commands().loadKit (libraryKit ("Verir 808"));
    waitLoaded();
    // A folder that can't be made (as a read-only one can't be written, also for root).
    const auto locked = elsewhere / "locked";
    locked.replaceWithText ("a file");

    unsaved().setModified (true);
    // Set directly so that `saveKit` writes to this path without asking for a file. Its parent is
    // a regular file, so nothing can be created below it.
    editor->setCurrentKitFile (locked.getChildFile ("k.vantor").getFullPathName());
    editor->saveKit();
    EXPECT_TRUE (alertShows ("Saving Failed", savingFailed));
    // After a failed save both the flag and the path have to survive, so the user is still warned
    // about the edits and can try again.
    EXPECT_TRUE (unsaved().isModified());
    EXPECT_EQ (editor->getCurrentKitFile(), locked.getChildFile ("k.vantor").getFullPathName());
}

// A kit that can't be read has to be turned down before anything of the loaded kit is replaced.
// The edited flag is set first, so that a partly applied load would show.
TEST_F (KitEditorTest, AFailedLoadLeavesTheKitAsItWas)
{
    open();
    const auto mine = elsewhere / "Mine.vantor";
    writeTestKit (mine);
    ASSERT_TRUE (commands().loadKit (std::make_shared<Kit> (mine)));
    waitLoaded();
    unsaved().setModified (true);

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> write;
    };
    const Case cases[] = {
        { "not an archive", [] (const juce::File& f) { return f.replaceWithText ("garbage"); } },
        { "manifest from the future",
          [] (const juce::File& f) {
              // This archive can be opened, unlike the one in the case above, so the refusal has
              // to come from its manifest.
              return KitFixtures::writeZip (f, { { "kit1.xml", KitFixtures::text (KitFixtures::manifest ({}, 99)) } });
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Gives each case a file of its own, for example "not_an_archive.vantor".
        const auto bad = elsewhere / (juce::String (c.name).replace (" ", "_") + ".vantor");
        ASSERT_TRUE (c.write (bad));
        EXPECT_FALSE (commands().loadKit (std::make_shared<Kit> (bad)));
        EXPECT_TRUE (alertShows ("Loading Kit Failed"));
        editor->dismissModalDialog (true);
        pumpFor (50);
        EXPECT_EQ (editor->getCurrentKitFile(), mine.getFullPathName());
        EXPECT_EQ (editor->getCurrentKit()->getFile(), mine);
        EXPECT_EQ (processor->getKitLabel(), "Mine");
        // The flag still belongs to the kit that stayed loaded; clearing it here would let its
        // edits be dropped without a question.
        EXPECT_TRUE (unsaved().isModified());
        EXPECT_FALSE (commands().hasTrimFilter());
    }
}

// The samples of such a kit live in the very archive that is being written, so a save that emptied
// the file before reading them would lose them. Both the stored entry and the decoded audio are
// compared.
TEST_F (KitEditorTest, SavingOverTheKitsOwnFileKeepsItsSamples)
{
    open();
    const auto mine = elsewhere / "Mine.vantor";
    writeTestKit (mine, 9);
    const auto kickBefore = entryMd5 (mine, "Samples/kick.wav");
    ASSERT_TRUE (commands().loadKit (std::make_shared<Kit> (mine)));
    ASSERT_TRUE (waitLoaded());
    const auto audioBefore = padAudio (*processor, 0);
    // Without this check, a pad that never loaded would give two empty digests at the end, and
    // they would match.
    ASSERT_NE (audioBefore, "");

    unsaved().setModified (true);
    ASSERT_TRUE (commands().saveKit());
    EXPECT_EQ (editor->getModalDialog(), nullptr);
    EXPECT_FALSE (unsaved().isModified());
    EXPECT_EQ (entryMd5 (mine, "Samples/kick.wav"), kickBefore);

    // And once more, from the kit it has just written.
    ASSERT_TRUE (commands().saveKit());
    EXPECT_EQ (entryMd5 (mine, "Samples/kick.wav"), kickBefore);
    ASSERT_TRUE (commands().loadKit (std::make_shared<Kit> (mine)));
    ASSERT_TRUE (waitLoaded());
    EXPECT_EQ (padAudio (*processor, 0), audioBefore);
}

TEST_F (KitEditorTest, TrimFiltersBelongToTheirLoad)
{
    open();
    const auto missing = elsewhere / "Missing.vantor";
    // The external path leads to no file, so the kit itself loads but its only sample fails.
    const auto manifest = KitFixtures::manifest ({ { { "slot", 0 }, { "name", "Gone" }, { "external", "nowhere/gone.wav" } } });
    ASSERT_TRUE (KitFixtures::writeZip (missing, { { "kit1.xml", KitFixtures::text (manifest) } }));
    const auto other = elsewhere / "Other.vantor";
    writeTestKit (other, 3);

    // Clears the modified flag, moves the first sound's start by one and tells whether that
    // counted as an edit. A filter left over from a load would hide it. The step of one matters,
    // because a ValueTree reports nothing when a property is set to the value it already has.
    const auto trimEditCounts = [&] {
        auto sound = processor->getState().getChildWithName (ids::sounds).getChild (0);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
        // bool.
        EXPECT_TRUE (sound.isValid());
        unsaved().setModified (false);
        sound.setProperty (ids::sampleStart, (int) sound.getProperty (ids::sampleStart, 0) + 1, nullptr);
        return unsaved().isModified();
    };

    // A sample that fails ends the load's filter too.
    ASSERT_TRUE (commands().loadKit (std::make_shared<Kit> (missing)));
    // The filter is in place as soon as `loadKit` returns and stays until the samples have
    // reported, so this has to be checked before waiting.
    EXPECT_TRUE (commands().hasTrimFilter());
    ASSERT_TRUE (waitLoaded());
    EXPECT_TRUE (trimEditCounts());

    // A load replaced before it reported leaves no filter of its own behind.
    ASSERT_TRUE (commands().loadKit (std::make_shared<Kit> (other)));
    // Follows without any pumping in between, so the first load is replaced while its samples are
    // still outstanding.
    ASSERT_TRUE (commands().loadKit (std::make_shared<Kit> (other)));
    ASSERT_TRUE (waitLoaded());
    EXPECT_TRUE (trimEditCounts());

    // And New Kit ends the running one.
    ASSERT_TRUE (commands().loadKit (std::make_shared<Kit> (other)));
    // Called while the load is still running; waiting first would let the load end its own filter
    // and prove nothing about New Kit.
    commands().newKit (1);
    EXPECT_FALSE (commands().hasTrimFilter());
}

TEST_F (KitEditorTest, OpenKitAsksForAFileAndRemembersItsFolder)
{
    open();
    const auto bad = elsewhere / "sub/Bad.vantor";
    bad.getParentDirectory().createDirectory();
    bad.replaceWithText ("not a kit");
    const auto good = elsewhere / "Good.vantor";
    writeTestKit (good);

    chooser.answers = { bad };
    editor->openKit();
    pumpUntil ([&] { return alert() != nullptr; });
    EXPECT_EQ (chooser.asked.back().kind, "open");
    EXPECT_EQ (chooser.asked.back().title, "Open Kit");
    EXPECT_TRUE (alertShows ("Loading Kit Failed"));
    EXPECT_EQ (editor->getCurrentKitFile(), "");
    // The folder is remembered from the choice itself, even though the kit in it failed to load.
    // The next chooser starts there.
    EXPECT_EQ (processor->getSettings().getValue ("LastUserKitDir"), bad.getParentDirectory().getFullPathName());
    editor->dismissModalDialog (true);

    chooser.answers = { good };
    editor->openKit();
    pumpUntil ([&] { return editor->getCurrentKitFile().isNotEmpty(); });
    EXPECT_EQ (chooser.asked.back().initial, bad.getParentDirectory());
    EXPECT_EQ (editor->getCurrentKitFile(), good.getFullPathName());
    waitLoaded();

    // Cancelled: the chooser shows the kit's label again.
    editor->getKitComboBox().setText ("something else", juce::dontSendNotification);
    chooser.answers = { juce::File() };
    editor->openKit();
    pumpUntil ([&] { return editor->getKitComboBox().getText() == "Good"; });
    EXPECT_EQ (editor->getKitComboBox().getText(), "Good");
}

TEST_F (KitEditorTest, ModifiedSamplesListGrowsToFourRows)
{
    // The values follow 23 plus 22 for each row: one row gives 45, two give 67, three give 89.
    // Four would need 111 and are held at 100, as are nine.
    const std::pair<int, int> heights[] = { { 1, 45 }, { 2, 67 }, { 3, 89 }, { 4, 100 }, { 9, 100 } };
    for (auto [rows, height] : heights)
        EXPECT_EQ (KitPrompts::modifiedSamplesListHeight (rows), height) << rows;

    // These files need not exist: the prompt only lists them, and no editor is opened for this
    // test.
    juce::Array<juce::File> files { juce::File ("/a/one.wav"), juce::File ("/a/two.wav") };
    int reExports = 0;
    auto prompt = KitPrompts::makeModifiedSamplesPrompt (files, [&] { ++reExports; });
    EXPECT_TRUE (showsText (*prompt, "Samples in this kit have been edited"));
    auto* list = findInTree<juce::ListBox> (*prompt);
    ASSERT_NE (list, nullptr);
    // The height is that of the list's parent, and matches the value for two rows in the table
    // above.
    EXPECT_EQ (list->getParentComponent()->getHeight(), 67);
    EXPECT_EQ (list->getModel()->getNumRows(), 2);
    ASSERT_EQ (prompt->getButtons().size(), 2u);
    EXPECT_EQ (prompt->getButtons()[0]->getButtonText(), "Re-Export");
    EXPECT_EQ (prompt->getButtons()[1]->getButtonText(), "Later");
}

TEST_F (KitEditorTest, SamplesEditedOnDiskAreReportedOnceLoaded)
{
    open();
    const auto folder = elsewhere / "kit";
    const auto sample = folder.getChildFile ("snare.wav");
    folder.createDirectory();
    const auto wav = KitFixtures::wav (4);
    sample.replaceWithData (wav.getData(), wav.getSize());
    const auto kitFile = folder.getChildFile ("Edited.vantor");
    // The sample is an external file beside the kit, with a digest recorded in the manifest. A
    // file that no longer matches its digest is reported as edited.
    const auto manifest = KitFixtures::manifest ({ { { "slot", 0 }, { "name", "Snare" }, { "external", "snare.wav" },
                                                     { "md5", "00000000000000000000000000000000" } } });
    ASSERT_TRUE (KitFixtures::writeZip (kitFile, { { "kit1.xml", KitFixtures::text (manifest) } }));

    ASSERT_TRUE (commands().loadKit (std::make_shared<Kit> (kitFile)));
    ASSERT_TRUE (pumpUntil ([&] { return alert() != nullptr; }));
    EXPECT_TRUE (alertShows ("Samples in this kit have been edited"));
    auto* list = findInTree<juce::ListBox> (*alert());
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getModel()->getNumRows(), 1);
    EXPECT_EQ (list->getParentComponent()->getHeight(), 45);

    // Re-Export writes the kit again, the sample staying beside it.
    const auto before = bytesOf (kitFile);
    press ("Re-Export");
    EXPECT_EQ (editor->getModalDialog(), nullptr);
    EXPECT_NE (bytesOf (kitFile), before);
    // One entry means the manifest alone; a sample packed into the archive would make it two.
    EXPECT_EQ (KitFixtures::localHeaders (kitFile).size(), 1u);
}

TEST_F (KitEditorTest, GeneralMidiKitWithoutItsMapGetsTheDefaultOffered)
{
    open();
    auto state = processor->getState();
    auto mapping = state.getChildWithName (ids::mapping);
    ASSERT_TRUE (mapping.isValid());
    // Builds a state that names the general MIDI preset but has neither a trigger map nor the
    // stored map that preset refers to. ValueTree handles share their data, so these edits reach
    // the processor's own state.
    mapping.removeAllChildren (nullptr);
    mapping.setProperty (ids::preset, "generalMidiMapping", nullptr);
    state.removeChild (state.getChildWithName (ids::generalMidiMapping), nullptr);

    // The same call that reports edited samples also looks at the mapping. With no edited samples
    // there is no modal prompt, only the hint.
    editor->showModifiedSamplesPrompt();
    EXPECT_EQ (editor->getModalDialog(), nullptr);
    auto* hint = commands().getMappingHint();
    ASSERT_NE (hint, nullptr);
    TextButton* useDefault = nullptr;
    for (auto* child : hint->getChildren())
        if (auto* b = dynamic_cast<TextButton*> (child); b != nullptr && b->getButtonText() == "Use default")
            useDefault = b;
    ASSERT_NE (useDefault, nullptr);
    useDefault->triggerClick();
    // `triggerClick` posts the click instead of running it at once, so the hint disappears only
    // after messages have been pumped.
    pumpUntil ([&] { return commands().getMappingHint() == nullptr; });
    EXPECT_EQ (commands().getMappingHint(), nullptr);
    EXPECT_EQ (mappedNotes (state).size(), 16);
    // The default replaces the preset name together with the notes; keeping the old name would
    // leave a preset whose map is still absent.
    EXPECT_EQ (state.getChildWithName (ids::mapping).getProperty (ids::preset).toString(), "chromatic");
}

TEST_F (KitEditorTest, AddToUserKitsNamesAndRefusals)
{
    open();
    commands().loadKit (libraryKit ("Verir 808"));
    waitLoaded();

    editor->addToUserKits();
    ASSERT_TRUE (alertShows ("Add to user kits", "Name your kit:"));
    // The factory kit already has the plain name, so the first suggestion carries a number.
    EXPECT_EQ (alert()->inputField->getText(), "Verir 808(2)");

    // Written while the prompt is already open, so the name has to be checked against the folder
    // when Add is pressed.
    writeTestKit (userKits().getChildFile ("Taken.vantor"), 4);
    const auto takenBefore = bytesOf (userKits().getChildFile ("Taken.vantor"));
    struct Case
    {
        const char* typed;
        const char* suggestedAgain;
    };
    // The first two leave no usable name once separators are removed, so the original suggestion
    // returns. The others are taken by a factory kit and by a file in the folder; "Taken" is
    // answered with "Taken(2)".
    const Case refused[] = { { "", "Verir 808(2)" }, { "///", "Verir 808(2)" }, { "Verir 808", "Verir 808(2)" }, { "Taken", "Taken(2)" } };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.typed);
        alert()->inputField->setText (c.typed);
        press ("Add");
        ASSERT_TRUE (alertShows ("Add to user kits"));
        EXPECT_EQ (alert()->inputField->getText(), c.suggestedAgain);
    }
    EXPECT_EQ (bytesOf (userKits().getChildFile ("Taken.vantor")), takenBefore);

    // Separators go: the kit stays inside the folder.
    alert()->inputField->setText ("../Out:side");
    press ("Add");
    const auto added = userKits().getChildFile ("..Outside.vantor");
    EXPECT_TRUE (added.existsAsFile());
    EXPECT_FALSE (userKits().getParentDirectory().getChildFile ("Outside.vantor").exists());
    EXPECT_EQ (editor->getCurrentKitFile(), added.getFullPathName());
}

TEST_F (KitEditorTest, AddToUserKitsDropsTheOldFileFromTheRecentKits)
{
    open();
    const auto mine = elsewhere / "Mine.vantor";
    writeTestKit (mine);
    commands().loadKit (std::make_shared<Kit> (mine));
    waitLoaded();
    EXPECT_EQ (PersistentRecentFilesList::createForKits()->getFile (0), mine);

    editor->addToUserKits();
    // No number this time: the original lies outside the user kits, so its name is still free
    // there.
    EXPECT_EQ (alert()->inputField->getText(), "Mine");
    press ("Add");
    EXPECT_EQ (editor->getCurrentKitFile(), userKits().getChildFile ("Mine.vantor").getFullPathName());
    EXPECT_FALSE (PersistentRecentFilesList::createForKits()->getAllFilenames().contains (mine.getFullPathName()));
}

// Opens a kit file from outside the library in each relation it can have to the user kits:
// unknown, identical, same name with other contents, and already inside the folder. The steps
// build on each other's files, so their order matters.
TEST_F (KitEditorTest, KitFilesFromOutside)
{
    open();
    const auto dropped = elsewhere / "Drop.vantor";
    writeTestKit (dropped, 1);

    // Nothing of that name among the user kits: the copy is offered.
    editor->openKitFile (dropped);
    waitLoaded();
    auto* offer = commands().getKitCopyPrompt();
    ASSERT_NE (offer, nullptr);
    EXPECT_EQ (offer->getMessage(), "Vantor has a \"User Kits\" folder whose kits always show up for easy access in the kits menu.  "
                                    "Should this kit and its samples be copied there?");
    EXPECT_EQ (offer->getDismissButton().getButtonText(), "Do Not Copy");
    EXPECT_EQ (processor->getKitLabel(), "Drop");

    // An identical copy is a user kit already: no offer.
    dropped.copyFileTo (userKits().getChildFile ("Drop.vantor"));
    // The first offer has to be gone before the file is opened again, or the check for no offer
    // would find the old one.
    offer->getDismissButton().triggerClick();
    pumpUntil ([&] { return commands().getKitCopyPrompt() == nullptr; });
    editor->openKitFile (dropped);
    waitLoaded();
    EXPECT_EQ (commands().getKitCopyPrompt(), nullptr);

    // Same name, other bytes: offered, and copying asks for another name.
    writeTestKit (dropped, 2);
    editor->openKitFile (dropped);
    waitLoaded();
    ASSERT_NE (commands().getKitCopyPrompt(), nullptr);
    // The target exists with other contents, so a new name is asked for instead of overwriting it.
    editor->copyKitFileToUserKits (dropped.getFullPathName(), userKits().getChildFile ("Drop.vantor").getFullPathName());
    ASSERT_TRUE (alertShows ("A similarly named kit already exists", "Choose a new name for the kit"));
    EXPECT_EQ (alert()->inputField->getText(), "Drop(2)");
    // Typing the taken name again brings back the same suggestion; only accepting "Drop(2)" writes
    // the copy.
    alert()->inputField->setText ("Drop");
    press ("Ok");
    EXPECT_EQ (alert()->inputField->getText(), "Drop(2)");
    press ("Ok");
    waitLoaded();
    EXPECT_TRUE (userKits().getChildFile ("Drop(2).vantor").existsAsFile());
    EXPECT_EQ (processor->getKitLabel(), "Drop(2)");

    // A kit put into the user kits since the last scan is found and loaded.
    const auto fresh = userKits().getChildFile ("sub/Fresh.vantor");
    writeTestKit (fresh, 3);
    editor->openKitFile (fresh);
    waitLoaded();
    EXPECT_EQ (processor->getKitLabel(), "Fresh");
    EXPECT_EQ (commands().getKitCopyPrompt(), nullptr);

    // With unsaved changes a drop asks first, and so does loading a copy made from the file as stored.
    unsaved().setModified (true);
    editor->openKitFile (dropped);
    EXPECT_TRUE (alertShows ("Unsaved changes"));
    EXPECT_EQ (processor->getKitLabel(), "Fresh");
    press ("Cancel");
    // Frees the target name, so the copy needs no new name and goes straight on to the question
    // about unsaved changes. The flag is still set because the drop above was cancelled.
    userKits().getChildFile ("Drop.vantor").deleteFile();
    editor->copyKitFileToUserKits (dropped.getFullPathName(), userKits().getChildFile ("Drop.vantor").getFullPathName());
    EXPECT_TRUE (alertShows ("Unsaved changes"));
    press ("Change Kit");
    waitLoaded();
    EXPECT_EQ (processor->getKitLabel(), "Drop");
    EXPECT_TRUE (userKits().getChildFile ("Drop.vantor").existsAsFile());
}

TEST_F (KitEditorTest, ShareIsNotAvailableAndLeavesNothingBehind)
{
    open();
    commands().loadKit (libraryKit ("Verir 808"));
    waitLoaded();
    // The label holds characters that can't be part of a file name, as any file made for sharing
    // would have to cope with.
    processor->setKitLabel ("a/b:c");
    // Taken before the attempt, so that a temporary file added to the recent kits would show.
    const auto recentBefore = PersistentRecentFilesList::createForKits()->getAllFilenames();

    editor->shareKit();
    EXPECT_TRUE (alertShows ("Sharing Failed", "Content sharing is not available on this platform!"));
    EXPECT_EQ (UserFolders::privateTemporaryFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "share*").size(), 0);
    EXPECT_EQ (PersistentRecentFilesList::createForKits()->getAllFilenames(), recentBefore);
}

TEST_F (KitEditorTest, ExportAndItsFailure)
{
    open();
    const auto mine = elsewhere / "Mine.vantor";
    writeTestKit (mine);
    commands().loadKit (std::make_shared<Kit> (mine));
    waitLoaded();

    const auto locked = elsewhere / "locked";
    locked.replaceWithText ("a file");
    // The target's parent is a regular file, so the export can't create anything there.
    chooser.answers = { locked.getChildFile ("Out.vantor") };
    editor->getKitCommands().exportKitAs (Kit::SaveOptions { true, false, true });
    pumpUntil ([&] { return alert() != nullptr; });
    EXPECT_EQ (chooser.asked.back().title, "Export Kit As");
    // Without a remembered export folder the chooser starts at home and proposes the loaded kit's
    // file name.
    EXPECT_EQ (chooser.asked.back().initial, UserFolders::home().getChildFile ("Mine.vantor"));
    EXPECT_TRUE (alertShows ("Export Failed", "Couldn't export kit. Please try a different file."));
    EXPECT_EQ (editor->getCurrentKitFile(), mine.getFullPathName());
    editor->dismissModalDialog (true);

    chooser.answers = { elsewhere / "Out.vantor" };
    editor->getKitCommands().exportKitAs (Kit::SaveOptions { true, false, true });
    // A successful export leaves the editor without a current kit file, while the failed one above
    // kept it, so an empty path marks the end of the export.
    pumpUntil ([&] { return editor->getCurrentKitFile().isEmpty(); });
    EXPECT_TRUE ((elsewhere / "Out.vantor").existsAsFile());
    EXPECT_EQ (editor->getCurrentKitFile(), "");
    // Exports remember their folder under a key of their own, apart from the one used for opening
    // and saving.
    EXPECT_EQ (processor->getSettings().getValue ("ExportKitDir"), elsewhere.get().getFullPathName());
}

TEST_F (KitEditorTest, ReExportWritesTheKitOrOffersSaveAs)
{
    open();
    commands().loadKit (libraryKit ("Verir 808"));
    waitLoaded();
    const auto factoryKit = factoryFolder().getChildFile ("Verir 808.vantor");
    const auto factoryBefore = bytesOf (factoryKit);

    // A factory kit is never written over.
    commands().reExport();
    // Only the request matters here: re-exporting a factory kit has to turn into Save As.
    pumpUntil ([&] { return ! chooser.asked.empty(); });
    ASSERT_FALSE (chooser.asked.empty());
    EXPECT_EQ (chooser.asked.back().title, "Save Kit As");
    EXPECT_EQ (bytesOf (factoryKit), factoryBefore);

    // A kit file that can't be written says so.
    const auto mine = elsewhere / "Mine.vantor";
    writeTestKit (mine);
    commands().loadKit (std::make_shared<Kit> (mine));
    waitLoaded();
    // Puts a directory with something in it where the kit file was, so the save can neither write
    // to that path nor replace it with a file.
    mine.deleteFile();
    mine.createDirectory();
    mine.getChildFile ("inside").replaceWithText ("x");
    commands().reExport();
    EXPECT_TRUE (alertShows ("Saving Failed", savingFailed));
}

TEST_F (KitEditorTest, ExportPanelLeadsToTheExportChooser)
{
    open();
    editor->showExportKitDialog();
    ASSERT_NE (editor->getModalDialog(), nullptr);
    auto* panel = dynamic_cast<ExportKitDialog*> (editor->getModalDialog()->getPanel());
    ASSERT_NE (panel, nullptr);
    chooser.answers = { juce::File() };
    // Calls the panel's callback directly, without going through its buttons. The chooser is
    // cancelled, since only its request is checked.
    panel->onExport();
    pumpUntil ([&] { return ! chooser.asked.empty(); });
    ASSERT_FALSE (chooser.asked.empty());
    EXPECT_EQ (chooser.asked.back().title, "Export Kit As");
    // Without a kit loaded from a file no name is proposed.
    EXPECT_EQ (chooser.asked.back().initial, UserFolders::home());
    // The panel has to be closed on the way to the chooser, and cancelling must not bring it back.
    EXPECT_EQ (editor->getModalDialog(), nullptr);
}
