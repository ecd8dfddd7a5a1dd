/*
 * Gives playback tests a complete processor whose pads play generated samples, with no files or
 * loading in between. A test adds pads, sets their parameters, builds MIDI and renders blocks,
 * then looks at the returned audio or at the voices. The dispatcher and the state tree belong to
 * the one processor, so what a pad or parameter call changes is heard in the next rendered block.
 */
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "engine/AudioProcessor.h"
#include "engine/pads/MuteState.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/PreviewVoice.h"
#include "engine/voices/SampledVoice.h"
#include "engine/voices/VoiceDispatcher.h"
#include "state/document/StateIdentifiers.h"
#include "support/GroupTrees.h"

namespace vantor::test
{
// A real processor at 48 kHz whose pads get generated samples handed straight to their sounds.
class PadPlayback : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int numOutputChannels = 32;

    void SetUp() override { prepare (512); }

    void prepare (int blockSize)
    {
        // The rate and block size are set first so that the processor's own getters agree with
        // what prepareToPlay receives. Tests may call this again for another block size.
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    VoiceDispatcher& dispatcher() { return processor.getVoiceDispatcher(); }
    juce::ValueTree sounds() { return processor.getState().getChildWithName (StateIdentifiers::sounds); }

    static std::shared_ptr<juce::AudioBuffer<float>> constant (float value, int length, int channels = 1)
    {
        auto b = std::make_shared<juce::AudioBuffer<float>> (channels, length);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b->getWritePointer (c), value, length);
        return b;
    }

    // A "sound" element for the pad (appended to the state) whose sound gets the sample.
    std::shared_ptr<SampledSound> addPad (int pad, std::shared_ptr<juce::AudioBuffer<float>> sample = constant (0.5f, 48000),
                                          std::function<void (juce::ValueTree&)> configure = {})
    {
        // Whatever choke group the new element brings is removed, so a pad chokes nothing unless
        // configure adds a group. Configure runs before the append, and the processor therefore
        // meets the finished element.
        auto element = SampledSound::makeSoundTree (pad, {});
        element.removeChild (element.getChildWithName (StateIdentifiers::chokeGroup), nullptr);
        if (configure)
            configure (element);
        sounds().appendChild (element, nullptr);
        // The sound exists as soon as the element is appended, without pumping messages. The check
        // is an expectation with a null test because this function returns a value, which a fatal
        // assertion does not allow.
        auto sound = dispatcher().getSound (pad);
        EXPECT_NE (sound, nullptr);
        if (sound != nullptr)
            sound->completeLoad (SampledSound::LoadedSample { sample, rate, 24, {}, 0, {}, false });
        return sound;
    }

    static void addGroup (juce::ValueTree& element, const juce::Identifier& type, std::initializer_list<int> pads)
    {
        element.appendChild (makeGroup (type, pads), nullptr);
    }

    void setParameter (int pad, const juce::String& identifier, float value)
    {
        auto* p = processor.getParameterState().getParameter (makePadParameterId (pad, identifier));
        ASSERT_NE (p, nullptr);
        // The value comes in the parameter's own units, such as dB for volume, and is normalised
        // because the host interface takes 0 to 1.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // One block through the processor; the MIDI buffer holds the outgoing MIDI afterwards.
    juce::AudioBuffer<float> render (juce::MidiBuffer& midi, int numSamples)
    {
        juce::AudioBuffer<float> out (numOutputChannels, numSamples);
        out.clear();
        processor.processBlock (out, midi);
        return out;
    }

    juce::AudioBuffer<float> render (int numSamples)
    {
        juce::MidiBuffer midi;
        return render (midi, numSamples);
    }

    static juce::MidiBuffer noteOn (int pad, int velocity = 127, int position = 0)
    {
        juce::MidiBuffer midi;
        // Pad 0 answers to note 36, so pad 5 is sent as note 41.
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) velocity), position);
        return midi;
    }

    int busyVoicesOf (int pad)
    {
        int n = 0;
        // Busy is tested first because the sound is dereferenced straight after it.
        for (auto& v : dispatcher().getVoices())
            if (v->isBusy() && v->getSound()->getSlot() == pad)
                ++n;
        return n;
    }

    static int firstNonZero (const juce::AudioBuffer<float>& b, int channel)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (channel, i) != 0.0f)
                return i;
        // Minus one means the channel is silent throughout, which keeps it apart from a sound that
        // starts at sample 0.
        return -1;
    }

    AudioProcessor processor { false, false };
};
// The same, for tests that run blocks or parameter changes on other threads.
class PadPlaybackThreaded : public PadPlayback
{
};
} // namespace vantor::test
