#include <gtest/gtest.h>

#include <iostream>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "host/ardour/ExportComparison.h"

// Checks an export that the host made of a session playing pads 1 to 16 (notes 36 to 51) against
// the built VST3 module's own render of the same notes with the same pad settings. Only the host
// run (./test --hosts) runs it, naming the export in VANTOR_HOST_EXPORT; the suite leaves it out.

#if defined(VANTOR_VST3_MODULE)

namespace
{
// In step with pad-notes.lua and session.lua.
constexpr double sampleRate = 48000.0;
constexpr int firstNote = 24000;
constexpr int spacing = 96000;
constexpr int noteLength = 24000;
constexpr int exportLength = 33 * 48000;
constexpr int blockSize = 1024;

const struct
{
    const char* name;
    float value;
} padSettings[] = {
    { "5: Volume", (60.0f - 12.0f) / 66.0f },
    { "12: Pan", 0.0f },
};

std::unique_ptr<juce::AudioPluginInstance> loadModule()
{
    juce::VST3PluginFormat format;
    const auto bundle = juce::File (VANTOR_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.size() != 1)
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioBuffer<float> readExport (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples > 10 * exportLength)
        return {};
    EXPECT_EQ (reader->sampleRate, sampleRate);
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

float process (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    block.clear();
    instance.processBlock (block, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    return juce::jmax (block.getMagnitude (0, 0, blockSize), block.getMagnitude (1, 0, blockSize));
}

// The same notes at the same samples through the module, in the host's block size.
juce::AudioBuffer<float> renderReference (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> block (instance.getTotalNumOutputChannels(), blockSize);

    // The factory kit's samples load in the background: play until the kick sounds, then let it end.
    bool loaded = false;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! loaded && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 36), blockSize / 2);
        loaded = process (instance, block, midi) > 0.0f;
    }
    EXPECT_TRUE (loaded) << "the factory kit did not load";

    int silentBlocks = 0;
    for (int i = 0; i < 20 * (int) sampleRate / blockSize && silentBlocks < 100; ++i)
    {
        juce::MidiBuffer none;
        silentBlocks = process (instance, block, none) == 0.0f ? silentBlocks + 1 : 0;
    }
    EXPECT_EQ (silentBlocks, 100) << "the kick does not end";

    juce::AudioBuffer<float> reference (2, exportLength);
    for (int start = 0; start < exportLength; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, exportLength - start);
        juce::MidiBuffer midi;
        for (int pad = 0; pad < 16; ++pad)
        {
            const auto on = firstNote + pad * spacing, off = on + noteLength;
            if (on >= start && on < start + length)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) 100), on - start);
            if (off >= start && off < start + length)
                midi.addEvent (juce::MidiMessage::noteOff (1, 36 + pad), off - start);
        }
        process (instance, block, midi);
        for (int channel = 0; channel < 2; ++channel)
            reference.copyFrom (channel, start, block, channel, 0, length);
    }
    instance.releaseResources();
    return reference;
}
} // namespace

TEST (ArdourSession, ExportMatchesTheModulesRenderPadByPad)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("VANTOR_HOST_EXPORT", {});
    if (path.isEmpty())
        GTEST_SKIP() << "no export named in VANTOR_HOST_EXPORT";

    const auto exported = readExport (juce::File (path));
    ASSERT_GT (exported.getNumSamples(), 0) << "cannot read " << path;

    auto instance = loadModule();
    ASSERT_NE (instance, nullptr);
    for (const auto& setting : padSettings)
    {
        juce::AudioProcessorParameter* found = nullptr;
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (64) == setting.name)
                found = parameter;
        ASSERT_NE (found, nullptr) << setting.name;
        found->setValueNotifyingHost (setting.value);
    }

    const auto reference = renderReference (*instance);

    std::vector<int> starts;
    for (int pad = 0; pad < 16; ++pad)
        starts.push_back (firstNote + pad * spacing);
    const vantor::test::ExportComparison comparison (exported, reference, starts, spacing);

    std::cout << comparison.describe();
    // The render has the changed pad settings, so a setting the host lost or garbled shows as a
    // pad at the wrong level or on the wrong side.
    EXPECT_TRUE (comparison.problems().isEmpty()) << comparison.problems().joinIntoString ("\n");
}

#endif
