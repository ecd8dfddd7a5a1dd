/*
 * Checks the learn page shown over the overview display: where it puts its controls, how its
 * toggles set the learn scope, how its exit ends learn mode and how its placeholders take a
 * mapping. The earlier tests need only a state or a processor, while the fixture further down
 * opens a real editor, whose layout decides where the kit slots go. Page, consumers and mapper
 * meet in a shared dispatcher, which is built before any page and keeps the scope when a page is
 * destroyed.
 */
#include <gtest/gtest.h>

#include "LearnFixtures.h"
#include "engine/AudioProcessor.h"
#include "mapping/EventMapper.h"
#include "mapping/learn/OverviewAssignmentViewer.h"
#include "ui/editor/AudioProcessorEditor.h"

#include "../../ui/toolkit/ToolkitFixtures.h"

using namespace vantor::test;
using Event = AssignmentDispatcher::Event;
using R = juce::Rectangle<int>;

namespace
{
// The overview display as the page finds it: a component of that class name.
struct StandInOverviewDisplay : juce::Component, Object
{
    // Only this name ties the page to its display; a page added straight to the editor's content
    // leaves its kit slots unplaced.
    juce::String getTypeName() const override { return "OverviewDisplay"; }
};

// A processor with no editor, its mapper already holding a dispatcher that is in learn mode.
struct ProcessorLearn
{
    ProcessorLearn()
    {
        processor.getEventMapper().setAssignmentDispatcher (dispatcher);
        dispatcher->setLearnMode (true);
    }

    // Has to stay declared before the dispatcher, whose initialiser takes the processor.
    AudioProcessor processor { false, false };
    std::shared_ptr<AssignmentDispatcher> dispatcher = std::make_shared<AssignmentDispatcher> (processor);
};

// The bounds compared for each size. All fields share one type, so layoutOf() and the table of
// cases must list them in exactly this order; a swapped pair would still compile.
struct Layout
{
    R exit, any, thisPad, caption, previous, next;
};

Layout layoutOf (OverviewAssignmentViewer& view)
{
    return { view.getExitButton().getBounds(), view.getAnySelectedPadToggle().getBounds(), view.getThisPadToggle().getBounds(),
             view.getSamplesLabel().getBounds(), view.getPreviousSamplePlaceholder().getBounds(), view.getNextSamplePlaceholder().getBounds() };
}

// Records the mapping menu instead of opening it.
struct RecordingPlaceholder : BrowseButtonMappingPlaceholder
{
    using BrowseButtonMappingPlaceholder::BrowseButtonMappingPlaceholder;
    // Keeps the latest items, so a test can read their text and enabled state with no menu on
    // screen.
    void showAssignmentMenu (juce::Array<juce::PopupMenu::Item> items) override { menu = items; }
    juce::Array<juce::PopupMenu::Item> menu;
};

// Builds a single press at (5, 5) without a drag, with c as both event component and originator;
// the modifiers decide whether it counts as a left or a right click.
juce::MouseEvent pressOn (juce::Component& c, juce::ModifierKeys mods)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, { 5.0f, 5.0f }, mods, 1.0f, 0, 0, 0, 0, &c, &c, now, { 5.0f, 5.0f }, now, 1, false);
}
} // namespace

