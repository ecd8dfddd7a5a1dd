#pragma once

#include <juce_core/juce_core.h>

// A stereo 32-bit float WAV file written block by block: the interleaving is one plain loop,
// where the framework's writer converts sample by sample through its generic converters.
class FloatWavWriter
{
public:
    // Writes the header with the sizes left open; they are filled in by finish().
    FloatWavWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate);

    bool openedOk() const noexcept { return ok; }

    // Past the 4 GiB a WAV file can count, a write fails.
    bool write (const float* left, const float* right, int numFrames);
    bool finish();

private:
    static constexpr int headerBytes = 44;
    static constexpr int chunkFrames = 1024;

    std::unique_ptr<juce::OutputStream> out;
    double rate = 0.0;
    juce::uint64 dataBytes = 0;
    bool ok = false;
    float interleaved[2 * chunkFrames];
};
