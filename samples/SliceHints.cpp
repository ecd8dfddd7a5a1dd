/*
 * Runs onset detection once for a sample and derives slices from the hits. A started detection
 * hands its positions over through a signal, after which the extractor is dropped and listeners
 * are told. Reversed views are computed from the forward hits on request, so only one list is
 * stored.
 */
#include "samples/SliceHints.h"

#include <algorithm>

#include "samples/OnsetExtractor.h"
#include "samples/SampleResource.h"
#include "samples/UIProcessingThreadPool.h"

SliceHints::SliceHints (juce::ThreadPool* poolToUse, std::weak_ptr<SampleResource> sample)
    : pool (poolToUse), resource (std::move (sample))
{
    if (UIProcessingThreadPool::isCurrent (pool))
    {
        usesViewsPool = true;
        pool = nullptr;
    }
    if (auto r = resource.lock())
        length = r->getLength();
}

SliceHints::~SliceHints()
{
    extractor.reset();
}

void SliceHints::analyse (bool wait)
{
    auto sample = resource.lock();
    // These early returns leave started false, so a later call can try again.
    if (sample == nullptr || ! sample->isLoaded() || started)
        return;

    auto* poolToUse = pool;
    UIProcessingThreadPool* views = nullptr;
    if (usesViewsPool)
    {
        // No view lives to show the hits; the next one to bind starts the detection.
        views = UIProcessingThreadPool::retainCurrent();
        if (views == nullptr)
            return;
        poolToUse = &views->pool;
    }

    started = true;
    length = sample->getLength();
    extractor = std::make_unique<OnsetExtractor> (poolToUse, sample, sample->getBuffer(), sample->getSampleRate(), sample->getLength());
    if (views != nullptr)
        UIProcessingThreadPool::release(); // the extractor holds the pool now
    // Connected before the start, because a waiting start can deliver the hits before it returns.
    extractor->extracted.connect<&SliceHints::handleOnsetsExtracted> (this);
    extractor->start (wait ? 80 : 0);
}

void SliceHints::handleOnsetsExtracted()
{
    if (extractor == nullptr)
        return;
    onsets = extractor->getPositions();
    extractor.reset();
    onsetsAvailable.fire();
}

void SliceHints::setOnsets (std::vector<int> positions, int sampleLength)
{
    onsets = std::move (positions);
    length = sampleLength;
}

std::vector<int> SliceHints::getOnsets (bool reversed) const
{
    if (! reversed || onsets.empty())
        return onsets;

    std::vector<int> mirrored;
    mirrored.reserve (onsets.size());
    mirrored.push_back (0);
    // Each slice end becomes a start when mirrored. With hits 0, 200, 700 and length 1000 the list
    // grows to 0, 300, 800, 1000; the last entry, the mirrored first hit, starts no slice and is
    // removed.
    for (auto it = onsets.rbegin(); it != onsets.rend(); ++it)
        mirrored.push_back (length - *it);
    mirrored.pop_back();
    return mirrored;
}

std::vector<std::pair<int, int>> SliceHints::getSlices (bool reversed) const
{
    std::vector<std::pair<int, int>> slices;
    const auto p = getOnsets (reversed);
    if (p.empty())
        return slices;
    for (size_t k = 0; k + 1 < p.size(); ++k)
        slices.emplace_back (p[k], std::max (p[k], p[k + 1]));
    // The last slice runs to the sample's end. The maximum makes it empty, not negative, if the
    // length lies before the last hit.
    slices.emplace_back (p.back(), std::max (p.back(), length));
    return slices;
}