TEST (OverviewAssignmentViewer, LayoutWithoutAnEditor)
{
    BareLearnState f;
    OverviewAssignmentViewer view (f.dispatcher, 0);

    struct Case
    {
        int w, h;
        Layout expected;
        juce::Justification captionJustification;
    };
    // The margin is 10 px. At 400x195 the arrows span 165 to 195 and 205 to 235, 10 px apart
    // around the centre at 200, and end at 152 + 33 = 185, 10 px above the bottom. At 400x134 the
    // caption ends at 10 + 145 = 155, 10 px before the first arrow. Heights 135 and 134, and 120
    // and 119, lie on either side of a switch. At 400x60 the rows keep their 20 px and overlap:
    // caption and first toggle both start at 30.
    const Case cases[] = {
        // From a height of 135 the caption has a row of its own above the arrows.
        { 400, 195, { { 10, 10, 380, 30 }, { 10, 65, 380, 20 }, { 10, 85, 380, 20 }, { 10, 130, 380, 22 }, { 165, 152, 30, 33 }, { 205, 152, 30, 33 } },
          juce::Justification::centred },
        { 400, 135, { { 10, 10, 380, 30 }, { 10, 40, 380, 20 }, { 10, 60, 380, 20 }, { 10, 70, 380, 22 }, { 165, 92, 30, 33 }, { 205, 92, 30, 33 } },
          juce::Justification::centred },
        // Below it the caption sits left of the arrows; rows are 30 px from a height of 120.
        { 400, 134, { { 10, 10, 380, 30 }, { 10, 47, 380, 20 }, { 10, 67, 380, 20 }, { 10, 94, 145, 30 }, { 165, 94, 30, 30 }, { 205, 94, 30, 30 } },
          juce::Justification::centredRight },
        { 400, 120, { { 10, 10, 380, 30 }, { 10, 40, 380, 20 }, { 10, 60, 380, 20 }, { 10, 80, 145, 30 }, { 165, 80, 30, 30 }, { 205, 80, 30, 30 } },
          juce::Justification::centredRight },
        { 400, 119, { { 10, 10, 380, 20 }, { 10, 39, 380, 21 }, { 10, 59, 380, 21 }, { 10, 89, 155, 20 }, { 175, 89, 20, 20 }, { 205, 89, 20, 20 } },
          juce::Justification::centredRight },
        { 400, 60, { { 10, 10, 380, 20 }, { 10, 30, 380, 20 }, { 10, 50, 380, 20 }, { 10, 30, 155, 20 }, { 175, 30, 20, 20 }, { 205, 30, 20, 20 } },
          juce::Justification::centredRight },
        // The controls column is at most 380 wide without an editor.
        { 600, 195, { { 10, 10, 380, 30 }, { 10, 65, 380, 20 }, { 10, 85, 380, 20 }, { 10, 130, 580, 22 }, { 265, 152, 30, 33 }, { 305, 152, 30, 33 } },
          juce::Justification::centred },
    };
    for (const auto& c : cases)
    {
        // One view goes through all sizes in turn, so anything left over from the previous size
        // would show up as a mismatch.
        view.setSize (c.w, c.h);
        const auto got = layoutOf (view);
        const auto where = juce::String (c.w) + "x" + juce::String (c.h);
        EXPECT_EQ (got.exit, c.expected.exit) << where;
        EXPECT_EQ (got.any, c.expected.any) << where;
        EXPECT_EQ (got.thisPad, c.expected.thisPad) << where;
        EXPECT_EQ (got.caption, c.expected.caption) << where;
        EXPECT_EQ (got.previous, c.expected.previous) << where;
        EXPECT_EQ (got.next, c.expected.next) << where;
        EXPECT_EQ (view.getSamplesLabel().getJustificationType().getFlags(), c.captionJustification.getFlags()) << where;
    }

    // Tiny views: nothing gets a negative size, and the kit slots stay unplaced without an editor.
    for (auto [w, h] : { std::pair { 19, 19 }, { 5, 200 }, { 200, 5 }, { 0, 0 } })
    {
        // Each pair is smaller than the two 10 px margins in at least one direction: 19 - 20 is
        // already -1, and that must not reach a child as a size.
        view.setSize (w, h);
        for (auto* child : view.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << w << "x" << h;
            EXPECT_GE (child->getHeight(), 0) << w << "x" << h;
        }
        for (int i = 0; i < OverviewAssignmentViewer::numKitSlots; ++i)
            EXPECT_EQ (view.getKitButton (i)->getBounds(), R()) << i;
    }
}

