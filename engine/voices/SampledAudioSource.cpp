#include "engine/voices/SampledAudioSource.h"

#include "engine/dsp/VectorMath.h"

#include <algorithm>
#include <cstring>

namespace
{
// A block's few hundred bytes, four samples at a time in the width its readers load them:
// a library copy stores wider, which the resampler's filter reading them at once would wait on.
void copySamples (const float* in, int count, float* out) noexcept
{
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        VectorMath::Float4 v;
        std::memcpy (&v, in + i, sizeof v);
        std::memcpy (out + i, &v, sizeof v);
    }

    for (; i < count; ++i)
        out[i] = in[i];
}

void fetchLine (const float* at) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    // As an instruction of its own: the optimiser drops a loop of prefetch builtins, which it
    // takes to have no effect.
    asm volatile ("prefetcht0 %0" : : "m" (*at));
#else
    __builtin_prefetch (at);
#endif
}

// Asks for samples [from, to) of a channel, a block before they are read: a voice reads too
// few cache lines at a time for the processor to see a stream and fetch ahead by itself.
void fetchAhead (const float* in, int from, int to) noexcept
{
    constexpr int perLine = 16;

    for (int i = std::max (0, from); i < to; i += perLine)
        fetchLine (in + i);

    if (to > from && to > 0)
        fetchLine (in + to - 1);
}
} // namespace

void SampledAudioSource::setSample (std::shared_ptr<const SampleBuffer> newSample, bool playReversed)
{
    sample = std::move (newSample);
    reversed = playReversed;
    readPosition = 0;
}

void SampledAudioSource::setRange (int start, int end) noexcept
{
    if (sample == nullptr)
        return;

    rangeStart = start;
    rangeEnd = std::min (end, sample->getNumSamples());

    if (rangeEnd < rangeStart)
        rangeStart = rangeEnd;
}

void SampledAudioSource::setNextReadPosition (juce::int64 newPosition)
{
    // A negative position would read before the buffer.
    readPosition = std::max<juce::int64> (0, newPosition);
}

juce::int64 SampledAudioSource::getTotalLength() const
{
    return sample != nullptr ? sample->getNumSamples() : 0;
}

void SampledAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (sample == nullptr || info.numSamples <= 0)
        return;

    auto& destination = *info.buffer;
    const int s = info.startSample;
    const int n = info.numSamples;
    const int outputs = destination.getNumChannels();
    const int inputs = sample->getNumChannels();
    const int length = sample->getNumSamples();

    // The range is clamped to the sample when set; the length bound also covers a range
    // left over from a longer sample.
    const juce::int64 end = std::min<juce::int64> (rangeEnd, length);
    const int available = (int) std::clamp<juce::int64> (end - readPosition, 0, n);
    const int p = (int) std::min<juce::int64> (readPosition, length);

    if (inputs == 0)
    {
        destination.clear (s, n);
        readPosition += available;
        return;
    }

    // The block after this one, as read in the same direction.
    const int nextFrom = reversed ? length - p - available - n : p + available;
    const int nextTo = std::min (length, nextFrom + n);

    if (outputs == 1 && inputs > 1)
    {
        // A mono voice hears every channel of the sample, each at 1 / channel count.
        const float gain = 1.0f / (float) inputs;
        float* out = destination.getWritePointer (0, s);
        std::fill_n (out, n, 0.0f);

        for (int channel = 0; channel < inputs; ++channel)
        {
            const float* in = sample->getReadPointer (channel);

            if (reversed)
                for (int j = 0; j < available; ++j)
                    out[j] += gain * in[length - 1 - p - j];
            else
                for (int j = 0; j < available; ++j)
                    out[j] += gain * in[p + j];

            fetchAhead (in, nextFrom, nextTo);
        }
    }
    else
    {
        // Output channel k reads sample channel k; a mono sample feeds every output, and
        // sample channels beyond the outputs are not heard.
        for (int channel = 0; channel < outputs; ++channel)
        {
            const float* in = sample->getReadPointer (channel < inputs ? channel : 0);
            float* out = destination.getWritePointer (channel, s);

            if (reversed)
            {
                std::copy_n (in + (length - p - available), available, out);
                std::reverse (out, out + available);
            }
            else
            {
                copySamples (in + p, available, out);
            }

            if (channel < inputs)
                fetchAhead (in, nextFrom, nextTo);

            std::fill (out + available, out + n, 0.0f);
        }
    }

    readPosition += available;
}
