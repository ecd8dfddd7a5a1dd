/*
 * Loads a kit into a processor of its own, restores the kit's state there and saves the result
 * once the pads are ready. run does the first part directly; the rest is driven by the load
 * status, whose signals lead to finishedLoading or failedLoading. Both end in finish, which posts
 * done. The early failures in run return false without going through finish, so a caller has to
 * check that result as well as listen for done.
 */
#include "host/standalone/StandaloneConverter.h"

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "engine/core/TrackedPointer.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/kits/Kit.h"

namespace ids = StateIdentifiers;

StandaloneConverter::StandaloneConverter (const juce::File& sourceFile, const juce::File& destinationFile, const juce::String& creatorText)
    : source (sourceFile), destination (destinationFile), creator (creatorText)
{
    // The base class constructor picks up this type, so it has to be set before the processor is
    // made. It is reset right after, so that processors made later do not inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<AudioProcessor> (false, false);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->setPlayConfigDetails (0, 0, 44100.0, 512);

    loadStatus = std::make_shared<LoadStatus> (&processor->getVoiceDispatcher());
    loadStatus->analysed.connect<&StandaloneConverter::finishedLoading> (this);
    loadStatus->samplesMissing.connect<&StandaloneConverter::failedLoading> (this);
}

StandaloneConverter::~StandaloneConverter()
{
    // The status was built with a pointer into the processor, so this object's hold on it is
    // released first.
    loadStatus.reset();
    processor.reset();
}

bool StandaloneConverter::run()
{
    auto& state = processor->getState();
    auto kit = std::make_shared<Kit> (source);
    processor->getKitManager().addKit (kit);

    // Every early failure is one of loading: the kit never became the processor's.
    outcome = Outcome::loadFailed;
    if (! kit->load (nullptr, true))
    {
        VANTOR_LOG (2) << "Error loading kit";
        return false;
    }

    auto stream = kit->createStateStream();
    if (stream == nullptr)
    {
        VANTOR_LOG (2) << "Error reading kit state";
        return false;
    }

    StateLoader loader (state, &processor->getKitManager(), StateLoader::Options { false, false, true, true, true });
    loader.setLoadStatus (loadStatus);
    if (! loader.restoreState (*stream, kit))
    {
        VANTOR_LOG (2) << "Error restoring state";
        return false;
    }

    // Set after the restore, so that a given creator replaces the one from the kit; an empty one
    // leaves the kit's own in place.
    if (creator.isNotEmpty())
        state.getOrCreateChildWithName (ids::meta, nullptr).setProperty (ids::creator, creator, nullptr);

    // Has to precede checkPadsLoaded, which may run finishedLoading before it returns: set
    // afterwards, it would overwrite converted or saveFailed with running.
    outcome = Outcome::running;
    // A kit whose pads are all empty or already loaded reports at once.
    loadStatus->checkPadsLoaded();
    return true;
}

void StandaloneConverter::failedLoading()
{
    // The first result stands: a signal that arrives after finish changes neither the outcome nor
    // posts done again.
    if (finished)
        return;
    VANTOR_LOG (2) << "Error loading kit";
    outcome = Outcome::loadFailed;
    finish();
}

void StandaloneConverter::finishedLoading()
{
    if (finished)
        return;

    // Written through a temporary file, so converting a kit onto itself cannot lose it.
    if (processor->saveToKit (destination))
        outcome = Outcome::converted;
    else
    {
        VANTOR_LOG (2) << "Error saving kit";
        outcome = Outcome::saveFailed;
    }
    finish();
}

void StandaloneConverter::finish()
{
    finished = true;
    // done is posted instead of fired here because the caller is still inside a signal of
    // loadStatus, and a listener may delete this converter. If the converter goes before the
    // message arrives, the tracked pointer is null and nothing fires.
    TrackedPointer<StandaloneConverter> self (this);
    juce::MessageManager::callAsync ([self] {
        if (auto* c = self.get())
            c->done.fire();
    });
}
