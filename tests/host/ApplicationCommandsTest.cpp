/*
 * Checks the application's command list, its default keys and the target that carries commands
 * out. The first two tests fill a fresh command manager through registerApplicationCommands and
 * compare it with literal expectations, the second once per wrapper type. The third drives a
 * single target through listing, querying, performing and replacing. The last one counts
 * references to the manager that targets share, so it depends on scopes ending in the right order.
 */
#include <gtest/gtest.h>

#include "host/ApplicationCommandTarget.h"
#include "host/ApplicationCommands.h"
#include "platform/plugin/PluginEnvironment.h"

namespace
{
struct Row
{
    int id;
    const char* name;
    const char* description;
};

// Rows stand in registration order, not id order: 720646 comes before 720645. The text is compared
// exactly, so a change of wording or order in the registration has to be repeated here.
const Row table[] = {
    { 720641, "New Kit", "Creates a new empty kit" },
    { 720642, "Open Kit...", "Opens an exiting kit" },
    { 720643, "Save Kit", "Save the current kit" },
    { 720644, "Save Kit As...", "Saves the current kit under a new name" },
    { 720646, "Share Kit...", "Share the current kit" },
    { 720645, "Add to User Kits...", "Saves the current kit in user kits folder" },
    { 720647, "Export Kit for Distribution...", "Exports a kit for distribution" },
    { 720648, "Show Audio/MIDI Settings...", "Shows options to set audio and midi devices" },
    { 720649, "Enter Fullscreen", "Shows application in fullscreen mode" },
    { 720650, "Previous Sample", "Previews previous sample in directory" },
    { 720651, "Next Sample", "Previews next sample in directory" },
    { 720652, "Reverse Sample", "Reverses sample playback" },
    { 720653, "Load Sample...", "Load a file to a pad" },
    { 720654, "Copy", "Copies a pad" },
    { 720655, "Paste", "Pastes to a pad" },
    { 720656, "Clear", "Clears a pad" },
    { 720657, "Rename", "Renames a pad" },
    { 720658, "Show File...", "Show location of sample" },
    { 720659, "Export (Debug)...", "Export a sample with effects applied" },
    { 720660, "Print Node (Debug)", "Print sound node as XML to console" },
};

// Gives 0 when no command is mapped to the key. The text character is passed as 0, so the match
// rests on key code and modifiers alone.
int commandForKey (juce::ApplicationCommandManager& manager, int keyCode, int modifiers)
{
    return manager.getKeyMappings()->findCommandForKeyPress (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0));
}

struct KeyCase
{
    int keyCode;
    int modifiers;
    int command;
};
} // namespace

TEST (ApplicationCommands, TableRegistersTwentyCommandsInOrder)
{
    juce::ApplicationCommandManager manager;
    registerApplicationCommands (manager);

    // Fatal on purpose: the loop below indexes the table up to 19, so the counts must agree first.
    ASSERT_EQ (manager.getNumCommands(), 20);
    EXPECT_EQ (manager.getCommandCategories(), juce::StringArray ("Application"));

    for (int i = 0; i < 20; ++i)
    {
        auto* info = manager.getCommandForIndex (i);
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->commandID, table[i].id);
        EXPECT_EQ (info->shortName, juce::String (table[i].name));
        EXPECT_EQ (info->description, juce::String (table[i].description));
        EXPECT_EQ (info->categoryName, "Application");
        EXPECT_EQ (info->flags, 0);
    }
}

TEST (ApplicationCommands, DefaultKeysOnlyInTheStandaloneProgram)
{
    // commandModifier is Ctrl on Windows and Linux but Cmd on macOS. Modifiers alone separate some
    // of the cases: 's' saves with ctrl and saves as with shift added, while ',' opens the
    // settings with ctrl and previews the previous sample without it.
    constexpr int ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
    const KeyCase keys[] = {
        { 'n', ctrl, 720641 }, { 'o', ctrl, 720642 }, { 's', ctrl, 720643 }, { 's', ctrl | shift, 720644 },
        { ',', ctrl, 720648 }, { 'y', ctrl, 720649 }, { ',', 0, 720650 }, { '.', 0, 720651 },
        { 'c', ctrl, 720654 }, { 'v', ctrl, 720655 }, { juce::KeyPress::backspaceKey, 0, 720656 }, { 'r', ctrl, 720657 },
    };

    using Wrapper = juce::AudioProcessor::WrapperType;
    for (auto wrapper : { Wrapper::wrapperType_Standalone, Wrapper::wrapperType_VST3, Wrapper::wrapperType_VST, Wrapper::wrapperType_AAX })
    {
        // Must be in place before the registration below, which is where the default keys are
        // decided. It lasts for one pass of the loop.
        PluginEnvironment::ScopedOverride environment ({ wrapper, {}, {} });
        juce::ApplicationCommandManager manager;
        registerApplicationCommands (manager);
        const bool standalone = wrapper == Wrapper::wrapperType_Standalone;

        int withKeys = 0;
        for (int i = 0; i < manager.getNumCommands(); ++i)
            withKeys += manager.getCommandForIndex (i)->defaultKeypresses.isEmpty() ? 0 : 1;
        // Counting catches a default key on a command the list above doesn't mention; the lookups
        // below would miss it. Twelve of the twenty commands have one.
        EXPECT_EQ (withKeys, standalone ? 12 : 0) << wrapper;

        for (const auto& key : keys)
            EXPECT_EQ (commandForKey (manager, key.keyCode, key.modifiers), standalone ? key.command : 0) << key.command;
    }
}

