/*
 * Runs the actions behind the options menu on a real editor and checks where each one lands: the
 * settings file, the processor, the pad grids, the system launcher or an alert. Some tests call
 * OptionActions directly, others choose an entry from a freshly built menu. Settings are read back
 * through a second PropertiesFile on the same path, and changes from outside are written the same
 * way and then awaited by pumping messages. Pads, the update check and its viewers are replaced by
 * small fakes that the test controls.
 */
#include "OptionsFixture.h"

#include "mapping/AssignmentConsumer.h"
#include "platform/plugin/PluginEnvironment.h"
#include "state/files/FileChangeListener.h"
#include "ui/editor/options/FeedbackAddress.h"
#include "ui/toolkit/AboutDialog.h"
#include "support/RecordingLauncher.h"

namespace
{
using namespace vantor::test;

// A learn target without any component. The tests only ask the dispatcher which consumer is
// active, so a changed assignment needs no reaction.
struct FakePad final : AssignmentConsumer
{
    using AssignmentConsumer::AssignmentConsumer;
    void assignmentChanged() override {}
};

// An update check moved by hand: startCheck() counts the call and stays in the checking state
// until the test calls finish().
struct FakeUpdateCheck final : UpdateCheckService
{
    const UpdateCheckResult& getResult() const override { return result; }
    void clearPending() override { result.pending = false; }
    void startCheck() override
    {
        ++starts;
        result.status = UpdateCheckResult::Status::checking;
    }
    void finish (UpdateCheckResult::Status status)
    {
        // Set before the signal fires, because listeners read the outcome from the result.
        result.status = status;
        finished.fire();
    }
    UpdateCheckResult result;
    int starts = 0;
};

// Shows nothing, yet returns handles that are not null, so the caller sees a scheduled viewer. The
// numbers only give the pointers something to own.
struct NoViewers final : UpdateViewers
{
    std::shared_ptr<void> scheduleUpdateViewer (const UpdateCheckResult::UpdateInfo&, bool) override { return std::make_shared<int> (1); }
    std::shared_ptr<void> scheduleMessageViewer (const UpdateCheckResult::Message&) override { return std::make_shared<int> (2); }
};

struct OptionActionsTest : OptionsFixture
{
    OptionActions& actions() { return editor->getOptionsMenu().getActions(); }
};

TEST_F (OptionActionsTest, SettingsLandOnDisk)
{
    open();
    struct Case
    {
        const char* what;
        std::function<void (OptionActions&)> act;
        const char* key;
        const char* stored;
    };
    // The cases run in order on one editor and build on each other: "collect on" is the second
    // toggle of the same value. The mode 7 and the mask 4 set here are also what the checks after
    // the loop expect. Channel 3 is bit 2 of the mask, so its value is 4.
    const Case cases[] = {
        { "continue paging", [] (OptionActions& a) { a.setPagingCyclesDir (false); }, "PagingCyclesDir", "" },
        { "stay paging", [] (OptionActions& a) { a.setPagingCyclesDir (true); }, "PagingCyclesDir", "1" },
        { "pad names off", [] (OptionActions& a) { a.setUpdatePadNamesOnLoad (false); }, "UpdatePadNamesOnLoad", "0" },
        { "selects pads", [] (OptionActions& a) { a.toggleExternalTrigSelectsPad(); }, "ExternalTrigSelectsPad", "1" },
        { "radial", [] (OptionActions& a) { a.setPadVelocitySensitivity (1); }, "PadVelocitySensitivity", "Radial" },
        { "unknown mode", [] (OptionActions& a) { a.setPadVelocitySensitivity (7); }, "PadVelocitySensitivity", "Off" },
        { "channel 3", [] (OptionActions& a) { a.setTriggerChannelMask (4); }, "TriggerChannelMask", "4" },
        { "collect off", [] (OptionActions& a) { a.toggleCollectSamplesInProject(); }, "CollectSamplesInProject", "0" },
        { "collect on", [] (OptionActions& a) { a.toggleCollectSamplesInProject(); }, "CollectSamplesInProject", "1" },
    };
    for (const auto& c : cases)
    {
        c.act (actions());
        // onDisk() opens the file anew, so the action must have saved the value by now and not
        // just changed it in memory.
        EXPECT_EQ (onDisk (c.key), c.stored) << c.what;
    }

    // An empty "PagingCyclesDir" reads as false whatever the default.
    actions().setPagingCyclesDir (false);
    // The default counts only for a missing key. Here the key exists, and its empty text reads as
    // 0.
    EXPECT_FALSE (settings().getBoolValue ("PagingCyclesDir", true));

    EXPECT_EQ (processor->getTriggerChannelMask(), 4);
    EXPECT_TRUE (editor->getExternalTrigSelectsPad());
    // The pads get the mode number as it is.
    EXPECT_EQ (editor->getPadGrid().getVelocityMode(), 7);
}

TEST_F (OptionActionsTest, CollectingOffRunsEveryProcessorsCollectStep)
{
    open();
    int turnedOff = 0;
    struct Observer final : Object
    {
        juce::String getTypeName() const override { return "Observer"; }
    } observer;
    // The signal and the flag below are reached through the class and not through this processor,
    // so one toggle concerns every processor in the process.
    AudioProcessor::collectSamplesTurnedOff().connect (&observer, [&turnedOff] { ++turnedOff; });

    // The flag outlives each test, so a known value is set before the first toggle.
    AudioProcessor::collectSamplesInProject().store (true);
    actions().toggleCollectSamplesInProject();
    EXPECT_FALSE (AudioProcessor::collectSamplesInProject().load());
    EXPECT_EQ (turnedOff, 1);
    actions().toggleCollectSamplesInProject();
    EXPECT_TRUE (AudioProcessor::collectSamplesInProject().load());
    // Turning the setting on again sends no signal, so the count stays at 1.
    EXPECT_EQ (turnedOff, 1);
}

TEST_F (OptionActionsTest, ASettingsChangeOnDiskReachesTheEditor)
{
    open();
    // Without a running watcher the waits below could only time out.
    ASSERT_NE (actions().getSettingsWatcher(), nullptr);
    ASSERT_TRUE (actions().getSettingsWatcher()->isWatching());
    // The second grid is shown before the file changes, so that one reload has to reach both
    // grids.
    editor->setAuxiliaryGridVisible (true);
    EXPECT_FALSE (editor->getExternalTrigSelectsPad());

    {
        // Another instance writes the shared file.
        juce::PropertiesFile other (settings().getFile(), juce::PropertiesFile::Options());
        other.setValue ("ExternalTrigSelectsPad", true);
        other.setValue ("PadVelocitySensitivity", "Linear");
        // Writes at once and reports a failure, where setValue() alone would leave the change in
        // memory for a while.
        ASSERT_TRUE (other.save());
    }

    EXPECT_TRUE (pumpUntil ([this] { return editor->getExternalTrigSelectsPad(); }));
    // The stored word becomes a mode number: "Linear" is 2 and "Radial", further down, is 1. There
    // is no second wait, so the reload has to take over both settings in one go.
    EXPECT_EQ (editor->getPadGrid().getVelocityMode(), 2);
    ASSERT_NE (editor->getAuxiliaryGrid(), nullptr);
    EXPECT_EQ (editor->getAuxiliaryGrid()->getVelocityMode(), 2);

    // A change of this instance not written yet survives the next change from outside.
    settings().setValue ("LastUserKitDir", "/mine");
    {
        juce::PropertiesFile other (settings().getFile(), juce::PropertiesFile::Options());
        // Both sides now hold a value for this key. The unsaved one in memory has to win, while
        // the velocity mode, untouched here, comes from the disk.
        other.setValue ("LastUserKitDir", "/stale");
        other.setValue ("PadVelocitySensitivity", "Radial");
        ASSERT_TRUE (other.save());
    }
    EXPECT_TRUE (pumpUntil ([this] { return editor->getPadGrid().getVelocityMode() == 1; }));
    EXPECT_EQ (settings().getValue ("LastUserKitDir"), "/mine");
}

TEST_F (OptionActionsTest, MidiLearnStartsOnTheSelectedPad)
{
    open();
    const auto& dispatcher = editor->getAssignmentDispatcher();
    std::vector<std::unique_ptr<FakePad>> pads;
    for (int i = 0; i < 16; ++i)
        pads.push_back (std::make_unique<FakePad> (dispatcher));
    // The hook turns a pad number into one of the fakes, so the active consumer can be compared by
    // address.
    actions().padLearnTarget = [&pads] (int pad) -> AssignmentConsumer* { return pads[(size_t) pad].get(); };

    editor->getPadGrid().deselect();
    actions().toggleMidiLearn();
    EXPECT_TRUE (editor->isMidiLearnActive());
    // With no pad selected, learning is on but nothing waits for an assignment yet.
    EXPECT_EQ (dispatcher->getActiveConsumer(), nullptr);
    EXPECT_EQ (find (build(), "*Edit MIDI Map (MIDI Learn)"), nullptr) << "entries keep their own text";
    EXPECT_TRUE (find (build(), "Edit MIDI Map (MIDI Learn)")->isTicked);

    actions().toggleMidiLearn();
    EXPECT_FALSE (editor->isMidiLearnActive());
    // Turning learning off has two parts: the event mapper lets go of the dispatcher, and the
    // dispatcher leaves learn mode.
    EXPECT_EQ (processor->getEventMapper().getAssignmentDispatcher(), nullptr);
    EXPECT_FALSE (dispatcher->isLearnModeEnabled());

    editor->getPadGrid().selectPad (4);
    // The editor's own toggle has to behave like the action. Pads count from 0, so the target is
    // the fifth fake.
    editor->toggleMidiLearn();
    EXPECT_TRUE (editor->isMidiLearnActive());
    EXPECT_EQ (dispatcher->getActiveConsumer(), pads[4].get());
    // Ends learning while the fake pads still exist.
    editor->toggleMidiLearn();
}

TEST_F (OptionActionsTest, LayoutSwitch)
{
    open();
    // The built menu is a temporary that lives until the whole call is over, so the submenu
    // reference stays valid inside choose().
    choose (subMenu (build(), "Layout"), "16 x 1 Pads");
    EXPECT_EQ (editor->getLayout().getMode(), 1);
    // The open editor takes its new size at once, without being closed and opened again.
    EXPECT_EQ (editor->getWidth(), 920);
    EXPECT_EQ (settings().getValue ("desktopLayout"), "row");
    EXPECT_EQ (entries (subMenu (build(), "Layout")), (std::vector<juce::String> { "4 x 4 Pads", "*16 x 1 Pads" }));
}

TEST_F (OptionActionsTest, FeedbackAddress)
{
    const FeedbackAddress::Details details { "Linux", "x86_64", "VST v3", "Reaper", "2.1.1" };
    // The base ends in a slash, and the result must still have just one before "vantor".
    const auto url = FeedbackAddress::make ("https://feedback.example.org/", details);
    EXPECT_EQ (url.toString (false), "https://feedback.example.org/vantor/feedback");
    // Five details go in and six parameters come out: make() adds word_size itself.
    EXPECT_EQ (url.getParameterNames(), juce::StringArray ({ "platform", "word_size", "arch", "plugin_type", "host", "version" }));
    EXPECT_EQ (url.getParameterValues(), juce::StringArray ({ "Linux", "64", "x86_64", "VST v3", "Reaper", "2.1.1" }));
    EXPECT_EQ (url.toString (true),
               "https://feedback.example.org/vantor/feedback?platform=Linux&word_size=64&arch=x86_64&plugin_type=VST%20v3&host=Reaper&version=2.1.1");

    for (const auto* refused : { "", "file:///etc", "javascript:alert(1)", "ftp://x.org", "https://", "https://a.org/path",
                                 "https://a.org?x=1", "https://user@a.org", "https://a.org b", "http://:80" })
        EXPECT_TRUE (FeedbackAddress::make (refused, details).isEmpty()) << refused;
    EXPECT_FALSE (FeedbackAddress::make ("http://localhost:8080", details).isEmpty());

    // Machine names are turned into the names the address uses. One that is not known, like
    // "riscv64", gives an empty text and is not passed through.
    const std::pair<const char*, const char*> machines[] = {
        { "x86_64", "x86_64" }, { "aarch64", "arm64" }, { "i686", "x86" }, { "armv7l", "arm" }, { "ia64", "ia64" }, { "riscv64", "" },
    };
    for (const auto& [machine, name] : machines)
        EXPECT_EQ (FeedbackAddress::architectureNameOf (machine), name) << machine;
}

TEST_F (OptionActionsTest, SendFeedbackOpensOnlyAWebAddress)
{
    open();
    RecordingLauncher launcher;
    // Makes the plugin type below come out as "VST v3" whatever the test program really is.
    PluginEnvironment::ScopedOverride wrapper ({ juce::AudioProcessor::wrapperType_VST3, std::nullopt, std::nullopt });

    actions().feedbackEndpoint = "";
    actions().sendFeedback();
    actions().feedbackEndpoint = "file:///tmp";
    actions().sendFeedback();
    EXPECT_TRUE (launcher.opened.isEmpty());

    actions().feedbackEndpoint = "https://example.org";
    choose (build(), "Send Feedback...");
    ASSERT_EQ (launcher.opened.size(), 1);
    const juce::URL opened (launcher.opened[0]);
    EXPECT_TRUE (launcher.opened[0].startsWith ("https://example.org/vantor/feedback?platform="));
    EXPECT_EQ (opened.getParameterNames().size(), 6);
    // The values keep the order platform, word_size, arch, plugin_type, host, version, so 1, 3 and
    // 5 are the word size, the plugin type and the version.
    EXPECT_EQ (opened.getParameterValues()[1], "64");
    EXPECT_EQ (opened.getParameterValues()[3], "VST v3");
    EXPECT_EQ (opened.getParameterValues()[5], "2.1.1");
}

TEST_F (OptionActionsTest, CheckForUpdatesSaysUpToDateOnlyAfterASuccessfulCheck)
{
    open();
    // Without an update check there is nothing to claim.
    actions().checkForUpdatesNow();
    EXPECT_TRUE (alertText().contains ("Update Check Failed")) << alertText();
    editor->dismissModalDialog (true);

    FakeUpdateCheck check;
    editor->getOptionsMenu().setUpdateService (&check, std::make_shared<NoViewers>());

    struct Case
    {
        UpdateCheckResult::Status before;
        int starts;
        UpdateCheckResult::Status outcome;
        const char* said;
    };
    using S = UpdateCheckResult::Status;
    // A check that succeeded is answered from its result without a new start. A failed or missing
    // one starts a check once, and a running one is joined, so its count stays 0.
    const Case cases[] = {
        { S::succeeded, 0, S::succeeded, "No Updates|Already up to date.|" },
        { S::failed, 1, S::succeeded, "No Updates|Already up to date.|" },
        { S::notChecked, 1, S::failed, "Update Check Failed" },
        { S::checking, 0, S::succeeded, "No Updates" },
    };
    for (const auto& c : cases)
    {
        check.result.status = c.before;
        check.starts = 0;
        choose (build(), "Check for Updates Now...");
        // A result that is already there is announced during choose() itself; in the other cases
        // the alert may come only with finish().
        if (c.before != S::succeeded)
        {
            EXPECT_EQ (alertText(), "") << "nothing is said before the check ends";
            check.finish (c.outcome);
        }
        EXPECT_EQ (check.starts, c.starts);
        // alertText() ends each label with "|", so the first two cases fix both title and message,
        // the last two only how the title begins.
        EXPECT_TRUE (alertText().startsWith (c.said)) << alertText();
        editor->dismissModalDialog (true);
    }

    // An automatic result with nothing to show says nothing.
    check.finish (S::succeeded);
    EXPECT_EQ (alertText(), "");
}

TEST_F (OptionActionsTest, AboutShowsTheAboutBox)
{
    open();
    choose (build(), "About...");
    auto* dialog = editor->getModalDialog();
    ASSERT_NE (dialog, nullptr);
    // The box uses the same modal overlay as the alerts, so the type of its panel tells them
    // apart.
    EXPECT_NE (dynamic_cast<AboutDialog*> (dialog->getPanel()), nullptr);
}

} // namespace
