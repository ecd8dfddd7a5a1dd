/*
 * Fills the mapping preset sub-menu and replaces the state's mapping node with the preset that was
 * chosen. Each menu action finds its way back through a safe pointer to the editor and ends in
 * applyMappingPreset, which swaps the tables and records the preset's name; the next menu reads
 * that name to set its tick. A kit without General MIDI triggers takes the same path, but a copy
 * of the old mapping is kept first and offered for undo in a banner. One banner exists at a time,
 * and its handlers act only while it is still the current one.
 */
#include "ui/editor/options/MappingPresetActions.h"

#include "engine/AudioProcessor.h"
#include "mapping/BuiltInMappings.h"
#include "mapping/presets/CustomMappingPresetManagerDialog.h"
#include "state/document/StateIdentifiers.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/toolkit/AlertComponent.h"
#include "ui/toolkit/OverlayAlert.h"
#include "ui/toolkit/OverlayModalDialog.h"
#include "ui/toolkit/TextButton.h"

namespace ids = StateIdentifiers;

namespace
{
// Builds an item that carries its own action, so no menu result number has to be matched to a
// preset later.
juce::PopupMenu::Item entry (const juce::String& text, bool ticked, std::function<void()> action)
{
    juce::PopupMenu::Item item (text);
    item.setTicked (ticked);
    item.setAction (std::move (action));
    return item;
}
} // namespace

MappingPresetActions::MappingPresetActions (AudioProcessorEditor& e) : editor (e) {}

MappingPresetActions::~MappingPresetActions() = default;

juce::String MappingPresetActions::generalMidiHintText()
{
    return TRANS ("This kit does not provide General MIDI mappings. You can add them by right clicking on the pads and selecting 'Map General MIDI'");
}

void MappingPresetActions::addMappingPresetItems (juce::PopupMenu& menu)
{
    auto& state = editor.getProcessor().getState();
    // A state without a mapping node gives an invalid tree here and so an empty name, which ticks
    // none of the built-in entries.
    const auto preset = state.getChildWithName (ids::mapping).getProperty (ids::preset).toString();
    juce::Component::SafePointer<AudioProcessorEditor> safe (&editor);
    // Actions run after the menu closed, when the editor may be gone.
    const auto withEditor = [safe] (std::function<void (MappingPresetActions&)> f) {
        return [safe, f] {
            if (auto* e = safe.getComponent())
                f (e->getMappingPresetActions());
        };
    };

    menu.addItem (entry (TRANS ("Chromatic Keys"), preset == "chromatic", withEditor ([] (MappingPresetActions& a) {
        a.applyMappingPreset (makeChromaticMapping(), "chromatic");
    })));
    menu.addItem (entry (TRANS ("White Keys"), preset == "whiteKeys", withEditor ([] (MappingPresetActions& a) {
        a.applyMappingPreset (makeWhiteKeysMapping(), "whiteKeys");
    })));

    const auto generalMidi = state.getChildWithName (ids::generalMidiMapping);
    // A generalMidiMapping node alone is not enough: with an empty triggerMap the entry is still
    // offered, but as "General MIDI (unmapped)", and choosing it brings up the hint.
    const bool provided = generalMidi.isValid() && generalMidi.getChildWithName (ids::triggerMap).getNumChildren() > 0;
    menu.addItem (entry (provided ? TRANS ("General MIDI") : TRANS ("General MIDI (unmapped)"), preset == "generalMidiMapping",
                         withEditor ([generalMidi, provided] (MappingPresetActions& a) { a.chooseGeneralMidi (generalMidi, provided); })));

    const auto userPresets = mappingPresets.getUserPresets();
    if (! userPresets.empty())
    {
        menu.addSeparator();
        for (const auto& p : userPresets)
        {
            // The action holds its own copy, so it applies the preset as it was when the menu was
            // built, even if the preset changes while the menu is open.
            const auto mapping = p.getMapping().createCopy();
            const auto value = p.getValue();
            menu.addItem (entry (p.getName(), preset == value, withEditor ([mapping, value] (MappingPresetActions& a) {
                a.applyMappingPreset (mapping, value);
            })));
        }
    }

    menu.addSeparator();
    menu.addItem (entry (TRANS ("Save Current Map..."), false, withEditor ([] (MappingPresetActions& a) { a.saveMappingPreset(); })));
    menu.addItem (entry (TRANS ("Manage Presets..."), false, withEditor ([] (MappingPresetActions& a) { a.showMappingPresetManager(); })));
}

// Works on the live node in place, so handles to it held elsewhere stay valid. The source must not
// be that same node, because its children are removed before the source is read. An invalid source
// leaves the mapping with no tables and just the preset name. Nothing goes through an undo
// manager.
void MappingPresetActions::applyMappingPreset (const juce::ValueTree& source, const juce::String& presetName)
{
    auto mapping = editor.getProcessor().getState().getOrCreateChildWithName (ids::mapping, nullptr);
    // Counting down keeps the remaining indexes right while children are removed.
    for (int i = mapping.getNumChildren(); --i >= 0;)
        mapping.removeChild (i, nullptr);
    // A tree can have only one parent, so each child is copied; the source stays whole and can be
    // applied again.
    for (const auto& child : source)
        mapping.appendChild (child.createCopy(), nullptr);
    mapping.setProperty (ids::preset, presetName, nullptr);
}

