#pragma once

#include "engine/MSEGEnvelope.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Passes its input through, multiplied by a breakpoint envelope whose time counts in seconds
// of the input's own sample rate. The owner writes input, sampleRate, position and the
// envelope's points directly at each note start.
template <std::size_t N>
class FadeAudioSource : public juce::AudioSource
{
public:
    ~FadeAudioSource() override = default;

    void prepareToPlay (int samplesPerBlockExpected, double rate) override
    {
        if (input != nullptr)
            input->prepareToPlay (samplesPerBlockExpected, rate);
    }

    void releaseResources() override
    {
        if (input != nullptr)
            input->releaseResources();
    }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        if (input != nullptr)
            input->getNextAudioBlock (info);

        const int n = info.numSamples;
        const double t0 = position / sampleRate;
        const double t1 = (position + (double) n) / sampleRate;

        if (n > 0)
            for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
                envelope.renderRange (info.buffer->getWritePointer (channel, info.startSample), (std::uint64_t) n, t0, t1);

        position += n;
    }

    juce::AudioSource* input = nullptr;
    double sampleRate = 44100.0;
    int position = 0;
    MSEGEnvelope<N> envelope;
};
