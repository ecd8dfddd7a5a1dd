/*
 * Checks how saving and restoring a processor's state moves its pads between their original
 * samples and a kit file in the host's project. The fixture supplies two generated WAV files, a
 * project folder and a fake host, and waits until the pads have loaded. Saving through
 * getStateInformation is what triggers collection or its undoing, so the tests read the results
 * from the state tree, the disk and the host's records. The collection switch is static, so tests
 * share it and set it before they save.
 */
#include <gtest/gtest.h>

#include "support/FakeHostInterface.h"

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "host/HostInterface.h"
#include "state/document/StateIdentifiers.h"
#include "state/locations/SampleSource.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

namespace ids = StateIdentifiers;
using vantor::test::pumpUntil;
using vantor::test::ScopedTempFolder;
using vantor::test::WavFixtures;

namespace
{
// A host with a project folder: kit files live in "<project>/Vantor", named after the track.

struct Project
{
    // Must stay the first member: samples and project are initialised from it, and members
    // initialise in declaration order.
    ScopedTempFolder temp;
    juce::File samples = temp / "samples";
    juce::File project = temp / "project";

    Project()
    {
        project.createDirectory();
        // The frequency-like argument is 200.0 for pad 0 and 400.0 for pad 1, so the files differ.
        // EXPECT is used because a fatal ASSERT expands to a return, which a constructor does not
        // allow.
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE (WavFixtures::write (samples.getChildFile ("pad" + juce::String (i) + ".wav"),
                                             WavFixtures::sine (1, 4800, 200.0 * (i + 1), 48000.0)));
    }

    // Gives the processor a host on this project playing the named track, and its two pads.
    std::shared_ptr<vantor::test::FakeHostInterface> attach (AudioProcessor& p, const juce::String& trackName)
    {
        auto host = std::make_shared<vantor::test::FakeHostInterface> (project, trackName);
        // The host is in place before pads are added. The returned pointer shares the same host,
        // so a test can later rename the track or read the records.
        p.setHostInterface (host);
        addPads (p);
        return host;
    }

    void addPads (AudioProcessor& p)
    {
        // A ValueTree is a handle to shared data, so appending here changes the processor's own
        // state.
        auto sounds = p.getState().getChildWithName (ids::sounds);
        for (int i = 0; i < 2; ++i)
            sounds.appendChild (SampledSound::makeSoundTree (i, SampleSource (FilePath (samples.getChildFile ("pad" + juce::String (i) + ".wav"))).toURLText()), nullptr);
        // Waits for both pads, since a sound may be absent or not yet loaded just after its tree
        // is appended.
        EXPECT_TRUE (pumpUntil ([&] {
            for (int i = 0; i < 2; ++i)
                if (auto s = p.getVoiceDispatcher().getSound (i); s == nullptr || ! s->isLoaded())
                    return false;
            return true;
        }));
    }
};

// Finds the pad by child position, which matches its number because addPads appends pad 0 and then
// pad 1. A missing child or property yields an empty string.
juce::String location (AudioProcessor& p, int pad)
{
    return p.getState().getChildWithName (ids::sounds).getChild (pad).getProperty (ids::location).toString();
}
} // namespace

