/*
 * Drives the kit slots of the mapping page from menu to MIDI trigger. The fixture joins a real
 * processor, its event mapper and a dispatcher in learn mode. Tests feed menu results to an
 * `OverviewAssignmentViewer`, then check the slot's item in the `commandsMap` state, the button
 * and the active target. To see a trigger open a kit they must call `learnOff` first, as program
 * changes are learnt until then. Kits are real files, written by the processor into a temporary
 * folder or the user kits folder.
 */
#include <gtest/gtest.h>

#include "LearnFixtures.h"
#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "mapping/EventMapper.h"
#include "mapping/learn/OverviewAssignmentViewer.h"
#include "platform/filechooser/FileChooserService.h"
#include "platform/registry/Registry.h"
#include "state/files/ApplicationFolders.h"
#include "state/files/PersistentRecentFilesList.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"
#include "support/TestEnvironment.h"

using namespace vantor::test;
using Event = AssignmentDispatcher::Event;

namespace
{
using KitButton = OverviewAssignmentViewer::KitMappingButton;

// What a menu shows, one entry a line: "# header", "id text".
std::vector<juce::String> entriesOf (const juce::PopupMenu& menu)
{
    // Only the top level of the menu is listed, as the iterator does not enter submenus by
    // default.
    std::vector<juce::String> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back (item.isSectionHeader ? "# " + item.text : juce::String (item.itemID) + " " + item.text);
    }
    return entries;
}

// Answers within the call, so an "Open Kit..." result is fully handled once `handleKitMenuResult`
// returns. Each open request is kept for inspection; save and folder requests are answered as if
// cancelled.
struct ScriptedOpen : FileChooserService
{
    void chooseFileToSave (const SaveRequest&, Answer answer) override { answer ({}); }
    void chooseFolder (const FolderRequest&, Answer answer) override { answer ({}); }
    void chooseFileToOpen (const OpenRequest& request, Answer answer) override
    {
        requests.push_back (request);
        answer (next);
    }
    std::vector<OpenRequest> requests;
    juce::File next;
};

struct KitSlots : ::testing::Test
{
    // The buffer matches the 64 samples promised to `prepareToPlay`. The mapper needs the
    // dispatcher as well as learn mode for incoming MIDI to reach the active target.
    KitSlots()
    {
        processor.prepareToPlay (48000.0, 64);
        buffer.setSize (processor.getTotalNumOutputChannels(), 64);
        processor.getEventMapper().setAssignmentDispatcher (dispatcher);
        dispatcher->setLearnMode (true);
    }

    // User kits and the recent list lie outside the temporary folder and would otherwise turn up
    // in the next test's menu.
    ~KitSlots() override
    {
        KitManager::getUserKitsFolder().deleteRecursively();
        getAppDataFile ("RecentlyUsedKits").deleteFile();
    }

    // A missing child gives an invalid tree with no children, so callers can ask for a count of 0
    // before anything has been assigned.
    juce::ValueTree commands() { return processor.getState().getChildWithName ("mapping").getChildWithName ("commandsMap"); }

    // A kit file the processor can open, named as asked.
    juce::File makeKit (const juce::File& file)
    {
        // Some callers name a folder that does not exist yet. `EXPECT_TRUE` is used because the
        // fatal assertions of GoogleTest need a function returning void.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (processor.saveToKit (file, { false, false, false }));
        return file;
    }

    // Processes one block with the program change at its first sample, then delivers what is
    // waiting for the UI side on this thread. The effect can therefore be checked as soon as the
    // helper returns.
    void sendProgramChange (int program)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        processor.processBlock (buffer, midi);
        processor.getUIChannelConsumer().dispatchAll();
    }

    // Learn off, once the mapper has compiled what was learnt.
    void learnOff()
    {
        // Pumping comes first, while the dispatcher is still attached. After the detach the mapper
        // acts on triggers instead of passing them on to be learnt.
        pumpFor (100);
        processor.getEventMapper().setAssignmentDispatcher ({});
        dispatcher->setLearnMode (false);
    }

    // Members are built in this order and destroyed in reverse: the install location must be in
    // place before the processor is constructed, and the dispatcher needs the finished processor.
    Registry::ScopedOverride registry { "InstallLocation=" + juce::String (VANTOR_BUILD_DIR) + "/data\n" };
    AudioProcessor processor { false, false };
    juce::AudioBuffer<float> buffer;
    std::shared_ptr<AssignmentDispatcher> dispatcher = std::make_shared<AssignmentDispatcher> (processor);
    ScopedTempFolder temp;
};
} // namespace

