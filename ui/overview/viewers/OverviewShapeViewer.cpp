/*
 * Draws the shape envelope over the sample and, on top, the sample as a background job has shaped
 * it. The envelope is worked out anew in each paint, so it follows the current shape at once,
 * while the shaped thumbnail lags until its job delivers. Changes only set visualisationPending
 * and ask for a repaint; paint starts the job as its last step, and the job's callback stores the
 * thumbnail and repaints.
 */
#include "ui/overview/viewers/OverviewShapeViewer.h"

#include "engine/dsp/ShapeEnvelope.h"
#include "engine/pads/SampledSound.h"
#include "samples/UIProcessingThreadPool.h"
#include "state/document/StateIdentifiers.h"
#include "ui/overview/thumbnails/AntiAliasedThumbnail.h"
#include "ui/overview/thumbnails/SampledSoundThumbnail.h"
#include "ui/overview/jobs/ShapeVisualisationJob.h"
#include "ui/overview/viewers/ViewerValues.h"
#include "ui/toolkit/ColourIds.h"

namespace ids = StateIdentifiers;

OverviewShapeViewer::OverviewShapeViewer (AudioProcessor& p, std::shared_ptr<SampledSound> s)
    : processor (p), pool (UIProcessingThreadPool::getInstance())
{
    setInterceptsMouseClicks (false, false);
    for (auto* v : { &shapeValue, &startValue, &endValue, &reversedValue })
        v->addListener (this);
    setSound (std::move (s));
}

OverviewShapeViewer::~OverviewShapeViewer()
{
    // First no update may come any more, then the jobs are replaced by none, and only then is the
    // pool released, as pool is not to be used after that.
    cancelPendingUpdate();
    VisualisationJob::replaceJobs (pool->pool, this, false, nullptr, 500);
    UIProcessingThreadPool::release();
}

void OverviewShapeViewer::setSound (std::shared_ptr<SampledSound> s)
{
    sound = std::move (s);
    ViewerValues::referToParameter (shapeValue, processor, sound != nullptr ? sound->getSlot() : -1, "shape");
    ViewerValues::referToProperty (startValue, sound, ids::sampleStart);
    ViewerValues::referToProperty (endValue, sound, ids::sampleEnd);
    ViewerValues::referToProperty (reversedValue, sound, ids::reversed);
    visualisationPending = true;
    repaint();
}

void OverviewShapeViewer::setThumbnail (std::shared_ptr<SampledSoundThumbnail> t)
{
    displayThumbnail = std::move (t);
    repaint();
}

void OverviewShapeViewer::handleAsyncUpdate()
{
    visualisationPending = true;
    // While fully transparent the viewer just remembers that a job is due.
    if (getAlpha() > 0.0f)
        repaint();
}

void OverviewShapeViewer::startJob()
{
    // Cleared first, so a change arriving while the job runs is not lost and asks for a new one.
    visualisationPending = false;
    if (sound == nullptr || ! sound->isLoaded())
    {
        VisualisationJob::replaceJobs (pool->pool, this, false, nullptr);
        return;
    }
    auto job = std::make_unique<ShapeVisualisationJob> (this, sound, getWidth(), sound->getShape());
    // The callback holds no plain pointer to the viewer: if it is deleted before the job delivers,
    // self is null and the thumbnail is dropped.
    juce::Component::SafePointer<OverviewShapeViewer> self (this);
    job->onThumbnail = [self] (std::shared_ptr<AntiAliasedThumbnail> t)
    {
        if (self != nullptr)
        {
            self->shapedThumbnail = std::move (t);
            self->repaint();
        }
    };
    VisualisationJob::replaceJobs (pool->pool, this, false, std::move (job));
}

void OverviewShapeViewer::paint (juce::Graphics& g)
{
    if (! ViewerValues::hasRange (sound))
        return;

    const auto accent = AccentYellow;
    if (displayThumbnail != nullptr)
        displayThumbnail->draw (g, getLocalBounds(), juce::Colour (0xfff5f5f5).withAlpha ((juce::uint8) 0x33));

    const auto range = sound->getPlayableRange();
    // The length of the playable range in seconds, the unit of the envelope's times.
    const double d = (range.end - range.start) / sound->getSampleRate();
    const float s = sound->getShape();
    const auto envelope = makeShapeEnvelope (s, (float) d);
    const double length = envelope.points.back().time;
    // Without a length there is nothing to divide by in the transform below.
    if (d > 0.0 && length > 0.0)
    {
        // One value more than there are pixels, so the curve reaches the right edge as well.
        const int n = getWidth() + 1;
        std::vector<float> values ((size_t) n, 1.0f);
        envelope.renderRange (values.data(), (std::uint64_t) n, 0.0, length);
        juce::Path a;
        for (int i = 0; i < n; ++i)
            a.lineTo ((float) i, values[(size_t) i]);
        // b is the curve closed along the base line for the fill; a stays open, so the stroke does
        // not run along the bottom.
        juce::Path b;
        b.startNewSubPath (0.0f, 0.0f);
        b.addPath (a);
        b.lineTo ((float) n, 0.0f);
        b.closeSubPath();
        const float h = (float) getHeight();
        // The curve was made as wide as the view and is now shrunk or stretched to its true share
        // of the time: an envelope of 0.5 s over a range of 2 s takes the first quarter. y is
        // turned so that 1 is at the top.
        const auto t = juce::AffineTransform::scale ((float) (length / d), -h).translated (0.0f, h);
        g.setColour (accent.withAlpha ((juce::uint8) 0x33));
        g.fillPath (b, t);
        g.setColour (accent.withAlpha ((juce::uint8) 0x66));
        // JUCE applies the transform before it strokes, so the line stays 1.5 px thick however
        // much the curve is scaled.
        g.strokePath (a, juce::PathStrokeType (1.5f), t);
    }

    if (shapedThumbnail != nullptr)
        shapedThumbnail->draw (g, getLocalBounds(), accent.brighter (0.4f));

    if (visualisationPending)
        startJob();
}
