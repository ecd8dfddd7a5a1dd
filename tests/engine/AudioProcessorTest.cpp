/*
 * Builds processors directly and checks what a host or the editor would see: the initial state,
 * buses, parameters, settings, instance ids and the work done on destruction. Much of this goes
 * through things shared by the whole process, such as the settings file, the registry of live
 * instances and the plugin environment. The tests therefore prepare the file or the environment
 * before they build a processor, and use inner scopes or unique pointers where destruction is
 * itself under test. Log captures stand in for effects that can't be read from the processor.
 */
#include <gtest/gtest.h>

#include "support/FakeHostInterface.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "engine/pads/PadParameters.h"
#include "host/LiveInstanceRegistry.h"
#include "host/ProjectDirReconciler.h"
#include "platform/folders/UserFolders.h"
#include "platform/plugin/PluginEnvironment.h"
#include "support/TestEnvironment.h"

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

// The processor's settings file, written before a processor reads it.
void writeSettings (const std::function<void (juce::PropertiesFile&)>& fill)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantor";
    options.filenameSuffix = "settings";
    // The folder is given as a full path, which JUCE uses in place of its default location, so the
    // file ends up as Vantor.settings inside the app data folder.
    options.folderName = UserFolders::appData().getFullPathName();
    juce::PropertiesFile file (options);
    // PropertiesFile loads an existing file when it is built, so values from earlier tests stay
    // unless the callback replaces them.
    fill (file);
    ASSERT_TRUE (file.save());
}

// Fills in output buses only; the input list stays empty, matching a processor without inputs.
juce::AudioProcessor::BusesLayout layoutOf (std::initializer_list<juce::AudioChannelSet> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& set : outputs)
        layout.outputBuses.add (set);
    return layout;
}

std::vector<LogLine::Record> linesWith (const LogLine::Capture& capture, const juce::String& piece)
{
    std::vector<LogLine::Record> found;
    // Matches a whole piece of a log line and not a part of one, so the text passed in must be
    // exactly what was logged as one piece.
    for (const auto& line : capture.lines())
        if (line.pieces.contains (piece))
            found.push_back (line);
    return found;
}
} // namespace

TEST (AudioProcessor, NewProcessorWithoutFlagsHoldsTheInitialState)
{
    AudioProcessor processor (false, false);

    EXPECT_EQ (processor.getName(), "Vantor");
    EXPECT_EQ (processor.getTypeName(), "AudioProcessor");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.hasEditor());
    // JUCE wants at least one program even from a plugin without presets, since some hosts can't
    // cope with none. The name of an index that doesn't exist is empty.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (7), "");
    EXPECT_FALSE (processor.getUpdateTimer().isTimerRunning());
    EXPECT_EQ (processor.getLastLoadError().getCode(), 0);
    EXPECT_TRUE (processor.getLastLoadError().getMessage().isEmpty());

    // Building the state was no edit; the first real one is.
    EXPECT_FALSE (processor.getUnsavedChangesListener().isModified());
    // Child 0 holds the sounds, so the edit sits below the root; the listener has to notice
    // changes in nested trees too.
    processor.getState().getChild (0).setProperty ("touched", true, nullptr);
    EXPECT_TRUE (processor.getUnsavedChangesListener().isModified());

    const auto& state = processor.getState();
    ASSERT_EQ (state.getType().toString(), "state");
    // The order of the children is checked along with their types, because the checks below, and
    // the edit above, reach them by index.
    ASSERT_EQ (state.getNumChildren(), 5);
    EXPECT_EQ (state.getChild (0).getType().toString(), "sounds");
    EXPECT_EQ (state.getChild (0).getNumChildren(), 0);
    const auto mapping = state.getChild (1);
    EXPECT_EQ (mapping.getType().toString(), "mapping");
    EXPECT_EQ (mapping["preset"].toString(), "chromatic");
    const auto triggers = mapping.getChildWithName ("triggerMap");
    ASSERT_EQ (triggers.getNumChildren(), 16);
    // The chromatic preset counts up from note 36, so the last of the sixteen entries is 36 + 15 =
    // 51.
    EXPECT_EQ ((int) triggers.getChild (15)["midiNote"], 51);
    EXPECT_EQ ((int) triggers.getChild (15)["slot"], 15);
    EXPECT_TRUE (mapping.getChildWithName ("parameterMap").isValid());
    const auto parameters = state.getChild (2);
    EXPECT_EQ (parameters.getType().toString(), "parameters");
    // Twelve parameters for each of the sixteen pads.
    EXPECT_EQ (parameters.getNumChildren(), 192);
    EXPECT_EQ (parameters.getChild (0).getType().toString(), "PARAM");
    // Comparing two ValueTrees tests whether they refer to the same node, not whether their
    // contents match. The kit tree and the signaler's tree must be the live ones, as changes to a
    // copy would never reach the state.
    EXPECT_EQ (state.getChild (3), processor.getKitTree());
    EXPECT_EQ (processor.getStateSignaler().getTree(), state);
    EXPECT_EQ (processor.getKitTree().getType().toString(), "kit");
    EXPECT_EQ (state.getChild (4).getType().toString(), "generalMidiMapping"); // for the event mapper

    // A fresh copy is independent of the live tree.
    EXPECT_FALSE (processor.createInitialState().getChildWithName ("parameters") == parameters);
}

