#include <gtest/gtest.h>

#include "engine/PlaybackDifferential.h"

using vantor::test::PlaybackScenario;

namespace
{
// Scenarios of a second of playing that the long run found sounding unlike the chain (mostly a
// run that ended on a block boundary and played its frames again): each stays a fixed case.
constexpr std::uint32_t foundFailing[] = {
    1175u, 1315u, 1331u, 1515u, 1636u, 1696u, 1711u, 1794u, 1884u, 1910u, 2011u, 2164u,
    2189u, 2219u, 2282u, 2413u, 2416u, 2463u, 2596u, 2674u, 2739u, 2776u, 2778u, 2799u,
    2800u, 2955u, 3149u, 3196u, 3288u, 3312u, 3477u, 3492u, 3504u, 3533u, 3684u, 3750u,
    3774u, 3808u, 3845u, 3877u, 3979u, 4387u, 4407u, 4561u, 4728u, 4767u, 4786u, 4918u,
};
constexpr std::uint32_t randomScenarios = 8;
} // namespace

// Every fast path (runs in step, gliding runs, repeated run sums, through the widest mixing
// kernels) against every voice through its chain, in random situations: note offsets anywhere in
// a block, sample lengths on every residue of the block size, block sizes that change, blocks
// longer than prepared, re-prepares, resampling, retriggers, chokes, mute and solo, releases,
// pads moved while they play.
TEST (PlaybackDifferential, FastPathsSoundAsTheChain)
{
    std::vector<std::pair<std::uint32_t, double>> cases;
    for (const auto seed : foundFailing)
        cases.emplace_back (seed, 1.0);
    for (std::uint32_t seed = 1; seed <= randomScenarios; ++seed)
        cases.emplace_back (seed, 0.5);

    for (const auto& [seed, seconds] : cases)
    {
        const auto scenario = PlaybackScenario::generate (seed, seconds);
        const auto result = vantor::test::playBothWays (scenario);
        ASSERT_TRUE (result.failure.isEmpty()) << result.failure << "; " << scenario.describe();
        EXPECT_LT (result.worst, 1.0e-4f) << scenario.describe() << "; at frame " << result.worstAt << " of channel " << result.worstChannel
                                          << " (peak " << result.peak << ")";
        EXPECT_TRUE (result.playedOut) << scenario.describe();
    }
}
