// The kit reader on a kit manifest: the input is packed as "kit1.xml" into a sound archive beside
// one small sample, so every mutation reaches the manifest's reading instead of the archive's.

#include "fuzz/FuzzSupport.h"
#include "fuzz/KitExercise.h"

#include "state/kits/KitArchiveWriter.h"

namespace
{
juce::MemoryBlock makeSampleBytes()
{
    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    // The writer owns its stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> audio (1, 64);
    for (int i = 0; i < 64; ++i)
        audio.setSample (0, i, i % 8 < 4 ? 0.5f : -0.5f);
    writer->writeFromAudioSampleBuffer (audio, 0, 64);
    writer.reset();
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& environment = vantor::fuzz::Environment::get();
    static const juce::MemoryBlock sample = makeSampleBytes();

    const auto file = environment.scratch().getChildFile ("manifest.vantor");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        KitArchiveWriter archive (out);
        juce::MemoryInputStream manifest (data, size, false);
        juce::MemoryInputStream sampleStream (sample, false);
        const auto time = juce::Time (2024, 0, 1, 0, 0);
        if (! archive.addEntry (manifest, Kit::manifestName, time)
            || ! archive.addEntry (sampleStream, juce::String (Kit::samplesPrefix) + "a.wav", time) || ! archive.finish())
            return 0;
    }
    vantor::fuzz::exerciseKitFile (file);
    return 0;
}