TEST (AudioProcessor, SixteenStereoOutputBusesAndParameters)
{
    AudioProcessor processor (false, false);

    ASSERT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 16);
    for (int i = 0; i < 16; ++i)
    {
        auto* bus = processor.getBus (false, i);
        EXPECT_EQ (bus->getName(), "Output #" + juce::String (i + 1));
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabled());
    }
    EXPECT_FALSE (processor.isMainOutputMono());

    EXPECT_EQ (processor.getParameters().size(), 192);
    EXPECT_FLOAT_EQ (processor.getRawParameterValue ("4:shape")->load(), 0.5f);
    // Parameter ids join pad number and name with a colon. An unknown id gives a null pointer here
    // and a void value from getParameterAsValue, so callers must be sure of an id before they
    // dereference the result.
    EXPECT_EQ (processor.getRawParameterValue ("4:pan"), nullptr);
    EXPECT_FLOAT_EQ ((float) processor.getParameterAsValue ("0:reserved1").getValue(), 0.5f);
    EXPECT_TRUE (processor.getParameterAsValue ("nope").getValue().isVoid());
}

TEST (AudioProcessor, ProducesMidiOnlyInStandaloneAndAUv3)
{
    const std::pair<Wrapper, bool> cases[] = {
        { Wrapper::wrapperType_Standalone, true }, { Wrapper::wrapperType_AudioUnitv3, true },
        { Wrapper::wrapperType_VST, false }, { Wrapper::wrapperType_VST3, false },
        { Wrapper::wrapperType_AAX, false }, { Wrapper::wrapperType_Undefined, false },
    };
    // One processor serves all the cases, which shows that the wrapper is looked up on each call
    // and not remembered from construction.
    AudioProcessor processor (false, false);

    for (const auto& [wrapper, produces] : cases)
    {
        PluginEnvironment::ScopedOverride environment ({ wrapper, {}, {} });
        EXPECT_EQ (processor.producesMidi(), produces) << wrapper;
    }
}

