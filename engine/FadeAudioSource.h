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

        // The envelope is evaluated once per sample for all channels, a few channels at a time.
        constexpr int group = 8;
        const int numChannels = info.buffer->getNumChannels();

        for (int first = 0; n > 0 && first < numChannels; first += group)
        {
            float* channels[group] {};
            const int count = std::min (group, numChannels - first);

            for (int c = 0; c < count; ++c)
                channels[c] = info.buffer->getWritePointer (first + c, info.startSample);

            envelope.renderRange (channels, count, (std::uint64_t) n, t0, t1);
        }

        position += n;
    }

    juce::AudioSource* input = nullptr;
    double sampleRate = 44100.0;
    int position = 0;
    MSEGEnvelope<N> envelope;
};
