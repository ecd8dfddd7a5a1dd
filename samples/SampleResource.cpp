/*
 * Takes one sample from request to delivery. A load hands the pool a job with a shared result; the
 * job's completion post leads to handleAsyncUpdate, which moves the audio and details into the
 * members, sets the loaded flag and then fires a signal. While a result is pending, the progress
 * getters read it instead of the members.
 */
#include "samples/SampleResource.h"

#include "engine/core/LogLine.h"
#include "samples/CloudFileDownload.h"
#include "samples/SliceHints.h"
#include "state/files/FileChangeListener.h"
#include "state/locations/SampleResourceRegistry.h"

SampleResource::SampleResource (const SampleSource& s, SampleResourceRegistry* owner)
    : source (s), registry (owner)
{
}

SampleResource::~SampleResource()
{
    if (registry != nullptr)
        registry->release (source, this);

    cancelPendingUpdate();
    if (jobResult != nullptr)
    {
        // Taking the lock waits for whoever holds it, so the pointer is not cleared in the middle
        // of a use. The result can outlive this object, and an owner left set would dangle.
        const std::lock_guard<std::mutex> guard (jobResult->ownerLock);
        jobResult->owner = nullptr;
    }

    if (loadJob != nullptr)
    {
        auto* pool = getLoadingPool();
        if (pool != nullptr && ! pool->removeJob (loadJob.get(), true, 500))
        {
            VANTOR_LOG (2) << "Couldn't remove load job in time";
            if (! pool->removeJob (loadJob.get(), true, 3000))
                loadJob.release(); // still running: it only touches its own shared result, so let it be
        }
    }

    fileWatcher.reset();
    sliceHints.reset();
    cloudDownload.reset();
    loadJob.reset();
}

juce::ThreadPool* SampleResource::getLoadingPool() const
{
    return registry != nullptr ? registry->getLoadingPool() : nullptr;
}

// The disk is checked on every call, so the answer falls back to the source when the bound file
// disappears.
SampleSource SampleResource::getSource() const
{
    if (! file.isEmpty() && file.getFile().existsAsFile())
        return SampleSource (file);
    return source;
}

void SampleResource::load()
{
    const auto current = getSource();
    if (current.isFile() && ! current.getFilePath().isEmpty() && current.getFilePath().exists())
    {
        // The folder is watched: renames onto the name and new neighbours both count.
        const auto folder = current.getFilePath().getFile().getParentDirectory();
        // Done before the loaded check below, so calling load on a loaded sample still renews the
        // watch.
        fileWatcher = std::make_unique<FileChangeListener> (folder);
        fileWatcher->changed.connect<&SampleResource::fileChanged> (this);
    }

    if (isLoaded())
        return;

    if (loadJob != nullptr)
    {
        // A job kept after an overlong completion wait must not block later reloads.
        auto* pool = getLoadingPool();
        if (pool != nullptr && pool->contains (loadJob.get()))
            return;
        loadJob.reset();
    }

    failed = false;
    // Each load gets a fresh result, so an earlier job that still holds its own cannot write into
    // this one.
    jobResult = std::make_shared<SampleLoadJob::Result>();
    jobResult->source = source;
    jobResult->file = file;
    jobResult->resolveContext = ! getLocationContext().resolved;
    jobResult->owner = this;

    const auto path = source.isFile() ? source.getFilePath().path : source.getEntry();
    loadJob = std::make_unique<SampleLoadJob> (jobResult, "Load sample: " + path);

    // No cloud placeholders here: every load is queued at once.
    queueJob();
}

void SampleResource::queueJob()
{
    // Passing false leaves ownership with loadJob; the pool must not delete the job.
    if (auto* pool = getLoadingPool())
        pool->addJob (loadJob.get(), false);
}