TEST (AudioProcessor, BusLayoutsFollowTheMainBus)
{
    const auto stereo = juce::AudioChannelSet::stereo(), mono = juce::AudioChannelSet::mono(),
               off = juce::AudioChannelSet::disabled(), quad = juce::AudioChannelSet::quadraphonic();
    struct Case
    {
        Wrapper wrapper;
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
    };
    // A main bus must exist. Outside AAX it has to be stereo or disabled; under AAX mono is
    // accepted too, and quad never is. Each further bus must match the main one or be disabled, so
    // stereo with a disabled bus in between passes, while a disabled main bus followed by a stereo
    // one fails.
    const Case cases[] = {
        { Wrapper::wrapperType_VST3, layoutOf ({}), false },
        { Wrapper::wrapperType_VST3, layoutOf ({ stereo }), true },
        { Wrapper::wrapperType_VST3, layoutOf ({ stereo, stereo, off, stereo }), true },
        { Wrapper::wrapperType_VST3, layoutOf ({ off, stereo }), false },
        { Wrapper::wrapperType_VST3, layoutOf ({ off, off }), true },
        { Wrapper::wrapperType_VST3, layoutOf ({ mono }), false },
        { Wrapper::wrapperType_VST3, layoutOf ({ quad }), false },
        { Wrapper::wrapperType_Standalone, layoutOf ({ stereo, mono }), false },
        { Wrapper::wrapperType_AAX, layoutOf ({ mono, mono }), true },
        { Wrapper::wrapperType_AAX, layoutOf ({ mono, stereo }), false },
        { Wrapper::wrapperType_AAX, layoutOf ({ stereo, mono }), false },
        { Wrapper::wrapperType_AAX, layoutOf ({ quad }), false },
    };
    AudioProcessor processor (false, false);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        PluginEnvironment::ScopedOverride environment ({ cases[i].wrapper, {}, {} });
        EXPECT_EQ (processor.isBusesLayoutSupported (cases[i].layout), cases[i].supported) << "case " << i;
    }
}

TEST (AudioProcessor, SettingsAreReadAndVersionWritten)
{
    struct Case
    {
        int retention;
        int expectedRetention;
    };
    // Zero days is raised to one, the lowest value accepted; the other values pass through
    // unchanged.
    for (const auto& c : { Case { 0, 1 }, Case { 1, 1 }, Case { 2, 2 }, Case { 30, 30 } })
    {
        writeSettings ([&] (juce::PropertiesFile& file) {
            file.setValue ("KitCleanupRecycleRetentionDays", c.retention);
            file.setValue ("CollectSamplesInProject", false);
        });
        // The settings are read while the processor is built, so the file has to be written first.
        // The results are kept in static state and outlive the processor.
        AudioProcessor processor (false, false);
        EXPECT_EQ (ProjectDirReconciler::getRetentionDays(), c.expectedRetention);
        EXPECT_FALSE (AudioProcessor::collectSamplesInProject().load());
    }

    // The loop left 30 days and a false flag in the static state. With the file gone a new
    // processor has to put the defaults, 7 and true, in their place instead of keeping the old
    // values.
    UserFolders::appData().getChildFile ("Vantor.settings").deleteFile();
    {
        AudioProcessor processor (false, false);
        EXPECT_EQ (ProjectDirReconciler::getRetentionDays(), 7);
        EXPECT_TRUE (AudioProcessor::collectSamplesInProject().load());
        EXPECT_EQ (processor.getSettings().getFile(), UserFolders::appData().getChildFile ("Vantor.settings"));
    }

    // The processor has been destroyed by now, so the version must have reached the disk and not
    // just the settings object in memory.
    const auto xml = juce::parseXML (UserFolders::appData().getChildFile ("Vantor.settings"));
    ASSERT_NE (xml, nullptr);
    // JUCE writes each setting as an element with a "name" and a "val" attribute, so the lookup
    // goes by attribute and not by tag.
    auto* version = xml->getChildByAttribute ("name", "Version");
    ASSERT_NE (version, nullptr);
    EXPECT_EQ (version->getStringAttribute ("val"), "131329");
}

TEST (AudioProcessor, TriggerChannelMaskIsReadOnlyInTheStandaloneProgram)
{
    writeSettings ([] (juce::PropertiesFile& file) { file.setValue ("TriggerChannelMask", 0x0001); });

    for (const auto& [wrapper, expected] : { std::pair { Wrapper::wrapperType_Standalone, 0x0001 },
                                             std::pair { Wrapper::wrapperType_VST3, 0xffff } })
    {
        // The override must be in place before the processor is built, because the mask is read
        // from the file at that point. As a VST3 the stored value is ignored and all sixteen
        // channels stay open.
        PluginEnvironment::ScopedOverride environment ({ wrapper, {}, {} });
        AudioProcessor processor (false, false);
        EXPECT_EQ (processor.getTriggerChannelMask(), expected) << wrapper;
    }
}

