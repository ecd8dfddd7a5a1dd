/*
 * Drives MIDI learn over a bare ValueTree state and reads the outcome back as single-line XML, so
 * property order and leftovers of old triggers are part of what is checked. In most tests a target
 * becomes active, an event is assigned to it, and the dispatcher writes the trigger into the item
 * of that target's table and strips it from a previous holder. The later tests turn to the
 * consumer side: which scope applies, what the delete menu does and how mouse clicks activate a
 * target. A learn works on the active target, so activation has to come before the event.
 */
#include <gtest/gtest.h>

#include "mapping/AssignmentFixture.h"
#include "mapping/BuiltInMappings.h"

namespace
{
using Event = AssignmentDispatcher::Event;
using vantor::test::singleLine;

// Stands in for a view. It counts change callbacks and keeps the menu items instead of opening a
// popup, so a test can inspect an entry and call its action by hand, even after the target has
// been destroyed.
struct Target : AssignmentConsumer
{
    // Flags decide which scopes the target takes part in: 1 is primary only, 2 secondary only, 3
    // both. Keys and target values are not set here; the caller has to supply them before the
    // first learn or lookup.
    Target (std::shared_ptr<AssignmentDispatcher> d, const char* table, int flags) : AssignmentConsumer (std::move (d))
    {
        setTable (table);
        setFlags (flags);
    }
    void assignmentChanged() override { ++repaints; }
    void showAssignmentMenu (juce::Array<juce::PopupMenu::Item> items) override { menu = items; }
    int repaints = 0;
    juce::Array<juce::PopupMenu::Item> menu;
};

// Starts from the chromatic mapping, where pad n holds note 36 + n: pad 2 has 38 and pad 5 has 41.
// Learn mode is already on, and no scope is chosen, so a test that needs the primary one for a
// slider must set it.
struct LearnFixture : vantor::test::AssignmentFixture<Target>
{
    LearnFixture()
    {
        state.appendChild (makeChromaticMapping(), nullptr);
        dispatcher->changed.connect ([this] { ++changes; });
        dispatcher->setLearnMode (true);
        // Zeroed last, so that a signal sent while setting up does not count towards a test's
        // total.
        changes = 0;
    }

    // A ValueTree is a handle on shared data, so edits made through the returned copy reach the
    // fixture's state.
    juce::ValueTree mapping() { return state.getChildWithName ("mapping"); }
    // Asking for a missing table adds an empty one to the state. A check made through this helper
    // therefore cannot show that a table was absent; take a snapshot of the state before calling
    // it if that matters.
    juce::ValueTree table (const char* name) { return mapping().getOrCreateChildWithName (name, nullptr); }

    int changes = 0;
};
} // namespace

// Covers events made by the factories and events read back from existing items, which must agree
// on how a trigger is worded.
TEST (AssignmentDispatcherEvent, KindsTreesAndDescriptions)
{
    const Event none;
    EXPECT_FALSE (none.isValid());
    EXPECT_FALSE (none.toValueTree().isValid());
    EXPECT_EQ (none.getDescription(), "Invalid");

    const auto note = Event::forNote (60);
    EXPECT_EQ (note.getTable(), juce::Identifier ("triggerMap"));
    // Notes are learnt without a channel. The -1 stays out of the tree, which is why that holds a
    // single property below.
    EXPECT_EQ (note.channel, -1);
    EXPECT_EQ (note.getDescription(), "C3");
    EXPECT_EQ (note.toValueTree().getType(), juce::Identifier ("AssignmentDispatcher::Event::FragmentId@"));
    EXPECT_EQ (note.toValueTree().getNumProperties(), 1);

    const auto control = Event::forController (1, 7);
    EXPECT_EQ (control.getDescription(), "1/7");
    EXPECT_EQ ((int) control.toValueTree()["channel"], 1);
    EXPECT_EQ ((int) control.toValueTree()["midiCC"], 7);
    EXPECT_EQ (Event::forProgramChange (0).getDescription(), "PC 0");

    // The kind of an existing item comes from its table.
    struct Case { const char* table; std::initializer_list<std::pair<const char*, juce::var>> properties; const char* description; };
    // Numbers stored as text must read like real numbers, as items loaded from XML hold strings. A
    // known table with an incomplete trigger gives an empty description, an unknown table gives
    // "Invalid", and a commands item holding both kinds is described by its program.
    const Case cases[] {
        { "triggerMap", { { "midiNote", "60" }, { "slot", "0" } }, "C3" },
        { "triggerMap", { { "slot", 0 } }, "" },
        { "parameterMap", { { "midiCC", 7 } }, "" }, // no channel
        { "padSelectMap", { { "channel", "2" }, { "midiCC", "9" } }, "2/9" },
        { "commandsMap", { { "midiPC", 0 }, { "channel", 1 }, { "midiCC", 2 } }, "PC 0" },
        { "commandsMap", { { "channel", 1 }, { "midiCC", 2 } }, "1/2" },
        { "elsewhere", { { "midiPC", 3 } }, "Invalid" },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree parent (c.table);
        juce::ValueTree item ("item");
        for (const auto& [name, value] : c.properties)
            item.setProperty (name, value, nullptr);
        // The item must be inside its table before it is read, because the item itself carries no
        // kind.
        parent.appendChild (item, nullptr);
        EXPECT_EQ (Event::fromValueTree (item).getDescription(), c.description) << c.table;
    }
}

