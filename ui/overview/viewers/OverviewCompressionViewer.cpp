/*
 * Paints a plain thumbnail of the sample, the compressor's gain curve and the compressed sample
 * over each other, the last two supplied by a background job. A changed value, a signal from the
 * sound or a new sound sets visualisationPending and asks for a repaint. paint then starts the
 * job, and the job's callbacks store the results and repaint once more. Work is thus put off until
 * the viewer is really painted, and the last results stay on show until new ones replace them.
 */
#include "ui/overview/viewers/OverviewCompressionViewer.h"

#include "engine/pads/SampledSound.h"
#include "samples/UIProcessingThreadPool.h"
#include "state/document/StateIdentifiers.h"
#include "ui/overview/thumbnails/AntiAliasedThumbnail.h"
#include "ui/overview/jobs/CompressionVisualisationJob.h"
#include "ui/overview/thumbnails/SampledSoundThumbnail.h"
#include "ui/overview/viewers/ViewerValues.h"
#include "ui/toolkit/ColourIds.h"

namespace ids = StateIdentifiers;

namespace
{
// Has no state: it is the party the sound's signals are connected to, and a fresh one is made for
// each sound.
struct Receiver : Object
{
    juce::String getTypeName() const override { return "OverviewCompressionViewer::Receiver"; }
};
} // namespace

OverviewCompressionViewer::OverviewCompressionViewer (AudioProcessor& p, std::shared_ptr<SampledSound> s)
    : processor (p), pool (UIProcessingThreadPool::getInstance())
{
    setInterceptsMouseClicks (false, false);
    for (auto* v : { &shapeValue, &compressionValue, &startValue, &endValue, &reversedValue })
        v->addListener (this);
    setSound (std::move (s));
}

OverviewCompressionViewer::~OverviewCompressionViewer()
{
    // No update may stay pending once the viewer is gone, and pool is used for the last time
    // before the release, so the order matters.
    cancelPendingUpdate();
    VisualisationJob::replaceJobs (pool->pool, this, true, nullptr, 500);
    UIProcessingThreadPool::release();
}

void OverviewCompressionViewer::setSound (std::shared_ptr<SampledSound> s)
{
    sound = std::move (s);
    const int slot = sound != nullptr ? sound->getSlot() : -1;
    ViewerValues::referToParameter (shapeValue, processor, slot, "shape");
    ViewerValues::referToParameter (compressionValue, processor, slot, "compression");
    ViewerValues::referToProperty (startValue, sound, ids::sampleStart);
    ViewerValues::referToProperty (endValue, sound, ids::sampleEnd);
    ViewerValues::referToProperty (reversedValue, sound, ids::reversed);
    // A new analysis (threshold, make-up) changes the compressor: picture again.
    soundReceiver = std::make_unique<Receiver>();
    if (sound != nullptr)
    {
        // handleAsyncUpdate is called directly, not triggered, so this has to run on the message
        // thread, where JUCE wants repaint to be called.
        sound->analysed.connect (soundReceiver.get(), [this] { handleAsyncUpdate(); });
        sound->loaded.connect (soundReceiver.get(), [this] { handleAsyncUpdate(); });
    }
    visualisationPending = true;
    repaint();
}

void OverviewCompressionViewer::setThumbnail (std::shared_ptr<SampledSoundThumbnail> t)
{
    displayThumbnail = std::move (t);
    repaint();
}

void OverviewCompressionViewer::handleAsyncUpdate()
{
    visualisationPending = true;
    // A fully transparent viewer only keeps the flag; the next paint picks it up.
    if (getAlpha() > 0.0f)
        repaint();
}

void OverviewCompressionViewer::startJob()
{
    // Cleared before the job is made, so a change that comes later sets it again and leads to
    // another job.
    visualisationPending = false;
    if (sound == nullptr || ! sound->isLoaded())
    {
        VisualisationJob::replaceJobs (pool->pool, this, true, nullptr);
        return;
    }
    auto job = std::make_unique<CompressionVisualisationJob> (this, sound, getWidth(), sound->getCompression());
    // The callbacks can come after the viewer is deleted; the SafePointer is null by then and the
    // result is dropped.
    juce::Component::SafePointer<OverviewCompressionViewer> self (this);
    job->onThumbnail = [self] (std::shared_ptr<AntiAliasedThumbnail> t)
    {
        if (self != nullptr)
        {
            self->compressedThumbnail = std::move (t);
            self->repaint();
        }
    };
    job->onGainPath = [self] (juce::Path p)
    {
        if (self == nullptr)
            return;
        const float h = (float) self->getHeight();
        // The path arrives in pixels across and with 1 at the top, so only y is turned and scaled:
        // at a height of 80, a gain of 0.25 lands at 60.
        p.applyTransform (juce::AffineTransform::scale (1.0f, -h).translated (0.0f, h));
        self->gainPath = std::make_shared<juce::Path> (std::move (p));
        self->repaint();
    };
    VisualisationJob::replaceJobs (pool->pool, this, true, std::move (job));
}

void OverviewCompressionViewer::paint (juce::Graphics& g)
{
    if (! ViewerValues::hasRange (sound))
        return;

    const auto accent = AccentYellow;
    if (displayThumbnail != nullptr)
        displayThumbnail->draw (g, getLocalBounds(), juce::Colour (0xfff5f5f5).withAlpha ((juce::uint8) 0x33));

    if (gainPath != nullptr)
    {
        // A copy takes the two bottom corners for the fill, so the stroke below follows the curve
        // alone.
        auto filled = *gainPath;
        filled.lineTo ((float) getWidth(), (float) getHeight());
        filled.lineTo (0.0f, (float) getHeight());
        g.setColour (accent.withAlpha ((juce::uint8) 0x33));
        g.fillPath (filled);
        g.setColour (accent.withAlpha ((juce::uint8) 0x66));
        g.strokePath (*gainPath, juce::PathStrokeType (1.5f));
    }
    if (compressedThumbnail != nullptr)
        compressedThumbnail->draw (g, getLocalBounds(), accent.brighter (0.4f).withAlpha ((juce::uint8) 0xe6));

    // The repaints asked for by the callbacks find the flag cleared, so they start no further job.
    if (visualisationPending)
        startJob();
}