void SampleResource::handleAsyncUpdate()
{
    // The local copy keeps the result alive after jobResult is reset below.
    auto result = jobResult;
    if (result == nullptr)
        return;

    bool released = true;
    if (loadJob != nullptr)
    {
        auto* pool = getLoadingPool();
        const auto start = juce::Time::getMillisecondCounter();
        // The job must leave the pool before it can be destroyed. This blocks the message thread,
        // hence the limit of about 250 ms. The unsigned difference survives a wrap of the counter:
        // 4 - 4294967290 gives 10.
        while (pool != nullptr && pool->contains (loadJob.get()))
        {
            if (juce::Time::getMillisecondCounter() - start >= 250)
            {
                released = false;
                break;
            }
            juce::Thread::sleep (2);
        }
        if (released)
            loadJob.reset();
    }

    // The job posts after its last write, so its result is complete here.
    if (result->loaded)
    {
        buffer = std::move (result->buffer);
        details = result->details;
        if (released)
            leadingSilence = result->leadingSilence;
    }
    loadError = result->loadError;
    if (result->locationContext)
        setLocationContext (*result->locationContext);

    failed = result->failed;
    // Stored after the buffer and details, so a thread that sees isLoaded() return true also sees
    // them complete.
    loaded = result->loaded && ! result->failed;
    if (released)
        jobResult.reset();

    // A listener may drop the last reference to this resource, so the token is taken before firing
    // and checked before a member is touched again.
    const auto token = getLivenessToken();
    if (isLoaded())
    {
        sampleLoaded.fire();
        if (token->load() && sliceHints != nullptr)
            sliceHints->analyse (false);
    }
    else
        loadFailed.fire();
}

void SampleResource::setFile (const FilePath& newFile)
{
    if (newFile.path == file.path)
        return;
    file = newFile;
    // Before a load has ended the context stays as it is; load() asks the job to resolve it if
    // that is still needed.
    if (isLoaded() || hasFailed())
        setLocationContext (makeLocationContext (file, SampleSource (file).getSiblingSamples()));
}

LocationContext SampleResource::getLocationContext() const
{
    const juce::ScopedLock sl (lock);
    return locationContext;
}

void SampleResource::setLocationContext (const LocationContext& context)
{
    const juce::ScopedLock sl (lock);
    locationContext = context;
}

std::shared_ptr<SliceHints> SampleResource::getSliceHints (juce::ThreadPool* pool)
{
    // The hints hold the sample weakly, since a strong pointer back would keep both alive forever.
    // shared_from_this needs this resource to be owned by a shared_ptr.
    if (sliceHints == nullptr)
        sliceHints = std::make_shared<SliceHints> (pool, std::weak_ptr<SampleResource> (shared_from_this()));
    return sliceHints;
}

// Progress for views on the message thread.
int SampleResource::getSamplesRead() const noexcept
{
    const auto result = jobResult;
    if (result != nullptr)
        return (int) result->samplesRead.load (std::memory_order_acquire);
    return isLoaded() ? (int) details.length : 0;
}

int SampleResource::getExpectedLength() const noexcept
{
    if (isLoaded())
        return (int) details.length;
    // Only the atomic: the job's other fields are its own until it posts.
    if (const auto result = jobResult; result != nullptr)
        return result->expectedLength.load (std::memory_order_acquire);
    return 0;
}

int SampleResource::copyPublishedFrames (int channel, int start, int count, float* dest) const
{
    const auto result = jobResult;
    if (result == nullptr || dest == nullptr || start < 0 || count <= 0)
        return 0;

    const auto published = (int) result->samplesRead.load (std::memory_order_acquire);
    const std::lock_guard<std::mutex> guard (result->bufferLock);
    const auto& b = result->buffer;
    // The smallest limit wins: with 1000 frames published, start 900 and count 256 in a buffer of
    // 5000, n is min(256, 100, 4100) = 100. A start beyond the published frames gives a negative n
    // and copies nothing.
    const int n = juce::jmin (count, published - start, b.getNumSamples() - start);
    if (channel < 0 || channel >= b.getNumChannels() || n <= 0)
        return 0;
    juce::FloatVectorOperations::copy (dest, b.getReadPointer (channel, start), n);
    return n;
}

double SampleResource::getLengthInSeconds() const noexcept
{
    const auto m = std::abs (details.sampleRate);
    // Holds for zero, subnormal and infinite rates, which yield 0 rather than a meaningless
    // quotient.
    if (m <= 2.0 * std::numeric_limits<double>::epsilon() * m || m < std::numeric_limits<double>::min())
        return 0.0;
    return (double) details.length / details.sampleRate;
}

void SampleResource::fileChanged()
{
    const auto current = getSource();
    if (registry != nullptr && current.isFile())
        registry->reportChangedFolder (current.getFilePath().getFile().getParentDirectory().getFullPathName());
}