// A slider has both flags, so the dispatcher's scope picks its key: "selected" at first, "id" once
// the scope is 1.
TEST (AssignmentDispatcherLearn, SliderLearnsBySecondaryScopeAndMovesTheController)
{
    LearnFixture f;
    auto volume = f.slider (3, "volume");
    auto pan = f.slider (3, "reserved0");

    f.learn (*volume, Event::forController (1, 7));
    ASSERT_EQ (f.table ("parameterMap").getNumChildren(), 1);
    EXPECT_EQ (singleLine (f.table ("parameterMap").getChild (0)), "<item selected=\"volume\" channel=\"1\" midiCC=\"7\"/>");
    // A learn that changes the mapping also drops its preset name, since the content no longer
    // matches that preset.
    EXPECT_FALSE (f.mapping().hasProperty ("preset"));

    // Giving the same controller to a second slider takes channel and midiCC from the first item
    // but leaves that item in place with its key.
    f.learn (*pan, Event::forController (1, 7));
    EXPECT_EQ (singleLine (f.table ("parameterMap")),
               "<parameterMap><item selected=\"volume\"/><item selected=\"reserved0\" channel=\"1\" midiCC=\"7\"/></parameterMap>");

    // Scope 1: the slider's own pad parameter.
    f.dispatcher->setLearnScope (1);
    f.learn (*volume, Event::forController (2, 8));
    // The item is the third one. The earlier volume item has no trigger left, but it is keyed by
    // "selected" and so is not reused for the "id" key.
    EXPECT_EQ (singleLine (f.table ("parameterMap").getChild (2)), "<item id=\"3:volume\" channel=\"2\" midiCC=\"8\"/>");
}

// Pad 5 gives up its own 41 by being overwritten, while pad 2 keeps an item with a slot and no
// note. Both items stay at their index, so children can still be addressed by slot here.
TEST (AssignmentDispatcherLearn, NotesMoveBetweenPads)
{
    LearnFixture f;
    auto pad5 = f.pad (5);
    f.learn (*pad5, Event::forNote (38)); // pad 2's note in the chromatic layout
    const auto triggers = f.table ("triggerMap");
    EXPECT_EQ (singleLine (triggers.getChild (2)), "<item slot=\"2\"/>");
    EXPECT_EQ (singleLine (triggers.getChild (5)), "<item midiNote=\"38\" slot=\"5\"/>");
    EXPECT_FALSE (f.mapping().hasProperty ("preset"));
    EXPECT_EQ (f.changes, 2); // setActive, then the learn
}

TEST (AssignmentDispatcherLearn, RelearningTheSameTriggerChangesNothing)
{
    LearnFixture f;
    auto pad5 = f.pad (5);
    pad5->setActive();
    // Activating signals a change as well, so the count restarts between activation and learn.
    f.changes = 0;
    const auto before = singleLine (f.state);
    // Note 41 is 36 + 5, the note pad 5 already has. The whole state is compared, so neither a
    // rewritten item nor a lost preset name would slip through.
    f.dispatcher->assign (Event::forNote (41));
    EXPECT_EQ (singleLine (f.state), before);
    EXPECT_EQ (f.changes, 0);
    EXPECT_EQ (f.mapping()["preset"].toString(), "chromatic");
}

