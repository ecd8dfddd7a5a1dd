/*
 * Streams a sound file through a buffering reader, resamples it and mixes it into the caller's
 * buffer. The constructor opens the reader, and prepareToPlay must then size the work buffers,
 * since rendering returns early while they are empty. renderNextBlock splits a block into pieces,
 * and renderPiece reads, interpolates, fades and adds each one. Atomics carry the position, the
 * stop request and the end between threads.
 */
#include "engine/voices/PreviewVoice.h"

#include <cmath>

#include "engine/AudioProcessor.h"
#include "engine/core/ApproximatelyEqual.h"
#include "engine/core/LogLine.h"
#include "engine/voices/VoiceDispatcher.h"

PreviewVoice::PreviewVoice (const SampleSource& sampleSource, VoiceDispatcher* dispatcher)
    : source (sampleSource), processor (dispatcher != nullptr ? &dispatcher->getProcessor() : nullptr)
{
    for (auto& i : interpolators)
        i.reset();

    fade.setCurrentAndTargetValue (1.0f);

    if (processor == nullptr)
        return;

    auto stream = source.createInputStream();

    if (stream == nullptr)
    {
        VANTOR_LOG (2) << "Couldn't create input stream";
        return;
    }

    std::unique_ptr<juce::AudioFormatReader> fileReader (processor->getFormatManager().createReaderFor (std::move (stream)));

    if (fileReader == nullptr)
    {
        VANTOR_LOG (2) << "Couldn't create reader";
        return;
    }

    // Registered only once a reader exists; the flag lets the destructor skip the removal after an
    // earlier return.
    processor->getUIChannelConsumer().addChannel (&channel);
    registered = true;
    sourceSampleRate = fileReader->sampleRate;
    numChannels = (int) fileReader->numChannels;
    length = fileReader->lengthInSamples;
    const int toBuffer = 2 * (int) std::nearbyint (sourceSampleRate);
    reader = std::make_unique<juce::BufferingAudioReader> (fileReader.release(), dispatcher->getPreviewThread(), juce::jmax (1, toBuffer));

    // Wait once for the first block; later reads never wait.
    reader->setReadTimeout (100);
    float first = 0.0f;
    float* channels[] = { &first };
    reader->read (channels, 1, 0, 1);
    reader->setReadTimeout (0);
}

PreviewVoice::~PreviewVoice()
{
    if (registered)
        processor->getUIChannelConsumer().removeChannel (&channel);
    channel.setTarget (nullptr);
}

void PreviewVoice::prepareToPlay (double sampleRate, int blockSize)
{
    // The negated comparison rejects a NaN rate too.
    if (reader == nullptr || ! (sampleRate > 0.0) || blockSize <= 0)
        return;

    deviceSampleRate = sampleRate;
    // Source frames per output frame: 44100 Hz on a 48000 Hz device gives 0.91875, so a block of
    // 512 needs ceil (470.4) + 8 = 479 input frames.
    ratio = sourceSampleRate / sampleRate;
    // At most two, one for each interpolator; further channels of the file are not heard.
    const int channels = juce::jlimit (1, 2, numChannels);
    const int readLength = (int) std::ceil (blockSize * ratio) + lookAhead;

    if (readBuffer.getNumChannels() != channels || readBuffer.getNumSamples() != readLength)
        readBuffer.setSize (channels, readLength);
    if (outputBuffer.getNumChannels() != channels || outputBuffer.getNumSamples() != blockSize)
        outputBuffer.setSize (channels, blockSize);
}

float PreviewVoice::getProgress() const noexcept
{
    return length > 0 ? (float) ((double) readPosition.load() / (double) length) : 0.0f;
}

void PreviewVoice::renderNextBlock (juce::AudioBuffer<float>& output, int numSamples)
{
    if (reader == nullptr || readBuffer.getNumSamples() == 0)
        return;

    // A block longer than prepared (hosts send them) plays in pieces of the prepared length.
    numSamples = juce::jmin (numSamples, output.getNumSamples());
    const int longest = outputBuffer.getNumSamples();

    for (int done = 0; done < numSamples && longest > 0 && ! finishedFlag.load();)
    {
        const int piece = juce::jmin (numSamples - done, longest);
        renderPiece (output, done, piece);
        done += piece;
    }
}

void PreviewVoice::renderPiece (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // The position moves on only by what the interpolator consumed, so the look-ahead frames are
    // read again for the next piece.
    const auto position = readPosition.load();
    const int channels = readBuffer.getNumChannels();
    reader->read (readBuffer.getArrayOfWritePointers(), channels, position, readBuffer.getNumSamples());

    outputBuffer.clear();
    int used = 0;

    for (int c = 0; c < channels; ++c)
        used = interpolators[(size_t) c].process (ratio, readBuffer.getReadPointer (c), outputBuffer.getWritePointer (c), numSamples,
                                                 readBuffer.getNumSamples(), 0);

    // The interpolator may have fed zeros past the end; the position stops there.
    const auto newPosition = juce::jmin (length, position + (juce::int64) used);
    readPosition.store (newPosition);

    // This looks at the fade before the piece's own gain is applied, so a stopped preview ends in
    // the piece after its ramp reached zero.
    if (newPosition >= length || approximatelyEqual (fade.getCurrentValue(), 0.0f))
    {
        finishedFlag = true;
        channel.post (&PreviewVoice::announceEnd);
    }

    outputBuffer.applyGain (0, numSamples, gain);

    // Starts the ramp once: later pieces find it still smoothing or its target already at zero.
    if (stopRequested.load() && ! fade.isSmoothing() && fade.getTargetValue() != 0.0f)
    {
        // 240 steps at 48000 Hz, or fewer when the file ends sooner: 100 source frames left at
        // ratio 0.91875 give 109.
        const int steps = juce::jmin ((int) std::nearbyint (0.005 * deviceSampleRate),
                                      (int) std::ceil ((double) (length - newPosition) / ratio));

        if (steps > 0)
        {
            fade.reset (steps);
            fade.setTargetValue (0.0f);
        }
        else
        {
            fade.setCurrentAndTargetValue (0.0f);
        }
    }

    fade.applyGain (outputBuffer, numSamples);

    // A mono file feeds every output. With two channels, output 1 takes the second and all other
    // outputs take the first.
    for (int c = 0; c < output.getNumChannels(); ++c)
        output.addFrom (c, startSample, outputBuffer, (c == 1 && channels > 1) ? 1 : 0, 0, numSamples);
}
