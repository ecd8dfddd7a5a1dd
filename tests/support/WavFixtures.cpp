/*
 * Builds test signals in memory and carries them to and from WAV files. The generators start from
 * the cleared buffer that silence returns and put the same value on every channel of a frame, so a
 * fixture's channels are identical. write and read are two halves of a round trip through a file;
 * a file that cannot be opened shows up in their return values, so callers have to check those.
 */
#include "support/WavFixtures.h"

#include <cmath>

#include <juce_audio_formats/juce_audio_formats.h>

namespace vantor::test
{

juce::AudioBuffer<float> WavFixtures::silence (int channels, int frames)
{
    // A new AudioBuffer of a given size holds undefined samples. impulses and noiseBursts fill
    // only some frames and rely on the zeros set here for the rest.
    juce::AudioBuffer<float> buffer (channels, frames);
    buffer.clear();
    return buffer;
}

juce::AudioBuffer<float> WavFixtures::sine (int channels, int frames, double frequency, double sampleRate, float gain)
{
    auto buffer = silence (channels, frames);
    for (int i = 0; i < frames; ++i)
    {
        // The phase comes from the frame index in double precision, so no error builds up over
        // long buffers. 12000 Hz at 48000 with gain 0.5 gives about 0, 0.5, 0, -0.5.
        const auto value = gain * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, value);
    }
    return buffer;
}

juce::AudioBuffer<float> WavFixtures::impulses (int channels, int frames, const std::vector<int>& positions, float gain)
{
    auto buffer = silence (channels, frames);
    // Positions outside the buffer are skipped: with 100 frames, 99 is kept while -1 and 100 are
    // dropped.
    for (auto p : positions)
        if (p >= 0 && p < frames)
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, p, gain);
    return buffer;
}

juce::AudioBuffer<float> WavFixtures::noiseBursts (int channels, int frames, const std::vector<int>& positions,
                                                   int burstLength, float gain, juce::int64 seed)
{
    auto buffer = silence (channels, frames);
    // One generator serves the bursts in list order, so changing an early burst changes the noise
    // of the later ones.
    juce::Random random (seed);
    // Bursts are clipped to the buffer: position -10 with length 30 fills frames 0 to 19. Where
    // two overlap, the later one in the list overwrites.
    for (auto p : positions)
        for (int i = juce::jmax (0, p); i < juce::jmin (frames, p + burstLength); ++i)
        {
            const auto value = gain * (random.nextFloat() * 2.0f - 1.0f);
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, value);
        }
    return buffer;
}

bool WavFixtures::write (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample)
{
    // JUCE opens an existing file for appending, so an old file has to go first.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> WavFixtures::read (const juce::File& file, double* sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    // Set on success only; after a failed read the caller's variable keeps its value.
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return buffer;
}

} // namespace vantor::test