TEST (OverviewAssignmentViewer, ThisPadToggleNamesThePadByItsNote)
{
    ProcessorLearn f;
    OverviewAssignmentViewer first (f.dispatcher, 0);
    // Note 60 reads as C3 further down, so C1 is 60 - 24 = 36, and the F1 of pad 5 is five
    // semitones higher, 41.
    EXPECT_EQ (first.getThisPadToggle().getButtonText(), "Edit mapping for C1 pad");
    EXPECT_EQ (first.getAnySelectedPadToggle().getButtonText(), "Edit mapping of any selected pad");

    // Pad 5 loses its note, then gets another; the page follows without a rebuild.
    OverviewAssignmentViewer fifth (f.dispatcher, 5);
    EXPECT_EQ (fifth.getThisPadToggle().getButtonText(), "Edit mapping for F1 pad");
    // A ValueTree is a handle to shared data, so the edits below change the processor's own state
    // and not a copy.
    auto triggers = f.processor.getState().getChildWithName ("mapping").getChildWithName ("triggerMap");
    triggers.getChildWithProperty ("slot", 5).removeProperty ("midiNote", nullptr);
    // The mapper is told after each edit, and the text is read only then; keep that order when
    // adding a case.
    f.processor.getEventMapper().handleMappingChanged();
    EXPECT_EQ (fifth.getThisPadToggle().getButtonText(), "Edit mapping for this pad");
    triggers.getChildWithProperty ("slot", 5).setProperty ("midiNote", 60, nullptr);
    f.processor.getEventMapper().handleMappingChanged();
    EXPECT_EQ (fifth.getThisPadToggle().getButtonText(), "Edit mapping for C3 pad");

    // Outside the sixteen pads there is no note.
    OverviewAssignmentViewer outside (f.dispatcher, 16);
    EXPECT_EQ (outside.getThisPadToggle().getButtonText(), "Edit mapping for this pad");
}

TEST (OverviewAssignmentViewer, ScopeTogglesSetTheLearnScope)
{
    BareLearnState f;
    auto slider = f.slider (3, "volume");
    {
        // Lives in an inner block, so it is gone before the second page is built and the scope can
        // only have survived in the dispatcher.
        OverviewAssignmentViewer view (f.dispatcher, 3);
        EXPECT_TRUE (view.getAnySelectedPadToggle().getToggleState());
        EXPECT_FALSE (view.getThisPadToggle().getToggleState());

        // The notification is needed for the toggle to act on the dispatcher. Scope 1 stands for
        // this pad and scope 2 for any selected pad, and switching one toggle on switches the
        // other off.
        view.getThisPadToggle().setToggleState (true, juce::sendNotification);
        EXPECT_EQ (f.dispatcher->getLearnScope(), 1);
        EXPECT_FALSE (view.getAnySelectedPadToggle().getToggleState());
        EXPECT_EQ (slider->getEffectiveScope(), 1);

        // Pointer-over changes repeat the scope the toggles already show.
        const int repaints = slider->repaints;
        view.getAnySelectedPadToggle().setState (juce::Button::buttonOver);
        EXPECT_EQ (f.dispatcher->getLearnScope(), 1);
        // The count grows although the scope stays 1: setting the same scope again still repaints
        // the consumers.
        EXPECT_GT (slider->repaints, repaints);

        view.getAnySelectedPadToggle().setToggleState (true, juce::sendNotification);
        EXPECT_EQ (f.dispatcher->getLearnScope(), 2);
        EXPECT_FALSE (view.getThisPadToggle().getToggleState());
        // Leaves the scope at 1, which differs from what the first page started with, so the page
        // built next cannot pass by showing a default.
        view.getThisPadToggle().setToggleState (true, juce::sendNotification);
    }

    // A page built later shows the scope the dispatcher keeps.
    OverviewAssignmentViewer rebuilt (f.dispatcher, 4);
    EXPECT_TRUE (rebuilt.getThisPadToggle().getToggleState());
    EXPECT_FALSE (rebuilt.getAnySelectedPadToggle().getToggleState());
}

