/*
 * Drives a real AudioProcessor against a fake REAPER project and checks how its pads map to
 * project tracks. A change reaches the multi-out object in one of three ways: a poll that sees the
 * plugin track widened, a property change in the sounds tree, or a pad swap made through the voice
 * dispatcher. The tests then read the fake project to see which tracks were built, renamed, moved
 * or deleted. The layout they rely on is two tracks at the front, then one per pad, so pad n sits
 * at index 2 + n and reads from channel 2 * n.
 */
#include <gtest/gtest.h>

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "host/reaper/ReaperMultiOut.h"
#include "state/document/StateIdentifiers.h"
#include "state/locations/SampleSource.h"
#include "support/FakeReaperHost.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

namespace ids = StateIdentifiers;
using vantor::test::FakeReaperHost;
using vantor::test::pumpUntil;
using vantor::test::ScopedTempFolder;
using vantor::test::WavFixtures;

namespace
{
// A processor on the track "Drums" (below "Intro") of a saved project, with sounds "Kick" on
// pad 0, "Snare" on pad 1 and "Hat" on pad 3.
struct MultiOutFixture
{
    // Members are initialised in this order, and the constructor uses temp and host to make the
    // project and its tracks, so those two must stay first.
    ScopedTempFolder temp;
    FakeReaperHost host;
    // These references stay usable while tracks are added, moved or deleted around them, because
    // the project's list holds pointers and not the tracks themselves.
    FakeReaperHost::Project& project;
    FakeReaperHost::Track& intro;
    FakeReaperHost::Track& drums;
    AudioProcessor processor { false, false };

    MultiOutFixture()
        : project (host.addProject ((temp / "song.rpp").getFullPathName(), temp.get().getFullPathName())),
          intro (host.addTrack (project, "Intro")),
          drums (host.addTrack (project, "Drums"))
    {
        host.placePlugin (project, drums);
        const std::pair<int, const char*> pads[] = { { 0, "Kick" }, { 1, "Snare" }, { 3, "Hat" } };
        auto sounds = processor.getState().getChildWithName (ids::sounds);
        for (auto [pad, name] : pads)
        {
            const auto wav = temp / (juce::String (name) + ".wav");
            EXPECT_TRUE (WavFixtures::write (wav, WavFixtures::sine (1, 480, 200.0, 48000.0)));
            auto sound = SampledSound::makeSoundTree (pad, SampleSource (FilePath (wav)).toURLText());
            // The name is set before the sound joins the tree, so the sound arrives there already
            // named.
            sound.setProperty (ids::name, name, nullptr);
            sounds.appendChild (sound, nullptr);
        }
        // Sounds become available to the dispatcher some time after they join the tree. Pad 3 is
        // the last one appended, so its arrival is the sign to go on.
        EXPECT_TRUE (pumpUntil ([this] { return processor.getVoiceDispatcher().getSound (3) != nullptr; }));

        processor.setHostInterface (Host::Reaper::Interface::createForVst2 (host.vst2Callback()));
        processor.selectMultiOut();
    }

    Host::Reaper::MultiOut& multiOut()
    {
        auto* m = dynamic_cast<Host::Reaper::MultiOut*> (processor.getMultiOut());
        EXPECT_NE (m, nullptr);
        return *m;
    }

    FakeReaperHost::Track& track (int index) { return *project.tracks[(size_t) index]; }

    juce::ValueTree sounds() { return processor.getState().getChildWithName (ids::sounds); }
};

// The name expected on a pad's track. Pads without a sound in the fixture, such as 2 or 15, get
// the placeholder.
std::string padName (int pad)
{
    switch (pad)
    {
        case 0: return "Vantor: Kick";
        case 1: return "Vantor: Snare";
        case 3: return "Vantor: Hat";
        default: return "Vantor: (unused)";
    }
}
} // namespace

TEST (ReaperMultiOut, WideningThePluginTrackBuildsOneTrackPerPad)
{
    MultiOutFixture f;
    auto& multiOut = f.multiOut();
    EXPECT_TRUE (multiOut.isWatchingChannelCount());
    EXPECT_EQ (f.project.tracks.size(), 2u);

    // The test calls the poll itself, so each step has its result at once and no timer has to be
    // awaited.
    multiOut.pollChannelCount();
    EXPECT_EQ (f.project.tracks.size(), 2u); // still 2 channels

    // Four channels are enough to ask for multi-out. The build then widens the track further, to
    // 32 channels, which is 16 pads of two channels each.
    f.drums.channels = 4;
    multiOut.pollChannelCount();
    EXPECT_TRUE ((bool) f.sounds().getProperty (ids::multiOut));
    EXPECT_FALSE (multiOut.isWatchingChannelCount());

    // The two original tracks plus 16 pad tracks.
    ASSERT_EQ (f.project.tracks.size(), 18u);
    EXPECT_EQ (f.track (0).name, "Intro");
    EXPECT_EQ (f.track (1).name, "Drums");
    EXPECT_EQ (f.drums.channels, 32);
    EXPECT_FALSE (f.drums.mainSend);
    EXPECT_EQ (f.drums.sends.size(), 16u);
    for (int pad = 0; pad < 16; ++pad)
    {
        auto& t = f.track (2 + pad);
        EXPECT_EQ (t.name, padName (pad)) << pad;
        ASSERT_EQ (t.receives.size(), 1u);
        EXPECT_EQ (t.receives[0]->source, &f.drums);
        // Pad 3, for example, reads from channel 6 of the plugin track.
        EXPECT_EQ (t.receives[0]->sourceChannel, 2.0 * pad);
        // The result is an index into the project's tracks and not into the sends of the plugin
        // track, so pad 0 gives 2.
        EXPECT_EQ (f.multiOut().findPadSend (pad), 2 + pad);
    }
    // Pads count from 0 to 15, so 16 has no track.
    EXPECT_EQ (multiOut.findPadSend (16), -1);

    // Names follow the pads.
    f.sounds().getChild (1).setProperty (ids::name, "Clap", nullptr);
    // Child 1 is the sound on pad 1, whose track is at 2 + 1.
    EXPECT_EQ (f.track (3).name, "Vantor: Clap");
    f.sounds().removeChild (0, nullptr);
    EXPECT_EQ (f.track (2).name, "Vantor: (unused)");
}

