#include "bench/render/FloatWavWriter.h"

#include <bit>
#include <limits>

static_assert (std::endian::native == std::endian::little, "the samples are written as they lie in memory");

namespace
{
// The RIFF size counts everything after its own eight bytes.
constexpr juce::uint64 largestData = std::numeric_limits<juce::uint32>::max() - 36;

bool writeHeader (juce::OutputStream& out, double sampleRate, juce::uint64 dataBytes)
{
    const auto rate = (juce::uint32) juce::roundToInt (sampleRate);
    return out.write ("RIFF", 4) && out.writeInt ((int) (juce::uint32) (36 + dataBytes)) && out.write ("WAVE", 4)
           && out.write ("fmt ", 4) && out.writeInt (16)
           && out.writeShort (3)                  // IEEE float
           && out.writeShort (2)                  // channels
           && out.writeInt ((int) rate)
           && out.writeInt ((int) (rate * 8))     // bytes per second
           && out.writeShort (8)                  // bytes per frame
           && out.writeShort (32)                 // bits per sample
           && out.write ("data", 4) && out.writeInt ((int) (juce::uint32) dataBytes);
}
} // namespace

FloatWavWriter::FloatWavWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate)
    : out (std::move (stream))
{
    ok = out != nullptr && sampleRate >= 1.0 && sampleRate < 4.0e8 && out->getPosition() == 0 && writeHeader (*out, sampleRate, 0);
    rate = sampleRate;
}

bool FloatWavWriter::write (const float* left, const float* right, int numFrames)
{
    if (! ok || numFrames < 0)
        return false;
    if (dataBytes + (juce::uint64) numFrames * 8 > largestData)
        return ok = false;

    for (int start = 0; start < numFrames;)
    {
        const int n = std::min (chunkFrames - pendingFrames, numFrames - start);
        float* to = interleaved.data() + 2 * pendingFrames;
        for (int i = 0; i < n; ++i)
        {
            to[2 * i] = left[start + i];
            to[2 * i + 1] = right[start + i];
        }
        pendingFrames += n;
        start += n;
        if (pendingFrames == chunkFrames && ! writePending())
            return ok = false;
    }
    dataBytes += (juce::uint64) numFrames * 8;
    return true;
}

bool FloatWavWriter::writePending()
{
    const bool wrote = out->write (interleaved.data(), (size_t) pendingFrames * 2 * sizeof (float));
    pendingFrames = 0;
    return wrote;
}

bool FloatWavWriter::finish()
{
    if (! ok || ! writePending())
        return ok = false;
    // The header again, now with the sizes, then back to the end: the stream hands its buffer to
    // the system at each move. No flush: on a file it waits for the disk.
    ok = out->setPosition (0) && writeHeader (*out, rate, dataBytes) && out->setPosition (headerBytes + (juce::int64) dataBytes);
    const auto* file = dynamic_cast<juce::FileOutputStream*> (out.get());
    ok = ok && (file == nullptr || file->getStatus().wasOk());
    out.reset();
    return ok;
}