// Attributes parsed from XML are strings, while targets and events carry integers. Without a
// numeric comparison slot "5" would not match 5, and the learn would append a second item for the
// same pad.
TEST (AssignmentDispatcherLearn, KeysAndTriggersReadFromDocumentsCompareAsNumbers)
{
    LearnFixture f;
    auto doc = juce::parseXML ("<mapping preset=\"user:x\"><triggerMap><item midiNote=\"40\" slot=\"5\"/>"
                               "<item midiNote=\"41\" slot=\"6\"/></triggerMap></mapping>");
    // This replaces the chromatic content of the existing mapping node rather than the node
    // itself, so the table has just the two parsed items.
    f.mapping().copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*doc), nullptr);
    f.changes = 0;

    auto pad5 = f.pad (5);
    pad5->setActive();
    f.dispatcher->assign (Event::forNote (40)); // already its own
    EXPECT_EQ (f.table ("triggerMap").getNumChildren(), 2);
    EXPECT_EQ (f.mapping()["preset"].toString(), "user:x");

    f.dispatcher->assign (Event::forNote (41)); // pad 6's note moves to pad 5's item
    EXPECT_EQ (singleLine (f.table ("triggerMap")),
               "<triggerMap><item midiNote=\"41\" slot=\"5\"/><item slot=\"6\"/></triggerMap>");
    // Note 41 is 3 * 12 + 5, and with 60 shown as C3 the octave is 3 - 2, hence F1.
    EXPECT_EQ (pad5->getMappingText (1), "F1");
}

// Pads take notes, sliders take controllers, and commands take controllers or programs. An event
// of another kind must be refused before anything is written, so even the preset name survives.
TEST (AssignmentDispatcherLearn, TablesTakeOnlyTheEventsTheyRead)
{
    LearnFixture f;

    struct Case { std::unique_ptr<Target> target; Event event; };
    // The vector owns the targets and keeps them alive through the loop, so each activation
    // replaces a living target.
    std::vector<Case> ignored;
    ignored.push_back ({ f.pad (0), Event::forController (1, 7) });
    ignored.push_back ({ f.pad (0), Event::forProgramChange (3) });
    ignored.push_back ({ f.slider (0, "volume"), Event::forNote (60) });
    ignored.push_back ({ f.slider (0, "volume"), Event::forProgramChange (3) });
    ignored.push_back ({ f.command ("nextSample"), Event::forNote (60) });
    ignored.push_back ({ f.command ("nextSample"), Event {} });

    for (auto& c : ignored)
        f.learn (*c.target, c.event);

    // The learns created the missing tables, nothing else.
    EXPECT_EQ (f.table ("parameterMap").getNumChildren(), 0);
    EXPECT_EQ (f.table ("commandsMap").getNumChildren(), 0);
    EXPECT_EQ (f.mapping()["preset"].toString(), "chromatic");
    // Compared with a freshly made chromatic table, this shows that pad 0 kept its note too: a
    // refused event does not clear the old trigger first.
    EXPECT_EQ (singleLine (f.table ("triggerMap")), singleLine (makeChromaticMapping().getChildWithName ("triggerMap")));

    // A pad select table does take controllers. This overload of setPrimaryTarget names table, key
    // and value in one call.
    auto keyLabel = std::make_unique<Target> (f.dispatcher, "padSelectMap", 1);
    keyLabel->setPrimaryTarget ("padSelectMap", "slot", 4);
    f.learn (*keyLabel, Event::forController (3, 30));
    EXPECT_EQ (singleLine (f.table ("padSelectMap")), "<padSelectMap><item slot=\"4\" channel=\"3\" midiCC=\"30\"/></padSelectMap>");
}

// An item may hold data besides its trigger. Learning has to swap the trigger properties alone, or
// the kit slot would lose its path.
TEST (AssignmentDispatcherLearn, KitSlotKeepsItsPathAcrossControllerAndProgram)
{
    LearnFixture f;
    juce::ValueTree item ("item");
    item.setProperty ("id", "KitSelect2", nullptr).setProperty ("kitPath", "/kits/a.vantor", nullptr);
    // Appending shares the node, so the local handles below show what the learn wrote.
    f.table ("commandsMap").appendChild (item, nullptr);
    juce::ValueTree other ("item");
    other.setProperty ("id", "nextSample", nullptr).setProperty ("midiPC", 4, nullptr);
    f.table ("commandsMap").appendChild (other, nullptr);

    auto slot = f.command ("KitSelect2");
    f.dispatcher->setLearnScope (1); // a secondary-only target ignores the scope
    f.learn (*slot, Event::forController (10, 20));
    EXPECT_EQ (singleLine (item), "<item id=\"KitSelect2\" kitPath=\"/kits/a.vantor\" channel=\"10\" midiCC=\"20\"/>");

    // Program 4 replaces the controller, so channel and midiCC must go; an item is left with one
    // kind of trigger. The other command held program 4 and keeps just its id.
    f.learn (*slot, Event::forProgramChange (4));
    EXPECT_EQ (singleLine (item), "<item id=\"KitSelect2\" kitPath=\"/kits/a.vantor\" midiPC=\"4\"/>");
    EXPECT_EQ (singleLine (other), "<item id=\"nextSample\"/>");
}

