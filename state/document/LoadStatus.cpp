/*
 * Each check walks the pads, works out whether all have settled and whether all are analysed, and
 * fires the matching signals. Pads still at work have their signals connected back to
 * checkPadsLoaded, so their progress repeats the check. reset allows `loaded` to be reported again
 * but starts no check itself.
 */
#include "state/document/LoadStatus.h"

#include "engine/pads/DispatcherPadSounds.h"
#include "state/document/PadSoundSet.h"

LoadStatus::LoadStatus (VoiceDispatcher* dispatcher)
    : ownedSounds (dispatcher != nullptr ? std::make_unique<DispatcherPadSounds> (*dispatcher) : nullptr),
      sounds (ownedSounds.get())
{
}

LoadStatus::LoadStatus (PadSoundSet* padSounds) : sounds (padSounds)
{
}

// Defined here because the unique_ptr needs the complete PadSoundSet type to delete it.
LoadStatus::~LoadStatus() = default;

void LoadStatus::reset()
{
    loadedReported = false;
    allAnalysed = false;
    someMissing = false;
}

void LoadStatus::checkPadsLoaded()
{
    JUCE_ASSERT_MESSAGE_THREAD

    bool allLoaded = true, allDone = true;

    // A re-run of the check must not stack connections: drop an identical one before connecting.
    auto connectOnce = [this] (Nano::Signal<void()>& signal)
    {
        signal.disconnect<&LoadStatus::checkPadsLoaded> (this);
        signal.connect<&LoadStatus::checkPadsLoaded> (this);
    };

    const auto pads = sounds != nullptr ? sounds->getPadSounds() : std::vector<std::shared_ptr<PadSoundView>>();

    for (const auto& sound : pads)
    {
        // Empty pads hold nothing back; with no sounds at all, both `loaded` and `analysed` fire
        // on the first check.
        if (sound == nullptr)
            continue;

        if (sound->isMissing())
        {
            // A missing pad counts as settled but not as analysed, so `loaded` can still fire
            // while `analysed` cannot.
            allDone = false;
            someMissing = true;
            continue;
        }

        // The load failing, or the analyses finishing, bring the check back; a bare "loaded" does not.
        if (! sound->isLoaded())
        {
            allLoaded = false;
            allDone = false;
            connectOnce (sound->getLoadFailedSignal());
        }

        if (! sound->hasFinishedAnalyses())
        {
            allDone = false;
            connectOnce (sound->getAnalysedSignal());
        }
    }

    if (allLoaded && ! loadedReported)
    {
        // Set before firing, so a handler that runs the check again does not cause a second
        // `loaded`.
        loadedReported = true;
        loaded.fire();
        if (someMissing)
            samplesMissing.fire();
    }

    if (allDone)
    {
        allAnalysed = true;
        analysed.fire();
    }
}