TEST (ProjectKit, CollectsIntoTheProjectAndRestoresTheOriginals)
{
    Project fixture;
    AudioProcessor processor (false, false);
    auto host = fixture.attach (processor, "Drums 1");
    const auto original = location (processor, 0);
    // Adding pads may have marked the state as modified; clearing that here lets the later check
    // show that collecting during a save does not set it.
    processor.getUnsavedChangesListener().setModified (false);

    AudioProcessor::collectSamplesInProject() = true;
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // The file name takes the first eight characters of the instance id, and the space in "Drums
    // 1" becomes an underscore. The host's record is keyed by the whole id.
    const auto tag = processor.getInstanceIdText().substring (0, 8);
    const auto kitFile = fixture.project.getChildFile ("Vantor/Drums_1-" + tag + ".vantor");
    ASSERT_TRUE (kitFile.existsAsFile());
    EXPECT_TRUE (location (processor, 0).startsWith ("kit:///"));
    EXPECT_EQ (processor.getState().getChildWithName (ids::sounds).getChild (0).getProperty (ids::locationOriginal).toString(), original);
    EXPECT_TRUE (saved.toString().contains ("kit:///")); // the first document already carries them
    EXPECT_EQ (host->records[processor.getInstanceIdText()], kitFile.getFileName());
    EXPECT_FALSE (processor.getUnsavedChangesListener().isModified());

    // A second save keeps the first originals; a renamed track replaces the old file.
    host->trackName = "Beat";
    processor.getStateInformation (saved);
    EXPECT_FALSE (kitFile.exists());
    EXPECT_TRUE (fixture.project.getChildFile ("Vantor/Beat-" + tag + ".vantor").existsAsFile());
    // By now the location is already a kit URL. Copying it over the stored original would lose the
    // way back to the WAV file.
    EXPECT_EQ (processor.getState().getChildWithName (ids::sounds).getChild (0).getProperty (ids::locationOriginal).toString(), original);

    // Turning collection off points the pads back and drops the record.
    AudioProcessor::collectSamplesInProject() = false;
    processor.getStateInformation (saved);
    EXPECT_EQ (location (processor, 0), original);
    EXPECT_FALSE (processor.getState().getChildWithName (ids::sounds).getChild (0).hasProperty (ids::locationOriginal));
    EXPECT_TRUE (host->records.empty());
    AudioProcessor::collectSamplesInProject() = true;
}

TEST (ProjectKit, AFailedWriteChangesNothing)
{
    Project fixture;
    AudioProcessor processor (false, false);
    auto host = fixture.attach (processor, "Drums");
    const auto original = location (processor, 0);

    // The kit folder is a file: nothing can be written there.
    ASSERT_TRUE (fixture.project.getChildFile ("Vantor").replaceWithText ("in the way"));
    AudioProcessor::collectSamplesInProject() = true;
    juce::MemoryBlock saved;
    // The call returns nothing, so a failed write shows only in what stays unchanged: the
    // location, the absent original property, the empty records and the empty kit file.
    processor.getStateInformation (saved);
    EXPECT_EQ (location (processor, 0), original);
    EXPECT_FALSE (processor.getState().getChildWithName (ids::sounds).getChild (0).hasProperty (ids::locationOriginal));
    EXPECT_TRUE (host->records.empty());
    EXPECT_TRUE (processor.getProjectKitFile().isEmpty());
}

// A project moved elsewhere: its pads point into the instance's kit file at the old place, and
// each restore finds them in the instance's kit file at the new one, the second as the first.
TEST (ProjectKit, AMovedProjectRelocatesAtEveryRestore)
{
    Project fixture;
    juce::MemoryBlock saved;
    AudioProcessor::collectSamplesInProject() = true;
    {
        // The inner scope destroys this processor before the folders move, so only the saved bytes
        // reach the second one.
        AudioProcessor first (false, false);
        fixture.attach (first, "Drums");
        first.getUnsavedChangesListener().setModified (false);
        first.getStateInformation (saved);
        ASSERT_TRUE (location (first, 0).startsWith ("kit:///"));
    }

    const auto moved = fixture.temp / "moved";
    ASSERT_TRUE (fixture.project.moveFileTo (moved));
    // With the WAV files gone, the moved kit is the only place the samples can still come from.
    ASSERT_TRUE (fixture.samples.deleteRecursively());

    AudioProcessor second (false, false);
    second.setHostInterface (std::make_shared<vantor::test::FakeHostInterface> (moved, "Drums"));
    // Both conditions matter: on the second round a sound could still be loaded from the first,
    // while the location shows whether this restore was redirected.
    const auto loadedFromTheMovedKit = [&] {
        for (int pad = 0; pad < 2; ++pad)
        {
            auto sound = second.getVoiceDispatcher().getSound (pad);
            if (sound == nullptr || ! sound->isLoaded() || ! location (second, pad).contains ("moved"))
                return false;
        }
        return true;
    };

    for (int restore = 1; restore <= 2; ++restore)
    {
        // Each round feeds in the same bytes, which still name the old place, so the relocation
        // has to happen again.
        second.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (pumpUntil (loadedFromTheMovedKit)) << "restore " << restore << ": " << location (second, 0);
        EXPECT_FALSE (second.getUnsavedChangesListener().isModified()) << "restore " << restore;
    }
}