TEST (ApplicationCommandTarget, ListsQueriesAndPerformsItsOwnCommands)
{
    ApplicationCommandTarget target;
    int fired = 0;
    // Each handler adds its own id, so the sum tells which command fired and how often: 720652
    // performed twice would give 1441304.
    for (int id : { 720653, 720652, 720654 })
        target.addCommand (std::make_unique<ApplicationCommand> (id)).triggered.connect ([&fired, id] { fired += id; });

    juce::Array<juce::CommandID> ids;
    target.getAllCommands (ids);
    // Ids come back in ascending order, although 720653 was added first.
    EXPECT_EQ (ids, juce::Array<juce::CommandID> (720652, 720653, 720654));

    // An unknown id is left alone by every operation.
    juce::ApplicationCommandInfo unknown (720641);
    // The disabled flag is set beforehand as a marker: a query that rewrote the flags of an
    // unknown id would lose it.
    unknown.setInfo ("Name", "Description", "Application", juce::ApplicationCommandInfo::isDisabled);
    target.getCommandInfo (720641, unknown);
    EXPECT_EQ (unknown.flags, (int) juce::ApplicationCommandInfo::isDisabled);
    EXPECT_FALSE (target.perform (juce::ApplicationCommandTarget::InvocationInfo (720641)));
    // Neither setter may create an entry for an id it doesn't know, hence the count of three
    // below.
    target.setCommandActive (720641, false);
    target.setTicked (720641, true);
    ids.clear();
    target.getAllCommands (ids);
    EXPECT_EQ (ids.size(), 3);

    // An inactive, ticked command reports both flags and still fires when performed directly.
    target.setCommandActive (720652, false);
    target.setTicked (720652, true);
    juce::ApplicationCommandInfo info (720652);
    info.setInfo ("Reverse Sample", "Reverses sample playback", "Application", 0);
    target.getCommandInfo (720652, info);
    EXPECT_TRUE ((info.flags & juce::ApplicationCommandInfo::isDisabled) != 0);
    EXPECT_TRUE ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0);
    // The query updates the flags but keeps the name the caller filled in.
    EXPECT_EQ (info.shortName, "Reverse Sample");
    EXPECT_TRUE (target.perform (juce::ApplicationCommandTarget::InvocationInfo (720652)));
    EXPECT_EQ (fired, 720652);

    // Re-adding an id replaces (and destroys) the earlier command.
    bool replacedDestroyed = false;
    // Connected to the old object before it is replaced, as getCommand returns the new one
    // afterwards.
    target.getCommand (720654)->destroyed.connect ([&replacedDestroyed] (Object*) { replacedDestroyed = true; });
    target.addCommand (std::make_unique<ApplicationCommand> (720654));
    EXPECT_TRUE (replacedDestroyed);
    EXPECT_TRUE (target.perform (juce::ApplicationCommandTarget::InvocationInfo (720654)));
    // The replacement has no handler, so performing it succeeds but adds nothing. A sum of 1441306
    // would mean the old connection had survived.
    EXPECT_EQ (fired, 720652);
}

TEST (ApplicationCommandTarget, SharedManagerLivesWhileTargetsDo)
{
    using Shared = juce::SharedResourcePointer<juce::ApplicationCommandManager>;
    {
        ApplicationCommandTarget first;
        ApplicationCommandTarget second;
        EXPECT_EQ (&first.getSharedCommandManager(), &second.getSharedCommandManager());
        EXPECT_EQ (Shared().getReferenceCount(), 3); // the two targets and the probe
    }
    // A probe alone holds it: the targets' manager was deleted with the last of them.
    EXPECT_EQ (Shared().getReferenceCount(), 1);

    // The previous manager is gone by now, so this target brings a new one into being: one
    // reference from it and one from the temporary probe. The count is shared across the process,
    // so another live holder would shift these numbers.
    ApplicationCommandTarget third;
    EXPECT_EQ (Shared().getReferenceCount(), 2);
}
