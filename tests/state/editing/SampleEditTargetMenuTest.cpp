/*
 * Builds the trigger, choke, trigger mode and General MIDI submenus of a pad's edit target, runs
 * their entries' actions, and checks what those actions write to the processor state. The submenu
 * helper has the target append to a new popup menu, and entriesOf flattens the result into plain
 * values. Ticks and enabled flags are fixed when a menu is built, so a test builds the menu again
 * after an action to see its effect. Group choices are checked in the sound's own tree, while
 * General MIDI choices are checked in a table below the processor's state.
 */
#include "state/editing/SampleEditTargetFixture.h"

#include "engine/core/EngineText.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
// Values copied out of a popup menu, so that they outlive it: submenu destroys its menu on return,
// while the tests read the flags and call the action afterwards.
struct MenuEntry
{
    juce::String text;
    bool separator = false;
    bool enabled = false;
    bool ticked = false;
    std::function<void()> action;
};

// The entries of the one submenu appended to the menu.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu, juce::String& title)
{
    std::vector<MenuEntry> entries;
    juce::PopupMenu::MenuItemIterator top (menu);
    // A target that appends nothing leaves title empty and gives no entries, which is how the
    // tests recognise a menu that is not offered. The iterator stands before the first item, so
    // next() has to succeed before getItem() is used.
    if (! top.next() || top.getItem().subMenu == nullptr)
        return entries;

    title = top.getItem().text;
    EXPECT_TRUE (top.getItem().isEnabled);

    juce::PopupMenu::MenuItemIterator items (*top.getItem().subMenu);
    while (items.next())
    {
        const auto& item = items.getItem();
        entries.push_back ({ item.text, item.isSeparator, item.isEnabled, item.isTicked, item.action });
    }

    EXPECT_FALSE (top.next()); // exactly one submenu
    return entries;
}

class SampleEditTargetMenuTest : public SampleEditTargetTest
{
protected:
    // The entries of the submenu `add` appends, titled `title` when it has any.
    std::vector<MenuEntry> submenu (SampleEditTarget& target, void (SampleEditTarget::*add) (juce::PopupMenu&), const char* title)
    {
        // The menu is built anew for each call, so the entries show the state of that moment.
        // Passing the add method as a member pointer lets the four wrappers below share this code.
        juce::PopupMenu menu;
        (target.*add) (menu);
        juce::String shownTitle;
        auto entries = entriesOf (menu, shownTitle);
        // The title is compared only when there are entries, because entriesOf leaves it empty
        // when no submenu was added.
        EXPECT_TRUE (entries.empty() || shownTitle == title);
        return entries;
    }

    std::vector<MenuEntry> triggerMenu (SampleEditTarget& target) { return submenu (target, &SampleEditTarget::addTriggerGroupMenu, "Trigger"); }
    std::vector<MenuEntry> chokeMenu (SampleEditTarget& target) { return submenu (target, &SampleEditTarget::addChokeGroupMenu, "Choke"); }
    std::vector<MenuEntry> generalMidiMenu (SampleEditTarget& target) { return submenu (target, &SampleEditTarget::addGeneralMidiMenu, "Map General MIDI"); }
    std::vector<MenuEntry> modeMenu (SampleEditTarget& target) { return submenu (target, &SampleEditTarget::addTriggerModeMenu, "Trigger Mode"); }

    // Chooses "All" twice: first every listed pad is in the group and every entry shows ticked,
    // then only `kept` stays.
    void chooseAllTwice (SampleEditTarget& target, const juce::Identifier& type, const std::vector<int>& all, const std::vector<int>& kept)
    {
        // Rebuilds the menu at each call, since entries taken before an action keep their old
        // ticks.
        auto menu = [&] { return type == ids::triggerGroup ? triggerMenu (target) : chokeMenu (target); };
        menu()[0].action();
        // The comparison includes order, so "All" must leave the group's items in the order of the
        // expected list, not merely hold the same pads.
        EXPECT_EQ (indicesOf (groupOf (target.getSlot(), type)), all);

        const auto entries = menu();
        EXPECT_TRUE (entries[0].ticked && entries[0].enabled);
        for (const auto& entry : entries)
            EXPECT_TRUE (entry.separator || entry.ticked) << entry.text;

        // These entries were read while everything was ticked, so this second choice of "All"
        // takes the pads out again.
        entries[0].action();
        EXPECT_EQ (indicesOf (groupOf (target.getSlot(), type)), kept);
    }

    // Sounds on slots 0, 2 and 5 ("Kick", "Snare", "Hat"); slot 0 with an empty trigger group and its self-choke.
    void addThreePads()
    {
        addPad (0, "Kick", 2000, [] (juce::ValueTree& e) { e.appendChild (juce::ValueTree (ids::triggerGroup), nullptr); });
        // Slot 5 is added before slot 2, so the order of the sounds in the state differs from slot
        // order and a menu that merely followed the state would fail the test.
        addPad (5, "Hat", 2000);
        addPad (2, "Snare", 2000);
    }

