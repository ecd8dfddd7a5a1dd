/*
 * Tests the sample menu of a pad: which entries are shown, enabled and ticked for an empty pad, a
 * loaded one and one with onsets, and what their actions write to the state. Slicing takes two
 * steps: makeSliceJob turns the sound's onsets and range into one state entry per slice, then
 * runSliceJob puts these entries on consecutive pads. The last test drives a menu item that
 * reports highlight changes by hand, without opening a menu.
 */
#include "ui/overview/OverviewFixture.h"

#include "engine/pads/PadParameters.h"
#include "state/editing/SampleEditTarget.h"
#include "ui/overview/menu/HighlightReportingMenuItem.h"
#include "ui/overview/menu/SampleEditMenu.h"

namespace ids = StateIdentifiers;
using vantor::test::OverviewFixture;

namespace
{

// One menu entry flattened for comparison. The item pointer leads into the menu that was walked,
// so that menu must stay alive and unchanged while the entry is in use.
struct ShownItem
{
    juce::String text;
    bool enabled, ticked;
    const juce::PopupMenu::Item* item;
};

// Collects the entries of the top level in menu order; sub-menus are not entered. Separators are
// skipped, so the size and indices count real entries.
std::vector<ShownItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<ShownItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& i = it.getItem();
        if (! i.isSeparator)
            items.push_back ({ i.text, i.isEnabled, i.isTicked, &i });
    }
    return items;
}

// Returns the first entry with exactly this text, or null if there is none. The pointer leads into
// the vector passed in, so a temporary must not be searched if the result is kept.
const ShownItem* find (const std::vector<ShownItem>& items, const juce::String& text)
{
    for (auto& i : items)
        if (i.text == text)
            return &i;
    return nullptr;
}

class SampleEditMenuTest : public OverviewFixture
{
protected:
    // Reads the range from the state tree. A slot without a sound yields an invalid tree whose
    // properties convert to 0, so the result is the empty range 0 to 0.
    juce::Range<int> rangeOf (int slot)
    {
        auto e = sounds().getChildWithProperty (ids::slot, slot);
        return { (int) e.getProperty (ids::sampleStart), (int) e.getProperty (ids::sampleEnd) };
    }

    juce::Component viewerComponent;
};

TEST_F (SampleEditMenuTest, SliceToPadsCutsTheSlicesToTheRangeOnConsecutivePads)
{
    auto s = loadPad (2, square (1000, 100), 200, 700);
    giveOnsets (s, { 100, 300, 600 });
    s->getState().setProperty (ids::name, "Loop", nullptr);
    // Set here so that the check below can show that the slices do not inherit it.
    s->getState().setProperty (ids::newSample, true, nullptr);

    auto job = SampleEditMenu::makeSliceJob (*s);
    ASSERT_EQ (job.size(), 3u);
    SampleEditMenu::runSliceJob (processor, job);

    // The onsets cut 1000 samples into 100-300, 300-600 and 600-1000; clipped to the pad's range
    // of 200 to 700 these become the three ranges here.
    const juce::Range<int> expected[] { { 200, 300 }, { 300, 600 }, { 600, 700 } };
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (k);
        auto e = sounds().getChildWithProperty (ids::slot, 2 + k);
        ASSERT_TRUE (e.isValid());
        EXPECT_EQ (rangeOf (2 + k), expected[k]);
        EXPECT_TRUE ((bool) e.getProperty (ids::sliced));
        EXPECT_FALSE (e.hasProperty (ids::newSample));
        EXPECT_EQ (e.getProperty (ids::name).toString(), "Loop");
        // The choke group's reference to the sliced pad follows to the new pad.
        EXPECT_EQ ((int) e.getChildWithName (ids::chokeGroup).getChild (0).getProperty (ids::index), 2 + k);
    }
    // The first slice takes the place of the sliced sound on slot 2, so there are three sounds and
    // not four.
    EXPECT_EQ (sounds().getNumChildren(), 3);
}

TEST_F (SampleEditMenuTest, ReversedSoundsSliceBackwardsAndTheLastPadsBound)
{
    // Slots count from 0, so 14 is the last but one. Four slices would need slots 14 to 17, and
    // only the first two fit.
    auto s = loadPad (14, square (1000, 100));
    giveOnsets (s, { 0, 250, 500, 750 });
    s->getState().setProperty (ids::reversed, true, nullptr);
    // The pads that get slices are reset; another pad keeps its settings.
    auto* volume15 = processor.getParameterState().getParameter (makePadParameterId (15, "volume"));
    auto* volume13 = processor.getParameterState().getParameter (makePadParameterId (13, "volume"));
    // Both volumes are moved to the same normalised value, so that a reset of slot 15 and an
    // untouched slot 13 can be told apart afterwards.
    volume15->setValueNotifyingHost (0.1f);
    volume13->setValueNotifyingHost (0.1f);

    auto job = SampleEditMenu::makeSliceJob (*s);
    ASSERT_EQ (job.size(), 4u);
    // The expected order comes from the slices the hints give for reversed playback, so the first
    // slice in the job must be the one heard first.
    const auto reversedSlices = giveOnsets (s, { 0, 250, 500, 750 })->getSlices (true);
    EXPECT_EQ ((int) job[0].getProperty (ids::sampleStart), reversedSlices[0].first);
    SampleEditMenu::runSliceJob (processor, job);

    EXPECT_TRUE (sounds().getChildWithProperty (ids::slot, 14).isValid());
    EXPECT_TRUE (sounds().getChildWithProperty (ids::slot, 15).isValid());
    EXPECT_EQ (sounds().getNumChildren(), 2) << "slices past pad 16 are dropped";
    EXPECT_FLOAT_EQ (volume15->getValue(), volume15->getDefaultValue());
    EXPECT_FLOAT_EQ (volume13->getValue(), 0.1f);
}

