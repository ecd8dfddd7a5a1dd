/*
 * Runs real processors against a fake REAPER to check what a host can ask of the plug-in and how
 * the plug-in finds its host. Note names are read from the processor and through the VST3 unit
 * interface. The two binding tests offer a VST2 callback and a VST3 context, then pump the message
 * loop, because parts of the binding run there. Hook and reference counts show whether a processor
 * that goes away lets go of the host.
 */
#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstunits.h>

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "host/reaper/ReaperInterface.h"
#include "platform/plugin/PluginEnvironment.h"
#include "state/document/StateIdentifiers.h"
#include "state/locations/SampleSource.h"
#include "support/FakeReaperHost.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

namespace ids = StateIdentifiers;
using vantor::test::FakeReaperHost;
using vantor::test::pumpFor;
using vantor::test::pumpUntil;
using vantor::test::ScopedTempFolder;
using vantor::test::WavFixtures;

namespace
{
// The members depend on their order: the project path needs the folder, and the project and track
// references point to objects the host made. The plug-in is placed on the track before a processor
// is built, so a binding can find it there.
struct Reaper
{
    ScopedTempFolder temp;
    FakeReaperHost host;
    FakeReaperHost::Project& project;
    FakeReaperHost::Track& track;

    Reaper()
        : project (host.addProject ((temp / "song.rpp").getFullPathName(), temp.get().getFullPathName())),
          track (host.addTrack (project, "Drums"))
    {
        host.placePlugin (project, track);
    }
};

// Pad 0 "Kick" with a sound (note 36 in the chromatic mapping); pad 1 empty (note 37).
void addKick (AudioProcessor& processor, const ScopedTempFolder& temp)
{
    // The wait is needed because the sound is looked up only after messages have run. The
    // assertions return from this helper alone, not from the calling test.
    const auto wav = temp / "kick.wav";
    ASSERT_TRUE (WavFixtures::write (wav, WavFixtures::sine (1, 480, 100.0, 48000.0)));
    auto sound = SampledSound::makeSoundTree (0, SampleSource (FilePath (wav)).toURLText());
    sound.setProperty (ids::name, "Kick", nullptr);
    processor.getState().getChildWithName (ids::sounds).appendChild (sound, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return processor.getVoiceDispatcher().getSound (0) != nullptr; }));
}
} // namespace

TEST (HostCallbacks, NoteNamesAreThePadNamesOfTheirNotes)
{
    ScopedTempFolder temp;
    AudioProcessor processor (false, false);
    addKick (processor, temp);

    juce::String name = "untouched";
    EXPECT_TRUE (processor.getNoteNameForHost (36, name));
    EXPECT_EQ (name, "Kick");
    name = "untouched";
    EXPECT_FALSE (processor.getNoteNameForHost (37, name)); // mapped, no sound
    // Note 0 lies below the first pad's note 36, so it fails like the empty pad does, and the name
    // passed in stays as it was.
    EXPECT_FALSE (processor.getNoteNameForHost (0, name));  // no pad
    EXPECT_FALSE (processor.getMidiKeyNameForHost (5, 127, name));
    EXPECT_EQ (name, "untouched");
    EXPECT_TRUE (processor.getMidiKeyNameForHost (5, 36, name));
    EXPECT_TRUE (processor.hasNoteNamesForHost());

    // The edit controller's unit information answers them, the other way round in Cakewalk hosts.
    void* obj = nullptr;
    // The query hands over a reference, which the release further down gives back.
    ASSERT_EQ (processor.queryIEditController (Steinberg::Vst::IUnitInfo::iid, &obj), Steinberg::kResultOk);
    auto* units = static_cast<Steinberg::Vst::IUnitInfo*> (obj);
    Steinberg::Vst::String128 text {};
    EXPECT_EQ (units->hasProgramPitchNames (0, 0), Steinberg::kResultTrue);
    EXPECT_EQ (units->getProgramPitchName (0, 0, 36, text), Steinberg::kResultOk);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (text))), "Kick");
    EXPECT_EQ (units->getProgramPitchName (0, 0, 37, text), Steinberg::kResultFalse);
    // The buffer still held Kick from the call before, so a zero first character shows that a
    // failed query empties it.
    EXPECT_EQ (text[0], 0);
    {
        // While the override lives both answers flip: note 36, which has a name, reports false,
        // and note 37, which has none, reports ok.
        PluginEnvironment::ScopedOverride cakewalk ({ {}, juce::PluginHostType::CakewalkByBandlab, {} });
        EXPECT_EQ (units->hasProgramPitchNames (0, 0), Steinberg::kResultFalse);
        EXPECT_EQ (units->getProgramPitchName (0, 0, 36, text), Steinberg::kResultFalse);
        EXPECT_EQ (units->getProgramPitchName (0, 0, 37, text), Steinberg::kResultOk);
    }
    // The groups are counted at all depths, and the one added is the root unit.
    EXPECT_EQ (units->getUnitCount(), processor.getParameterTree().getSubgroups (true).size() + 1);
    EXPECT_EQ (units->getProgramListCount(), 1);
    units->release();

    // The pointer still holds the released interface here, so null proves that the call itself
    // clears it for an id it does not serve.
    processor.queryIEditController (Steinberg::FUnknown::iid, &obj);
    EXPECT_EQ (obj, nullptr);
}

