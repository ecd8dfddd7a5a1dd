/*
 * Drives a load status with fake pads and compares the exact sequence of signals it emits. The
 * first check connects the status to pads that are still busy; after that, a pad's own signals run
 * the check again. The recorder has to be connected before that first check, because signals can
 * be emitted during the call.
 */
#include <gtest/gtest.h>

#include "state/document/LoadStatus.h"
#include "state/StateFixtures.h"

using namespace vantor::test;

namespace
{
// The connected lambdas hold this object's address, so a recorder has to stay in place while its
// status can still emit.
struct Recorder
{
    explicit Recorder (LoadStatus& status)
    {
        status.loaded.connect ([this] { events.add ("loaded"); });
        status.samplesMissing.connect ([this] { events.add ("samplesMissing"); });
        status.analysed.connect ([this] { events.add ("analysed"); });
    }
    juce::StringArray events;
};
} // namespace

TEST (LoadStatus, EmptyPadsAreLoadedAndAnalysedAtOnce)
{
    FakePadSounds pads;
    LoadStatus status (&pads);
    Recorder recorder (status);

    status.checkPadsLoaded();
    EXPECT_EQ (recorder.events, juce::StringArray ({ "loaded", "analysed" }));
    EXPECT_FALSE (status.hasMissingSamples());

    // loaded once until reset; analysed by every check that finds all done.
    status.checkPadsLoaded();
    EXPECT_EQ (recorder.events, juce::StringArray ({ "loaded", "analysed", "analysed" }));
    status.reset();
    status.checkPadsLoaded();
    EXPECT_EQ (recorder.events, juce::StringArray ({ "loaded", "analysed", "analysed", "loaded", "analysed" }));
}

TEST (LoadStatus, MissingSampleGivesLoadedAndMissingButNeverAnalysed)
{
    FakePadSounds pads;
    pads.pads[0] = std::make_shared<FakePadSound>();
    pads.pads[5] = std::make_shared<FakePadSound>();
    LoadStatus status (&pads);
    Recorder recorder (status);

    status.checkPadsLoaded();
    EXPECT_TRUE (recorder.events.isEmpty());

    // The failure runs the check again, but "loaded" waits until no pad is pending.
    pads.pads[5]->failLoading();
    EXPECT_TRUE (recorder.events.isEmpty()) << "pad 0 is still loading";

    // A missing sample counts as done for "loaded" but holds back "analysed", even though pad 0
    // has finished its own analysis.
    pads.pads[0]->finishLoading();
    EXPECT_EQ (recorder.events, juce::StringArray ({ "loaded", "samplesMissing" }));
    EXPECT_TRUE (status.hasMissingSamples());

    status.checkPadsLoaded();
    EXPECT_EQ (recorder.events, juce::StringArray ({ "loaded", "samplesMissing" }));
}

TEST (LoadStatus, LoadedComesWithTheLastAnalysisNotWithTheLastLoad)
{
    FakePadSounds pads;
    pads.pads[3] = std::make_shared<FakePadSound>();
    LoadStatus status (&pads);
    Recorder recorder (status);

    status.checkPadsLoaded();
    status.checkPadsLoaded(); // a second check while loading must not stack connections

    pads.pads[3]->loadedFlag = true; // loaded, analyses still running: nothing brings the check back
    EXPECT_TRUE (recorder.events.isEmpty());

    // An analysis round that ends while another one runs re-arms the check from inside the emission.
    pads.pads[3]->analysed.fire();
    // The pad is loaded but its analysis flag is still false, so this check gives "loaded" alone
    // and connects again for the next round.
    EXPECT_EQ (recorder.events, juce::StringArray ({ "loaded" }));
    EXPECT_EQ (pads.pads[3]->analysed.getNumConnections(), 1);
    recorder.events.clear();
    // Lets "loaded" be emitted a second time, so the next fire shows both signals.
    status.reset();

    pads.pads[3]->analysedFlag = true;
    pads.pads[3]->analysed.fire();
    EXPECT_EQ (recorder.events, juce::StringArray ({ "loaded", "analysed" })) << "one connection, one check";
    EXPECT_EQ (pads.pads[3]->loadFailed.getNumConnections(), 1);

    pads.pads[3]->loadFailed.fire(); // still connected once, from the earlier checks
    // The failure signal only triggers another check: all pads are done, so "analysed" comes
    // again, while "loaded" was already emitted since the reset.
    EXPECT_EQ (recorder.events, juce::StringArray ({ "loaded", "analysed", "analysed" }));
}

TEST (LoadStatus, DyingStatusLeavesTheSoundsSignalsHarmless)
{
    FakePadSounds pads;
    pads.pads[1] = std::make_shared<FakePadSound>();
    auto status = std::make_shared<LoadStatus> (&pads);
    status->checkPadsLoaded();
    EXPECT_FALSE (pads.pads[1]->analysed.isEmpty());

    // This resets the shared pointer and so destroys the status; it is not LoadStatus::reset().
    // Both of the pad's signals must then have no connections left.
    status.reset();
    EXPECT_TRUE (pads.pads[1]->analysed.isEmpty());
    EXPECT_TRUE (pads.pads[1]->loadFailed.isEmpty());
    // Fires the signal once more after the status is gone; nothing is connected to receive it.
    pads.pads[1]->finishLoading();
}
