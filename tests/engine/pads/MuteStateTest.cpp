#include "engine/PadPlaybackFixture.h"

#include <array>
#include <thread>

#include "support/TestEnvironment.h"

using vantor::test::PadPlayback;
using vantor::test::PadPlaybackThreaded;

TEST (MuteStateVerdict, SoloWinsOverMute)
{
    const struct
    {
        std::uint16_t muted, soloed, silenced;
    } cases[] = {
        { 0b0110, 0, 0b0110 },                                // pads 1 and 2 muted
        { 1u << 5, 1u << 5, (std::uint16_t) ~(1u << 5) },      // soloed and muted: only pad 5 sounds
        { 0xffff, (1u << 3) | (1u << 9), (std::uint16_t) ~((1u << 3) | (1u << 9)) },
        { 0, 0, 0 },
    };

    for (auto& c : cases)
        EXPECT_EQ (MuteState::computeVerdict (c.muted, c.soloed), c.silenced);
}

TEST_F (PadPlayback, MuteAndSoloReachTheAudioThreadAtTheNextBlock)
{
    auto& mute = processor.getMuteState();

    for (int pad = 0; pad < 16; ++pad)
        EXPECT_FALSE (mute.isSilenced (pad)); // nothing published yet

    mute.toggleMute (1);
    mute.toggleMute (2);
    EXPECT_FALSE (mute.isSilenced (1)); // the audio thread has not swapped it in yet
    render (64);
    EXPECT_TRUE (mute.isSilenced (1));
    EXPECT_TRUE (mute.isSilenced (2));
    EXPECT_FALSE (mute.isSilenced (0));

    // A muted pad renders silence; a soloed one wins over its mute.
    addPad (1);
    auto hit = noteOn (1);
    EXPECT_EQ (render (hit, 512).getMagnitude (0, 0, 512), 0.0f);
    mute.toggleSolo (1, false);
    render (64);
    EXPECT_FALSE (mute.isSilenced (1));
    EXPECT_TRUE (mute.isSilenced (0));
    EXPECT_TRUE (mute.isSilenced (2));
    auto again = noteOn (1);
    EXPECT_GT (render (again, 512).getMagnitude (0, 0, 512), 0.0f);
}

TEST_F (PadPlayback, SoloTogglesAreExclusiveUnlessAdditive)
{
    auto& mute = processor.getMuteState();
    std::vector<bool> soloSignals;
    mute.soloChanged.connect ([&] (bool any) { soloSignals.push_back (any); });

    mute.toggleSolo (5, true);
    mute.toggleSolo (6, true);
    mute.toggleSolo (3, true);
    EXPECT_TRUE (mute.isSoloed (3) && mute.isSoloed (5) && mute.isSoloed (6));

    mute.toggleSolo (3, true);
    mute.toggleSolo (3, false);
    EXPECT_TRUE (mute.isSoloed (3));
    EXPECT_FALSE (mute.isSoloed (5) || mute.isSoloed (6));

    // Toggling the only soloed pad ends solo.
    mute.toggleSolo (3, false);
    EXPECT_FALSE (mute.isAnySoloActive());
    ASSERT_EQ (soloSignals.size(), 6u);
    EXPECT_FALSE (soloSignals.back());
    mute.toggleMute (99); // ignored
    EXPECT_FALSE (mute.isAnyMuteActive());
}

TEST_F (PadPlaybackThreaded, HostAutomationOfMuteNotifiesOnceOnTheMessageThread)
{
    auto& mute = processor.getMuteState();
    int changes = 0;
    mute.changed.connect ([&] { ++changes; });

    std::thread host ([this] {
        for (int pad : { 4, 7 })
            processor.getParameterState().getParameter (makePadParameterId (pad, "mute"))->setValueNotifyingHost (1.0f);
    });
    host.join();

    EXPECT_EQ (changes, 0);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return changes > 0; }));
    vantor::test::pumpFor (50);
    EXPECT_EQ (changes, 1);
    render (64);
    EXPECT_TRUE (mute.isSilenced (4));
    EXPECT_TRUE (mute.isSilenced (7));
}

// Two threads moving two pads' switches at the same moment each publish what they read: the
// verdict the audio thread takes afterwards is that of the switches as they are, whoever stored last.
TEST_F (PadPlaybackThreaded, ConcurrentMovesLeaveTheVerdictOfTheSwitches)
{
    auto& mute = processor.getMuteState();
    const auto switches = std::array { processor.getParameterState().getParameter (makePadParameterId (3, "mute")),
                                  processor.getParameterState().getParameter (makePadParameterId (9, "solo")) };
    constexpr int rounds = 20000;
    std::atomic<int> round { 0 }, done { 0 };

    const auto mover = [&] (int which) {
        for (int r = 1; r <= rounds; ++r)
        {
            while (round.load() < r)
                std::this_thread::yield();
            // Both switches change in every round, the two threads as close together as they get.
            switches[(size_t) which]->setValueNotifyingHost ((r + which) % 2 == 0 ? 1.0f : 0.0f);
            done.fetch_add (1);
        }
    };
    std::thread first (mover, 0), second (mover, 1);

    int mismatches = 0;
    for (int r = 1; r <= rounds; ++r)
    {
        round.store (r);
        while (done.load() < 2 * r)
            std::this_thread::yield();

        mute.swapIn();
        std::uint16_t muted = 0, soloed = 0;
        for (int pad = 0; pad < 16; ++pad)
        {
            muted |= (std::uint16_t) (mute.isMuted (pad) ? 1u << pad : 0u);
            soloed |= (std::uint16_t) (mute.isSoloed (pad) ? 1u << pad : 0u);
        }
        if (mute.getSilencedPads() != MuteState::computeVerdict (muted, soloed))
            ++mismatches;
    }

    first.join();
    second.join();
    EXPECT_EQ (mismatches, 0);
}
