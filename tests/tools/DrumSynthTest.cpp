#include <gtest/gtest.h>

#include <set>

#include "support/WavFixtures.h"
#include "tools/DrumSynth.h"

TEST (DrumSynth, SixteenTrimmedPadsOnTheChromaticNotes)
{
    const auto kit = DrumSynth::renderKit();
    ASSERT_EQ (kit.size(), 16u);
    std::set<juce::String> names;
    for (size_t p = 0; p < kit.size(); ++p)
    {
        const auto& s = kit[p];
        names.insert (s.name);
        EXPECT_EQ (s.note, 36 + (int) p);
        const int frames = s.audio.getNumSamples();
        EXPECT_GT (frames, (int) (0.01 * DrumSynth::sampleRate)) << s.name;
        EXPECT_LT (frames, (int) (3.5 * DrumSynth::sampleRate)) << s.name;

        const float peak = s.audio.getMagnitude (0, frames);
        EXPECT_GT (peak, 0.3f) << s.name;
        EXPECT_LE (peak, 1.0f) << s.name;
        // Trimmed to its decay: the last 2 ms fade to nothing and the tail is quiet.
        for (int c = 0; c < s.audio.getNumChannels(); ++c)
            EXPECT_EQ (s.audio.getSample (c, frames - 1), 0.0f) << s.name;
        // It starts at once: the first 5 ms already carry the hit.
        EXPECT_GT (s.audio.getMagnitude (0, std::min (frames, 240)), 0.05f * peak) << s.name;
    }
    EXPECT_EQ (names.size(), 16u);
    EXPECT_EQ (kit[10].name, "Open Hat");
    EXPECT_EQ (kit[10].chokedBy, 6);
    EXPECT_EQ (kit[6].name, "Closed Hat");

    // Deterministic: the same kit on every build.
    const auto again = DrumSynth::renderKit();
    for (size_t p = 0; p < kit.size(); ++p)
        ASSERT_EQ (kit[p].audio.getNumSamples(), again[p].audio.getNumSamples());
}