    juce::ValueTree groupOf (int slot, const juce::Identifier& type)
    {
        // The pad must have a sound, as the result of getSound is used directly. If the sound has
        // no group of this type the returned tree is invalid, and indicesOf then gives an empty
        // list.
        return processor.getVoiceDispatcher().getSound (slot)->getState().getChildWithName (type);
    }

    juce::ValueTree generalMidiTable()
    {
        // Looking up a child of an invalid tree gives another invalid tree, so this chain also
        // works when the mapping itself is absent; the table then counts no children.
        return processor.getState().getChildWithName (ids::generalMidiMapping).getChildWithName (ids::triggerMap);
    }
};
} // namespace

TEST_F (SampleEditTargetMenuTest, TriggerListsTheOtherPadsInSlotOrderAndAllTogglesThem)
{
    addThreePads();
    SampleEditTarget target (processor, 0);

    auto entries = triggerMenu (target);
    // Four entries: "All", the separator and the two other pads. Labels count from one, so slot 2
    // reads "3: Snare" and slot 5 reads "6: Hat".
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[0].text, "All");
    EXPECT_TRUE (entries[0].enabled);
    EXPECT_FALSE (entries[0].ticked);
    EXPECT_TRUE (entries[1].separator);
    EXPECT_EQ (entries[2].text, "3: Snare");
    EXPECT_EQ (entries[3].text, "6: Hat");
    EXPECT_FALSE (entries[2].ticked || entries[3].ticked);

    // The pad is not listed in its own trigger menu, so the second "All" leaves nothing behind.
    chooseAllTwice (target, ids::triggerGroup, { 2, 5 }, {});

    // One pad: toggled on, then off again.
    triggerMenu (target)[3].action();
    EXPECT_EQ (indicesOf (groupOf (0, ids::triggerGroup)), std::vector<int> { 5 });
    triggerMenu (target)[3].action();
    EXPECT_TRUE (indicesOf (groupOf (0, ids::triggerGroup)).empty());
}

TEST_F (SampleEditTargetMenuTest, ChokeListsThePadItselfAndAllKeepsItsOwnItem)
{
    addThreePads();
    SampleEditTarget target (processor, 0);

    auto entries = chokeMenu (target);
    // One entry more than the trigger menu, because the pad itself is listed: index 2 is slot 0,
    // followed by slots 2 and 5.
    ASSERT_EQ (entries.size(), 5u);
    EXPECT_EQ (entries[2].text, "1: Kick");
    EXPECT_TRUE (entries[2].ticked);
    // "All" stays unticked while only the pad's own item is in the group.
    EXPECT_FALSE (entries[0].ticked);

    // Choosing "All" again empties the group except for slot 0, so the pad goes on choking itself.
    chooseAllTwice (target, ids::chokeGroup, { 0, 2, 5 }, { 0 });
}

TEST_F (SampleEditTargetMenuTest, LonePadAndMissingGroups)
{
    addPad (4, "Only");
    SampleEditTarget target (processor, 4);

    auto entries = triggerMenu (target);
    ASSERT_EQ (entries.size(), 2u); // "All" and the separator
    // With no other pad there is nothing for "All" to toggle, so it is shown disabled and
    // unticked.
    EXPECT_FALSE (entries[0].enabled);
    EXPECT_FALSE (entries[0].ticked);

    // No trigger group on this pad: the first choice creates it, so the entry does what it shows.
    addPad (1, "Other");
    entries = triggerMenu (target);
    ASSERT_EQ (entries.size(), 3u);
    // Building the menu must not write to the state: the group is still absent here and appears
    // only once the action runs.
    EXPECT_FALSE (groupOf (4, ids::triggerGroup).isValid());
    entries[2].action();
    EXPECT_EQ (indicesOf (groupOf (4, ids::triggerGroup)), std::vector<int> { 1 });
    // Takes the group away again, so that "All" is also tried from the state without a group.
    groupOf (4, ids::triggerGroup).getParent().removeChild (groupOf (4, ids::triggerGroup), nullptr);
    entries = triggerMenu (target);
    entries[0].action(); // "All"
    EXPECT_EQ (indicesOf (groupOf (4, ids::triggerGroup)), std::vector<int> { 1 });

    // Empty pads get no group or mode menus.
    SampleEditTarget empty (processor, 9);
    juce::PopupMenu menu;
    empty.addTriggerModeMenu (menu);
    empty.addTriggerGroupMenu (menu);
    empty.addChokeGroupMenu (menu);
    // All three calls append to the same menu, so a count of zero shows that none of them added
    // even an empty submenu.
    EXPECT_EQ (menu.getNumItems(), 0);
}

