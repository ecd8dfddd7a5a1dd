/*
 * Loads one sample through the processor's resources, adds a second file to its folder and expects
 * the sample's location context to count it, with no further call to load().
 */
#include <gtest/gtest.h>

#include "engine/AudioProcessor.h"
#include "samples/SampleResource.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

using vantor::test::pumpUntil;
using vantor::test::ScopedTempFolder;
using vantor::test::WavFixtures;

// A loaded sample's neighbours follow its folder: a new file beside it joins its context.
TEST (SampleNeighbourhood, ProcessorResourcesFollowTheirFolder)
{
    ScopedTempFolder folder;
    const auto first = folder / "a kick.wav";
    ASSERT_TRUE (WavFixtures::write (first, WavFixtures::impulses (1, 4800, { 0 })));

    AudioProcessor processor (false, false);
    auto resource = processor.getSampleResources().getOrCreate (SampleSource (FilePath (first)));
    ASSERT_NE (resource, nullptr);
    bool loaded = false;
    // Connected before load(), so that the signal cannot be missed.
    resource->sampleLoaded.connect ([&] { loaded = true; });
    resource->load();
    ASSERT_TRUE (pumpUntil ([&] { return loaded; }));
    ASSERT_TRUE (resource->getLocationContext().resolved);
    EXPECT_EQ (resource->getLocationContext().count, 1);

    ASSERT_TRUE (WavFixtures::write (folder / "b snare.wav", WavFixtures::impulses (1, 4800, { 0 })));
    // The change arrives while messages are pumped, so the test waits for it.
    EXPECT_TRUE (pumpUntil ([&] { return resource->getLocationContext().count == 2; }, 5000));
    // The index stays 0: "b snare.wav" comes after "a kick.wav".
    EXPECT_EQ (resource->getLocationContext().index, 0);
}
