/*
 * Builds the options menu from the current settings, state and editor, and connects the update
 * service to the actions that answer it. Ticks and labels are a snapshot taken in build, while the
 * actions run later and look the editor up again through a safe pointer, doing nothing once it is
 * gone. Setting entries go to OptionActions, mapping presets to MappingPresetActions, and kit
 * entries to the processor's command manager. The standalone program and the plugin get different
 * entries for audio output and MIDI channel.
 */
#include "ui/editor/options/OptionsMenu.h"

#include "engine/AudioProcessor.h"
#include "host/ApplicationCommands.h"
#include "platform/plugin/PluginEnvironment.h"
#include "state/document/StateIdentifiers.h"
#include "ui/editor/AudioProcessorEditor.h"

namespace ids = StateIdentifiers;

namespace
{
using Editor = juce::Component::SafePointer<AudioProcessorEditor>;

// Gives each item its own action, so show needs no callback that translates result numbers.
juce::PopupMenu::Item entry (const juce::String& text, bool ticked, std::function<void()> action)
{
    juce::PopupMenu::Item item (text);
    item.setTicked (ticked);
    item.setAction (std::move (action));
    return item;
}
} // namespace

// The members are built in the order of their declaration: updates has to come before actions,
// which receives a reference to it.
OptionsMenu::OptionsMenu (AudioProcessorEditor& e)
    : editor (e), updates (e.getProcessor().getSettings()), actions (e, updates), presetActions (e)
{
}

OptionsMenu::~OptionsMenu() = default;

// Kept apart from construction because it calls back into the editor: the first reload sets the
// velocity mode on the pad grid, which must exist by then.
void OptionsMenu::start()
{
    actions.watchSettingsFile();
}

// A null service is allowed: it is handed on, nothing is connected, and a later request by the
// user gets the failure message.
void OptionsMenu::setUpdateService (UpdateCheckService* service, std::shared_ptr<UpdateViewers> viewers)
{
    updates.setService (service);
    updates.setViewers (std::move (viewers));
    if (service == nullptr)
        return;

    service->finished.connect (this, [this] { actions.handleUpdateCheckFinished(); });

    // A result that came before the editor is presented right after it was built.
    if (service->getResult().pending)
    {
        // The message may arrive after the editor is deleted, so it holds a safe pointer and goes
        // through the editor instead of this object. The false marks a result the user did not ask
        // for.
        Editor safe (&editor);
        juce::MessageManager::callAsync ([safe] {
            if (auto* e = safe.getComponent())
                e->handleUpdateCheckResult (false);
        });
    }
}

