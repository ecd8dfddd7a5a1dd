// The long run of the playback differential: random scenarios, each played with every fast path
// and through every voice's chain, until the count or the time runs out. Run by hand:
//     vantor_playback_differential [first seed] [count] [minutes] [seconds of playing each] [verbose]
// Every seed it reports goes into the suite's fixed cases.

#include <cstdio>
#include <cstdlib>

#include "BenchEnvironment.h"
#include "engine/PlaybackDifferential.h"

int main (int argc, char** argv)
{
    vantor::bench::setUpEnvironment();

    const auto first = (std::uint32_t) (argc > 1 ? std::strtoul (argv[1], nullptr, 10) : 1000);
    const long count = argc > 2 ? std::strtol (argv[2], nullptr, 10) : 100000;
    const double minutes = argc > 3 ? std::strtod (argv[3], nullptr) : 10.0;
    const double seconds = argc > 4 ? std::strtod (argv[4], nullptr) : 1.0;
    const bool verbose = argc > 5; // any fifth argument: the blocks before each failure too
    const auto until = juce::Time::getMillisecondCounterHiRes() + minutes * 60000.0;

    long tried = 0, failed = 0;
    juce::int64 frames = 0;

    for (auto seed = first; tried < count && juce::Time::getMillisecondCounterHiRes() < until; ++seed, ++tried)
    {
        const auto scenario = vantor::test::PlaybackScenario::generate (seed, seconds);
        const auto result = vantor::test::playBothWays (scenario);
        frames += result.frames;

        if (result.failure.isNotEmpty() || ! (result.worst < 1.0e-4f) || ! result.playedOut)
        {
            ++failed;
            std::printf ("FAILED %s; worst %g at frame %lld of channel %d in block %d, peak %g%s%s%s\n", scenario.describe().toRawUTF8(),
                         (double) result.worst, (long long) result.worstAt, result.worstChannel, result.worstBlock, (double) result.peak,
                         result.playedOut ? "" : "; not played out", result.failure.toRawUTF8(),
                         verbose ? scenario.describeBlocks (result.worstBlock - 30, result.worstBlock).toRawUTF8() : "");
            std::fflush (stdout);
        }
        else if (tried % 100 == 0)
        {
            std::printf ("%ld scenarios, %ld failed\n", tried, failed);
            std::fflush (stdout);
        }
    }

    std::printf ("%ld scenarios from seed %u (%lld frames compared), %ld failed\n", tried, first, (long long) frames, failed);
    return failed == 0 ? 0 : 1;
}
