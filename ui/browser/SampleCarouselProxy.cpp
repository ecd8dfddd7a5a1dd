/*
 * Fills a carousel page from a source that is known at once or delivered later by a search. A
 * valid source goes through bindResource, which gets the resource, gives it a folder listing if it
 * lacks one, and starts loading unless the file must be downloaded first. The thumbnail is built
 * in resized, which therefore runs after loading as well as after a change of size. An invalid
 * source leads to the "No more files" label instead.
 */
#include "ui/browser/SampleCarouselProxy.h"

#include "engine/AudioProcessor.h"
#include "samples/SampleResource.h"
#include "state/locations/LocationContext.h"
#include "ui/browser/AsyncBrowseResult.h"
#include "ui/overview/waveform/DownloadSamplePlaceholder.h"
#include "ui/overview/waveform/ProgressiveLoadThumbnail.h"
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/DrawableWaitAnimation.h"

namespace
{
// Owns the sampleLoaded connection; each binding makes a new one, so the earlier resource no
// longer calls this page.
struct Receiver : Object
{
    juce::String getTypeName() const override { return "SampleCarouselProxy::Receiver"; }
};

bool sameFolder (const SampleSource& a, const SampleSource& b)
{
    return a.isFile() && b.isFile()
           && a.getFilePath().getFile().getParentDirectory() == b.getFilePath().getFile().getParentDirectory();
}
} // namespace

SampleCarouselProxy::SampleCarouselProxy (AudioProcessor& p, std::shared_ptr<SampleResource> current)
    : processor (p), currentResource (std::move (current))
{
    noMoreLabel.setText (juce::translate ("No more files"), juce::dontSendNotification);
    noMoreLabel.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
    noMoreLabel.setJustificationType (juce::Justification::centred);
    addChildComponent (noMoreLabel);
}

SampleCarouselProxy::SampleCarouselProxy (AudioProcessor& p, const SampleSource& s, std::shared_ptr<SampleResource> current)
    : SampleCarouselProxy (p, std::move (current))
{
    source = s;
    sampleKnown = s.isValid();
    if (! sampleKnown)
    {
        noMoreLabel.setVisible (true);
        return;
    }
    bindResource (s, false);
}

SampleCarouselProxy::SampleCarouselProxy (AudioProcessor& p, const std::shared_ptr<AsyncBrowseResult>& search,
                                          std::shared_ptr<SampleResource> current)
    : SampleCarouselProxy (p, std::move (current))
{
    if (search == nullptr)
    {
        setSource ({});
        return;
    }
    if (search->isFinished())
    {
        // No onSourceChanged can be set yet, so the creator reads the result through getSource.
        setSource (search->getResult());
        return;
    }

    // Counts as a sample until the search says otherwise.
    sampleKnown = true;
    spinner = std::make_unique<DrawableWaitAnimation>();
    spinner->replaceColour (juce::Colours::black, AccentYellow.withAlpha ((juce::uint8) 204));
    addAndMakeVisible (*spinner);
    juce::Component::SafePointer<SampleCarouselProxy> self (this);
    // The viewer holds the search too, so it can outlive this page.
    search->onResult = [self] (const SampleSource& found)
    {
        if (self == nullptr)
            return;
        // Comes before setSource, whose callback asks isWaiting and would otherwise wait again for
        // a result that has already come.
        self->spinner.reset();
        self->setSource (found);
    };
}

SampleCarouselProxy::~SampleCarouselProxy() = default;

// With deriveContext true the file lists its own folder, as for a search result; false lets it
// reuse the current sample's siblings when both files have the same parent folder.
void SampleCarouselProxy::bindResource (const SampleSource& s, bool deriveContext)
{
    receiver = std::make_unique<Receiver>();
    thumbnail.reset();
    placeholder.reset();
    resource = processor.getSampleResources().getOrCreate (s);
    // A failed resource is kept without a load; resized can still give it a thumbnail, drawn in
    // the failed colour.
    if (resource == nullptr || resource->hasFailed())
        return;

    if (s.isFile() && ! resource->isLoaded() && ! resource->getLocationContext().resolved)
    {
        // A neighbour in the current sample's folder shares its listing; others list their own.
        const auto current = currentResource != nullptr ? currentResource->getSource() : SampleSource();
        if (! deriveContext && currentResource != nullptr && sameFolder (current, s))
            resource->setLocationContext (makeLocationContext (s.getFilePath(), currentResource->getLocationContext().siblings));
        else
            resource->setLocationContext (makeLocationContext (s.getFilePath(), s.getSiblingSamples()));
    }

    if (s.isFile() && s.getFilePath().needsDownload)
    {
        placeholder = std::make_unique<DownloadSamplePlaceholder>();
        placeholder->setFile (s.getFilePath());
        addAndMakeVisible (*placeholder);
    }
    else
    {
        // Connected before load, so that a load that ends at once is not missed.
        resource->sampleLoaded.connect (receiver.get(), [this] { resized(); });
        resource->load();
    }
    resized();
}

void SampleCarouselProxy::setSource (const SampleSource& s)
{
    source = s;
    if (! s.isValid())
    {
        sampleKnown = false;
        resource.reset();
        thumbnail.reset();
        placeholder.reset();
        noMoreLabel.setVisible (true);
        resized();
        repaint();
    }
    else
    {
        sampleKnown = true;
        noMoreLabel.setVisible (false);
        bindResource (s, true);
    }
    // Called last, when source, label and resource already agree, because the listener reads the
    // page back.
    if (onSourceChanged)
        onSourceChanged (s);
}

juce::Colour SampleCarouselProxy::thumbnailColour (bool failed)
{
    // Keeps 5/7 of each channel's distance to 255: 80 is 175 away, keeps 125 and becomes 130.
    auto lighten = [] (juce::uint8 c) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) c) * 0.71428573f); };
    auto colour = juce::Colour (lighten (AccentYellow.getRed()), lighten (AccentYellow.getGreen()), lighten (AccentYellow.getBlue()),
                                (juce::uint8) 204);
    if (! failed)
        colour = colour.withSaturation (0.5f);
    return colour;
}

void SampleCarouselProxy::resized()
{
    const auto bounds = getLocalBounds();
    // A page without a width yet, as during construction, gets its thumbnail at its first real
    // layout. A placeholder rules a thumbnail out, since its file is not loaded here.
    if (resource != nullptr && placeholder == nullptr && getWidth() > 0)
    {
        thumbnail = std::make_unique<ProgressiveLoadThumbnail> (resource, getWidth());
        thumbnail->changed.connect (this, [this] { repaint(); });
    }
    if (spinner != nullptr)
        spinner->setTransformToFit (bounds.reduced (20).toFloat(), juce::RectanglePlacement::centred);
    if (placeholder != nullptr)
        placeholder->setBounds (bounds);
    noMoreLabel.setBounds (bounds);
}

void SampleCarouselProxy::paint (juce::Graphics& g)
{
    // The label, spinner and placeholder are children and paint themselves.
    if (thumbnail == nullptr)
        return;
    thumbnail->draw (g, getLocalBounds(), thumbnailColour (resource == nullptr || resource->hasFailed()));
}
