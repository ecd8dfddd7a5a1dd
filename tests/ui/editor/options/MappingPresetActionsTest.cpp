/*
 * Drives the MIDI Map Presets submenu on a real editor and reads the result from the mapping
 * element of the processor's state. Built-in choices replace the tables there and set the preset
 * property, while saved maps are files that the property names with a "user:" prefix. The menu is
 * built anew for each look, so its entries and ticks show the state of that moment. Prompts,
 * errors and the manager are reached through the editor's modal dialog, and messages are pumped
 * after each button click because clicks are posted.
 */
#include "OptionsFixture.h"

#include "mapping/BuiltInMappings.h"
#include "mapping/presets/CustomMappingPresetManagerDialog.h"
#include "state/document/StateIdentifiers.h"
#include "state/files/ApplicationFolders.h"
#include "ui/toolkit/AlertComponent.h"
#include "ui/toolkit/OverlayAlert.h"
#include "ui/toolkit/OverlayModalDialog.h"

namespace
{
using namespace vantor::test;
namespace ids = StateIdentifiers;
using Strings = std::vector<juce::String>;

struct MappingPresetActionsTest : OptionsFixture
{
    // A ValueTree is a handle on shared data, so setting a property on the returned value changes
    // the state itself.
    juce::ValueTree mapping() { return processor->getState().getChildWithName (ids::mapping); }
    juce::String preset() { return mapping().getProperty (ids::preset).toString(); }
    // Copied, because the menu from build() is a temporary and the submenu would be gone with it.
    juce::PopupMenu presets() { return juce::PopupMenu (subMenu (build(), "MIDI Map Presets")); }

    // Fills the two tables that hold no pad notes, so a test can see whether a preset drops them
    // and an undo brings them back.
    void addControllerMapping()
    {
        auto m = processor->getState().getOrCreateChildWithName (ids::mapping, nullptr);
        auto table = m.getOrCreateChildWithName (ids::parameterMap, nullptr);
        table.appendChild (juce::ValueTree (ids::item, { { "midiCC", 7 } }), nullptr);
        m.getOrCreateChildWithName (ids::commandsMap, nullptr).appendChild (juce::ValueTree (ids::item), nullptr);
    }

    // Finds error alerts as well as the name prompt; only the prompt has an input field.
    AlertComponent* prompt()
    {
        auto* dialog = editor->getModalDialog();
        return dialog != nullptr ? dynamic_cast<AlertComponent*> (dialog->getPanel()) : nullptr;
    }