TEST_F (SampleEditTargetMenuTest, TriggerModeWritesThePlaybackMode)
{
    auto sound = addPad (3, "Snare");
    SampleEditTarget target (processor, 3);

    auto entries = modeMenu (target);
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].text, "One Shot");
    // A pad added without a configure step shows "One Shot" as its mode.
    EXPECT_TRUE (entries[0].ticked);
    EXPECT_EQ (entries[1].text, "Gated");
    EXPECT_FALSE (entries[1].ticked);

    entries[1].action();
    EXPECT_EQ (sound->getState().getProperty (ids::playbackMode).toString(), "gated");
    // The loaded sound follows the property at once; no messages are pumped between the choice and
    // this check.
    EXPECT_TRUE (sound->isGated());
    EXPECT_TRUE (modeMenu (target)[1].ticked);

    modeMenu (target)[0].action();
    EXPECT_EQ (sound->getState().getProperty (ids::playbackMode).toString(), "oneShot");
}

TEST_F (SampleEditTargetMenuTest, GeneralMidiListsTheDrumNotesAndMovesThePad)
{
    // Empties an existing mapping or creates one, so that the table appended below is the only one
    // and holds a single item: note 36 on slot 4.
    processor.getState().getOrCreateChildWithName (ids::generalMidiMapping, nullptr).removeAllChildren (nullptr);
    juce::ValueTree table (ids::triggerMap);
    juce::ValueTree item (ids::item);
    item.setProperty (ids::midiNote, 36, nullptr).setProperty (ids::slot, 4, nullptr);
    table.appendChild (item, nullptr);
    processor.getState().getChildWithName (ids::generalMidiMapping).appendChild (table, nullptr);

    SampleEditTarget padFour (processor, 4), padOne (processor, 1);

    auto entries = generalMidiMenu (padFour);
    ASSERT_EQ (entries.size(), 49u);
    for (int i = 0; i < 49; ++i)
    {
        // Entries run from note 35 to note 83, which makes 49, and an entry's index is its note
        // minus 35: note 36 is at 1, note 38 at 3 and note 83 at 48.
        const int note = 35 + i;
        EXPECT_EQ (entries[(size_t) i].text, juce::String (note) + ": " + getGeneralMidiDrumName (note) + " (" + getMidiNoteNameForHost (note) + ")");
    }
    EXPECT_EQ (entries[1].text, "36: Bass Drum 1 (C1)");
    EXPECT_EQ (entries[48].text, "83: Bell (B4)");
    // The pad's own note stays enabled, as choosing it again is the way to remove it.
    EXPECT_TRUE (entries[1].ticked && entries[1].enabled);
    EXPECT_FALSE (entries[0].ticked);

    const auto other = generalMidiMenu (padOne);
    // Note 36 belongs to pad 4, so pad 1 sees it disabled but not ticked, while the free note 38
    // at index 3 can be chosen.
    EXPECT_FALSE (other[1].enabled);
    EXPECT_FALSE (other[1].ticked);
    EXPECT_TRUE (other[3].enabled);

    // Choosing the free note 38 moves pad 4 there; choosing it again removes the pad's note.
    entries[3].action();
    // Still one item: the pad's old note 36 was given up rather than kept beside 38.
    ASSERT_EQ (generalMidiTable().getNumChildren(), 1);
    EXPECT_EQ ((int) generalMidiTable().getChild (0).getProperty (ids::midiNote), 38);
    EXPECT_EQ ((int) generalMidiTable().getChild (0).getProperty (ids::slot), 4);

    generalMidiMenu (padFour)[3].action();
    EXPECT_EQ (generalMidiTable().getNumChildren(), 0);

    // Slot -1 gets no menu; an empty pad does.
    SampleEditTarget none (processor, -1);
    EXPECT_TRUE (generalMidiMenu (none).empty());
    EXPECT_EQ (generalMidiMenu (padOne).size(), 49u);
}

TEST_F (SampleEditTargetMenuTest, GeneralMidiChoiceCreatesAMissingTable)
{
    // Removes the whole mapping, not just its table, so the choice below has to create both
    // levels.
    processor.getState().removeChild (processor.getState().getChildWithName (ids::generalMidiMapping), nullptr);
    SampleEditTarget target (processor, 2);

    auto entries = generalMidiMenu (target);
    ASSERT_EQ (entries.size(), 49u);
    for (const auto& entry : entries)
        EXPECT_TRUE (entry.enabled && ! entry.ticked) << entry.text;

    // Index 5 plus 35 gives note 40.
    entries[5].action(); // note 40
    ASSERT_EQ (generalMidiTable().getNumChildren(), 1);
    EXPECT_EQ ((int) generalMidiTable().getChild (0).getProperty (ids::midiNote), 40);
    EXPECT_EQ ((int) generalMidiTable().getChild (0).getProperty (ids::slot), 2);
    EXPECT_TRUE (generalMidiMenu (target)[5].ticked);
}
