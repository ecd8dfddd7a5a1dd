#pragma once

#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantor::test
{

// Compares a host's export of a sequence of pad notes with a render of the same notes through the
// processor, pad by pad: each pad's sound starts where the render's does, is as loud on each side,
// the stretch before each note is as quiet as the render's (silent, or the previous pad's tail), and
// no sample strays from the render's.
class ExportComparison
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;
        float onsetLevel = 1.0e-3f;     // -60 dBFS: where a pad's sound starts
        float silenceLevel = 1.0e-4f;   // -80 dBFS: what counts as silence before a note
        int quietSamples = 4800;        // how long before each note must be silent
        int onsetTolerance = 2;         // samples
        float levelToleranceDb = 0.5f;
        float audibleDb = -60.0f;       // a side of the render below this must stay below it in the export
        float sampleTolerance = 1.0e-4f;    // the same notes through the same module: sample for sample
    };

    struct Pad
    {
        int start = 0;                  // the note's sample position
        int exportedOnset = -1, referenceOnset = -1;   // from the note's position; -1 when there is none
        float exportedDb[2] {}, referenceDb[2] {};     // RMS level of each side over the pad's window
        float peakBefore = 0.0f;        // the export's loudest sample in the stretch before the note
        float referencePeakBefore = 0.0f;   // the render's: the previous pad's tail, when it lasts
    };

    // Notes start at `noteStarts` (ascending); each pad's window runs up to the next note.
    ExportComparison (const juce::AudioBuffer<float>& exported, const juce::AudioBuffer<float>& reference,
                      const std::vector<int>& noteStarts, int windowLength, Settings settings);
    ExportComparison (const juce::AudioBuffer<float>& exported, const juce::AudioBuffer<float>& reference,
                      const std::vector<int>& noteStarts, int windowLength)
        : ExportComparison (exported, reference, noteStarts, windowLength, Settings())
    {
    }

    const std::vector<Pad>& pads() const { return padResults; }
    const juce::StringArray& problems() const { return found; }
    float largestDifference() const { return difference; }
    int largestDifferenceAt() const { return differenceAt; }

    // One line a pad, for the log.
    juce::String describe() const;

private:
    std::vector<Pad> padResults;
    juce::StringArray found;
    float difference = 0.0f;
    int differenceAt = -1;
};

} // namespace vantor::test
