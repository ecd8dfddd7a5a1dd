/*
 * Works out where a pad's sample stands in its folder and what lies on either side. A viewer sets
 * the sound, calls updateNeighbours and then reads the sources, index and count it leaves behind.
 * At the ends of a folder a background search may stand in for a direct neighbour, so readers have
 * to look at the search before the source. Mapped commands reach the stepping methods that
 * subclasses supply.
 */
#include "ui/browser/OverviewSampleViewerBase.h"

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "host/ApplicationCommands.h"
#include "mapping/EventMapper.h"
#include "samples/SampleResource.h"
#include "samples/UIProcessingThreadPool.h"
#include "ui/overview/menu/SampleEditMenu.h"

OverviewSampleViewerBase::OverviewSampleViewerBase (AudioProcessor& p, int padSlot)
    : SampleEditTarget (p, padSlot), processor (p), pool (UIProcessingThreadPool::getInstance())
{
    setWantsKeyboardFocus (true);

    addCommand (std::make_unique<ApplicationCommand> (ApplicationCommands::renamePad))
        .triggered.connect (this, [this] { SampleEditMenu::renamePad ({ *this, *this, sound, {} }); });

    processor.getEventMapper().commandRequested.connect (this, [this] (juce::Identifier command)
    {
        if (command == juce::Identifier ("previousSample"))
            showPreviousSample();
        else if (command == juce::Identifier ("nextSample"))
            showNextSample();
    });
}

OverviewSampleViewerBase::~OverviewSampleViewerBase()
{
    // The searches go before the pool they run on.
    previousSearch.reset();
    nextSearch.reset();
    UIProcessingThreadPool::release();
}

bool OverviewSampleViewerBase::pagingCyclesDir() const
{
    // Cycling is the default when the setting has not been stored.
    return processor.getSettings().getBoolValue ("PagingCyclesDir", true);
}

bool OverviewSampleViewerBase::isUsableSource (const SampleSource& source)
{
    return source.isValid();
}

bool OverviewSampleViewerBase::updateNeighbours()
{
    previousSearch.reset();
    nextSearch.reset();
    // Cleared before the checks, so each early return leaves no neighbour, search, index or count
    // of the earlier sound.
    currentSource = previousSource = nextSource = {};
    count = 0;
    index = 0;

    if (sound == nullptr)
        return false;
    auto resource = sound->getResource();
    if (resource == nullptr)
        return false;

    // Samples kept inside a kit do not page: the neighbours of a kit's sample are other pads'
    // material, not a folder the user browses.
    if (sound->getSource().isKitEntry())
        return false;

    const auto context = resource->getLocationContext();
    if (! context.resolved || context.count <= 0)
        return false;

    const auto path = sound->getEffectiveSource();
    if (path.isEmpty() || ! path.getFile().existsAsFile())
        return false;

    previousSource = context.previous;
    nextSource = context.next;
    currentSource = SampleSource (path);

    if (! pagingCyclesDir())
    {
        // With five samples, index 4 is last because 4 + 1 == 5. A folder with one sample is first
        // and last at once, so both searches start.
        const bool first = context.index == 0, last = context.index + 1 == context.count;
        if (first)
        {
            // The folder's own neighbour is dropped here, so that the search alone decides what
            // comes before the first sample.
            previousSource = {};
            previousSearch = AsyncBrowseResult::create (currentSource, AsyncBrowseResult::previous, neighbourSearch);
            previousSearch->start (&pool->pool);
        }
        if (last)
        {
            nextSource = {};
            nextSearch = AsyncBrowseResult::create (currentSource, AsyncBrowseResult::next, neighbourSearch);
            nextSearch->start (&pool->pool);
        }
    }

    count = context.count;
    index = context.index;
    return true;
}
