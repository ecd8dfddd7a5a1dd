/*
 * Checks that the registry hands out one shared SampleResource per SampleSource for as long as
 * somebody holds it. The registry itself doesn't keep resources alive, so dropping the last
 * pointer removes the resource from the live list. A resource may also outlive the registry and
 * the thread pool it was created with.
 */
#include <gtest/gtest.h>

#include "samples/SampleResource.h"
#include "state/KitFixtures.h"
#include "state/kits/Kit.h"
#include "state/locations/SampleResourceRegistry.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

TEST (SampleResourceRegistry, OneLiveResourcePerSource)
{
    juce::ThreadPool pool (1);
    SampleResourceRegistry registry (&pool);

    const SampleSource file (FilePath (juce::String ("/data/kick.wav")));
    auto first = registry.getOrCreate (file);
    // This source is a separate object with an equal path, so sharing depends on the value of the
    // source and not on its address.
    auto second = registry.getOrCreate (SampleSource (FilePath (juce::String ("/data/kick.wav"))));
    EXPECT_EQ (first, second);
    EXPECT_EQ (registry.getLiveResources().size(), 1u);

    const auto* firstAddress = first.get();
    first.reset();
    second.reset();
    EXPECT_TRUE (registry.getLiveResources().empty());
    auto third = registry.getOrCreate (file);
    // The earlier resource is gone, so the same source now gets a new one that hasn't loaded
    // anything.
    EXPECT_FALSE (third->isLoaded());
    juce::ignoreUnused (firstAddress);

    vantor::test::ScopedTempFolder temp;
    auto kit = std::make_shared<Kit> (temp / "R.vantor");
    const SampleSource entry (kit, "Samples/kick.wav");
    auto fromKit = registry.getOrCreate (entry);
    EXPECT_NE (fromKit, third);

    // The source doesn't own its kit. Once the last owner lets go, the entry can't be resolved and
    // no resource is made.
    kit.reset();
    EXPECT_EQ (registry.getOrCreate (entry), nullptr);
    EXPECT_EQ (registry.getOrCreate (SampleSource()), nullptr);

    // A resource leaving drops only its own entry.
    registry.release (file, fromKit.get());
    EXPECT_EQ (registry.getOrCreate (file), third);
    // With the matching pointer the entry goes, even though third is still held. That keeps its
    // address in use, so the next resource must differ.
    registry.release (file, third.get());
    EXPECT_NE (registry.getOrCreate (file), third);
}

// A view's cache may keep a resource after its processor (registry and pool) has gone.
TEST (SampleResourceRegistry, AResourceOutlivesItsRegistryAndPool)
{
    vantor::test::ScopedTempFolder temp;
    const auto wav = temp / "kick.wav";
    ASSERT_TRUE (vantor::test::WavFixtures::write (wav, vantor::test::WavFixtures::sine (1, 4800, 100.0, 48000.0)));

    std::shared_ptr<SampleResource> kept;
    {
        juce::ThreadPool pool (1);
        // Declared after the pool, the registry is destroyed first at the end of the block.
        SampleResourceRegistry registry (&pool);
        kept = registry.getOrCreate (SampleSource (FilePath (wav)));
        kept->load(); // a load may still be queued when the registry goes
    }
    kept->load(); // without a pool nothing is queued
    EXPECT_NO_FATAL_FAILURE (kept.reset());
}
