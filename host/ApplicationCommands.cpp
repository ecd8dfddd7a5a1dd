/*
 * Registers the program's commands from one table, translating their texts and attaching default
 * keys where the program runs standalone. Registration gives the manager only the fixed details;
 * whether a command is active or ticked comes later from the target that performs it.
 */
#include "host/ApplicationCommands.h"

#include "platform/plugin/PluginEnvironment.h"

namespace
{
struct Row
{
    int id;
    const char* name;
    const char* description;
    int keyCode; // 0: no default key
    int modifiers;
};

// The framework's command modifier is the Command key on macOS and Ctrl elsewhere, so one table
// serves both.
constexpr int ctrl = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
} // namespace

void registerApplicationCommands (juce::ApplicationCommandManager& manager)
{
    using C = ApplicationCommands;

    // Registration order is table order (720646 before 720645).
    const Row rows[] = {
        { C::newKit, "New Kit", "Creates a new empty kit", 'n', ctrl },
        { C::openKit, "Open Kit...", "Opens an exiting kit", 'o', ctrl },
        { C::saveKit, "Save Kit", "Save the current kit", 's', ctrl },
        { C::saveKitAs, "Save Kit As...", "Saves the current kit under a new name", 's', ctrl | shift },
        { C::shareKit, "Share Kit...", "Share the current kit", 0, 0 },
        { C::addToUserKits, "Add to User Kits...", "Saves the current kit in user kits folder", 0, 0 },
        { C::exportKitForDistribution, "Export Kit for Distribution...", "Exports a kit for distribution", 0, 0 },
        { C::showAudioSettings, "Show Audio/MIDI Settings...", "Shows options to set audio and midi devices", ',', ctrl },
        { C::enterFullscreen, "Enter Fullscreen", "Shows application in fullscreen mode", 'y', ctrl },
        { C::previousSample, "Previous Sample", "Previews previous sample in directory", ',', 0 },
        { C::nextSample, "Next Sample", "Previews next sample in directory", '.', 0 },
        { C::reverseSample, "Reverse Sample", "Reverses sample playback", 0, 0 },
        { C::loadSample, "Load Sample...", "Load a file to a pad", 0, 0 },
        { C::copyPad, "Copy", "Copies a pad", 'c', ctrl },
        { C::pastePad, "Paste", "Pastes to a pad", 'v', ctrl },
        { C::clearPad, "Clear", "Clears a pad", juce::KeyPress::backspaceKey, 0 },
        { C::renamePad, "Rename", "Renames a pad", 'r', ctrl },
        { C::showFile, "Show File...", "Show location of sample", 0, 0 },
        { C::exportDebug, "Export (Debug)...", "Export a sample with effects applied", 0, 0 },
        { C::printNodeDebug, "Print Node (Debug)", "Print sound node as XML to console", 0, 0 },
    };
    // Only the counts are compared: a new row without a raised numCommands, or the reverse, stops
    // the build.
    static_assert (std::size (rows) == (size_t) C::numCommands);

    const bool withKeys = PluginEnvironment::getWrapperType() == juce::AudioProcessor::wrapperType_Standalone;

    for (const auto& row : rows)
    {
        juce::ApplicationCommandInfo info (row.id);
        // Flags of 0 register the command as enabled and unticked. TRANS looks the text up now, so
        // a language loaded later does not change what is registered.
        info.setInfo (TRANS (row.name), TRANS (row.description), C::category, 0);

        // Save Kit As, for example, gets 's' with ctrl | shift when standalone; Share Kit has key
        // code 0 and gets no key in either case.
        if (withKeys && row.keyCode != 0)
            info.addDefaultKeypress (row.keyCode, juce::ModifierKeys (row.modifiers));

        // The manager copies info and takes the default keys from the copy, so the keypress has to
        // be added before this call.
        manager.registerCommand (info);
    }
}