TEST_F (KitSlots, MenuSectionsAppearOnlyWithEntries)
{
    OverviewAssignmentViewer view (dispatcher, 0);
    EXPECT_EQ (entriesOf (view.makeKitMenu().menu),
               (std::vector<juce::String> { "1 Clear Kit", "2 Open Kit...", "# FACTORY KITS", "3 Verir 808" }));

    // User kits in natural order, case ignored; the recent list's first five, user kits and
    // missing files left out, a factory kit a second time.
    const auto userKits = KitManager::getUserKitsFolder();
    // Written out of order on purpose. A plain character sort would put "Kit 10" before "Kit 2"
    // and "beta" last.
    for (auto name : { "Kit 10", "beta", "Kit 2", "Alpha" })
        makeKit (userKits.getChildFile (juce::String (name) + ".vantor"));

    PersistentRecentFilesList recent (getAppDataFile ("RecentlyUsedKits"));
    const auto factory = processor.getKitManager().getDefaultKit()->getFile();
    // The latest addition comes first, so the list reads First, Second, beta, factory, Gone,
    // Fifth, Sixth. Gone is dropped before five are counted, which leaves First to Fifth. The user
    // kit beta takes one of the five places but is not shown, so four entries appear and Sixth is
    // out of reach.
    for (auto file : { makeKit (temp / "Sixth.vantor"), makeKit (temp / "Fifth.vantor"), temp / "Gone.vantor", factory,
                       userKits.getChildFile ("beta.vantor"), makeKit (temp / "Second.vantor"), makeKit (temp / "First.vantor") })
        recent.addFile (file);
    // The menu reads the list from its file, so additions count only once saved.
    ASSERT_TRUE (recent.save());

    const auto menu = view.makeKitMenu();
    EXPECT_EQ (entriesOf (menu.menu), (std::vector<juce::String> { "1 Clear Kit", "2 Open Kit...", "# FACTORY KITS", "3 Verir 808",
                                                                    "# USER KITS", "4 Alpha", "5 beta", "6 Kit 2", "7 Kit 10",
                                                                    "# RECENTLY USED", "8 First", "9 Second", "10 Verir 808", "11 Fifth" }));
    // One factory, four user and four recent entries make nine; headers take no place. A kit's
    // index is its item ID less 3, so item 10 is `kits[7]`.
    ASSERT_EQ (menu.kits.size(), 9u);
    EXPECT_EQ (menu.kits[7]->getFile(), factory);

    // Five user kits at the top of the list leave the header alone.
    for (auto name : { "u1", "u2", "u3", "u4", "u5" })
        recent.addFile (makeKit (userKits.getChildFile (juce::String (name) + ".vantor")));
    ASSERT_TRUE (recent.save());
    const auto entries = entriesOf (view.makeKitMenu().menu);
    // The user kits fill all five places and are then left out, which leaves nothing below the
    // header.
    EXPECT_EQ (entries.back(), "# RECENTLY USED");
}

TEST_F (KitSlots, AssignedKitIsLearntAndOpenedByItsTrigger)
{
    const auto kitFile = makeKit (temp / "Night Drums.vantor");
    OverviewAssignmentViewer view (dispatcher, 0);
    // An empty slot is disabled and shows its number counted from 1, so index 2 reads "Mapped Kit
    // 3".
    ASSERT_FALSE (view.getKitButton (2)->isEnabled());
    EXPECT_EQ (view.getKitButton (2)->getButtonText(), "Mapped Kit 3");

    // The first kit item means index 0 of the list passed along. Assigning also makes the slot the
    // active target, so the next trigger is learnt for it.
    view.handleKitMenuResult (OverviewAssignmentViewer::firstKitItem, 2, { std::make_shared<Kit> (kitFile) });
    EXPECT_EQ (singleLine (commands().getChildWithProperty ("id", "KitSelect2")),
               "<item id=\"KitSelect2\" kitPath=\"" + kitFile.getFullPathName() + "\"/>");
    EXPECT_EQ (view.getKitButton (2)->getButtonText(), "Night Drums");
    EXPECT_TRUE (view.getKitButton (2)->isEnabled());
    EXPECT_TRUE (view.getKitButton (2)->isActive());

    // Learning program change 4 keeps the kit.
    juce::MidiBuffer midi;
    // Sent through `processBlock` rather than `assign`, so the mapper's own path to the dispatcher
    // is covered too.
    midi.addEvent (juce::MidiMessage::programChange (1, 4), 0);
    processor.processBlock (buffer, midi);
    processor.getUIChannelConsumer().dispatchAll();
    EXPECT_EQ (singleLine (commands().getChildWithProperty ("id", "KitSelect2")),
               "<item id=\"KitSelect2\" kitPath=\"" + kitFile.getFullPathName() + "\" midiPC=\"4\"/>");

    // Outside learn mode the program change opens the kit; once the file is gone it is logged.
    learnOff();
    // A marker label, so that the kit's name can only come from the program change below.
    processor.setKitLabel ("Before");
    sendProgramChange (4);
    EXPECT_EQ (processor.getKitLabel(), "Night Drums");

    ASSERT_TRUE (kitFile.deleteFile());
    // The capture starts before the trigger is sent, so the message about the missing file falls
    // within it.
    LogLine::Capture capture;
    processor.setKitLabel ("Before");
    sendProgramChange (4);
    EXPECT_EQ (processor.getKitLabel(), "Before");
    const auto lines = capture.linesContaining ("Mapped kit file does not exist: ");
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (lines[0].pieces.contains (kitFile.getFullPathName()));
}