// Pads 0 and 1 are both given note 60 by hand. The search for a previous holder ends at the first
// match in child order, so after the learn pads 1 and 9 share the note.
TEST (AssignmentDispatcherLearn, OnlyTheFirstOfTwoHoldersLosesTheTrigger)
{
    LearnFixture f;
    auto table = f.table ("triggerMap");
    table.getChild (0).setProperty ("midiNote", 60, nullptr);
    table.getChild (1).setProperty ("midiNote", 60, nullptr);
    auto pad9 = f.pad (9);
    f.learn (*pad9, Event::forNote (60));
    EXPECT_FALSE (table.getChild (0).hasProperty ("midiNote"));
    EXPECT_EQ ((int) table.getChild (1)["midiNote"], 60);
    EXPECT_EQ ((int) table.getChild (9)["midiNote"], 60);
}

TEST (AssignmentDispatcherLearn, ABurstKeepsTheFirst1023InOrder)
{
    LearnFixture f;
    auto slot = f.command ("nextSample");
    slot->setActive();
    f.changes = 0;

    // Posting queues an event, whereas assign applies it at once. Neighbouring programs differ, so
    // each event that got through changes the item and signals once; that makes the change count
    // equal the number of accepted events.
    for (int i = 0; i < 1100; ++i)
        f.dispatcher->post (Event::forProgramChange (i % 100));
    f.consumer.dispatchAll();

    EXPECT_EQ (f.changes, 1023);
    // Events 0 to 1022 were kept and the last 77 dropped, so the final program is 1022 % 100 = 22.
    // Had the oldest been dropped instead, it would be 1099 % 100 = 99.
    EXPECT_EQ ((int) f.table ("commandsMap").getChild (0)["midiPC"], 1022 % 100);

    // Room again: the next events pass.
    f.dispatcher->post (Event::forProgramChange (99));
    f.consumer.dispatchAll();
    EXPECT_EQ ((int) f.table ("commandsMap").getChild (0)["midiPC"], 99);
}

TEST (AssignmentDispatcherLearn, NoTargetAndLearnModeSwitches)
{
    LearnFixture f;
    const auto before = singleLine (f.state);
    // With no active target the event is dropped and the state stays as it was.
    f.dispatcher->assign (Event::forNote (70));
    EXPECT_EQ (singleLine (f.state), before);

    // Starts as true so that false can come from the signal alone.
    bool reported = true;
    f.dispatcher->learnModeChanged.connect ([&] (bool on) { reported = on; });
    auto pad = f.pad (1);
    pad->setActive();
    f.dispatcher->setLearnMode (false);
    EXPECT_FALSE (reported);
    EXPECT_EQ (f.dispatcher->getActiveConsumer(), nullptr);

    // A dying active target leaves no dangling pointer.
    pad->setActive();
    pad.reset();
    EXPECT_EQ (f.dispatcher->getActiveConsumer(), nullptr);
}

// Targets with a single flag keep their scope whatever the dispatcher says. The key reported for
// the mapping has to follow the effective scope, not the dispatcher's.
TEST (AssignmentConsumerScope, EffectiveKeyByFlagsAndScope)
{
    LearnFixture f;
    struct Case { int flags, dispatcherScope, expected; };
    const Case cases[] {
        { 1, 1, 1 }, { 1, 2, 1 }, // pads, key labels
        { 2, 1, 2 }, { 2, 2, 2 }, // kit slots, paging buttons
        { 3, 1, 1 }, { 3, 2, 2 }, // sliders follow the scope
    };
    for (const auto& c : cases)
    {
        Target t (f.dispatcher, "parameterMap", c.flags);
        t.setPrimaryKey ("id");
        t.setPrimaryTarget ("1:volume");
        t.setSecondaryKey ("selected");
        t.setSecondaryTarget ("volume");
        // The scope changes after the target was built. A scope remembered from construction would
        // fail the last two rows.
        f.dispatcher->setLearnScope (c.dispatcherScope);
        EXPECT_EQ (t.getEffectiveScope(), c.expected) << c.flags << " " << c.dispatcherScope;
        EXPECT_EQ (t.getMappingKey(), juce::Identifier (c.expected == 1 ? "id" : "selected"));
    }
}

