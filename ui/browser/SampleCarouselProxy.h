#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "state/locations/SampleSource.h"
#include "ui/browser/CarouselPageComponent.h"
#include "ui/toolkit/Label.h"

class AsyncBrowseResult;
class AudioProcessor;
class DownloadSamplePlaceholder;
class DrawableWaitAnimation;
class ProgressiveLoadThumbnail;
class SampleResource;

// A carousel page that shows one neighbouring sample: its waveform filling in as it loads, a
// cloud placeholder for a file not on disk, "No more files" when there is no neighbour, and a
// spinner while the neighbour search still runs.
class SampleCarouselProxy : public CarouselPageComponent
{
public:
    SampleCarouselProxy (AudioProcessor&, const SampleSource& source, std::shared_ptr<SampleResource> current);
    SampleCarouselProxy (AudioProcessor&, const std::shared_ptr<AsyncBrowseResult>& search, std::shared_ptr<SampleResource> current);
    ~SampleCarouselProxy() override;

    juce::String getTypeName() const override { return "SampleCarouselProxy"; }

    std::function<void (const SampleSource&)> onSourceChanged;

    void setSource (const SampleSource&);
    SampleSource getSource() const { return source; }
    bool hasSample() const noexcept { return sampleKnown; }
    bool isWaiting() const noexcept { return spinner != nullptr; }
    std::shared_ptr<SampleResource> getResource() const { return resource; }
    DownloadSamplePlaceholder* getPlaceholder() const noexcept { return placeholder.get(); }
    const Label& getNoMoreLabel() const noexcept { return noMoreLabel; }

    bool canBeSwipedTo() override { return true; }

    // The thumbnail's colour: the accent lightened towards white, less saturated while loading.
    static juce::Colour thumbnailColour (bool failed);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    SampleCarouselProxy (AudioProcessor&, std::shared_ptr<SampleResource> current);
    void bindResource (const SampleSource&, bool deriveContext);

    AudioProcessor& processor;
    std::shared_ptr<SampleResource> currentResource;
    SampleSource source;
    std::shared_ptr<SampleResource> resource;
    bool sampleKnown = false;
    Label noMoreLabel;
    std::unique_ptr<DownloadSamplePlaceholder> placeholder;
    std::unique_ptr<ProgressiveLoadThumbnail> thumbnail;
    std::unique_ptr<DrawableWaitAnimation> spinner;
    std::unique_ptr<Object> receiver;
};