    void savePrompt (const juce::String& name)
    {
        choose (presets(), "Save Current Map...");
        auto* alert = prompt();
        ASSERT_NE (alert, nullptr);
        ASSERT_NE (alert->inputField, nullptr);
        alert->inputField->setText (name);
        ASSERT_EQ (alert->getButtons().front()->getButtonText(), "Save");
        // The click is posted, so saving happens during the pump that follows.
        alert->getButtons().front()->triggerClick();
        pumpFor (20);
    }
};

TEST_F (MappingPresetActionsTest, SubMenuWithoutUserPresets)
{
    open();
    const auto e = entries (presets());
    EXPECT_EQ (e, (Strings { "*Chromatic Keys", "White Keys", "General MIDI (unmapped)", "-", "Save Current Map...", "Manage Presets..." }));
}

TEST_F (MappingPresetActionsTest, ChromaticReplacesEveryTable)
{
    open();
    addControllerMapping();
    mapping().setProperty (ids::preset, "whiteKeys", nullptr);
    // Stands for a property the presets know nothing about. It has to survive, so a preset may
    // replace the tables but not the mapping element.
    mapping().setProperty ("own", 3, nullptr);

    int presetChanges = 0;
    struct Counter final : juce::ValueTree::Listener
    {
        int& n;
        explicit Counter (int& count) : n (count) {}
        // The comparison adds 1 for the preset property and 0 for others, so table changes and
        // "own" are not counted.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { n += id == ids::preset; }
    } counter (presetChanges);
    // JUCE ties a listener to the ValueTree object it was added to, not to the shared data. This
    // handle therefore has to live until removeListener() is called on it.
    auto m = mapping();
    m.addListener (&counter);

    choose (presets(), "Chromatic Keys");
    EXPECT_EQ (preset(), "chromatic");
    EXPECT_EQ ((int) mapping().getProperty ("own"), 3);
    // The commands table added above is gone, and the parameter table is back but without its
    // item.
    ASSERT_EQ (mapping().getNumChildren(), 2);
    EXPECT_EQ (mapping().getChild (0).getType(), ids::triggerMap);
    EXPECT_EQ (mapping().getChild (0).getNumChildren(), 16);
    EXPECT_EQ (mapping().getChild (1).getType(), ids::parameterMap);
    EXPECT_EQ (mapping().getChild (1).getNumChildren(), 0);
    EXPECT_EQ (presetChanges, 1);

    // ValueTree reports a property only when its value differs, so choosing the same preset again
    // leaves the count at 1.
    choose (presets(), "Chromatic Keys");
    EXPECT_EQ (presetChanges, 1) << "an unchanged preset name is no change";
    EXPECT_EQ (entries (presets())[0], "*Chromatic Keys");
    m.removeListener (&counter);

    choose (presets(), "White Keys");
    EXPECT_EQ (preset(), "whiteKeys");
    // The second item gets 38, a D, as 37 is a C sharp and so a black key.
    EXPECT_EQ ((int) mapping().getChild (0).getChild (1).getProperty (ids::midiNote), 38);
}

TEST_F (MappingPresetActionsTest, GeneralMidiOfTheKitOrTheHintWithUndo)
{
    open();
    auto gm = processor->getState().getOrCreateChildWithName (ids::generalMidiMapping, nullptr);
    // This handle is kept so that the same kit can lose its notes further down.
    auto triggers = gm.getOrCreateChildWithName (ids::triggerMap, nullptr);
    addTriggerMapItem (triggers, 36, 0);

    EXPECT_EQ (entries (presets())[2], "General MIDI");
    choose (presets(), "General MIDI");
    EXPECT_EQ (preset(), "generalMidiMapping");
    // The single item comes from the kit's table; the chromatic preset would have put 16 here.
    EXPECT_EQ (mapping().getChildWithName (ids::triggerMap).getNumChildren(), 1);
    EXPECT_EQ (editor->getMappingPresetActions().getHint(), nullptr);

    // A kit without a General MIDI note map: applied anyway, with the hint and its undo.
    choose (presets(), "Chromatic Keys");
    addControllerMapping();
    // The emptied table element stays in the state, so it is the lack of notes that makes the
    // entry read "(unmapped)".
    triggers.removeAllChildren (nullptr);
    choose (presets(), "General MIDI (unmapped)");
    EXPECT_EQ (preset(), "generalMidiMapping");
    EXPECT_EQ (mapping().getChildWithName (ids::triggerMap).getNumChildren(), 0);
    auto* hint = editor->getMappingPresetActions().getHint();
    ASSERT_NE (hint, nullptr);
    EXPECT_EQ (hint->getMessage(), MappingPresetActions::generalMidiHintText());

    // A second choice replaces the hint; its undo goes back to the first choice's result.
    choose (presets(), "General MIDI (unmapped)");
    auto* second = editor->getMappingPresetActions().getHint();
    ASSERT_NE (second, nullptr);
    juce::TextButton* undo = nullptr;
    for (auto* child : second->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Undo")
            undo = b;
    ASSERT_NE (undo, nullptr);
    undo->triggerClick();
    pumpFor (20);
    EXPECT_EQ (editor->getMappingPresetActions().getHint(), nullptr);
    // The undo goes back one choice only, and the mapping was already General MIDI before the
    // second one.
    EXPECT_EQ (preset(), "generalMidiMapping");

    // The first hint's undo is gone with it; a fresh one restores the chromatic tables with the controllers.
    choose (presets(), "Chromatic Keys");
    addControllerMapping();
    // A deep copy is needed: the plain handle would follow the state, and the comparison below
    // would match it with itself.
    const auto before = mapping().createCopy();
    choose (presets(), "General MIDI (unmapped)");
    for (auto* child : editor->getMappingPresetActions().getHint()->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Undo")
            b->triggerClick();
    pumpFor (20);
    EXPECT_EQ (preset(), "chromatic");
    // The mapper may add an empty table of its own; every earlier table is back as it was.
    for (const auto& table : before)
        EXPECT_TRUE (mapping().getChildWithName (table.getType()).isEquivalentTo (table)) << table.getType().toString();
}

TEST_F (MappingPresetActionsTest, SavePromptAndUserPresets)
{
    open();
    addControllerMapping();
    savePrompt ("Drums: Live");
    // The colon is dropped for the file name, and the property uses that name: "Drums: Live"
    // becomes "user:Drums Live". The menu still shows the name as typed.
    EXPECT_EQ (preset(), "user:Drums Live");
    const auto file = getAppDataFile ("Mapping Presets").getChildFile ("Drums Live.vantorMapping");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (prompt(), nullptr) << "the prompt closes after saving";

    const auto e = entries (presets());
    EXPECT_EQ (e, (Strings { "Chromatic Keys", "White Keys", "General MIDI (unmapped)", "-", "*Drums: Live", "-", "Save Current Map...",
                             "Manage Presets..." }));

    choose (presets(), "Chromatic Keys");
    choose (presets(), "Drums: Live");
    EXPECT_EQ (preset(), "user:Drums Live");
    // Chromatic Keys had emptied this table, so the one item can only come from the saved file.
    EXPECT_EQ (mapping().getChildWithName (ids::parameterMap).getNumChildren(), 1);

    // An empty name asks again with a fresh, empty prompt.
    choose (presets(), "Save Current Map...");
    auto* first = prompt();
    ASSERT_NE (first, nullptr);
    first->getButtons().front()->triggerClick();
    pumpFor (20);
    auto* again = prompt();
    ASSERT_NE (again, nullptr);
    // Only the addresses are compared, since the first prompt may be deleted by now.
    EXPECT_NE (again, first);
    EXPECT_TRUE (again->inputField->getText().isEmpty());
}

TEST_F (MappingPresetActionsTest, AFailedSaveSaysSoAndKeepsThePreset)
{
    open();
    // The presets folder cannot be made: a file has its name.
    getAppDataFile ("Mapping Presets").replaceWithText ("in the way");
    savePrompt ("Live");
    // The preset property may change only once the file is written, so the failed save leaves the
    // old name.
    EXPECT_EQ (preset(), "chromatic");
    auto* alert = prompt();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->inputField, nullptr) << "an error message, not the prompt";
}

TEST_F (MappingPresetActionsTest, ManagerDialogRemovesAndTheMenuFollows)
{
    open();
    savePrompt ("A");
    savePrompt ("B");
    choose (presets(), "Manage Presets...");
    auto* overlay = editor->getModalDialog();
    ASSERT_NE (overlay, nullptr);
    auto* dialog = dynamic_cast<CustomMappingPresetManagerDialog*> (overlay->getPanel());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getWidth(), 300);
    EXPECT_EQ (dialog->getHeight(), 250);
    EXPECT_EQ (dialog->getNumRows(), 2);

    // Rows count from 0, so this is the second of the two presets, "B", which is also the current
    // one.
    dialog->getList().selectRow (1);
    dialog->removeSelectedItem();
    EXPECT_EQ (dialog->getNumRows(), 1);
    // The tables live in the state and not in the file, so the mapping goes on working under the
    // old name.
    EXPECT_EQ (preset(), "user:B") << "removing the file leaves the mapping";
    editor->dismissModalDialog (true);
    // find() compares the bare item text; the star of a ticked entry is added by entries() alone.
    EXPECT_EQ (find (presets(), "B"), nullptr);
    EXPECT_NE (find (presets(), "A"), nullptr);
}

} // namespace
