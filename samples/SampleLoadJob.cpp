#include "samples/SampleLoadJob.h"

#include <cmath>
#include <limits>

#include "samples/SampleResource.h"

SampleLoadJob::SampleLoadJob (std::shared_ptr<Result> r, juce::String jobName)
    : juce::ThreadPoolJob (std::move (jobName)), result (std::move (r))
{
}

juce::ThreadPoolJob::JobStatus SampleLoadJob::runJob()
{
    if (! load (*result, [this] { return shouldExit(); }))
        return jobHasFinished; // stopped: the resource stays as it was and hears nothing

    const std::lock_guard<std::mutex> guard (result->ownerLock);
    if (result->owner != nullptr)
        result->owner->triggerAsyncUpdate();
    return jobHasFinished;
}

std::optional<int> SampleLoadJob::findLeadingSilence (const juce::AudioBuffer<float>& buffer, double sampleRate, juce::int64 length)
{
    const auto window = (int) std::min<juce::int64> ({ (juce::int64) std::llround (sampleRate * 5000.0), length,
                                                       (juce::int64) buffer.getNumSamples() });
    std::optional<int> first;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* data = buffer.getReadPointer (c);
        for (int i = 0; i < window && (! first || i < *first); ++i)
            if (std::abs (data[i]) > 0.0022f)
            {
                first = i;
                break;
            }
    }
    return first;
}

bool SampleLoadJob::load (Result& r, const std::function<bool()>& shouldStop)
{
    // Neighbours first, so paging works even when the sample itself fails.
    if (r.resolveContext)
    {
        const bool useBound = ! r.source.isFile() || r.source.isInAppDataSamplesFolder();
        const FilePath f = useBound ? r.file : r.source.getFilePath();
        if (! f.isEmpty() && f.exists())
            r.locationContext = makeLocationContext (f, SampleSource (f).getSiblingSamples());
    }

    auto fail = [&r] (SampleSource::LoadErrorType error) {
        r.failed = true;
        r.loaded = false;
        r.loadError = error;
        return true;
    };

    auto error = SampleSource::LoadErrorType::noError;
    auto stream = r.source.createInputStream (&error);
    if (stream == nullptr)
        return fail (error == SampleSource::LoadErrorType::noError ? SampleSource::LoadErrorType::cannotOpen : error);

    const auto totalBytes = stream->getTotalLength();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr || reader->lengthInSamples < 1 || reader->numChannels < 1)
        return fail (SampleSource::LoadErrorType::entryUnreadable);

    // The buffer and the voices index frames with int.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() || reader->numChannels > 64
        || ! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate))
        return fail (SampleSource::LoadErrorType::entryUnreadable);

    const auto length = reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    try
    {
        r.buffer.setSize (channels, (int) length, false, false, false);
    }
    catch (const std::bad_alloc&)
    {
        r.buffer.setSize (0, 0);
        return fail (SampleSource::LoadErrorType::entryUnreadable);
    }

    for (juce::int64 p = 0; p < length; p += 512)
    {
        if (shouldStop())
            return false;
        const int n = (int) std::min<juce::int64> (512, length - p);
        reader->read (&r.buffer, (int) p, n, p, true, true);
        r.samplesRead.store (p + n, std::memory_order_release);
    }

    r.details.length = length;
    r.details.sampleRate = reader->sampleRate;
    r.details.bitsPerSample = (int) reader->bitsPerSample;
    reader.reset();

    juce::MD5 digest;
    if (auto again = r.source.createInputStream (nullptr))
        digest = juce::MD5 (*again);
    r.details.md5 = digest;
    r.details.fileSize = totalBytes;
    r.leadingSilence = findLeadingSilence (r.buffer, r.details.sampleRate, length);
    r.failed = false;
    r.loaded = true;
    r.loadError = SampleSource::LoadErrorType::noError;
    return true;
}