void MappingPresetActions::chooseGeneralMidi (juce::ValueTree generalMidi, bool provided)
{
    if (provided)
    {
        applyMappingPreset (generalMidi, "generalMidiMapping");
        return;
    }

    const auto current = editor.getProcessor().getState().getChildWithName (ids::mapping);
    // The copy must be made before the preset is applied, since applyMappingPreset empties this
    // very node. Without a mapping node the undo offers an invalid tree, which clears the tables
    // and the preset name again.
    const auto previous = current.isValid() ? current.createCopy() : juce::ValueTree();
    applyMappingPreset (generalMidi, "generalMidiMapping");
    showGeneralMidiHint (previous, TRANS ("Undo"));
}

// The banner may be inside one of its own handlers: it goes on the next turn of the loop.
void MappingPresetActions::removeHint()
{
    if (mappingHint == nullptr)
        return;
    mappingHint->setVisible (false);
    // The move leaves mappingHint null at once, so the banner's handlers no longer see it as
    // current, while the queued message keeps the object alive until the running handler has
    // returned. The pointer is shared because the callback must be copyable.
    std::shared_ptr<OverlayAlert> retired (std::move (mappingHint));
    juce::MessageManager::callAsync ([retired] {});
}

void MappingPresetActions::showGeneralMidiHint (const juce::ValueTree& offeredMapping, const juce::String& buttonText)
{
    removeHint();
    mappingHint = std::make_unique<OverlayAlert> (generalMidiHintText(), editor);
    // The raw pointer serves to recognise this banner: once it is retired or replaced, a late
    // click or dismissal no longer matches mappingHint and does nothing.
    auto* hint = mappingHint.get();
    hint->setButtonColumn (juce::Grid::Px (70));

    auto button = std::make_shared<TextButton> (buttonText, juce::String());
    // Read now, so the button restores the name that belongs to the offered tables.
    const auto offeredPreset = offeredMapping.getProperty (ids::preset).toString();
    juce::Component::SafePointer<AudioProcessorEditor> safe (&editor);
    button->clicked.connect (this, [this, safe, hint, offeredMapping, offeredPreset] {
        if (safe == nullptr || mappingHint.get() != hint)
            return;
        applyMappingPreset (offeredMapping, offeredPreset);
        removeHint();
    });
    hint->addComponent (button);
    hint->setOnDismiss ([this, safe, hint] {
        if (safe != nullptr && mappingHint.get() == hint)
            removeHint();
    });
    hint->show();
}

void MappingPresetActions::saveMappingPreset()
{
    // This is a handle to the live node, not a copy: changes made to the mapping while the dialog
    // is open are saved too.
    const auto mapping = editor.getProcessor().getState().getChildWithName (ids::mapping);
    auto panel = std::make_unique<AlertComponent> (TRANS ("Save Mapping Preset"), TRANS ("Enter the preset name"));
    auto field = panel->addTextEditor ({}, TRANS ("Preset name"));
    panel->setDismissButtonText (TRANS ("Cancel"));

    juce::Component::SafePointer<AudioProcessorEditor> safe (&editor);
    // The weak pointer lets the button's callback reach the field without keeping it alive.
    std::weak_ptr<juce::TextEditor> weakField = field;
    panel->addButton (TRANS ("Save"), [safe, mapping, weakField] {
        auto* e = safe.getComponent();
        const auto f = weakField.lock();
        if (e == nullptr || f == nullptr)
            return;
        auto& actions = e->getMappingPresetActions();

        const auto name = f->getText();
        if (name.isEmpty())
        {
            // An empty name opens a fresh prompt instead of saving.
            actions.saveMappingPreset();
            return;
        }

        const auto id = actions.mappingPresets.savePreset (mapping, name);
        if (id.isEmpty())
        {
            e->showMessage (TRANS ("Saving Preset Failed"), TRANS ("The preset could not be written to the folder") + "\n"
                                                               + actions.mappingPresets.getUserFolder().getFullPathName());
            return;
        }

        // The captured handle is const inside the lambda; this copy refers to the same node and
        // can be written. Naming the new preset there lets the next menu tick it.
        auto m = mapping;
        if (m.isValid())
            m.setProperty (ids::preset, id, nullptr);
    });
    editor.showDialog (std::move (panel));
}

void MappingPresetActions::showMappingPresetManager()
{
    auto dialog = std::make_unique<OverlayModalDialog> (std::make_unique<CustomMappingPresetManagerDialog> (mappingPresets));
    dialog->setTitle (TRANS ("Custom Mapping Presets"));
    dialog->updateLayout();
    editor.showModalDialog (std::move (dialog));
}
