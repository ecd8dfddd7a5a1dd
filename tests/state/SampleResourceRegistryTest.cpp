/*
 * Checks that a registry hands out one shared resource per source for as long as somebody holds
 * it. A counting factory shows when a resource is really made, and file sources, kit entries and
 * an empty source go through the same lookup.
 */
#include <gtest/gtest.h>

#include "KitFixtures.h"
#include "state/Kit.h"
#include "state/SampleResourceRegistry.h"
#include "support/TestEnvironment.h"

namespace
{
struct FakeResource
{
    explicit FakeResource (const SampleSource& s) : source (s) {}
    SampleSource source;
};
} // namespace

TEST (SampleResourceRegistry, OneLiveResourcePerSource)
{
    int made = 0;
    SampleResourceRegistryOf<FakeResource> registry ([&made] (const SampleSource& source, auto&)
    {
        ++made;
        return std::make_shared<FakeResource> (source);
    });

    const SampleSource file (FilePath (juce::String ("/data/kick.wav")));
    auto first = registry.getOrCreate (file);
    auto second = registry.getOrCreate (SampleSource (FilePath (juce::String ("/data/kick.wav"))));
    EXPECT_EQ (first, second);
    EXPECT_EQ (made, 1);
    EXPECT_EQ (registry.getLiveResources().size(), 1u);

    // Dropping both holders empties the live list, which shows that the registry itself does not
    // keep resources alive.
    first.reset();
    second.reset();
    EXPECT_TRUE (registry.getLiveResources().empty());
    auto third = registry.getOrCreate (file);
    EXPECT_EQ (made, 2);

    vantor::test::ScopedTempFolder temp;
    auto kit = std::make_shared<Kit> (temp / "R.vantor");
    const SampleSource entry (kit, "Samples/kick.wav");
    auto fromKit = registry.getOrCreate (entry);
    EXPECT_NE (fromKit, third);

    // The entry does not keep its kit alive: the lookup gives null although fromKit is still held.
    kit.reset();
    EXPECT_EQ (registry.getOrCreate (entry), nullptr);
    EXPECT_EQ (registry.getOrCreate (SampleSource()), nullptr);

    // A resource leaving drops only its own entry.
    registry.release (file, fromKit.get());
    EXPECT_EQ (registry.getOrCreate (file), third);
    // After a release with the matching pointer a new resource is made, even though third still
    // exists.
    registry.release (file, third.get());
    EXPECT_NE (registry.getOrCreate (file), third);
}