// Building has one side effect on the state, the creation of a missing sounds node; everything
// else is only read.
juce::PopupMenu OptionsMenu::build (bool altHeld)
{
    using C = ApplicationCommands;
    auto& processor = editor.getProcessor();
    // Looked up with creation before anything else.
    const auto sounds = processor.getState().getOrCreateChildWithName (ids::sounds, nullptr);
    auto& commands = processor.getCommandManager();
    auto& settings = processor.getSettings();
    const bool standalone = PluginEnvironment::getWrapperType() == juce::AudioProcessor::wrapperType_Standalone;

    Editor safe (&editor);
    // Entry actions run after the menu closed; the editor may be gone by then.
    const auto run = [safe] (std::function<void (OptionActions&)> f) {
        return [safe, f] {
            if (auto* e = safe.getComponent())
                f (e->getOptionsMenu().getActions());
        };
    };

    juce::PopupMenu menu;
    menu.addCommandItem (&commands, C::newKit);
    menu.addCommandItem (&commands, C::openKit);
    // Built by hand and not as a command item so that the label can tell whether a kit file is
    // known: "Save..." stands for a kit without one. The command itself is the shared saveKit,
    // invoked asynchronously.
    menu.addItem (entry (editor.getCurrentKitFile().isNotEmpty() ? TRANS ("Save") : TRANS ("Save..."), false, [safe] {
        if (auto* e = safe.getComponent())
            e->getProcessor().getCommandManager().invokeDirectly (C::saveKit, true);
    }));
    menu.addCommandItem (&commands, C::saveKitAs);
    menu.addCommandItem (&commands, C::addToUserKits);
    if (altHeld)
        menu.addCommandItem (&commands, C::exportKitForDistribution);
    menu.addSeparator();

    // Without a host interface there is no project to collect into, so the entry is left out.
    if (processor.getHostInterface() != nullptr)
        menu.addItem (entry (TRANS ("Collect Samples in Project"), AudioProcessor::collectSamplesInProject().load(),
                             run ([] (OptionActions& a) { a.toggleCollectSamplesInProject(); })));

    {
        // A missing key counts as staying in the folder; the empty text written by
        // setPagingCyclesDir (false) reads as false in spite of the default.
        const bool stay = settings.getBoolValue ("PagingCyclesDir", true);
        juce::PopupMenu paging;
        paging.addItem (entry ("Stay in the Same Folder", stay, run ([] (OptionActions& a) { a.setPagingCyclesDir (true); })));
        paging.addItem (entry ("Continue to Next / Previous Folder", ! stay, run ([] (OptionActions& a) { a.setPagingCyclesDir (false); })));
        menu.addSubMenu (TRANS ("Sample Browsing Buttons"), paging);
    }

    const bool updateNames = settings.getBoolValue ("UpdatePadNamesOnLoad", true);
    // The action sets the opposite of what the menu showed, not of the value at the time of the
    // click.
    menu.addItem (entry ("Automatically Set Pad Name to Sample Name", updateNames,
                         run ([updateNames] (OptionActions& a) { a.setUpdatePadNamesOnLoad (! updateNames); })));

    if (! standalone)
    {
        // The two entries are one choice: exactly one is ticked, and a sounds node without the
        // property means the main output.
        const bool multi = sounds.getProperty (ids::multiOut, false);
        juce::PopupMenu output;
        output.addItem (entry (processor.isMainOutputMono() ? TRANS ("Mono Output") : TRANS ("Stereo Output"), ! multi,
                               run ([] (OptionActions& a) { a.setMultiOut (false); })));
        output.addItem (entry (TRANS ("16 Channel Output (One Channel per Pad)"), multi, run ([] (OptionActions& a) { a.setMultiOut (true); })));
        menu.addSubMenu (TRANS ("Audio Output"), output);
    }
    else
    {
        menu.addCommandItem (&commands, C::showAudioSettings);
    }
    menu.addSeparator();

    {
        auto learn = entry (TRANS ("Edit MIDI Map (MIDI Learn)"), actions.isMidiLearnActive(), run ([] (OptionActions& a) { a.toggleMidiLearn(); }));
        // This text is for display only and registers no key; it is shown just in the standalone
        // program.
        if (standalone)
            learn.shortcutKeyDescription = juce::KeyPress ('m', juce::ModifierKeys::ctrlModifier, 0).getTextDescription();
        menu.addItem (std::move (learn));
    }

    {
        juce::PopupMenu presets;
        presetActions.addMappingPresetItems (presets);
        menu.addSubMenu (TRANS ("MIDI Map Presets"), presets);
    }

    // The tick comes from the editor and not from the settings, so it shows the mode in force.
    menu.addItem (entry (TRANS ("Select Pads with MIDI Controller"), editor.getExternalTrigSelectsPad(),
                         run ([] (OptionActions& a) { a.toggleExternalTrigSelectsPad(); })));

    {
        // Compared as the stored words, with a missing key taken as "Off"; the numbers passed on
        // are those setPadVelocitySensitivity turns back into these words.
        const auto v = settings.getValue ("PadVelocitySensitivity", "Off");
        juce::PopupMenu velocity;
        velocity.addItem (entry (TRANS ("Off"), v == "Off", run ([] (OptionActions& a) { a.setPadVelocitySensitivity (0); })));
        velocity.addItem (entry (TRANS ("Quieter at the Edges"), v == "Radial", run ([] (OptionActions& a) { a.setPadVelocitySensitivity (1); })));
        velocity.addItem (entry (TRANS ("Quieter at Top / Bottom"), v == "Linear", run ([] (OptionActions& a) { a.setPadVelocitySensitivity (2); })));
        menu.addSubMenu (TRANS ("Pad Velocity Sensitivity"), velocity);
    }

    if (standalone)
    {
        // One bit per MIDI channel, so 0xffff means all sixteen and is also the default. A mask
        // with several but not all bits set ticks no entry.
        const int mask = settings.getIntValue ("TriggerChannelMask", 0xffff);
        juce::PopupMenu channels;
        channels.addItem (entry (TRANS ("Omni"), mask == 0xffff, run ([] (OptionActions& a) { a.setTriggerChannelMask (0xffff); })));
        channels.addSeparator();
        for (int n = 1; n <= 16; ++n)
        {
            // Channel 1 is bit 0: channel 10 gives 1 << 9, or 0x200, and channel 16 gives 0x8000.
            // The action captures the bit by value, since the loop is long over when it runs.
            const int bit = 1 << (n - 1);
            channels.addItem (entry (juce::String (n), mask == bit, run ([bit] (OptionActions& a) { a.setTriggerChannelMask (bit); })));
        }
        menu.addSubMenu (TRANS ("MIDI Channel"), channels);
    }

    {
        // Taken from the live layout; 0 and 1 are the same numbers that setLayoutMode passes to
        // the editor.
        const int mode = editor.getLayout().getMode();
        juce::PopupMenu layout;
        layout.addItem (entry (TRANS ("4 x 4 Pads"), mode == 0, run ([] (OptionActions& a) { a.setLayoutMode (0); })));
        layout.addItem (entry (TRANS ("16 x 1 Pads"), mode == 1, run ([] (OptionActions& a) { a.setLayoutMode (1); })));
        menu.addSubMenu (TRANS ("Layout"), layout);
    }
    menu.addSeparator();

    menu.addItem (entry (TRANS ("About..."), false, run ([] (OptionActions& a) { a.showAbout(); })));
    menu.addItem (entry (TRANS ("Send Feedback..."), false, run ([] (OptionActions& a) { a.sendFeedback(); })));
    menu.addItem (entry (TRANS ("Check for Updates Now..."), false, run ([] (OptionActions& a) { a.checkForUpdatesNow(); })));
    return menu;
}

void OptionsMenu::show (bool altHeld, juce::Component& target)
{
    // The call returns before anything is chosen and the menu built here is a temporary, which is
    // why its actions own all they need.
    build (altHeld).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target));
}