TEST_F (SampleEditMenuTest, MenuItemsFollowTheSound)
{
    SampleEditTarget emptyPad (processor, 5);
    juce::PopupMenu bare;
    // Without a sound, just the loading and clipboard entries remain; the entries that need a
    // sample are left out, not greyed.
    SampleEditMenu::addItems ({ viewerComponent, emptyPad, nullptr, {} }, bare);
    auto items = itemsOf (bare);
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "Browse Samples...");
    EXPECT_EQ (items[1].text, "Load Sample...");
    EXPECT_EQ (items[2].text, "Copy");
    EXPECT_EQ (items[3].text, "Paste");

    auto s = loadPad (0, square (1000, 100));
    SampleEditTarget pad (processor, 0);
    {
        juce::PopupMenu menu;
        SampleEditMenu::addItems ({ viewerComponent, pad, s, {} }, menu);
        auto shown = itemsOf (menu);
        ASSERT_NE (find (shown, "Play Whole Sample"), nullptr);
        EXPECT_TRUE (find (shown, "Play Whole Sample")->enabled);
        ASSERT_NE (find (shown, "Snap to Detected Drum Sounds"), nullptr);
        EXPECT_FALSE (find (shown, "Snap to Detected Drum Sounds")->enabled) << "no hints yet";
        EXPECT_FALSE (find (shown, "Snap to Detected Drum Sounds")->ticked);
        EXPECT_FALSE (find (shown, "Slice to Pads")->enabled);
        EXPECT_NE (find (shown, "Rename"), nullptr);
        EXPECT_NE (find (shown, "Reverse Sample"), nullptr);
    }

    giveOnsets (s, { 100, 500 });
    // A menu holds the state from the moment its items were added, so a new one is built after the
    // onsets arrive.
    juce::PopupMenu menu;
    SampleEditMenu::addItems ({ viewerComponent, pad, s, {} }, menu);
    auto shown = itemsOf (menu);
    auto* snap = find (shown, "Snap to Detected Drum Sounds");
    ASSERT_NE (snap, nullptr);
    EXPECT_TRUE (snap->enabled);
    EXPECT_TRUE (snap->ticked) << "absent means on";
    EXPECT_TRUE (find (shown, "Slice to Pads")->enabled);
    // Runs the action as a click would. The setting is absent and counts as on, so the first
    // toggle has to write false.
    snap->item->action();
    EXPECT_FALSE ((bool) processor.getState().getChildWithName (ids::viewState).getProperty (ids::snapToSliceHints));

    s->getState().setProperty (ids::sampleStart, 300, nullptr);
    s->getState().setProperty (ids::sliced, true, nullptr);
    // The range start and the sliced flag changed after this menu was built; the action must work
    // on the current state, taking 300-1000 back to 0-1000 and clearing the flag.
    find (shown, "Select Whole Sample")->item->action();
    EXPECT_EQ (rangeOf (0), juce::Range<int> (0, 1000));
    EXPECT_FALSE ((bool) s->getState().getProperty (ids::sliced));
}

TEST (HighlightReportingMenuItem, ReportsHighlightChangesAndFalseOnClose)
{
    // Declared before the item because the callback writes to it by reference, also while the item
    // is being closed.
    std::vector<bool> reports;
    juce::ReferenceCountedObjectPtr<HighlightReportingMenuItem> item (
        new HighlightReportingMenuItem ("Slice to Pads", true, [&] (bool h) { reports.push_back (h); }));
    juce::Component window;
    // The item needs a parent, as its removal from the parent further down is what counts as
    // closing the menu.
    window.addAndMakeVisible (*item);
    item->setHighlighted (true);
    item->checkHighlight();
    item->checkHighlight();
    item->setHighlighted (false);
    item->checkHighlight();
    item->setHighlighted (true);
    item->checkHighlight();
    window.removeChildComponent (item.get());
    // The repeated check with an unchanged highlight adds nothing. The first three reports come
    // from checkHighlight, and the last false comes from removing the item while it was still
    // highlighted.
    EXPECT_EQ (reports, (std::vector<bool> { true, false, true, false }));
    item = nullptr;
    EXPECT_EQ (reports.size(), 4u) << "no second false when it goes";

    std::vector<bool> disabled;
    juce::ReferenceCountedObjectPtr<HighlightReportingMenuItem> off (
        new HighlightReportingMenuItem ("Slice to Pads", false, [&] (bool h) { disabled.push_back (h); }));
    window.addAndMakeVisible (*off);
    off->setHighlighted (true);
    off->checkHighlight();
    // A disabled item stays silent even when it is highlighted.
    EXPECT_TRUE (disabled.empty());
    window.removeChildComponent (off.get());
}

} // namespace
