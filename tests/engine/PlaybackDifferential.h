#pragma once

#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

// Random playing situations for holding the engine's fast paths against the plain voice chain:
// each scenario is played by two processors alike, one mixing in step with every fast path on,
// the other rendering every voice through its chain, and their outputs are compared sample by
// sample. Plain code without a test framework, so the suite and the long run by hand share it.
namespace vantor::test
{
struct PlaybackScenario
{
    struct Pad
    {
        int pad = 0;
        int length = 0;   // frames of the generated sample
        int channels = 1;
        double rate = 48000.0;
        std::uint32_t noise = 0; // the sample's seed
        bool gated = false, sliced = false, reversed = false;
        int sampleStart = 0, sampleEnd = 0; // 0 to 0: the whole sample
        std::vector<int> chokes, triggers;  // pads in its choke and trigger groups
        float shape = 0.5f, volume = 0.0f, pan = 0.0f, tuning = 0.0f, compression = 0.0f, tone = 0.5f;
    };

    struct Note
    {
        int pad = 0, velocity = 0, position = 0; // velocity 0: a note-off
    };

    struct Move
    {
        int pad = 0;
        const char* parameter = "volume";
        float value = 0.0f;
    };

    // One block and what happens before it.
    struct Block
    {
        int numSamples = 0;
        int prepareBlockSize = 0; // a prepare before it (0: none)
        double prepareRate = 0.0;
        std::vector<Note> notes;
        int allNotesOffAt = -1;
        std::vector<Move> moves;
        int toggleMute = -1, toggleSolo = -1;
        bool soloAdditive = false;
        int swapA = -1, swapB = -1; // two pads' slots exchanged
    };

    std::uint32_t seed = 0;
    double rate = 48000.0;
    int blockSize = 256;
    std::vector<Pad> pads;
    std::vector<Block> blocks;

    // About `seconds` of playing, from the seed alone.
    static PlaybackScenario generate (std::uint32_t seed, double seconds = 0.5);
    juce::String describe() const;
    // What happens in the blocks around one, for a failure's report.
    juce::String describeBlocks (int from, int to) const;
};

struct PlaybackComparison
{
    float peak = 0.0f;        // of the chain's output
    float worst = 0.0f;       // the largest difference between the two
    juce::int64 worstAt = -1; // the frame it was found at
    int worstChannel = -1;
    int worstBlock = -1;      // the scenario's block it was found in (past the last: playing out)
    juce::int64 frames = 0;
    bool playedOut = true; // both fell silent with every voice free after the scenario
    juce::String failure;  // a set-up that did not complete
};

// Plays the scenario both ways; the message loop runs while the pads load and move.
PlaybackComparison playBothWays (const PlaybackScenario& scenario);
} // namespace vantor::test