TEST_F (KitSlots, StoredPathsOpenOnlyAsKits)
{
    // Paths from projects and preset files may name anything: they only ever reach the kit loader.
    const auto script = temp / "run.sh";
    // If run, the script leaves "run.sh.ran" beside itself, which the test looks for at the end.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\ntouch \"$0.ran\"\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    // This one has the kit extension, so it is the content that makes the loader turn it down.
    const auto text = temp / "notes.vantor";
    ASSERT_TRUE (text.replaceWithText ("not a zip archive"));

    // Items are written straight into the state, as a restored project would leave them, without
    // passing the viewer's checks.
    auto commandsMap = processor.getState().getChildWithName ("mapping").getOrCreateChildWithName ("commandsMap", nullptr);
    int program = 10;
    for (const auto& file : { script, text })
    {
        juce::ValueTree item ("item");
        item.setProperty ("id", "KitSelect" + juce::String (program - 10), nullptr).setProperty ("kitPath", file.getFullPathName(), nullptr);
        // The ID above uses `program` before it is raised here: the script gets "KitSelect0" with
        // program 10, the text file "KitSelect1" with 11.
        item.setProperty ("midiPC", program++, nullptr);
        commandsMap.appendChild (item, nullptr);
    }
    // The state was edited directly, so the mapper is told to take up the new items; `learnOff`
    // then gives it time to do so.
    processor.getEventMapper().handleMappingChanged();

    learnOff();
    // A copy is needed because a `ValueTree` is a reference: without it the comparison would set
    // the tree against itself.
    const auto before = processor.getState().getChildWithName ("sounds").createCopy();
    processor.setKitLabel ("Before");
    sendProgramChange (10);
    sendProgramChange (11);
    // Leaves time for a launched script to write its file, so that its absence below means
    // something.
    juce::Thread::sleep (200);
    EXPECT_EQ (processor.getKitLabel(), "Before");
    EXPECT_TRUE (processor.getState().getChildWithName ("sounds").isEquivalentTo (before));
    EXPECT_FALSE ((temp / "run.sh.ran").exists());
    // Nor do they join the recently used kits that the kit menu offers.
    const auto recent = PersistentRecentFilesList (getAppDataFile ("RecentlyUsedKits")).getAllFilenames();
    EXPECT_FALSE (recent.contains (script.getFullPathName()) || recent.contains (text.getFullPathName()));
}

