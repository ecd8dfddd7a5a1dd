/*
 * Checks which entries the options menu offers, which of them are ticked and how a press on its
 * button asks for it. build() returns the menu as a value, so tests read its entries and run their
 * actions without showing it; the last test lets the editor's button open a real popup. A menu is
 * a snapshot of settings and state, so it is built again after each change. The wrapper type is
 * overridden for a scope, and the button tests send mouse events through a MouseWindow and count
 * the menuRequested signals.
 */
#include "OptionsFixture.h"

#include "host/ApplicationCommands.h"
#include "platform/plugin/PluginEnvironment.h"
#include "state/document/StateIdentifiers.h"
#include "support/FakeHostInterface.h"
#include "ui/editor/options/OptionsMenuButton.h"

namespace
{
using namespace vantor::test;
namespace ids = StateIdentifiers;
using Strings = std::vector<juce::String>;
using W = juce::AudioProcessor::WrapperType;

struct OptionsMenuTest : OptionsFixture
{
};

TEST_F (OptionsMenuTest, EntriesByWrapperAndAlt)
{
    const Strings kit { "New Kit", "Open Kit...", "Save...", "Save Kit As...", "Add to User Kits..." };
    const Strings tail { "-", "About...", "Send Feedback...", "Check for Updates Now..." };
    // Puts a case's list together from the shared beginning and end and the part of its own
    // between them.
    const auto join = [] (std::initializer_list<Strings> parts) {
        Strings all;
        for (const auto& p : parts)
            all.insert (all.end(), p.begin(), p.end());
        return all;
    };

    struct Case
    {
        W wrapper;
        bool alt, host;
        Strings expected;
    };
    // The second case has both Alt and a host interface and gains two entries, for exporting a kit
    // and for collecting samples. The standalone case has the audio settings in place of Audio
    // Output, and it alone has MIDI Channel.
    const Case cases[] = {
        { W::wrapperType_VST3, false, false,
          join ({ kit, { "-", "Sample Browsing Buttons", "*Automatically Set Pad Name to Sample Name", "Audio Output", "-",
                         "Edit MIDI Map (MIDI Learn)", "MIDI Map Presets", "Select Pads with MIDI Controller", "Pad Velocity Sensitivity", "Layout" },
                  tail }) },
        { W::wrapperType_VST, true, true,
          join ({ kit, { "Export Kit for Distribution...", "-", "*Collect Samples in Project", "Sample Browsing Buttons",
                         "*Automatically Set Pad Name to Sample Name", "Audio Output", "-", "Edit MIDI Map (MIDI Learn)", "MIDI Map Presets",
                         "Select Pads with MIDI Controller", "Pad Velocity Sensitivity", "Layout" },
                  tail }) },
        { W::wrapperType_Standalone, false, false,
          join ({ kit, { "-", "Sample Browsing Buttons", "*Automatically Set Pad Name to Sample Name", "Show Audio/MIDI Settings...", "-",
                         "Edit MIDI Map (MIDI Learn)", "MIDI Map Presets", "Select Pads with MIDI Controller", "Pad Velocity Sensitivity",
                         "MIDI Channel", "Layout" },
                  tail }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.wrapper) + (c.alt ? " alt" : "") + (c.host ? " host" : ""));
        PluginEnvironment::ScopedOverride wrapper ({ c.wrapper, std::nullopt, std::nullopt });
        // Null takes away the interface a former case has set. This comes before open(), so the
        // new editor starts with the right host.
        processor->setHostInterface (c.host ? std::make_shared<FakeHostInterface>() : nullptr);
        open();
        const auto menu = build (c.alt);
        EXPECT_EQ (entries (menu), c.expected);

        // Kit commands are enabled with nothing focused: the editor is their target.
        for (const auto* text : { "New Kit", "Open Kit...", "Save Kit As...", "Add to User Kits..." })
        {
            auto* item = find (menu, text);
            ASSERT_NE (item, nullptr);
            EXPECT_TRUE (item->isEnabled) << text;
            EXPECT_EQ (item->commandManager, &processor->getCommandManager());
        }

        // Only the standalone program names a shortcut, Ctrl and M; as a plugin the entry shows
        // none.
        const auto learn = find (menu, "Edit MIDI Map (MIDI Learn)")->shortcutKeyDescription;
        if (c.wrapper == W::wrapperType_Standalone)
            EXPECT_EQ (learn, juce::KeyPress ('m', juce::ModifierKeys::ctrlModifier, 0).getTextDescription());
        else
            EXPECT_TRUE (learn.isEmpty());
        // Closed here because the wrapper override ends with this turn of the loop, and the editor
        // should not live on under the next one.
        close();
    }
}

TEST_F (OptionsMenuTest, TicksFollowTheSettingsAndState)
{
    PluginEnvironment::ScopedOverride wrapper ({ W::wrapperType_Standalone, std::nullopt, std::nullopt });
    open();

    const Strings channelsOf3 { "Omni", "-", "1", "2", "*3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16" };
    struct Case
    {
        int mask;
        int tickedIndex; // -1 none
    };
    // Channel n is bit n - 1 of the mask and stands at index n + 1, after "Omni" and the
    // separator. So 0x0004 is channel 3 at index 4, and 0x8000 is channel 16 at index 17. All 16
    // bits mean "Omni" at index 0. 0x0005 holds two channels and 0 holds none, so no entry fits
    // and nothing is ticked.
    for (const auto c : { Case { 0xffff, 0 }, Case { 0x0004, 4 }, Case { 0x0005, -1 }, Case { 0x8000, 17 }, Case { 0, -1 } })
    {
        settings().setValue ("TriggerChannelMask", c.mask);
        const auto e = entries (subMenu (build(), "MIDI Channel"));
        // "Omni", a separator and 16 channels. The loop below reads 18 entries, so a shorter list
        // has to stop the test here.
        ASSERT_EQ (e.size(), 18u);
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ (e[(size_t) i].startsWith ("*"), i == c.tickedIndex) << c.mask << " " << e[(size_t) i];
    }
    settings().setValue ("TriggerChannelMask", 4);
    auto channels = entries (subMenu (build(), "MIDI Channel"));
    EXPECT_EQ (channels, channelsOf3);

    // A missing key counts as "Off". The words are compared with their case, so "linear" matches
    // no mode and leaves even "Off" without a tick.
    const std::pair<const char*, Strings> velocities[] = {
        { nullptr, { "*Off", "Quieter at the Edges", "Quieter at Top / Bottom" } },
        { "Radial", { "Off", "*Quieter at the Edges", "Quieter at Top / Bottom" } },
        { "Linear", { "Off", "Quieter at the Edges", "*Quieter at Top / Bottom" } },
        { "linear", { "Off", "Quieter at the Edges", "Quieter at Top / Bottom" } },
    };
    for (const auto& [stored, expected] : velocities)
    {
        if (stored != nullptr)
            settings().setValue ("PadVelocitySensitivity", stored);
        else
            settings().removeValue ("PadVelocitySensitivity");
        EXPECT_EQ (entries (subMenu (build(), "Pad Velocity Sensitivity")), expected) << (stored != nullptr ? stored : "-");
    }

    // An empty text reads as false, which is the setting for going on to the next folder.
    settings().setValue ("PagingCyclesDir", "");
    EXPECT_EQ (entries (subMenu (build(), "Sample Browsing Buttons")), (Strings { "Stay in the Same Folder", "*Continue to Next / Previous Folder" }));
    EXPECT_EQ (entries (subMenu (build(), "Layout")), (Strings { "*4 x 4 Pads", "16 x 1 Pads" }));

    // With a kit file set, the entry loses its dots: the place to save to is known.
    editor->setCurrentKitFile ("/somewhere/kit.vantor");
    EXPECT_NE (find (build(), "Save"), nullptr);
}

TEST_F (OptionsMenuTest, AudioOutputNamesAMonoBusAndFollowsMultiOut)
{
    // Only the AAX wrapper lets the main bus be mono.
    PluginEnvironment::ScopedOverride wrapper ({ W::wrapperType_AAX, std::nullopt, std::nullopt });
    open();
    EXPECT_EQ (entries (subMenu (build(), "Audio Output")), (Strings { "*Stereo Output", "16 Channel Output (One Channel per Pad)" }));

    auto layout = processor->getBusesLayout();
    // getBusesLayout() returns a copy, so these edits take effect only when setBusesLayout()
    // accepts the whole layout. Every output is switched off first, then the main one alone
    // becomes mono.
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::disabled();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor->setBusesLayout (layout));
    ASSERT_TRUE (processor->isMainOutputMono());

