#pragma once

#include <vector>

#include <juce_core/juce_core.h>

// A stereo 32-bit float WAV file written block by block: the interleaving is one plain loop,
// where the framework's writer converts sample by sample through its generic converters, and
// the frames go to the stream 128 KiB at a time, which a file stream hands to the system
// without copying them into its own buffer. A larger buffer only costs the process a page
// fault for each of its pages.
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
    static constexpr int chunkFrames = 16 * 1024;

    bool writePending();

    std::unique_ptr<juce::OutputStream> out;
    double rate = 0.0;
    juce::uint64 dataBytes = 0;
    bool ok = false;
    std::vector<float> interleaved = std::vector<float> (2 * chunkFrames);
    int pendingFrames = 0;
};
