/*
 * Measures how long a sixteen-pad kit takes to save and to load, and how far the saves raise the
 * process's peak memory. It writes sixteen sine WAVs, saves them ten times to one kit file, then
 * loads that file ten times into a fresh tree. The loads read what the last save left, so the save
 * loop has to run first. Results go to standard output and no time limit is asserted.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/KitFixtures.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

namespace ids = StateIdentifiers;

namespace
{
// Linux gives ru_maxrss in kilobytes. It is a high-water mark for the whole process and never
// falls, so earlier work in the same run can hide growth.
long peakKilobytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Needs at least one value. With an even count it takes the upper middle one: ten runs give index
// 5, the sixth smallest.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

// Timings for the notes: run alone with --gtest_also_run_disabled_tests.
TEST (KitTiming, DISABLED_SaveAndLoadSixteenPads)
{
    vantor::test::ScopedTempFolder temp;
    juce::StringArray locations;
    for (int i = 0; i < 16; ++i)
    {
        const auto file = temp / ("pad" + juce::String (i) + ".wav");
        ASSERT_TRUE (vantor::test::WavFixtures::write (file, vantor::test::WavFixtures::sine (2, 96000, 100.0 + i, 48000.0), 48000.0, 24));
        locations.add (juce::URL (file).toString (true));
    }

    KitManager library;
    const auto state = vantor::test::KitFixtures::state (locations);
    const auto kitFile = temp / "Timing.vantor";
    Kit::SaveOptions options;
    options.addToRecentlyUsed = false;

    const auto before = peakKilobytes();
    std::vector<double> saves, loads;
    for (int run = 0; run < 10; ++run)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (Kit (kitFile).save (state, state.getChildWithName (ids::sounds), &library, options));
        saves.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    }
    // Read before the loads start, so that their memory does not count towards the saves.
    const auto afterSave = peakKilobytes();

    for (int run = 0; run < 10; ++run)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto kit = std::make_shared<Kit> (kitFile);
        ASSERT_TRUE (kit->load (nullptr, false));
        juce::ValueTree restored (ids::state);
        StateLoader loader (restored, &library, StateLoader::Options { false, false, true, true, true });
        auto stream = kit->createStateStream();
        ASSERT_TRUE (loader.restoreState (*stream, kit));
        loads.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        ASSERT_EQ (restored.getChildWithName (ids::sounds).getNumChildren(), 16);
    }

    std::cout << "kit of " << kitFile.getSize() / 1024 << " KiB: save median " << median (saves) << " ms, load median "
              << median (loads) << " ms, peak memory grew by " << (afterSave - before) << " KiB during the saves" << std::endl;
}
