/*
 * Loads real sample files through a whole processor and watches what the load status and the state
 * writer make of them. A test adds pads to the state tree, connects a status that logs its signals
 * by name, and then pumps the message loop until the expected one arrives. The log keeps the order
 * of arrival, so comparing it as a whole checks order and repeats as well.
 */
#include <gtest/gtest.h>

#include "engine/AudioProcessor.h"
#include "engine/pads/DispatcherPadSounds.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "state/document/LoadStatus.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateSerialiser.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

namespace ids = StateIdentifiers;
using namespace vantor::test;

namespace
{
struct RealPads : ::testing::Test
{
    void addPad (int pad, const juce::File& file)
    {
        // Adding the element is enough: the dispatcher has a sound for the pad straight
        // afterwards, while its sample still loads.
        processor.getState().getChildWithName (ids::sounds)
            .appendChild (SampledSound::makeSoundTree (pad, juce::URL (file).toString (false)), nullptr);
    }

    juce::File writeSample (const juce::String& name)
    {
        const auto file = folder / name;
        EXPECT_TRUE (WavFixtures::write (file, WavFixtures::noiseBursts (1, 24000, { 100, 12000 }, 2000)));
        return file;
    }

    // Declared before the processor and so destroyed after it, which keeps the sample files there
    // for as long as the processor lives.
    ScopedTempFolder folder;
    AudioProcessor processor { false, false };
    juce::StringArray events;

    // The handlers write to the fixture's event list, so connect them before checkPadsLoaded or
    // early signals go unrecorded.
    std::shared_ptr<LoadStatus> makeStatus()
    {
        auto status = std::make_shared<LoadStatus> (&processor.getVoiceDispatcher());
        status->loaded.connect ([this] { events.add ("loaded"); });
        status->samplesMissing.connect ([this] { events.add ("samplesMissing"); });
        status->analysed.connect ([this] { events.add ("analysed"); });
        return status;
    }
};
} // namespace

TEST_F (RealPads, LoadStatusFollowsTheDispatchersSounds)
{
    addPad (0, writeSample ("kick.wav"));
    auto status = makeStatus();
    status->checkPadsLoaded();
    EXPECT_TRUE (events.isEmpty()) << "the sample is still loading";

    ASSERT_TRUE (pumpUntil ([this] { return events.contains ("analysed"); }, 10000));
    EXPECT_EQ (events, juce::StringArray ({ "loaded", "analysed" }));
    EXPECT_FALSE (status->hasMissingSamples());
}

TEST_F (RealPads, MissingSampleIsReportedAndNeverAnalysed)
{
    addPad (0, writeSample ("kick.wav"));
    addPad (1, folder / "gone.wav");
    auto status = makeStatus();
    status->checkPadsLoaded();

    ASSERT_TRUE (pumpUntil ([this] { return events.contains ("loaded"); }, 10000));
    // Leaves time for samplesMissing and for an unwanted analysed, which would show as an extra
    // entry.
    pumpFor (200);
    EXPECT_EQ (events, juce::StringArray ({ "loaded", "samplesMissing" }));
    EXPECT_TRUE (status->hasMissingSamples());
}

TEST_F (RealPads, StateWriterAddsTheLiveSoundsSettings)
{
    addPad (2, writeSample ("snare.wav"));
    const auto sound = processor.getVoiceDispatcher().getSound (2);
    ASSERT_NE (sound, nullptr);
    // The settings come from the analyses, which finish after the load.
    ASSERT_TRUE (pumpUntil ([&] { return sound->isLoaded() && sound->isAnalysed (false); }, 10000));

    const auto sounds = StateSerialiser::serialiseSounds (processor);
    const auto parameters = sounds.getChildWithProperty (ids::slot, 2).getChildWithName (ids::parameters);
    // A missing child gives an invalid tree whose own lookups are invalid again, so the chain
    // needs no checks in between.
    EXPECT_TRUE (parameters.getChildWithName (ids::shape).getChildWithName (ids::attack).isValid());
    EXPECT_TRUE (parameters.getChildWithName (ids::compression).getChildWithName (ids::bypassed).isValid());
    EXPECT_TRUE (parameters.getChildWithName (ids::tone).getChildWithName (ids::lowPass).isValid());
}