TEST (AudioProcessor, ProcessorsShareFormatsAndIcons)
{
    AudioProcessor first (false, false);
    const int formats = first.getFormatManager().getNumKnownFormats();
    EXPECT_GE (formats, 5);

    AudioProcessor second (false, false);
    EXPECT_EQ (&first.getFormatManager(), &second.getFormatManager());
    // The second processor finds the formats already registered; registering them again would
    // raise the count.
    EXPECT_EQ (second.getFormatManager().getNumKnownFormats(), formats);
    // Each of the two processors holds one reference, and the temporary pointer made for this
    // question is the third.
    EXPECT_EQ (juce::SharedResourcePointer<IconLoader>().getReferenceCount(), 3);
}

TEST (AudioProcessor, UpdateTimerRunsOnce)
{
    // The second flag starts the update timer; with false, as in the other tests, it never runs.
    AudioProcessor processor (false, true);
    EXPECT_TRUE (processor.getUpdateTimer().isTimerRunning());
    // JUCE timers fire on the message thread, so the queue has to be pumped before the timer can
    // fire and stop itself.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return ! processor.getUpdateTimer().isTimerRunning(); }, 2000));
}

TEST (AudioProcessor, ResetPadParametersRestoresDefaultsButNotReserved)
{
    AudioProcessor processor (false, false);
    auto& state = processor.getParameterState();
    // setValueNotifyingHost takes normalised values, so 1.0 is the top of each range. That moves
    // the parameters away from their defaults and makes a reset visible.
    for (const auto& id : getAllPadParameterIds())
        state.getParameter (id)->setValueNotifyingHost (1.0f);

    processor.resetPadParameters (3);
    // Neither 16 nor -1 is a pad. Both calls must do nothing, not reach a neighbouring pad or
    // fail.
    processor.resetPadParameters (16);
    processor.resetPadParameters (-1);

    // Pad 2 is the control: it must still hold 1.0 after the reset of pad 3.
    for (int pad : { 2, 3 })
    {
        for (const auto& identifier : PadParameters::getPadParameterIdentifiers())
        {
            auto* parameter = state.getParameter (makePadParameterId (pad, identifier));
            if (pad == 3)
                EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getParameterID();
            else
                EXPECT_EQ (parameter->getValue(), 1.0f) << parameter->getParameterID();
        }
    }
    // This parameter isn't among the identifiers that the reset walks through, so it keeps the
    // value set above.
    EXPECT_EQ (state.getParameter ("3:reserved2")->getValue(), 1.0f);

    processor.resetAllPadParameters();
    // The raw values are in the parameter's own units, here 0 dB, unlike the normalised values
    // that getValue returned above.
    EXPECT_FLOAT_EQ (processor.getRawParameterValue ("15:volume")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.getRawParameterValue ("0:reserved1")->load(), 0.5f);
}