    choose (subMenu (build(), "Audio Output"), "16 Channel Output (One Channel per Pad)");
    EXPECT_TRUE ((bool) processor->getState().getChildWithName (ids::sounds).getProperty (ids::multiOut));
    // The name of the first entry follows the bus, the tick follows the multiOut property. That is
    // why "Mono Output" keeps its name while it is not chosen.
    EXPECT_EQ (entries (subMenu (build(), "Audio Output")), (Strings { "Mono Output", "*16 Channel Output (One Channel per Pad)" }));
}

TEST_F (OptionsMenuTest, BuildingGivesTheStateItsSoundsElement)
{
    open();
    auto& state = processor->getState();
    state.removeChild (state.getChildWithName (ids::sounds), nullptr);
    state.removeChild (state.getChildWithName (ids::mapping), nullptr);
    // Building the menu has a side effect: it puts back a missing sounds element, but it leaves a
    // missing mapping alone.
    const auto menu = build();
    EXPECT_TRUE (state.getChildWithName (ids::sounds).isValid());
    EXPECT_FALSE (state.getChildWithName (ids::mapping).isValid());
    // Without a mapping element no preset counts as chosen, so the entry comes without its star.
    EXPECT_EQ (entries (subMenu (menu, "MIDI Map Presets"))[0], "Chromatic Keys");
}