TEST_F (KitSlots, RestoredSlotsShowTheirKitsAndLeaveTheTargetAlone)
{
    const auto one = makeKit (temp / "One.vantor");
    const auto four = makeKit (temp / "Four.vantor");
    auto commandsMap = processor.getState().getChildWithName ("mapping").getOrCreateChildWithName ("commandsMap", nullptr);
    // Slots 1 and 4 name real kits, slot 0 a missing file and slot 3 a folder. Slot 2 gets no item
    // at all, unlike slot 5.
    for (auto [slot, path] : { std::pair { 1, one.getFullPathName() }, { 4, four.getFullPathName() }, { 0, (temp / "Missing.vantor").getFullPathName() },
                               { 3, temp.get().getFullPathName() }, { 5, juce::String() } })
    {
        juce::ValueTree item ("item");
        item.setProperty ("id", "KitSelect" + juce::String (slot), nullptr).setProperty ("kitPath", path, nullptr).setProperty ("midiPC", slot, nullptr);
        commandsMap.appendChild (item, nullptr);
    }

    TargetView pad (dispatcher, "triggerMap", 1);
    pad.setPrimaryKey ("slot");
    pad.setPrimaryTarget (0);
    // Made active before the viewer exists, so the test can see whether restoring slots takes the
    // target away.
    pad.setActive();

    LogLine::Capture capture;
    OverviewAssignmentViewer view (dispatcher, 0);
    const char* texts[] = { "Mapped Kit 1", "One", "Mapped Kit 3", "Mapped Kit 4", "Four", "Mapped Kit 6" };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (view.getKitButton (i)->getButtonText(), texts[i]) << i;
        EXPECT_EQ (view.getKitButton (i)->isEnabled(), i == 1 || i == 4) << i;
    }
    EXPECT_TRUE (pad.isActive());
    // Slots 0, 3 and 5 log one line each. Slot 2 logs nothing, as it has no item to restore.
    EXPECT_EQ (capture.linesContaining (" file not found: ").size(), 3u);
    EXPECT_EQ (capture.linesContaining ((temp / "Missing.vantor").getFullPathName()).size(), 1u);
    // Nothing on screen changed the state: the items and their triggers stay.
    EXPECT_EQ (commandsMap.getNumChildren(), 5);
}

TEST_F (KitSlots, ClearReplaceAndShareKits)
{
    const auto a = makeKit (temp / "A.vantor");
    const auto b = makeKit (temp / "B.vantor");
    OverviewAssignmentViewer view (dispatcher, 0);
    // Item 3 stands for A and item 4 for B in the calls below.
    const std::vector<std::shared_ptr<Kit>> kits { std::make_shared<Kit> (a), std::make_shared<Kit> (b) };

    // "Clear Kit" on a slot without an item only resets the slot, and creates nothing.
    const auto empty = processor.getState().getChildWithName ("mapping").createCopy();
    view.handleKitMenuResult (OverviewAssignmentViewer::clearKitItem, 0, kits);
    EXPECT_TRUE (processor.getState().getChildWithName ("mapping").isEquivalentTo (empty));

    // Two slots may hold the same kit: each gets an item of its own, so later changes to slot 1
    // leave slot 0 as it is.
    view.handleKitMenuResult (3, 0, kits);
    view.handleKitMenuResult (3, 1, kits);
    EXPECT_EQ (commands().getNumChildren(), 2);
    EXPECT_EQ (commands().getChild (1)["kitPath"].toString(), a.getFullPathName());

    // A new kit for a learnt slot keeps its trigger.
    dispatcher->assign (Event::forController (10, 20));
    view.handleKitMenuResult (4, 1, kits);
    EXPECT_EQ (singleLine (commands().getChild (1)),
               "<item id=\"KitSelect1\" kitPath=\"" + b.getFullPathName() + "\" channel=\"10\" midiCC=\"20\"/>");

    // Results past the list and dismissals change nothing.
    const auto before = commands().createCopy();
    // Item 5 would be index 2 in a list of two, 0 is what a JUCE menu returns when dismissed, and
    // slot 6 is past the last slot, 5.
    view.handleKitMenuResult (5, 1, kits);
    view.handleKitMenuResult (0, 1, kits);
    view.handleKitMenuResult (3, 6, kits);
    EXPECT_TRUE (commands().isEquivalentTo (before));

    // Clearing a learnt slot removes its item with the trigger; the target stays.
    view.handleKitMenuResult (OverviewAssignmentViewer::clearKitItem, 1, kits);
    EXPECT_EQ (singleLine (commands()), "<commandsMap><item id=\"KitSelect0\" kitPath=\"" + a.getFullPathName() + "\"/></commandsMap>");
    EXPECT_EQ (view.getKitButton (1)->getButtonText(), "Mapped Kit 2");
    EXPECT_FALSE (view.getKitButton (1)->isEnabled());
    // Staying active lets the user learn into the emptied slot at once.
    EXPECT_TRUE (view.getKitButton (1)->isActive());
}

