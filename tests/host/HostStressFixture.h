#pragma once

// Hosts the built plug-in modules through the framework's own hosting, as a host would, and
// plays them: blocks of changing sizes, note storms, and a check of every output sample.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/TestEnvironment.h"
#include "ui/toolkit/ToolkitFixtures.h"

#if defined(VANTOR_VST3_MODULE) && defined(VANTOR_VST_MODULE)

namespace vantor::test::hosting
{
enum class Format
{
    vst3,
    vst2
};

inline const char* nameOf (Format format)
{
    return format == Format::vst3 ? "VST3" : "VST 2.4";
}

inline std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format format)
{
    if (format == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::VSTPluginFormat>();
}

inline juce::String modulePath (Format format)
{
    // The VST3 bundle folder lies three levels above the module binary.
    if (format == Format::vst3)
        return juce::File (VANTOR_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    return VANTOR_VST_MODULE;
}

// The module's description, scanned once per format as a host scans once.
inline const juce::PluginDescription* describe (Format format)
{
    static std::unique_ptr<juce::PluginDescription> descriptions[2];
    auto& description = descriptions[(int) format];
    if (description == nullptr)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        makeFormat (format)->findAllTypesForFile (types, modulePath (format));
        if (types.size() != 1)
            return nullptr;
        description = std::make_unique<juce::PluginDescription> (*types[0]);
    }
    return description.get();
}

inline std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate = 48000.0, int blockSize = 512)
{
    const auto* description = describe (format);
    if (description == nullptr)
        return nullptr;
    juce::String error;
    return makeFormat (format)->createInstanceFromDescription (*description, sampleRate, blockSize, error);
}

// The state document the module itself writes, taken out of the host's wrapping of it: VST3
// hosting wraps the component's data as base 64 in XML, VST 2.4 hosting in a bank chunk.
inline juce::String documentText (juce::AudioPluginInstance& instance, Format format)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);

    if (format == Format::vst3)
    {
        const auto head = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        juce::MemoryBlock component;
        if (head == nullptr || head->getChildByName ("IComponent") == nullptr
            || ! component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()))
            return {};
        return component.toString();
    }

    // "CcnK", size, "FBCh", version, id, version, programs, 128 reserved bytes, chunk size, chunk.
    constexpr size_t chunkOffset = 160;
    if (block.getSize() < chunkOffset || std::memcmp (block.getData(), "CcnK", 4) != 0)
        return {};
    const auto size = (size_t) juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + chunkOffset - 4);
    if (size > block.getSize() - chunkOffset)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + chunkOffset, (int) size);
}

// Restores a state document, wrapped as the host's own state would wrap it.
inline void setDocumentText (juce::AudioPluginInstance& instance, Format format, const juce::String& text)
{
    const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    juce::MemoryBlock block;

    if (format == Format::vst3)
    {
        juce::XmlElement head ("VST3PluginState");
        head.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (head, block);
    }
    else
    {
        juce::MemoryBlock current;
        instance.getStateInformation (current);
        constexpr size_t chunkOffset = 160;
        if (current.getSize() < chunkOffset)
            return;
        block.append (current.getData(), chunkOffset);
        block.append (bytes.getData(), bytes.getSize());
        auto* head = static_cast<juce::uint8*> (block.getData());
        const auto writeBigEndian = [] (juce::uint8* at, size_t value) {
            for (int i = 0; i < 4; ++i)
                at[i] = (juce::uint8) (value >> (8 * (3 - i)));
        };
        writeBigEndian (head + 4, block.getSize() - 8);
        writeBigEndian (head + chunkOffset - 4, bytes.getSize());
    }

    instance.setStateInformation (block.getData(), (int) block.getSize());
}

// The module's editor in a window on the (virtual) screen; the module attaches its view and
// runs its messages on the host's thread while it is open.
struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& processor) : instance (processor)
    {
        tolerateXErrors();
        editor.reset (instance.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpFor (300);
    }

    ~OpenEditor()
    {
        if (editor != nullptr)
        {
            editor->removeFromDesktop();
            instance.editorBeingDeleted (editor.get());
            editor.reset();
        }
        pumpFor (50);
    }

    juce::AudioPluginInstance& instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Pads 0 to 15 on notes 36 to 51.
constexpr int firstPadNote = 36;
constexpr int numPads = 16;

// Notes for one block: hits on every pad, several in the same block and at the same sample,
// retriggers of a pad already playing, and note-offs for gated pads.
inline void addNoteStorm (juce::MidiBuffer& midi, juce::Random& random, int numSamples, int hits)
{
    for (int i = 0; i < hits; ++i)
    {
        const int pad = random.nextInt (numPads);
        const int position = random.nextInt (4) == 0 ? 0 : random.nextInt (numSamples);
        const auto velocity = (juce::uint8) (1 + random.nextInt (127));
        midi.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), firstPadNote + pad, velocity), position);
        if (random.nextBool())
            midi.addEvent (juce::MidiMessage::noteOff (1, firstPadNote + random.nextInt (numPads)), random.nextInt (numSamples));
    }
    if (random.nextInt (50) == 0)
        midi.addEvent (juce::MidiMessage::allNotesOff (1), random.nextInt (numSamples));
}

