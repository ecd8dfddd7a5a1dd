/*
 * Draws a sample's waveform while the sample is still being read. The constructor takes the whole
 * buffer when it is already there; otherwise a timer calls pull() for newly published frames until
 * finish() stops it and adds the rest. The count in fed is the number of frames handed on so far,
 * and both methods resume from it.
 */
#include "ui/overview/waveform/ProgressiveLoadThumbnail.h"

#include "samples/SampleResource.h"

ProgressiveLoadThumbnail::ProgressiveLoadThumbnail (std::shared_ptr<SampleResource> r, int columns)
    : AntiAliasedThumbnail (columns), resource (std::move (r))
{
    if (resource == nullptr)
        return;

    resource->sampleLoaded.connect (this, [this] { finish(); });
    if (resource->isLoaded())
    {
        const auto& b = resource->getBuffer();
        setSource (b, resource->getSampleRate(), 0);
        initialised = true;
        return;
    }
    if (resource->hasFailed())
        return;

    if (const int total = resource->getExpectedLength(); total > 0)
    {
        setNumSamples (total);
        initialised = true;
    }
    // A failed load also ends in finish(), which then makes one last pull() for frames published
    // before the failure.
    resource->loadFailed.connect (this, [this] { finish(); });
    timer.timeout.connect (this, [this] { pull(); });
    timer.startTimer (40);
}

ProgressiveLoadThumbnail::~ProgressiveLoadThumbnail()
{
    timer.stopTimer();
}

void ProgressiveLoadThumbnail::pull()
{
    if (resource == nullptr || resource->isLoaded())
        return;
    const int total = resource->getExpectedLength();
    // The last published frame may still be in the loader's hands for a moment: one is held back.
    const int c = resource->getSamplesRead() - fed - 1;
    if (total <= 0 || c <= 0)
        return;

    if (! initialised)
    {
        // The expected length can become known after construction, so it is set here before the
        // first block.
        setNumSamples (total);
        initialised = true;
    }
    // With 1000 frames read and 400 fed, c is 599; fed then grows by the number really copied.
    scratch.resize ((size_t) c);
    const int got = resource->copyPublishedFrames (0, fed, c, scratch.data());
    if (got <= 0)
        return;
    addBlock (scratch.data(), got);
    fed += got;
    changed.fire();
}

void ProgressiveLoadThumbnail::finish()
{
    timer.stopTimer();
    if (resource != nullptr && resource->isLoaded())
    {
        // The decoded sample may be shorter than the header promised; the final buffer decides.
        const auto& b = resource->getBuffer();
        if (! initialised || fed == 0 || getNumSamples() != b.getNumSamples() || b.getNumChannels() < 1)
        {
            setSource (b, resource->getSampleRate(), 0);
        }
        else
        {
            // Adds the frames from fed onwards, including the one pull() held back.
            addBlock (b.getReadPointer (0, fed), b.getNumSamples() - fed);
            fed = b.getNumSamples();
        }
        initialised = true;
    }
    else
        pull();
    changed.fire();
}