TEST_F (KitSlots, OpenKitAsksForAFileFromTheLastFolder)
{
    ScriptedOpen chooser;
    FileChooserService::ScopedOverride useChooser (chooser);
    OverviewAssignmentViewer view (dispatcher, 0);
    auto& settings = processor.getSettings();
    // Without a remembered folder the first request has to fall back to the home folder, which is
    // checked below.
    settings.removeValue ("LastUserKitDir");

    // Cancelled, or a folder: nothing changes and the folder is not remembered.
    for (const auto& answer : { juce::File(), temp.get(), temp / "missing.vantor" })
    {
        chooser.next = answer;
        view.handleKitMenuResult (OverviewAssignmentViewer::openKitItem, 3, {});
    }
    ASSERT_EQ (chooser.requests.size(), 3u);
    EXPECT_EQ (chooser.requests[0].title, "Open Kit");
    EXPECT_EQ (chooser.requests[0].pattern, "*.vantor");
    EXPECT_EQ (chooser.requests[0].initialFolder, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_FALSE (settings.containsKey ("LastUserKitDir"));
    EXPECT_EQ (commands().getNumChildren(), 0);

    chooser.next = makeKit ((temp / "Chosen").getChildFile ("Picked.vantor"));
    view.handleKitMenuResult (OverviewAssignmentViewer::openKitItem, 3, {});
    // The folder is remembered only now that an existing file was picked.
    EXPECT_EQ (settings.getValue ("LastUserKitDir"), (temp / "Chosen").getFullPathName());
    EXPECT_EQ (commands().getChildWithProperty ("id", "KitSelect3")["kitPath"].toString(), chooser.next.getFullPathName());
    EXPECT_EQ (view.getKitButton (3)->getButtonText(), "Picked");

    // The same kit is picked again just to see which folder the chooser is offered this time.
    view.handleKitMenuResult (OverviewAssignmentViewer::openKitItem, 3, {});
    EXPECT_EQ (chooser.requests.back().initialFolder, temp / "Chosen");
}

TEST_F (KitSlots, OnlyLeftPressesOpenTheMenuEnabledOrNot)
{
    KitButton button (dispatcher, 4);
    EXPECT_EQ (button.getMappingTarget().toString(), "KitSelect4");
    EXPECT_EQ (button.getFlags(), AssignmentConsumer::hasSecondary);
    dispatcher->setLearnScope (1);
    // The dispatcher is set to scope 1, yet a kit slot always works in scope 2, since it has only
    // one key to learn into.
    EXPECT_EQ (button.getEffectiveScope(), 2);
    // Both base classes answer with their own name, so the cast decides which one is asked.
    EXPECT_EQ (static_cast<TextButton&> (button).getTypeName(), "TextButton");
    EXPECT_EQ (static_cast<AssignmentConsumer&> (button).getTypeName(), "AssignmentConsumer");

    int presses = 0, clicks = 0;
    button.onMouseDown = [&] { ++presses; };
    button.onClick = [&] { ++clicks; };
    button.setSize (80, 40);
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Delivers a press with no release, so `onClick` must stay silent and the menu depends on
    // `onMouseDown` alone.
    const auto press = [&] (juce::ModifierKeys mods) {
        const auto now = juce::Time::getCurrentTime();
        button.mouseDown (juce::MouseEvent (source, { 4.0f, 4.0f }, mods, 1.0f, 0, 0, 0, 0, &button, &button, now, { 4.0f, 4.0f }, now, 1, false));
    };
    // A slot without a kit is disabled, and the menu is where it gets one, so presses must count
    // here too.
    button.setEnabled (false);
    press (juce::ModifierKeys::leftButtonModifier);
    button.setEnabled (true);
    press (juce::ModifierKeys::leftButtonModifier);
    press (juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (presses, 2);
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (button.isActive()); // a press alone makes no target
}

TEST (KitSlotOrder, NaturalCaseBlindNames)
{
    const auto kit = [] (const char* path) { return std::make_shared<Kit> (juce::File (path)); };
    // Folders are ignored, or "/a" would come before "/b"; numbers compare by value, so 2 comes
    // before 10.
    EXPECT_TRUE (OverviewAssignmentViewer::compareKitFilesByName (kit ("/b/Kit 2.vantor"), kit ("/a/Kit 10.vantor")));
    EXPECT_TRUE (OverviewAssignmentViewer::compareKitFilesByName (kit ("/x/Alpha.vantor"), kit ("/x/beta.vantor")));
    // Names that differ only in case are equal, and a sort needs "less than" to be false for
    // equals.
    EXPECT_FALSE (OverviewAssignmentViewer::compareKitFilesByName (kit ("/x/beta.vantor"), kit ("/y/Beta.vantor")));
}
