#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "engine/core/Object.h"
#include "samples/SampleLoadJob.h"
#include "state/locations/LocationContext.h"
#include "state/locations/LocationContextTarget.h"
#include "state/locations/SampleSource.h"

class SampleResourceRegistry;
class SliceHints;
class FileChangeListener;
class CloudFileDownload;

// One decoded sample, shared by every sound and view of its location. It decodes itself on the
// loading pool and reports on the message thread. Once loaded its buffer never changes, so the
// audio thread may read it for as long as it holds the resource.
class SampleResource : public Object,
                       public juce::AsyncUpdater,
                       public LocationContextTarget,
                       public std::enable_shared_from_this<SampleResource>
{
public:
    SampleResource (const SampleSource& source, SampleResourceRegistry* registry);
    ~SampleResource() override;

    juce::String getTypeName() const override { return "SampleResource"; }

    // Watches the sample's folder and starts a load unless loaded or a load is pending.
    void load();

    void handleAsyncUpdate() override;

    // The registry is going (with its processor) while this resource lives on in a cache.
    void detachFromRegistry() noexcept { registry = nullptr; }

    // Binds the on-disk file that holds a kit entry or a sample of the "Samples" folder.
    void setFile (const FilePath& file);
    const FilePath& getFile() const noexcept { return file; }
    FilePath getBoundFile() const override { return file; }

    // The bound file when it exists, else the source.
    SampleSource getSource() const;
    SampleSource getSampleSource() const override { return source; }
    void setSampleSource (const SampleSource& newSource) { source = newSource; }

    LocationContext getLocationContext() const;
    void setLocationContext (const LocationContext& context) override;

    std::shared_ptr<SliceHints> getSliceHints (juce::ThreadPool* pool);
    std::shared_ptr<SliceHints> getSliceHintsIfAny() const { return sliceHints; }

    bool isLoaded() const noexcept { return loaded.load (std::memory_order_acquire); }
    bool hasFailed() const noexcept { return failed.load (std::memory_order_acquire); }
    SampleSource::LoadErrorType getLoadErrorType() const noexcept { return loadError; }

    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }
    double getSampleRate() const noexcept { return details.sampleRate; }
    int getLength() const noexcept { return (int) details.length; }
    int getNumChannels() const noexcept { return buffer.getNumChannels(); }
    int getBitsPerSample() const noexcept { return details.bitsPerSample; }
    int getSamplesRead() const noexcept;
    // While a load runs (message thread): the frames the loader expects, 0 when unknown; and a
    // copy of frames [start, start + count) of a channel, only of those it has published.
    // Returns the number of frames copied.
    int getExpectedLength() const noexcept;
    int copyPublishedFrames (int channel, int start, int count, float* dest) const;
    double getLengthInSeconds() const noexcept;
    juce::MD5 getMD5() const { return details.md5; }
    juce::int64 getFileSize() const noexcept { return details.fileSize; }
    std::optional<int> getLeadingSilence() const { return leadingSilence; }

    // Callback of the folder watcher.
    void fileChanged();

    Nano::Signal<void()> sampleLoaded;
    Nano::Signal<void()> loadFailed;

private:
    juce::ThreadPool* getLoadingPool() const;
    void queueJob();
    void releaseJob (int waitMs);

    SampleSource source;
    FilePath file;
    SampleResourceRegistry* registry;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> loaded { false };
    std::atomic<bool> failed { false };
    SampleSource::LoadErrorType loadError = SampleSource::LoadErrorType::noError;
    SampleLoadJob::Details details;
    mutable juce::CriticalSection lock;
    LocationContext locationContext;
    std::optional<int> leadingSilence;
    std::unique_ptr<SampleLoadJob> loadJob;
    std::shared_ptr<SampleLoadJob::Result> jobResult;
    std::unique_ptr<CloudFileDownload> cloudDownload;
    std::shared_ptr<SliceHints> sliceHints;
    std::unique_ptr<FileChangeListener> fileWatcher;
};