TEST (AudioProcessor, InstanceIdsAreUniqueAmongLiveProcessors)
{
    const juce::String shared = "0123456789abcdef0123456789abcdef";
    LogLine::Capture capture;

    // Held by a pointer so that it can be destroyed halfway through, while the other processors
    // live on.
    auto first = std::make_unique<AudioProcessor> (false, false);
    first->setInstanceIdFromText (shared);
    // Setting the text only stores the id; claiming is what enters it in the registry. The first
    // claimant keeps its id unchanged and causes no conflict.
    first->claimInstanceId();
    EXPECT_EQ (first->getInstanceIdText(), shared);
    EXPECT_TRUE (linesWith (capture, "registry: conflict on").empty());

    AudioProcessor second (false, false);
    second.getState().setProperty ("instanceId", shared, nullptr);
    // Clears the mark left by the property written just before, so that the later check sees only
    // what the claim itself does.
    second.getUnsavedChangesListener().setModified (false);
    second.setInstanceIdFromText (shared);
    second.claimInstanceId();

    const auto conflicts = linesWith (capture, "registry: conflict on");
    // The count is asserted before the first element is read, so a missing line fails the test
    // instead of reading past the end.
    ASSERT_EQ (conflicts.size(), 1u);
    EXPECT_EQ (conflicts[0].pieces, juce::StringArray ("registry: conflict on", shared, "minting new"));
    EXPECT_EQ (conflicts[0].level, 0);
    EXPECT_TRUE (conflicts[0].source.contains ("AudioProcessor::claimInstanceId"));

    // The loser of the conflict gets a new id of 32 hex digits, and the processor, its state and
    // the registry must agree on it. Writing it into the state isn't an edit by the user, so
    // neither the listener nor the kit may show a change.
    const auto minted = second.getInstanceIdText();
    EXPECT_NE (minted, shared);
    EXPECT_EQ (minted.length(), 32);
    EXPECT_TRUE (minted.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (second.getInstanceId().toString(), minted);
    EXPECT_EQ (second.getState()["instanceId"].toString(), minted);
    EXPECT_FALSE (second.getUnsavedChangesListener().isModified());
    EXPECT_FALSE ((bool) second.getKitTree()["modified"]);
    EXPECT_EQ (LiveInstanceRegistry::get().find (minted), &second);

    const auto claims = linesWith (capture, "registry: claim");
    // One claim for each processor: the failed attempt with the shared id is logged as a conflict
    // and not as a claim.
    ASSERT_EQ (claims.size(), 2u);
    EXPECT_EQ (claims[1].pieces[1], minted);
    EXPECT_EQ (claims[1].pieces[2], "by");

    // Claiming again without a change does nothing.
    second.claimInstanceId();
    EXPECT_EQ (linesWith (capture, "registry: claim").size(), 2u);

    // Destroying the holder frees its id.
    first.reset();
    EXPECT_EQ (LiveInstanceRegistry::get().find (shared), nullptr);
    AudioProcessor third (false, false);
    third.setInstanceIdFromText (shared);
    third.claimInstanceId();
    EXPECT_EQ (third.getInstanceIdText(), shared);

    // Taking another id releases the previous one.
    third.setInstanceIdFromText ("ffffffffffffffffffffffffffffffff");
    third.claimInstanceId();
    EXPECT_EQ (LiveInstanceRegistry::get().find (shared), nullptr);
    // The capture has been collecting since the start, so the one conflict is still that of the
    // second processor. Both claims by the third went through without one.
    EXPECT_EQ (linesWith (capture, "registry: conflict on").size(), 1u);
}

TEST (AudioProcessor, ShortInstanceIdTextsArePaddedWithZeros)
{
    AudioProcessor processor (false, false);
    // Two hex digits make one byte, so the text fills bytes 0 and 1 of the sixteen and the rest
    // must be zero, not leftover memory.
    processor.setInstanceIdFromText ("00ff");
    const auto id = processor.getInstanceId();
    const auto* raw = id.getRawData();
    EXPECT_EQ (raw[0], 0x00);
    EXPECT_EQ (raw[1], 0xff);
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ (raw[i], 0) << i;
    EXPECT_EQ (processor.getInstanceId().toString(), "00ff0000000000000000000000000000");
}

TEST (AudioProcessor, DestructionGivesUpOnAStuckJobAfterASecond)
{
    struct StuckJob : juce::ThreadPoolJob
    {
        StuckJob() : juce::ThreadPoolJob ("stuck") {}
        JobStatus runJob() override
        {
            started.signal();
            juce::Thread::sleep (1300); // ignores the exit request
            return jobHasFinished;
        }
        juce::WaitableEvent started;
    };

    // Declared before the processor and so destroyed after it. The pool doesn't own the job, as
    // the false below says, so the job has to outlive the thread that runs it.
    StuckJob job;
    LogLine::Capture capture;
    auto processor = std::make_unique<AudioProcessor> (false, false);
    processor->getAnalysisPool().addJob (&job, false);
    // The job must really be running before destruction starts. One still waiting in the queue
    // could simply be removed, and the destructor would have nothing to wait for.
    ASSERT_TRUE (job.started.wait (2000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    const auto lines = linesWith (capture, "Couldn't remove analysis jobs in time");
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].level, 2);
    EXPECT_TRUE (lines[0].source.contains ("AudioProcessor::~AudioProcessor"));
    EXPECT_TRUE (linesWith (capture, "Couldn't remove load jobs in time").empty());
    // The destructor waits about a second before it gives up, and the lower limit allows for some
    // timer inaccuracy. The upper limit is generous because the job itself sleeps for 1300 ms.
    EXPECT_GE (elapsed, 950.0);
    EXPECT_LT (elapsed, 3000.0);
}

TEST (AudioProcessor, DestructionClearsTheKitRecordAndSchedulesTheProjectFolder)
{

    // Shared with the processor but also kept here, so the calls made during destruction can still
    // be inspected afterwards.
    auto host = std::make_shared<vantor::test::FakeHostInterface>();
    vantor::test::ScopedTempFolder project;
    LogLine::Capture capture;
    juce::String id;
    {
        AudioProcessor processor (false, false);
        processor.setHostInterface (host);
        processor.claimInstanceId();
        // Copied out while the processor lives, because the checks after the scope need it.
        id = processor.getInstanceIdText();
        processor.setProjectKitFile ((project / "Vantor/Drums-12345678.vantor").getFullPathName());
        // The project directory is two levels above the kit file: the file sits in a "Vantor"
        // folder inside the project.
        EXPECT_EQ (processor.getProjectDirectory(), project.get().getFullPathName());

        processor.setHostNoteName (36, "Kick");
        // MIDI notes end at 127, so this name must be dropped before it reaches the host.
        processor.setHostNoteName (128, "Nothing");
        EXPECT_EQ (host->noteNames, (std::map<int, juce::String> { { 36, "Kick" } }));
    }

    // Leaving the scope destroyed the processor, which cleared its record exactly once and under
    // the id it had claimed.
    EXPECT_EQ (host->cleared, juce::StringArray (id));
    EXPECT_EQ (LiveInstanceRegistry::get().find (id), nullptr);
    const auto scheduled = linesWith (capture, "reconcile: scheduled in");
    ASSERT_EQ (scheduled.size(), 1u);
    EXPECT_EQ (scheduled[0].pieces, juce::StringArray ("reconcile: scheduled in", "500", "ms for", project.get().getFullPathName()));
}

TEST (AudioProcessorThreaded, HostApplicationFromAHostThreadIsBoundOnTheMessageThread)
{
    LogLine::Capture capture;

    // Handed over from a host thread, then the processor dies before the message thread gets to it.
    auto doomed = std::make_unique<AudioProcessor> (false, false);
    // The join ends the host thread before the processor is destroyed. What is still open then is
    // the work handed to the message thread, which can't run until the queue is pumped.
    std::thread ([&] { doomed->setIHostApplication (nullptr); }).join();
    const juce::String doomedAddress = juce::String::toHexString ((juce::pointer_sized_int) doomed.get());
    doomed.reset();

    AudioProcessor processor (false, false);
    std::thread ([&] { processor.setIHostApplication (nullptr); }).join();

    ASSERT_TRUE (vantor::test::pumpUntil ([&] {
        int bound = 0;
        for (const auto& line : capture.lines())
            bound += line.source.contains ("bindHostApplication") ? 1 : 0;
        // Both handovers have to leave a log line, including the one whose processor is gone by
        // the time the message thread takes it up.
        return bound == 2;
    }, 2000));
    // A null host application is accepted but gives the processor no host interface.
    EXPECT_EQ (processor.getHostInterface(), nullptr);
}
