#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/core/Object.h"
#include "state/locations/LocationContext.h"
#include "state/locations/SampleSource.h"

class SampleResource;

// Decodes one sample on the loading pool. Everything the job touches lives in its own shared
// result, so a resource that stops waiting for it can go without freeing memory still in use.
class SampleLoadJob : public juce::ThreadPoolJob, public Object
{
public:
    // What a successful load tells about the sample besides its audio; the resource keeps a copy.
    struct Details
    {
        int bitsPerSample = 16;
        double sampleRate = 0.0;
        juce::int64 length = 0;
        juce::MD5 md5;
        juce::int64 fileSize = 0;
    };

    struct Result
    {
        // What to load.
        SampleSource source;
        FilePath file;            // the bound on-disk file, if any
        bool resolveContext = false;

        // What the load found; read on the message thread after the completion post.
        juce::AudioBuffer<float> buffer;
        bool loaded = false;
        bool failed = false;
        SampleSource::LoadErrorType loadError = SampleSource::LoadErrorType::noError;
        Details details;
        std::optional<int> leadingSilence;
        std::optional<LocationContext> locationContext;
        std::atomic<juce::int64> samplesRead { 0 };
        // While loading: the frames expected (0 until known), and the lock the loader holds
        // whenever it (re)allocates or frees the buffer, so a view may copy the frames below
        // samplesRead under it.
        std::atomic<int> expectedLength { 0 };
        mutable std::mutex bufferLock;

        // The resource to notify; cleared by the resource's destructor.
        std::mutex ownerLock;
        SampleResource* owner = nullptr;
    };

    SampleLoadJob (std::shared_ptr<Result> result, juce::String jobName);

    juce::String getTypeName() const override { return "SampleLoadJob"; }

    JobStatus runJob() override;

    const std::shared_ptr<Result>& getResult() const noexcept { return result; }

    // A sample of up to this many bytes is read into memory whole, once, for decoding and its
    // digest alike; a larger one is streamed, and read again for the digest.
    static constexpr juce::int64 defaultWholeReadLimit = 64 * 1024 * 1024;
    // The most a loading thread keeps of its read block between samples.
    static constexpr size_t keptReadBytes = 1024 * 1024;

    // Decodes the source into the result; false when asked to stop. Any thread.
    static bool load (Result& result, const std::function<bool()>& shouldStop, juce::int64 wholeReadLimit = defaultWholeReadLimit);

    // Index of the first sample above the silence threshold within five thousand seconds.
    static std::optional<int> findLeadingSilence (const juce::AudioBuffer<float>& buffer, double sampleRate, juce::int64 length);

private:
    std::shared_ptr<Result> result;
};