TEST_F (OptionsMenuTest, SaveRunsTheSharedSaveCommand)
{
    // Records the id of each command that runs. Inside this struct, ids is the vector and hides
    // the namespace alias of the same name.
    struct Invoked final : juce::ApplicationCommandManagerListener
    {
        void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override { ids.push_back (info.commandID); }
        void applicationCommandListChanged() override {}
        std::vector<int> ids;
    } invoked;
    processor->getCommandManager().addListener (&invoked);
    open();
    choose (build(), "Save...");
    // Lets posted work run, including the fixture's cancelled answer to any file request.
    pumpFor (50);
    // The command manager outlives this local listener, so the listener has to be taken off before
    // the test ends.
    processor->getCommandManager().removeListener (&invoked);
    EXPECT_EQ (invoked.ids, (std::vector<int> { ApplicationCommands::saveKit }));
}

TEST_F (OptionsMenuTest, PlainEntriesRunTheirActionsAfterTheEditorWent)
{
    open();
    // Kept as a value, so the menu and its actions outlive the editor that built them.
    const auto menu = build();
    close();
    // The editor is gone: the entries do nothing.
    choose (menu, "Check for Updates Now...");
    choose (subMenu (menu, "Layout"), "16 x 1 Pads");
    choose (menu, "Save...");
    // Getting here is the result: each action ran and had to notice by itself that its editor was
    // gone.
    SUCCEED();
}

TEST_F (OptionsMenuTest, ButtonAsksOncePerPressWhereverItIsReleased)
{
    open();
    OptionsMenuButton button;
    button.setUpForEditor();
    EXPECT_EQ (button.getDescription(), "Kit and app settings");
    EXPECT_TRUE (button.getTooltip().isEmpty());

    std::vector<bool> requests;
    button.menuRequested.connect (&button, [&requests] (bool alt) { requests.push_back (alt); });

    MouseWindow window (300, 200);
    window.add (button, { 10, 10, 30, 30 });

    // The pointer is moved over the button first, as a real mouse would be before a press.
    window.move ({ 20, 20 });
    window.down ({ 20, 20 });
    EXPECT_TRUE (button.isHeld());
    window.drag ({ 200, 150 });
    // The button covers 10 to 39 in both directions, so this release lies far outside. It still
    // asks for the menu, which an ordinary button click would not do.
    window.up ({ 200, 150 });
    EXPECT_EQ (requests, (std::vector<bool> { false }));
    EXPECT_FALSE (button.isHeld());

    // A release without a press asks nothing.
    window.up ({ 20, 20 });
    EXPECT_EQ (requests.size(), 1u);

    // Alt counts at the release only.
    window.down ({ 20, 20 }, juce::ModifierKeys::altModifier);
    window.up ({ 20, 20 });
    // The second request is false although Alt was held at the press, as the release came without
    // it.
    EXPECT_EQ (requests, (std::vector<bool> { false, false }));

    // The accessibility press asks for the plain menu.
    auto* handler = button.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    // invoke() returns false when a handler has no such action, so this also proves that the press
    // is offered.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (requests, (std::vector<bool> { false, false, false }));
}

TEST_F (OptionsMenuTest, AltAtTheReleaseAsksForTheExportEntry)
{
    OptionsMenuButton button;
    std::vector<bool> requests;
    button.menuRequested.connect (&button, [&requests] (bool alt) { requests.push_back (alt); });
    MouseWindow window (300, 200);
    window.add (button, { 10, 10, 30, 30 });

    window.move ({ 20, 20 });
    window.down ({ 20, 20 });
    // The keys held at the release, as the windowing system reports them.
    const auto before = juce::ModifierKeys::currentModifiers;
    // JUCE keeps the held keys in this global value. Alt is added to whatever is held, because
    // up() is given no modifiers here.
    juce::ModifierKeys::currentModifiers = before.withFlags (juce::ModifierKeys::altModifier);
    window.up ({ 20, 20 });
    // Put back at once, or later tests in the same process would run with Alt held.
    juce::ModifierKeys::currentModifiers = before;
    EXPECT_EQ (requests, (std::vector<bool> { true }));
}

TEST_F (OptionsMenuTest, TheEditorsButtonOpensTheMenu)
{
    open();
    auto& button = editor->getOptionsButton();
    EXPECT_EQ (button.getIconName(), "EllipsisCircle.svg");
    EXPECT_EQ (button.getParentComponent(), &editor->getContentComponent());
    EXPECT_EQ (button.getBounds(), editor->getLayout().getArea (EditorLayout::optionsButtonArea));

    MouseWindow window (800, 500);
    // Placed at the window's origin, so a point in the editor's coordinates is also the point in
    // the window.
    window.add (*editor, editor->getBounds().withPosition (0, 0));
    const auto centre = editor->getLocalPoint (&button, button.getLocalBounds().getCentre());
    int requests = 0;
    // A second listener beside the editor's own, so the signal is counted and the menu still
    // opens.
    button.menuRequested.connect (&button, [&requests] (bool) { ++requests; });
    window.move (centre);
    window.down (centre);
    window.up (centre);
    EXPECT_EQ (requests, 1);
    // The menu is up at once (under Xvfb it may close soon after: no window has the focus).
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was open";
    // Gives the dismissed menu time to finish closing before the window and the editor go.
    pumpFor (50);
}

} // namespace
