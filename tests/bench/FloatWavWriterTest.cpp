/*
 * Checks a stereo float WAV writer from both ends. One test streams uneven blocks through it,
 * keeps its own copy of the samples, finishes the file and compares what JUCE reads back; the
 * other expects refusals for an oversized write and for streams that never opened.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "bench/render/FloatWavWriter.h"

namespace
{
juce::File scratchFile (const char* name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, ".wav");
}
} // namespace

// Blocks of random lengths, some longer than the writer's own chunk, read back by the
// framework's reader sample by sample.
TEST (FloatWavWriter, FramesReadBackAsWritten)
{
    // The fixed seed repeats the same lengths and samples on each run, so a failing index can be
    // reproduced.
    juce::Random random (2718);
    const auto file = scratchFile ("float-wav-writer");
    std::vector<float> left, right;
    {
        FloatWavWriter writer (file.createOutputStream(), 48000.0);
        ASSERT_TRUE (writer.openedOk());
        for (int block = 0; block < 40; ++block)
        {
            // Blocks 4, 13, 22 and 31 are empty, so a zero-length write must succeed; blocks 7, 20
            // and 33 hold at least 150000 frames, and the rest 1 to 700.
            const int n = block % 9 == 4 ? 0 : block % 13 == 7 ? 150000 + random.nextInt (1000) : 1 + random.nextInt (700);
            std::vector<float> l ((size_t) n), r ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
                r[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
            }
            ASSERT_TRUE (writer.write (l.data(), r.data(), n));
            left.insert (left.end(), l.begin(), l.end());
            right.insert (right.end(), r.begin(), r.end());
        }
        ASSERT_TRUE (writer.finish());
    }

    juce::FileInputStream raw (file);
    ASSERT_TRUE (raw.openedOk());
    raw.skipNextBytes (4);
    // The RIFF size leaves out its own 8-byte header. Going through uint32 keeps a size above 2
    // GiB from turning negative.
    EXPECT_EQ ((juce::int64) (juce::uint32) raw.readInt(), file.getSize() - 8);

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_TRUE (reader->usesFloatingPointData);
    ASSERT_EQ (reader->lengthInSamples, (juce::int64) left.size());

    juce::AudioBuffer<float> back (2, (int) left.size());
    ASSERT_TRUE (reader->read (&back, 0, (int) left.size(), 0, true, true));
    for (size_t i = 0; i < left.size(); ++i)
    {
        // Exact equality is intended: 32-bit floats are stored without rounding.
        ASSERT_EQ (back.getSample (0, (int) i), left[i]) << i;
        ASSERT_EQ (back.getSample (1, (int) i), right[i]) << i;
    }
    // The reader owns the input stream, and Windows won't delete a file that is still open.
    reader.reset();
    file.deleteFile();
}

TEST (FloatWavWriter, RefusesWhatAWavFileCannotCountOrHold)
{
    const auto file = scratchFile ("float-wav-writer-bounds");
    FloatWavWriter writer (file.createOutputStream(), 48000.0);
    ASSERT_TRUE (writer.openedOk());
    // 16 GiB of frames: refused before a sample is read.
    EXPECT_FALSE (writer.write (nullptr, nullptr, std::numeric_limits<int>::max()));
    // The refused write must also make finish fail.
    EXPECT_FALSE (writer.finish());

    EXPECT_FALSE (FloatWavWriter (nullptr, 48000.0).openedOk());
    EXPECT_FALSE (FloatWavWriter (file.getSiblingFile ("no-such-folder").getChildFile ("x.wav").createOutputStream(), 48000.0).openedOk());
    file.deleteFile();
}