// Plays one hosted instance and checks every sample it gives: finite, and within what 16
// voices at full volume can add up to.
class Player
{
public:
    static constexpr float loudestPossible = 64.0f;

    Player (juce::AudioPluginInstance& p, int capacity) : instance (p), buffer (juce::jmax (2, p.getTotalNumOutputChannels()), capacity) {}

    // Renders one block, the host's buffer sized to the instance's outputs now.
    void render (int numSamples, juce::MidiBuffer& midi)
    {
        buffer.setSize (instance.getTotalNumOutputChannels(), numSamples, false, false, true);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        instance.processBlock (buffer, midi);
        const auto millis = juce::Time::getMillisecondCounterHiRes() - start;
        if (millis > longestMs)
        {
            longestMs = millis;
            longestBlock = numSamples;
        }
        ++blocks;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < numSamples; ++i)
            {
                const float sample = samples[i];
                if (! std::isfinite (sample) || std::abs (sample) > loudestPossible)
                    ++wrongSamples;
                else if (std::abs (sample) > loudest)
                {
                    loudest = std::abs (sample);
                    loudestChannel = channel;
                }
            }
        }
    }

    void renderStorm (int numSamples, juce::Random& random, int hits)
    {
        juce::MidiBuffer midi;
        addNoteStorm (midi, random, numSamples, hits);
        render (numSamples, midi);
    }

    // A hit on every pad: a pad keeps in the state that it was played.
    void renderEveryPad (int numSamples)
    {
        juce::MidiBuffer midi;
        for (int pad = 0; pad < numPads; ++pad)
            midi.addEvent (juce::MidiMessage::noteOn (1, firstPadNote + pad, (juce::uint8) 100), 0);
        render (numSamples, midi);
    }

    // Plays the kick until it sounds: the module's factory kit loads its samples in the background.
    bool waitForKit (int numSamples = 512, int timeoutMs = 10000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) (timeoutMs * slowBuildFactor);
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, firstPadNote, (juce::uint8) 100), 0);
            render (numSamples, midi);
            if (buffer.getMagnitude (0, numSamples) > 0.0f)
                return true;
            pumpFor (20);
        }
        return false;
    }

    juce::AudioPluginInstance& instance;
    juce::AudioBuffer<float> buffer;
    int blocks = 0;
    int wrongSamples = 0;
    float loudest = 0.0f;
    int loudestChannel = -1;
    double longestMs = 0.0;
    int longestBlock = 0;
};

// A block length from 32 to 1,024 samples, most often one a host would pick.
inline int randomBlockLength (juce::Random& random, int longest = 1024)
{
    static const int usual[] = { 32, 64, 128, 256, 512, 1024 };
    const int length = random.nextBool() ? usual[random.nextInt (6)] : 32 + random.nextInt (longest - 31);
    return juce::jmin (length, longest);
}

// Plays on a thread of its own, as a host's audio thread does, until stopped.
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& instance, int longestBlock, int hitsPerBlock, juce::int64 seed)
        : player (instance, longestBlock), longest (longestBlock), hits (hitsPerBlock), random (seed)
    {
        thread = std::thread ([this] {
            while (! stopping.load())
            {
                player.renderStorm (randomBlockLength (random, longest), random, random.nextInt (hits + 1));
                rendered.fetch_add (1);
            }
        });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    // Waits (running the host's message loop) until the thread has rendered that many more blocks.
    bool waitForBlocks (int count, int timeoutMs = 10000)
    {
        const int target = rendered.load() + count;
        return pumpUntil ([&] { return rendered.load() >= target; }, timeoutMs);
    }

    // Read after stop().
    Player player;

private:
    const int longest, hits;
    juce::Random random;
    std::atomic<bool> stopping { false };
    std::atomic<int> rendered { 0 };
    std::thread thread;
};
// Each module with its editor closed and open.
struct Setting
{
    Format format;
    bool editorOpen;
};

inline std::string settingName (const testing::TestParamInfo<Setting>& info)
{
    return std::string (info.param.format == Format::vst3 ? "Vst3" : "Vst2") + (info.param.editorOpen ? "EditorOpen" : "EditorClosed");
}

inline const Setting allSettings[] = { { Format::vst3, false }, { Format::vst3, true }, { Format::vst2, false }, { Format::vst2, true } };

// One hosted instance per test, its editor open when the setting says so.
class HostedInstanceTest : public testing::TestWithParam<Setting>
{
protected:
    void SetUp() override
    {
        instance = load (GetParam().format);
        ASSERT_NE (instance, nullptr) << nameOf (GetParam().format);
        if (GetParam().editorOpen)
        {
            editor = std::make_unique<OpenEditor> (*instance);
            ASSERT_NE (editor->editor, nullptr);
        }
    }

    void TearDown() override
    {
        editor.reset();
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<OpenEditor> editor;
};

} // namespace vantor::test::hosting

#endif