TEST (HostCallbacks, AVst2HostCallbackBindsOnlyInReaper)
{
    Reaper reaper;
    {
        PluginEnvironment::ScopedOverride other ({ {}, juce::PluginHostType::UnknownHost, {} });
        AudioProcessor processor (false, false);
        // Under another host the callback must not even be asked for functions, hence the check
        // that no lookup reached it.
        processor.handleVstHostCallbackAvailable (reaper.host.vst2Callback());
        EXPECT_EQ (processor.getHostInterface(), nullptr);
        EXPECT_TRUE (reaper.host.lookupOpcodes.empty());
    }

    PluginEnvironment::ScopedOverride host ({ {}, juce::PluginHostType::Reaper, {} });
    AudioProcessor processor (false, false);
    processor.handleVstHostCallbackAvailable (reaper.host.vst2Callback());
    ASSERT_NE (std::dynamic_pointer_cast<Host::Reaper::Interface> (processor.getHostInterface()), nullptr);
    EXPECT_EQ ((juce::uint32) reaper.host.lookupIndices.front(), 0xdeadf00du);
    EXPECT_EQ (reaper.host.hooks.size(), 1u);

    // The output selection follows on the message thread: the instance gets its kit file.
    EXPECT_TRUE (pumpUntil ([&] { return processor.getMultiOut() != nullptr; }));
    // The kit file lies in a Vantor folder beside the project and is named after the track and the
    // first eight characters of the instance id.
    EXPECT_EQ (processor.getProjectKitFile(),
               (reaper.temp / ("Vantor/Drums-" + processor.getInstanceIdText().substring (0, 8) + ".vantor")).getFullPathName());
}

TEST (HostCallbacks, TheVst3HostApplicationBindsOnTheMessageThreadAndNamesTheNotes)
{
    Reaper reaper;
    auto* context = reaper.host.makeVst3Context();
    {
        AudioProcessor processor (false, false);
        addKick (processor, reaper.temp);
        processor.setIHostApplication (context);
        EXPECT_EQ (reaper.host.getContextReferences(), 2); // held for the posted call
        EXPECT_TRUE (pumpUntil ([&] { return processor.getHostInterface() != nullptr; }));
        EXPECT_EQ (reaper.host.getContextReferences(), 2); // now by the interface
        EXPECT_NE (processor.getMultiOut(), nullptr);
        // All 128 notes are written, with empty text where a pad has no sound, so the track holds
        // an entry for 37 as well.
        EXPECT_EQ (reaper.track.noteNames[36], "Kick");
        EXPECT_EQ (reaper.track.noteNames[37], "");
        EXPECT_EQ (reaper.track.noteNames.size(), 128u);
    }
    // Destroying the processor has to give back the interface's reference and its hook; the one
    // reference left is the test's own.
    EXPECT_EQ (reaper.host.getContextReferences(), 1);
    EXPECT_TRUE (reaper.host.hooks.empty());

    // A host without the extension, and a processor gone before its binding ran.
    {
        AudioProcessor processor (false, false);
        processor.setIHostApplication (reaper.host.makeVst3Context (false));
        pumpFor (50);
        EXPECT_EQ (processor.getHostInterface(), nullptr);
        EXPECT_EQ (processor.getMultiOut(), nullptr);
        // A null context is accepted too and must not leave a call behind that fails when messages
        // run.
        processor.setIHostApplication (nullptr);
        pumpFor (20);
    }
    auto* late = reaper.host.makeVst3Context();
    {
        AudioProcessor processor (false, false);
        // The processor dies before any message is pumped, so the posted call runs without it and
        // still has to drop its reference, from two back to one.
        processor.setIHostApplication (late);
    }
    pumpFor (50);
    EXPECT_EQ (reaper.host.getContextReferences(), 1);
}