// The two learns leave one item keyed by "2:volume" and one by the selected pad's "volume". One
// menu action deletes both, whichever scope is current.
TEST (AssignmentConsumerMenu, DeleteMappingRemovesBothItemsAndKeepsThePreset)
{
    LearnFixture f;
    auto slider = f.slider (2, "volume");
    f.learnInBothScopes (*slider, Event::forController (1, 7), Event::forController (1, 8));
    // Set after the learns, because those remove the name. Deleting, unlike learning, must leave
    // it alone.
    f.mapping().setProperty ("preset", "user:mine", nullptr);
    ASSERT_EQ (f.table ("parameterMap").getNumChildren(), 2);
    EXPECT_EQ (slider->getMappingText (1), "1/7");
    EXPECT_EQ (slider->getMappingText (2), "1/8");

    slider->showMappingMenu();
    ASSERT_EQ (slider->menu.size(), 1);
    EXPECT_EQ (slider->menu[0].text, "Delete Mapping");
    EXPECT_TRUE (slider->menu[0].isEnabled);
    const auto repaints = slider->repaints;
    slider->menu[0].action();
    EXPECT_EQ (f.table ("parameterMap").getNumChildren(), 0);
    EXPECT_EQ (f.mapping()["preset"].toString(), "user:mine");
    EXPECT_EQ (slider->repaints, repaints + 1);

    // The menu is built anew on each opening, and with nothing left to delete its entry is
    // disabled.
    slider->showMappingMenu();
    EXPECT_FALSE (slider->menu[0].isEnabled);
}

TEST (AssignmentConsumerMenu, ActionAfterTheViewWentDoesNothing)
{
    LearnFixture f;
    auto pad = f.pad (4);
    pad->showMappingMenu();
    // Copied out because the menu array dies with the pad. The action must notice that its target
    // is gone and leave pad 4's item alone.
    auto action = pad->menu[0].action;
    pad.reset();
    action();
    EXPECT_EQ (f.table ("triggerMap").getNumChildren(), 16);
}

// Starts without a mapping node, so reading a text has to create both the mapping and the table
// and still return an empty string.
TEST (AssignmentConsumerMenu, LookupsCreateTheMissingTable)
{
    juce::ValueTree state ("state");
    UIThreadMessageChannelConsumer consumer;
    auto dispatcher = std::make_shared<AssignmentDispatcher> (state, consumer);
    Target label (dispatcher, "padSelectMap", 1);
    label.setPrimaryKey ("slot");
    label.setPrimaryTarget (0);
    EXPECT_EQ (label.getMappingText (1), "");
    EXPECT_EQ (label.getMappingText (2), ""); // no secondary item
    EXPECT_TRUE (state.getChildWithName ("mapping").getChildWithName ("padSelectMap").isValid());
}

// A left click both activates and signals; a right click brings up the menu without signalling,
// which is why the final count is 2 after three clicks.
TEST (AssignmentConsumerMouse, LearnClicksActivateAndTheRightButtonOpensTheMenu)
{
    LearnFixture f;
    auto pad = f.pad (2);
    int activations = 0;
    pad->activated.connect ([&] { ++activations; });

    juce::Component view;
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds the event by hand, so no window is needed; the component merely fills the event's
    // required references.
    const auto click = [&] (juce::ModifierKeys mods)
    {
        return juce::MouseEvent (source, {}, mods, 1.0f, 0, 0, 0, 0, &view, &view, juce::Time::getCurrentTime(), {},
                                 juce::Time::getCurrentTime(), 1, false);
    };

    pad->handleMouseDown (click (juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (pad->isActive());
    EXPECT_EQ (activations, 1);
    EXPECT_EQ (pad->menu.size(), 0);

    pad->handleMouseDown (click (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (pad->menu.size(), 1);

    f.dispatcher->setLearnMode (false);
    // Outside learn mode the click is still signalled, but it must not make the pad the active
    // target.
    pad->handleMouseDown (click (juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (pad->isActive());
    EXPECT_EQ (activations, 2);
}