TEST (ReaperMultiOut, TurningItOffDeletesThePadTracksAndOnBuildsThemAnew)
{
    MultiOutFixture f;
    // Setting the property is enough to build the tracks, without any poll, and they are there
    // when the call returns.
    f.sounds().setProperty (ids::multiOut, true, nullptr);
    ASSERT_EQ (f.project.tracks.size(), 18u);

    // A track the user took over is left alone.
    f.track (5).items = 1;
    f.sounds().setProperty (ids::multiOut, false, nullptr);
    // Of the 16 pad tracks 15 go, leaving 18 - 15 = 3. The track holding an item slides from index
    // 5 to 2.
    ASSERT_EQ (f.project.tracks.size(), 3u);
    EXPECT_EQ (f.track (2).items, 1);
    EXPECT_TRUE (f.drums.mainSend);
    EXPECT_EQ (f.drums.channels, 2);

    f.sounds().setProperty (ids::multiOut, true, nullptr);
    // The kept track is not taken back as a pad's output: 3 tracks plus 16 new ones make 19.
    EXPECT_EQ (f.project.tracks.size(), 19u);
    EXPECT_EQ (f.drums.channels, 32);
}

TEST (ReaperMultiOut, RenamingWhileThePluginTrackHasTwoChannelsChangesNoTrack)
{
    MultiOutFixture f;
    // There are no pad tracks yet, so the new name has nowhere to go and must not land on one of
    // the user's own tracks.
    f.sounds().getChild (0).setProperty (ids::name, "Boom", nullptr);
    EXPECT_EQ (f.track (0).name, "Intro");
    EXPECT_EQ (f.track (1).name, "Drums");
}

TEST (ReaperMultiOut, SwappingPadsSwapsTheirTracksAndKeepsTheSelection)
{
    MultiOutFixture f;
    f.sounds().setProperty (ids::multiOut, true, nullptr);
    ASSERT_EQ (f.project.tracks.size(), 18u);
    // The pointers identify the two tracks wherever they stand after the swap.
    auto* pad1 = &f.track (3);
    auto* pad3 = &f.track (5);
    // One selected track lies before the swapped pair and one after it. Neither takes part, so
    // both must still be selected at the same indices.
    f.intro.selected = true;
    f.track (10).selected = true;

    f.processor.getVoiceDispatcher().swapPads (3, 1);

    EXPECT_EQ (&f.track (3), pad3);
    EXPECT_EQ (&f.track (5), pad1);
    // The channel follows the new position: the track now at pad 1 reads from 2 * 1, and the one
    // now at pad 3 from 2 * 3.
    EXPECT_EQ (pad3->receives[0]->sourceChannel, 2.0);
    EXPECT_EQ (pad1->receives[0]->sourceChannel, 6.0);
    std::vector<int> selected;
    for (int i = 0; i < (int) f.project.tracks.size(); ++i)
        if (f.track (i).selected)
            selected.push_back (i);
    EXPECT_EQ (selected, (std::vector<int> { 0, 10 }));

    // Without both tracks nothing moves.
    f.track (3).instrument = 0;
    const auto before = f.host.trackNames();
    // Called directly, so the pads themselves stay where they are and just the track side is
    // exercised.
    f.multiOut().swapPadOutputs (1, 3);
    EXPECT_EQ (f.host.trackNames(), before);
    EXPECT_EQ (pad1->receives[0]->sourceChannel, 6.0);
}

TEST (ReaperMultiOut, ThePluginTrackAlreadyWideBuildsOnceTheHostReportsTracks)
{
    FakeReaperHost host;
    ScopedTempFolder temp;
    auto& project = host.addProject ((temp / "song.rpp").getFullPathName(), temp.get().getFullPathName());
    auto& drums = host.addTrack (project, "Drums");
    drums.channels = 32;
    host.placePlugin (project, drums);

    AudioProcessor processor (false, false);
    processor.setHostInterface (Host::Reaper::Interface::createForVst2 (host.vst2Callback()));
    processor.selectMultiOut();
    auto* multiOut = dynamic_cast<Host::Reaper::MultiOut*> (processor.getMultiOut());
    ASSERT_NE (multiOut, nullptr);
    // There is no widening to wait for when the track already has 32 channels.
    EXPECT_FALSE (multiOut->isWatchingChannelCount());

    // The host reports no track yet: the build waits for it.
    auto tracks = std::move (project.tracks);
    multiOut->setEnabled (true);
    EXPECT_TRUE (project.tracks.empty());
    // The track comes back unchanged, and the message loop has to run for the delayed build to
    // notice it. One plugin track plus 16 pads makes 17.
    project.tracks = std::move (tracks);
    EXPECT_TRUE (pumpUntil ([&] { return project.tracks.size() == 17u; }));
}