TEST (OverviewAssignmentViewer, ExitLeavesLearnAfterTheMapperLetGo)
{
    ProcessorLearn f;
    // Held by pointer so that the callback below can destroy the page in the middle of its own
    // exit.
    auto page = std::make_unique<OverviewAssignmentViewer> (f.dispatcher, 0);
    ASSERT_EQ (f.processor.getEventMapper().getAssignmentDispatcher(), f.dispatcher);

    // Starts as true, so the check at the end also fails if the signal never arrives.
    bool mapperHeldItAtSwitch = true;
    f.dispatcher->learnModeChanged.connect ([&] (bool on) {
        EXPECT_FALSE (on);
        mapperHeldItAtSwitch = f.processor.getEventMapper().getAssignmentDispatcher() != nullptr;
        page.reset(); // the display may let the page go right then
    });
    // Runs the handler directly, with no message loop. The page and its button are destroyed while
    // this call is still under way, so the handler must not touch either of them once learn mode
    // has been switched off.
    page->getExitButton().onClick();
    EXPECT_FALSE (f.dispatcher->isLearnModeEnabled());
    EXPECT_FALSE (mapperHeldItAtSwitch);
    EXPECT_EQ (page, nullptr);
}

TEST (OverviewAssignmentViewer, PagingPlaceholdersLearnTheirCommands)
{
    BareLearnState f;
    RecordingPlaceholder next (f.dispatcher);
    next.setTable ("commandsMap");
    next.setSecondaryKey ("id");
    next.setSecondaryTarget ("nextSample");
    next.setSize (30, 30);
    EXPECT_EQ (next.getFlags(), AssignmentConsumer::hasSecondary);
    // The icon is inset by 2 px on each side: 30 - 2 - 2 = 26.
    EXPECT_EQ (next.getIcon().getBounds(), R (2, 2, 26, 26));
    EXPECT_TRUE (next.getIcon().isTinted());

    // Outside learn mode a click does nothing.
    f.dispatcher->setLearnMode (false);
    next.mouseDown (pressOn (next, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (next.isActive());

    // In learn mode a right click makes it the target and offers "Delete Mapping".
    f.dispatcher->setLearnMode (true);
    // The right press does two things at once: it makes the placeholder the active consumer, which
    // the assign() below depends on, and it asks for the menu, which the recording override
    // catches.
    next.mouseDown (pressOn (next, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (next.isActive());
    ASSERT_EQ (next.menu.size(), 1);
    EXPECT_EQ (next.menu[0].text, "Delete Mapping");
    // The item is listed but disabled, as no event has been assigned to this command yet.
    EXPECT_FALSE (next.menu[0].isEnabled);

    // The event goes to the active placeholder, which writes it to its table under its secondary
    // key and target. The comparison covers the whole table, so a second item or a stray attribute
    // would fail it.
    f.dispatcher->assign (Event::forController (1, 99));
    EXPECT_EQ (singleLine (f.state.getChildWithName ("mapping").getChildWithName ("commandsMap")),
               "<commandsMap><item id=\"nextSample\" channel=\"1\" midiCC=\"99\"/></commandsMap>");

    // The page's own placeholders name the two commands and their icons.
    OverviewAssignmentViewer view (f.dispatcher, 0);
    EXPECT_EQ (view.getPreviousSamplePlaceholder().getMappingTarget().toString(), "previousSample");
    EXPECT_EQ (view.getPreviousSamplePlaceholder().getIcon().getIconName(), "Left.svg");
    // This placeholder is not the one that learnt the event. It shows channel 1 and controller 99
    // because both read the same stored mapping.
    EXPECT_EQ (view.getNextSamplePlaceholder().getMappingText (2), "1/99");
    EXPECT_EQ (view.getNextSamplePlaceholder().getIcon().getIconName(), "Right.svg");
}

struct LearnPageInEditor : ::testing::Test
{
    LearnPageInEditor() { tolerateXErrors(); }

    // The page over the whole overview area, as the display gives it.
    void open (int mode, float scale)
    {
        // Stored before the editor is created, so that the editor comes up in the wanted layout.
        processor.getSettings().setValue ("desktopLayout", mode == EditorLayout::rowMode ? "row" : "grid");
        editor.reset (dynamic_cast<AudioProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        // The default size depends on the layout mode, so it is asked of this editor instead of
        // being fixed in the test.
        const auto [w, h] = editor->getLayout().getDefaultSize();
        editor->setSize (juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale));
        display.setBounds (editor->getLayout().getArea (EditorLayout::overviewArea));
        editor->getContentComponent().addAndMakeVisible (display);
        page = std::make_unique<OverviewAssignmentViewer> (editor->getAssignmentDispatcher(), 0);
        display.addAndMakeVisible (*page);
        page->setBounds (display.getLocalBounds());
    }

    // The page goes first, while its parent and the editor still exist. The processor must hear
    // about the editor before it is deleted, or it would keep a pointer to a dead object. The null
    // check covers a test whose editor was never made or was already closed.
    ~LearnPageInEditor() override
    {
        page.reset();
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Declared first and so destroyed last, after the processor and anything still on the desktop.
    ScopedFakeDesktop desktop { true };
    AudioProcessor processor { false, false };
    std::unique_ptr<AudioProcessorEditor> editor;
    // Added to the editor's content without being owned by it: when an editor goes, the display is
    // merely detached, and the next open() adds it again.
    StandInOverviewDisplay display;
    std::unique_ptr<OverviewAssignmentViewer> page;
};

TEST_F (LearnPageInEditor, KitSlotsSitOverTheSliderColumns)
{
    struct Case
    {
        int mode;
        // Multiplies the editor's default size. The grid expects the same bounds at 1 and at 2, so
        // the page is laid out in unscaled coordinates.
        float scale;
        int columnWidth;
        // Listed row by row, three slots each. In the grid the second row starts at 5 + 57 + 5 =
        // 67, in row mode at 5 + 95 + 5 = 105.
        R slots[6];
    };
    // Grid: the page spans the panel above the slider cells. Row: the cells lie right of the
    // page, so the slots fall outside it.
    const Case cases[] = {
        { EditorLayout::gridMode, 1.0f, 423, { { 448, 5, 80, 57 }, { 548, 5, 80, 57 }, { 647, 5, 80, 57 }, { 448, 67, 80, 57 }, { 548, 67, 80, 57 }, { 647, 67, 80, 57 } } },
        { EditorLayout::gridMode, 2.0f, 423, { { 448, 5, 80, 57 }, { 548, 5, 80, 57 }, { 647, 5, 80, 57 }, { 448, 67, 80, 57 }, { 548, 67, 80, 57 }, { 647, 67, 80, 57 } } },
        { EditorLayout::rowMode, 1.0f, 542, { { 569, 5, 95, 95 }, { 684, 5, 95, 95 }, { 800, 5, 95, 95 }, { 569, 105, 95, 95 }, { 684, 105, 95, 95 }, { 800, 105, 95, 95 } } },
    };
    for (const auto& c : cases)
    {
        open (c.mode, c.scale);
        EXPECT_EQ (page->getExitButton().getWidth(), c.columnWidth) << c.mode;
        for (int i = 0; i < OverviewAssignmentViewer::numKitSlots; ++i)
            EXPECT_EQ (page->getKitButton (i)->getBounds(), c.slots[i]) << "mode " << c.mode << " scale " << c.scale << " slot " << i;

        // Low pages give the slots no height, never a negative one.
        page->setSize (page->getWidth(), 16);
        for (int i = 0; i < OverviewAssignmentViewer::numKitSlots; ++i)
            EXPECT_EQ (page->getKitButton (i)->getHeight(), 0) << i;

        // The same order as in the destructor. Without the call to the processor,
        // createEditorIfNeeded() would hand back the old editor in the next round instead of
        // making one for the new mode.
        page.reset();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

TEST_F (LearnPageInEditor, WithoutTheDisplayTheSlotsStayUnplaced)
{
    open (EditorLayout::gridMode, 1.0f);
    OverviewAssignmentViewer loose (editor->getAssignmentDispatcher(), 1);
    editor->getContentComponent().addAndMakeVisible (loose);
    loose.setBounds (10, 44, 732, 129);
    // The column width still matches the grid case, so it comes from the editor around the page;
    // only the slots need the display as well.
    EXPECT_EQ (loose.getExitButton().getWidth(), 423);
    for (int i = 0; i < OverviewAssignmentViewer::numKitSlots; ++i)
        EXPECT_EQ (loose.getKitButton (i)->getBounds(), R()) << i;
}
