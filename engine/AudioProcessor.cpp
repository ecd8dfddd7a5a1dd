#include "engine/AudioProcessor.h"
#include "ui/editor/AudioProcessorEditor.h"

#include <array>
#include <bit>
#include <cmath>
#include <ctime>

#include "engine/core/LogLine.h"
#include "engine/core/MessageThread.h"
#include "engine/dsp/VoiceSum.h"
#include "engine/pads/MuteState.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/PadParameterWatch.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/SampledVoice.h"
#include "engine/voices/VoiceDispatcher.h"
#include "host/ApplicationCommands.h"
#include "host/LiveInstanceRegistry.h"
#include "host/ProjectDirReconciler.h"
#include "host/reaper/ReaperInterface.h"
#include "host/reaper/ReaperMultiOut.h"
#include "host/Vst3UnitInfo.h"
#include "mapping/BuiltInMappings.h"
#include "platform/folders/UserFolders.h"
#include "platform/plugin/PluginEnvironment.h"
#include "platform/messagebox/MessageBoxService.h"
#include "samples/MissingFilesAlert.h"
#include "samples/MissingFilesController.h"
#include "samples/SampleResource.h"
#include "state/document/DocumentNumbers.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/locations/PathHelpers.h"
#include "state/document/StateSerialiser.h"
#include "state/kits/SampleStoragePool.h"
#include "platform/search/FolderListing.h"
#include "state/files/FileDigest.h"

namespace ids = StateIdentifiers;

namespace
{

bool isStandalone()
{
    return PluginEnvironment::getWrapperType() == juce::AudioProcessor::wrapperType_Standalone;
}

// The message thread, or a thread holding the message manager's lock: either may touch the live state.
bool holdsMessageThread()
{
    return juce::MessageManager::existsAndIsLockedByCurrentThread();
}

// The coarse monotonic clock: a few nanoseconds to read, precise to a few milliseconds.
juce::int64 coarseMilliseconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC_COARSE, &t);
    return (juce::int64) t.tv_sec * 1000 + t.tv_nsec / 1'000'000;
}
} // namespace

std::atomic<bool>& AudioProcessor::collectSamplesInProject()
{
    static std::atomic<bool> flag { true };
    return flag;
}

juce::AudioProcessor::BusesProperties AudioProcessor::makeBuses()
{
    BusesProperties buses;

    for (int i = 1; i <= numOutputBuses; ++i)
        buses = buses.withOutput ("Output #" + juce::String (i), juce::AudioChannelSet::stereo(), true);

    return buses;
}

AudioProcessor::AudioProcessor (bool loadDefaultKit, bool startUpdateTimer)
    : juce::AudioProcessor (makeBuses()),
      locationContextUpdater (loadingPool, [this] {
          LocationContextUpdater::Targets targets;
          for (auto& resource : sampleResources.getLiveResources())
              targets.push_back (resource);
          return targets;
      }),
      voiceDispatcher (std::make_unique<VoiceDispatcher> (*this)),
      parameters (*this, nullptr, "parameters", createParameterLayout()),
      eventMapper (*this, parameters, uiConsumer)
{
    // A plug-in module's JUCE messages run on a thread of the module's own until the host
    // attaches its run loop, while the host builds and destroys instances on its own thread:
    // hold that message thread off while the state, the sounds and their listeners are built.
    std::unique_ptr<juce::MessageManagerLock> buildLock;
    if (! juce::MessageManager::existsAndIsCurrentThread())
        buildLock = std::make_unique<juce::MessageManagerLock>();

    // The audio thread's releases of shared objects ask which thread they run on.
    MessageThread::remember();
    padSounds = std::make_unique<DispatcherPadSounds> (*voiceDispatcher);

    filterScratchMidi.ensureSize (3072);
    uiConsumer.addChannel (&loadChannel);

    // Watched sample folders report their changes; neighbour lists below them are recomputed.
    sampleResources.onFolderChanged = [this] (const juce::String& folder) { locationContextUpdater.addChangedFolder (folder); };

    stateTree = createInitialState();
    stateTree.appendChild (kitTree, nullptr);
    stateSignaler.setTree (stateTree);

    voiceDispatcher->setSoundsTree (stateTree.getOrCreateChildWithName (ids::sounds, nullptr));
    eventMapper.attach (stateTree.getOrCreateChildWithName (ids::mapping, nullptr),
                        stateTree.getOrCreateChildWithName (ids::generalMidiMapping, nullptr));
    eventMapper.commandRequested.connect<&AudioProcessor::handleCommandRequested> (this);
    stateSignaler.childAdded.connect<&AudioProcessor::handleStateChildAdded> (this);
    // The live values are the state's own "parameters" from the start, not a copy of them.
    adoptParameters (stateTree.getOrCreateChildWithName (ids::parameters, nullptr));

    readSettings();

    collectSamplesTurnedOff().connect<&AudioProcessor::restoreOriginalSampleLocations> (this);

    if (formatManager->getNumKnownFormats() == 0)
        formatManager->registerBasicFormats();

    padStatus = std::make_shared<LoadStatus> (padSounds.get());
    padStatus->loaded.connect<&AudioProcessor::onStatePadsLoaded> (this);

    if (loadDefaultKit)
        openDefaultKit();

    // A host asking from another thread while the message thread is busy gets the latest document.
    // Refreshed at most every quarter second, so automation does not rewrite it on every change.
    stateRefreshTimer.timeout.connect (this, [this] {
        stateRefreshTimer.stopTimer();
        refreshLatestStateDocument();
    });
    stateSignaler.changedAsync.connect (this, [this] {
        if (! stateRefreshTimer.isTimerRunning())
            stateRefreshTimer.startTimer (stateRefreshIntervalMs);
    });
    refreshLatestStateDocument();
    MessageThread::rememberLater();

    // Only now, so that building the initial state does not count as an edit.
    stateTree.addListener (&unsavedChanges);

    if (startUpdateTimer)
    {
        updateTimer.timeout.connect (this, [this] {
            updateTimer.stopTimer();
            checkForUpdates();
        });
        updateTimer.startTimer (500);
    }

    muteState = std::make_unique<MuteState> (*this);
    muteState->attachToParameters();
    parameterWatch = std::make_unique<PadParameterWatch> (parameters);

    if (isStandalone())
        triggerChannelMask.store (getSettings().getIntValue ("TriggerChannelMask", 0xffff));
}

AudioProcessor::~AudioProcessor()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        teardownLock = std::make_unique<juce::MessageManagerLock>();

    multiOut.reset();
    // The questions and the search go first: they read the pads.
    missingFilesAlert.reset();
    missingFilesController.reset();

    uiConsumer.removeChannel (&loadChannel);
    loadChannel.setTarget (nullptr);

    if (! analysisPool.removeAllJobs (true, destructionJobTimeoutMs))
        VANTOR_LOG (2) << "Couldn't remove analysis jobs in time";

    if (! loadingPool.removeAllJobs (true, destructionJobTimeoutMs))
        VANTOR_LOG (2) << "Couldn't remove load jobs in time";

    const auto projectDir = getProjectDirectory();
    const auto idText = getInstanceIdText();

    if (auto host = getHostInterface(); host != nullptr && idText.isNotEmpty())
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            host->clearKitRecord (idText);
        else
            // The posted call owns its copies; the processor is gone by then.
            juce::MessageManager::callAsync ([host, idText] { host->clearKitRecord (idText); });
    }

    if (idText.isNotEmpty())
    {
        LiveInstanceRegistry::get().remove (idText, this);
        instanceIdText.set ({});
    }

    if (projectDir.isNotEmpty())
        ProjectDirReconciler::schedule (projectDir);

    stateTree.removeListener (&unsavedChanges);

    muteState.reset();
    parameterWatch.reset();
    // Sounds go before the parameters and the mapping they point at.
    restoreStatus.reset();
    padStatus.reset();
    kitStatus.reset();
    relocationStatus.reset();
    voiceDispatcher->setSoundsTree ({});
    padSounds.reset();
    voiceDispatcher.reset();
}

void AudioProcessor::readSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantor";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Preferences";
    // JUCE on Linux ignores XDG_CONFIG_HOME; name the folder ourselves.
    options.folderName = UserFolders::appData().getFullPathName();
    settings.setStorageParameters (options);

    auto& file = getSettings();
    file.setValue ("Version", versionCode);
    collectSamplesInProject().exchange (file.getBoolValue ("CollectSamplesInProject", true));
    ProjectDirReconciler::setRetentionDays (file.getIntValue ("KitCleanupRecycleRetentionDays", 7));
}

void AudioProcessor::checkForUpdates()
{
    updateQuery.execute (&getSettings());
}

juce::PropertiesFile& AudioProcessor::getSettings()
{
    return *settings.getUserSettings();
}

juce::ValueTree AudioProcessor::createInitialState()
{
    juce::ValueTree state (ids::state);
    state.appendChild (juce::ValueTree (ids::sounds), nullptr);
    state.appendChild (makeChromaticMapping(), nullptr);
    state.appendChild (parameters.copyState(), nullptr);
    return state;
}

const juce::String AudioProcessor::getName() const
{
    return "Vantor";
}

void AudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Times still on their way belong to the previous settings.
    loadGeneration.fetch_add (1);
    loadMeasurer.reset (sampleRate, maximumBlockSize);
    voiceDispatcher->prepareToPlay (sampleRate, maximumBlockSize);

    const auto blockMs = sampleRate > 0.0 ? 1000.0 * maximumBlockSize / sampleRate : 0.0;
    playingWindowMs.store (juce::jmax (minPlayingWindowMs, (int) std::ceil (playingWindowBlocks * blockMs)), std::memory_order_relaxed);
}

void AudioProcessor::releaseResources()
{
    // No block comes until the next preparation: nothing plays.
    blockThread.store (nullptr, std::memory_order_relaxed);
}

bool AudioProcessor::isPlayingOnThisThread() const noexcept
{
    // The thread's own latest block, and only while blocks still come: a host thread that played
    // once (an offline render) and stopped is no audio thread any more.
    return blockThread.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId()
           && coarseMilliseconds() - blockStartMs.load (std::memory_order_relaxed) <= playingWindowMs.load (std::memory_order_relaxed);
}

void AudioProcessor::registerBlockTime (double milliseconds, int numSamples, int generation)
{
    if (generation == loadGeneration.load())
        loadMeasurer.registerRenderTime (milliseconds, numSamples);
}

void AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();

    if (const auto self = juce::Thread::getCurrentThreadId(); blockThread.load (std::memory_order_relaxed) != self)
        blockThread.store (self, std::memory_order_relaxed);
    blockStartMs.store (coarseMilliseconds(), std::memory_order_relaxed);

    // The load measurer's timer for this block, read from a clock cheaper than the measurer's
    // own. The time goes to the message thread to be registered; a full channel (a message
    // thread held up for long) drops it.
    struct ScopedLoadTimer
    {
        AudioProcessor& p;
        const int numSamples, generation;
        ~ScopedLoadTimer() { p.loadChannel.post (&AudioProcessor::registerBlockTime, p.loadTimer.stop(), numSamples, generation); }
    };

    loadTimer.start();
    const ScopedLoadTimer timer { *this, numSamples, loadGeneration.load (std::memory_order_relaxed) };

    if (! buffer.hasBeenCleared())
        buffer.clear();

    const juce::ScopedNoDenormals noDenormals;

    // Learn or mapping, before anything reads the block's notes.
    eventMapper.processMidi (midi);

    muteState->swapIn();

    if (isStandalone())
        filterTriggerChannels (midi);

    auto& dispatcher = *voiceDispatcher;
    // Sized for one bus: voices render into a bus view, never the whole buffer.
    dispatcher.getScratch().prepare (numSamples, dispatcher.getNumVoiceChannels());
    // A voices lock the trigger step took is kept for rendering rather than left and taken again.
    const bool holdingVoicesLock = dispatcher.processTriggers (midi, numSamples);

    auto& echo = dispatcher.getEchoMidi();

    for (const auto metadata : echo)
        if (metadata.samplePosition >= 0 && metadata.samplePosition < numSamples)
            midi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    echo.clear();

    renderVoices (buffer, numSamples, holdingVoicesLock);

    // Last: the feedback of mapped parameters joins the outgoing MIDI.
    eventMapper.renderMidiOutput (midi);
}

void AudioProcessor::filterTriggerChannels (juce::MidiBuffer& midi)
{
    const int mask = triggerChannelMask.load();

    // With every channel triggering nothing is dropped, and the copy would be the same buffer.
    if (midi.isEmpty() || (mask & 0xffff) == 0xffff)
        return;

    filterScratchMidi.clear();

    for (const auto metadata : midi)
    {
        const auto* d = metadata.data;
        const int status = metadata.numBytes > 0 ? d[0] : 0;
        const int type = status & 0xf0;
        const bool trigger = type == 0x80 || type == 0x90 || (type == 0xb0 && metadata.numBytes > 1 && d[1] == 123);

        if (trigger && ((mask >> (status & 0x0f)) & 1) == 0)
            continue;

        filterScratchMidi.addEvent (d, metadata.numBytes, metadata.samplePosition);
    }

    midi.swapWith (filterScratchMidi);
}

void AudioProcessor::renderVoices (juce::AudioBuffer<float>& buffer, int numSamples, bool holdingVoicesLock)
{
    auto& dispatcher = *voiceDispatcher;

    // The voices lock is left when rendering ends, whoever took it.
    struct LeaveAtEnd
    {
        juce::CriticalSection& lock;
        ~LeaveAtEnd() { lock.exit(); }
    };

    if (! holdingVoicesLock)
        dispatcher.getVoicesLock().enter();
    const LeaveAtEnd leave { dispatcher.getVoicesLock() };
    const bool multiOut = dispatcher.isMultiOut();
    auto& scratch = dispatcher.getScratch();
    // The main bus is the buffer's first channels: a block that only repeats the runs' sum
    // needs no view of it.
    const int mainChannels = juce::jmin (getChannelCountOfBus (false, 0), buffer.getNumChannels());
    auto& lanes = dispatcher.getLanes();
    // Voices whose frames go from their samples into the main bus with a plain gain are summed
    // after the others, all in one pass per channel.
    auto& runMix = dispatcher.getRunMix();
    // Taken before any voice looks at its pad: a change after it shows in the next block.
    const RunMix::Outside outside { parameterWatch != nullptr ? parameterWatch->getTotal() : 0u,
                                    parameterWatch != nullptr ? muteState.get() : nullptr };

    // Most blocks of a pattern only go on with the runs of the block before.
    if (runMix.repeats (lanes, dispatcher.getStartedVoices(), numSamples, mainChannels, multiOut, outside))
    {
        runMix.play (lanes, buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);

        if (dispatcher.hasPreviewStep())
        {
            auto mainBus = getBusBuffer (buffer, false, 0);
            dispatcher.renderPreviews (mainBus, numSamples);
        }
        return;
    }

    auto mainBus = getBusBuffer (buffer, false, 0);

    runMix.restart (numSamples, mainChannels, outside);
    const auto& voices = dispatcher.getVoices();

    // In index order, as the voices' mixing order decides the output's rounding.
    for (auto started = dispatcher.getStartedVoices(); started != 0; started &= started - 1)
    {
        const int index = std::countr_zero (started);

        // A voice in a run is busy (its run ends with its note): the block reads its lane alone.
        if (auto& lane = lanes[(size_t) index];
            ! multiOut && lane.startOffset < 0 && lane.releaseOffset < 0 && lane.takes (numSamples, mainChannels))
        {
            // A gliding run mixes where the chain would have, in voice order.
            if (lane.run.glides)
            {
                runMix.addOther();
                float* outputs[2] = { mainBus.getWritePointer (0), mainBus.getWritePointer (juce::jmin (1, mainChannels - 1)) };
                lane.mixGliding (outputs, scratch.ramp.getWritePointer (0), numSamples);
                continue;
            }

            runMix.addRun (index, lane);
            lane.advance (numSamples);
            continue;
        }

        runMix.addOther();
        auto& voice = voices[(size_t) index];

        if (! voice->isBusy())
        {
            dispatcher.forgetIdleVoice (index);
            continue;
        }

        auto* target = &mainBus;
        juce::AudioBuffer<float> padBus;

        if (multiOut)
        {
            const int pad = voice->getSound()->getSlot();

            if (pad > 0 && pad < getBusCount (false))
            {
                auto* bus = getBus (false, pad);

                if (bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() > 0)
                {
                    padBus = getBusBuffer (buffer, false, pad);
                    target = &padBus;
                }
            }
        }

        if (voice->startOffset >= 0)
        {
            const int s = juce::jlimit (0, numSamples, voice->startOffset);
            voice->startOffset = -1;
            voice->renderNextBlock (*target, scratch, s, numSamples - s);
        }
        else if (voice->releaseOffset < 0)
        {
            voice->renderNextBlock (*target, scratch, 0, numSamples);
        }
        else
        {
            const int r = juce::jlimit (0, numSamples, voice->releaseOffset);
            voice->releaseOffset = -1;

            if (r > 0)
                voice->renderNextBlock (*target, scratch, 0, r);

            voice->stopNote();
            voice->renderNextBlock (*target, scratch, r, numSamples - r);
        }
    }

    runMix.finish (mainBus, dispatcher.getStartedVoices(), multiOut);
    dispatcher.renderPreviews (mainBus, numSamples);
}

double AudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool AudioProcessor::acceptsMidi() const
{
    return true;
}

bool AudioProcessor::producesMidi() const
{
    const auto wrapper = PluginEnvironment::getWrapperType();
    return wrapper == wrapperType_AudioUnitv3 || wrapper == wrapperType_Standalone;
}

juce::AudioProcessorEditor* AudioProcessor::createEditor()
{
    return new ::AudioProcessorEditor (*this);
}

bool AudioProcessor::hasEditor() const
{
    return true;
}

int AudioProcessor::getNumPrograms()
{
    return 1;
}

int AudioProcessor::getCurrentProgram()
{
    return 0;
}

void AudioProcessor::setCurrentProgram (int)
{
}

const juce::String AudioProcessor::getProgramName (int)
{
    return getKitLabel();
}

void AudioProcessor::changeProgramName (int, const juce::String&)
{
}

void AudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    trackName.set (properties.name);
}

bool AudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto& outputs = layout.outputBuses;

    if (outputs.isEmpty())
        return false;

    const bool aax = PluginEnvironment::getWrapperType() == wrapperType_AAX;
    const auto stereo = juce::AudioChannelSet::stereo();

    for (const auto& bus : outputs)
        if (bus.size() > 0 && bus != stereo && ! (aax && bus == juce::AudioChannelSet::mono()))
            return false;

    // Every enabled bus matches the main bus, so a disabled main bus allows no other.
    const bool mainIsStereo = outputs.getReference (0) == stereo;

    for (int i = 1; i < outputs.size(); ++i)
        if (outputs.getReference (i).size() > 0 && (outputs.getReference (i) == stereo) != mainIsStereo)
            return false;

    return true;
}

bool AudioProcessor::isMainOutputMono() const
{
    return getBusCount (false) > 0 && getChannelCountOfBus (false, 0) == 1;
}

juce::pointer_sized_int AudioProcessor::handleVstPluginCanDo (juce::int32, juce::pointer_sized_int, void*, float)
{
    return 0;
}

juce::pointer_sized_int AudioProcessor::handleVstManufacturerSpecific (juce::int32, juce::pointer_sized_int, void*, float)
{
    return 0;
}

namespace
{
AudioProcessor*& latestVst2Processor()
{
    thread_local AudioProcessor* processor = nullptr;
    return processor;
}
} // namespace

AudioProcessor* AudioProcessor::takeLatestVst2Processor()
{
    return std::exchange (latestVst2Processor(), nullptr);
}

void AudioProcessor::handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback)
{
    vstHostCallback = std::move (callback);
    latestVst2Processor() = this;

    std::shared_ptr<Host::Interface> host;
    if (vstHostCallback != nullptr && PluginEnvironment::getHostType() == juce::PluginHostType::Reaper)
        host = Host::Reaper::Interface::createForVst2 (vstHostCallback);

    setHostInterface (host);

    if (host != nullptr)
    {
        TrackedPointer<AudioProcessor> processor (this);
        juce::MessageManager::callAsync ([processor] {
            if (auto* p = processor.get())
                p->selectMultiOut();
        });
    }
}

void AudioProcessor::setIHostApplication (Steinberg::FUnknown* hostApplication)
{
    // Hosts call this on their own threads; the tracked pointer is safe to make here. The host
    // object is counted until the posted call has used it.
    TrackedPointer<AudioProcessor> processor (this);
    const void* address = this;
    if (hostApplication != nullptr)
        hostApplication->addRef();
    juce::MessageManager::callAsync ([processor, address, hostApplication] {
        bindHostApplication (processor, address, hostApplication);
    });
}

void AudioProcessor::bindHostApplication (TrackedPointer<AudioProcessor> processor, const void* address, Steinberg::FUnknown* hostApplication)
{
    VANTOR_LOG (0) << address;

    // Only a host with an integration of its own gets an interface.
    if (auto* p = processor.get())
    {
        p->setHostInterface (Host::Reaper::Interface::createForVst3 (hostApplication));

        // Without an interface the binding changed nothing the host shows. Telling it anyway would run on
        // this module's message thread while the host may still be setting up the edit controller.
        if (p->getHostInterface() != nullptr)
        {
            p->selectMultiOut();
            p->getVoiceDispatcher().updateHostNoteNames();
        }
    }

    if (hostApplication != nullptr)
        hostApplication->release();
}

int32_t AudioProcessor::queryIEditController (const Steinberg::TUID iid, void** obj)
{
    return Vst3UnitInfo::query (*this, iid, obj);
}

bool AudioProcessor::getNoteNameForHost (int pitch, juce::String& name) const
{
    const auto notes = eventMapper.getNoteTable();
    const int pad = notes != nullptr ? notes->getSlotForNote (pitch) : -1;
    if (pad < 0 || voiceDispatcher == nullptr)
        return false;

    const auto sound = voiceDispatcher->getSound (pad);
    if (sound == nullptr)
        return false;

    name = sound->getState().getProperty (ids::name).toString();
    return true;
}

bool AudioProcessor::getMidiKeyNameForHost (int, int key, juce::String& name) const
{
    return getNoteNameForHost (key, name);
}

void AudioProcessor::selectMultiOut()
{
    auto host = getHostInterface();
    if (host == nullptr)
        return;

    claimInstanceId();
    const auto idText = getInstanceIdText();
    const auto kitFile = host->getTrackNameForFiles (idText);
    setProjectKitFile (kitFile == juce::File() ? juce::String() : kitFile.getFullPathName());

    if (const auto projectDir = getProjectDirectory(); projectDir.isNotEmpty())
    {
        // An instance that comes back takes its recycled kit under its current name.
        const auto recycled = host->findRecycledKitFile (idText);
        if (recycled.existsAsFile() && ! kitFile.existsAsFile())
        {
            host->getKitFolder().createDirectory();
            recycled.moveFileTo (kitFile);
        }
        ProjectDirReconciler::schedule (projectDir);
    }

    multiOut.reset();
    if (auto reaper = std::dynamic_pointer_cast<Host::Reaper::Interface> (host))
        multiOut = std::make_unique<Host::Reaper::MultiOut> (reaper, *this);

    if (relocatedOnBinding)
        return;

    for (const auto& sound : voiceDispatcher->getSounds())
    {
        if (sound != nullptr && (sound->getResource() == nullptr || sound->getResource()->hasFailed()))
        {
            relocatedOnBinding = true;
            relocateKitSamples();
            break;
        }
    }
}

void AudioProcessor::setProjectKitFile (const juce::String& path)
{
    // Other processors' listings read the path under the registry's mutex.
    LiveInstanceRegistry::get().changeKitFile ([this, &path] { projectKitFile.set (path); });
}

std::shared_ptr<Host::Interface> AudioProcessor::getHostInterface() const
{
    const juce::SpinLock::ScopedLockType hold (hostInterfaceLock);
    return hostInterface;
}

void AudioProcessor::setHostInterface (std::shared_ptr<Host::Interface> host)
{
    const juce::SpinLock::ScopedLockType hold (hostInterfaceLock);
    std::swap (hostInterface, host);
}

void AudioProcessor::resetPadParameters (int pad)
{
    if (! PadParameters::isValidPad (pad))
        return;

    for (const auto& identifier : PadParameters::getPadParameterIdentifiers())
    {
        if (auto* parameter = parameters.getParameter (makePadParameterId (pad, identifier)))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
            parameter->endChangeGesture();
        }
    }
}

void AudioProcessor::resetAllPadParameters()
{
    for (int pad = 0; pad < PadParameters::numPads; ++pad)
        resetPadParameters (pad);
}

juce::Uuid AudioProcessor::getInstanceId() const
{
    const juce::SpinLock::ScopedLockType hold (instanceIdLock);
    return instanceId;
}

void AudioProcessor::setInstanceIdFromText (const juce::String& hexText)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (hexText);
    juce::uint8 raw[16] = {};
    bytes.copyTo (raw, 0, juce::jmin ((size_t) 16, bytes.getSize()));

    const juce::SpinLock::ScopedLockType hold (instanceIdLock);
    instanceId = juce::Uuid (raw);
}

void AudioProcessor::claimInstanceId()
{
    auto text = getInstanceId().toString();
    const auto claimed = getInstanceIdText();

    if (text == claimed)
        return;

    auto& registry = LiveInstanceRegistry::get();

    if (claimed.isNotEmpty())
        registry.remove (claimed, this);

    if (! registry.add (text, this))
    {
        VANTOR_LOG (0) << "registry: conflict on" << text << "minting new";

        {
            const juce::SpinLock::ScopedLockType hold (instanceIdLock);
            instanceId = juce::Uuid();
            text = instanceId.toString();
        }

        // A fresh id may still share its tag with a live one: mint until it does not.
        for (int attempt = 0; attempt < 16 && ! registry.add (text, this); ++attempt)
        {
            const juce::SpinLock::ScopedLockType hold (instanceIdLock);
            instanceId = juce::Uuid();
            text = instanceId.toString();
        }

        // A fresh id is no edit of the kit.
        if (stateTree.getProperty (ids::instanceId).toString() != text)
            stateTree.setPropertyExcludingListener (&unsavedChanges, ids::instanceId, text, nullptr);
    }

    VANTOR_LOG (0) << "registry: claim" << text << "by" << (const void*) this;
    instanceIdText.set (text);
}

void AudioProcessor::setHostNoteName (int note, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (note, 128))
        return;

    if (auto host = getHostInterface())
        host->setNoteName (note, name);
}

juce::String AudioProcessor::getProjectDirectory() const
{
    const auto kitFile = getProjectKitFile();

    if (! juce::File::isAbsolutePath (kitFile))
        return {};

    return juce::File (kitFile).getParentDirectory().getParentDirectory().getFullPathName();
}

juce::String AudioProcessor::getKitLabel() const
{
    if (! kitTree.isValid())
        return {};

    return kitTree.getProperty (ids::label).toString();
}

void AudioProcessor::setKitLabel (const juce::String& label)
{
    if (kitTree.getProperty (ids::label).toString() != label)
        kitTree.setProperty (ids::label, label, nullptr);

    updateHostDisplay();
}

// The plug-in wrappers' factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioProcessor (true, true);
}

//==============================================================================
// Kits and the host's state

Nano::Signal<void()>& AudioProcessor::collectSamplesTurnedOff()
{
    static Nano::Signal<void()> signal;
    return signal;
}

void AudioProcessor::setPropertyQuietly (juce::ValueTree tree, const juce::Identifier& property, const juce::var& value)
{
    // Saving and relocating are not edits of the kit.
    tree.setPropertyExcludingListener (&unsavedChanges, property, value, nullptr);
}

void AudioProcessor::releaseStatusLater (std::shared_ptr<LoadStatus> AudioProcessor::*status)
{
    TrackedPointer<AudioProcessor> self (this);
    juce::MessageManager::callAsync ([self, status] {
        if (auto* p = self.get())
            (p->*status).reset();
    });
}

juce::ApplicationCommandManager& AudioProcessor::getCommandManager()
{
    if (commandManager == nullptr)
    {
        commandManager = std::make_unique<juce::ApplicationCommandManager>();
        registerApplicationCommands (*commandManager);
    }
    return *commandManager;
}

void AudioProcessor::openDefaultKit()
{
    auto kit = kitManager.getDefaultKit();
    if (kit == nullptr)
        return;
    auto stream = kit->createStateStream();
    if (stream == nullptr)
        return;

    restoreStatus = std::make_shared<LoadStatus> (padSounds.get());
    restoreStatus->analysed.connect<&AudioProcessor::onDefaultKitLoaded> (this);
    unsavedChanges.addDefaultFilter();

    StateLoader loader (stateTree, &kitManager, StateLoader::Options { false, false, true, true, true });
    loader.setLoadStatus (restoreStatus);
    loader.restoreState (*stream, kit);
    lastLoadError = loader.getStatus();
    setKitLabel (kit->getName());
}

void AudioProcessor::onDefaultKitLoaded()
{
    unsavedChanges.removeDefaultTrimValuesFilter();
    unsavedChanges.setModified (false);
    releaseStatusLater (&AudioProcessor::restoreStatus);
}

void AudioProcessor::loadKit (std::shared_ptr<Kit> kit)
{
    if (kit == nullptr)
        return;

    LoadError error;
    if (! kit->load (&error, true) && error.getCode() != 0)
    {
        VANTOR_LOG (0) << "loadKit failed: " << error.getMessage();
        return;
    }

    auto stream = kit->createStateStream();
    if (stream == nullptr)
        return;

    kitManager.addKit (kit);
    kitStatus = std::make_shared<LoadStatus> (padSounds.get());
    kitStatus->analysed.connect<&AudioProcessor::onKitAnalysed> (this);
    unsavedChanges.addDefaultFilter();

    StateLoader loader (stateTree, &kitManager, StateLoader::Options { false, false, true, true, true });
    loader.setLoadStatus (kitStatus);
    loader.restoreState (*stream, kit);

    setKitReference (kit, kit->getKind() == KitKind::factory ? juce::String() : kit->getFile().getFullPathName());
}

void AudioProcessor::onKitAnalysed()
{
    unsavedChanges.removeDefaultTrimValuesFilter();
    unsavedChanges.setModified (false);
    releaseStatusLater (&AudioProcessor::kitStatus);
}

void AudioProcessor::setKitReference (std::shared_ptr<Kit> kit, const juce::String& referenceFile)
{
    if (kit == nullptr)
        return;

    // The name without folder and extension; a leading dot is part of the name.
    auto name = kit->getFile().getFullPathName().fromLastOccurrenceOf ("/", false, false);
    const int dot = name.lastIndexOfChar ('.');
    if (dot > 0)
        name = name.substring (0, dot);
    setKitLabel (name);

    if (! kitTree.isValid())
    {
        kitTree = juce::ValueTree (ids::kit);
        stateTree.appendChild (kitTree, nullptr);
    }

    const juce::File reference (referenceFile);
    if (referenceFile.isEmpty() || ! juce::File::isAbsolutePath (referenceFile) || ! reference.exists())
        return;

    auto setIfChanged = [this] (const juce::Identifier& property, const juce::String& value) {
        if (kitTree.getProperty (property).toString() != value)
            kitTree.setProperty (property, value, nullptr);
    };
    setIfChanged (ids::ref, juce::URL (reference).toString (true));
    setIfChanged (ids::date, juce::Time::getCurrentTime().toISO8601 (true));
    setIfChanged (ids::md5, FileDigest::ofFile (kit->getFile()).toHexString());
}

void AudioProcessor::handleCommandRequested (juce::Identifier commandId)
{
    if (! commandId.toString().startsWith ("KitSelect"))
        return;

    const auto commands = stateTree.getChildWithName (ids::mapping).getChildWithName (ids::commandsMap);
    const auto item = commands.getChildWithProperty (ids::id, commandId.toString());
    if (! item.isValid() || ! item.hasProperty (ids::kitPath))
        return;

    const auto path = item.getProperty (ids::kitPath).toString();
    if (const auto file = absoluteFileOf (path); file.existsAsFile())
    {
        // An open editor loads it itself, so that it follows the kit and clears its modified state.
        auto kit = std::make_shared<Kit> (file);
        if (auto* editor = dynamic_cast<::AudioProcessorEditor*> (getActiveEditor()))
            editor->loadKit (kit);
        else
            loadKit (kit);
        return;
    }

    VANTOR_LOG (0) << "Mapped kit file does not exist: " << path;
}

bool AudioProcessor::loadMappingFile (const juce::File& file)
{
    juce::ValueTree mappingToUse;
    if (file.existsAsFile())
        if (auto stream = file.createInputStream())
            mappingToUse = StateLoader::readDocument (*stream).getChildWithName (ids::mapping);

    if (! mappingToUse.isValid())
    {
        VANTOR_LOG (2) << "Mapping file not loaded:" << file.getFullPathName();
        return false;
    }

    auto mapping = stateTree.getOrCreateChildWithName (ids::mapping, nullptr);
    for (int i = mapping.getNumChildren(); --i >= 0;)
        mapping.removeChild (i, nullptr);
    for (const auto& child : mappingToUse)
        mapping.appendChild (child.createCopy(), nullptr);
    return true;
}

void AudioProcessor::handleStateChildAdded (juce::ValueTree child)
{
    if (child.hasType (ids::parameters))
        adoptParameters (child);
}

void AudioProcessor::adoptParameters (juce::ValueTree parameterTree)
{
    for (const auto& id : getAllPadParameterIds())
    {
        auto node = parameterTree.getChildWithProperty (ids::id, id);
        if (! node.isValid())
        {
            node = juce::ValueTree (ids::PARAM);
            node.setProperty (ids::id, id, nullptr);
            parameterTree.appendChild (node, nullptr);
        }
        if (! node.hasProperty (ids::value))
            if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id)))
                node.setProperty (ids::value, parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue())), nullptr);
    }
    parameters.replaceState (parameterTree);
}

juce::String AudioProcessor::writeStateDocument()
{
    jassert (juce::MessageManager::existsAndIsLockedByCurrentThread());

    if (getInstanceIdText().isEmpty())
        claimInstanceId();
    if (! stateTree.hasProperty (ids::instanceId))
        setPropertyQuietly (stateTree, ids::instanceId, getInstanceId().toString());

    // Collected first, so the document carries the project kit's locations.
    if (collectSamplesInProject().load())
        collectSamplesIntoProjectKit();
    else
        restoreOriginalSampleLocations();

    const auto text = serialiseState();
    latestStateDocument.set (text);
    return text;
}

juce::String AudioProcessor::serialiseState()
{
    // The parameter state writes its values into its tree lazily; bring them in first.
    parameters.copyState();
    const auto sounds = StateSerialiser::serialiseSounds (stateTree, padSounds.get());
    return StateSerialiser::toXmlText (StateSerialiser (stateTree, sounds).serialise());
}

void AudioProcessor::refreshLatestStateDocument()
{
    latestStateDocument.set (serialiseState());
}

void AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::String text;

    if (holdsMessageThread())
    {
        // A restore still queued was asked for first.
        runPendingRestore();
        text = writeStateDocument();
    }
    else
    {
        // A thread that plays neither waits long nor logs: asked first, while its block is recent.
        const bool playing = isPlayingOnThisThread();

        // The live tree belongs to the message thread: ask it, and fall back on the latest
        // document when it does not answer in time (it may be waiting for this very thread).
        struct Request
        {
            juce::WaitableEvent done;
            juce::String text;
        };
        auto request = std::make_shared<Request>();
        TrackedPointer<AudioProcessor> self (this);
        juce::MessageManager::callAsync ([request, self] {
            MessageThread::remember();
            if (auto* p = self.get())
            {
                p->runPendingRestore();
                request->text = p->writeStateDocument();
            }
            request->done.signal();
        });

        const auto timeout = stateRequestTimeout (playing);
        if (request->done.wait (timeout) && request->text.isNotEmpty())
        {
            text = request->text;
        }
        else
        {
            if (! playing)
                VANTOR_LOG (2) << "The message thread did not write the state within" << timeout << "ms: the host gets the latest document";

            if (auto pending = getPendingRestoreData())
            {
                // The host's latest restore has not run yet: that is the state it expects back.
                destData = *pending;
                return;
            }
            text = latestStateDocument.get();
        }
    }

    destData.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto copy = std::make_shared<const juce::MemoryBlock> (data, (size_t) sizeInBytes);

    if (holdsMessageThread())
    {
        // A restore still queued is older than this one: it must not land afterwards.
        {
            const juce::SpinLock::ScopedLockType hold (pendingRestoreLock);
            pendingRestore.reset();
        }
        restoreHostState (*copy);
        return;
    }

    // Hosts read the parameters back, or save, as soon as this returns: the restore runs on the
    // message thread while this thread waits, bounded in case the message thread waits for it.
    {
        const juce::SpinLock::ScopedLockType hold (pendingRestoreLock);
        pendingRestore = copy;
    }
    auto finished = std::make_shared<juce::WaitableEvent>();
    TrackedPointer<AudioProcessor> self (this);
    const bool posted = juce::MessageManager::callAsync ([self, finished] {
        MessageThread::remember();
        if (auto* p = self.get())
            p->runPendingRestore();
        finished->signal();
    });

    // A thread that plays never waits, nor logs: its host may hold off the message thread until
    // its block is done. Any other caller waits, a thread that played once included.
    if (isPlayingOnThisThread())
        return;

    if (! posted)
    {
        VANTOR_LOG (2) << "Couldn't post the state restore to the message thread";
        return;
    }

    const auto timeout = stateRequestTimeout (false);
    if (! finished->wait (timeout))
        VANTOR_LOG (2) << "The message thread did not restore the state within" << timeout
                       << "ms: the restore finishes when it gets to it";
}

int AudioProcessor::stateRequestTimeout (bool askerPlays) noexcept
{
    return MessageThread::isFrameworkThread() && ! askerPlays ? ownThreadStateRequestTimeoutMs : stateRequestTimeoutMs;
}

void AudioProcessor::runPendingRestore()
{
    // A listener of the restore that asks for the state must not start it again.
    if (runningPendingRestore)
        return;

    auto data = getPendingRestoreData();
    if (data == nullptr)
        return;

    {
        const juce::ScopedValueSetter<bool> running (runningPendingRestore, true);
        restoreHostState (*data);
    }

    // Held until now, so that a state request on another thread meanwhile answers with it.
    const juce::SpinLock::ScopedLockType hold (pendingRestoreLock);
    if (pendingRestore == data)
        pendingRestore.reset();
}

std::shared_ptr<const juce::MemoryBlock> AudioProcessor::getPendingRestoreData() const
{
    const juce::SpinLock::ScopedLockType hold (pendingRestoreLock);
    return pendingRestore;
}

void AudioProcessor::restoreHostState (const juce::MemoryBlock& data)
{
    restoreStatus.reset();
    // A new restore ends the follow-up of the one before, whose pads it replaces: its samples are
    // relocated afresh even when the last relocation's pads have not all reported yet.
    relocationStatus.reset();
    locatePending = false;
    unsavedChanges.removeDefaultTrimValuesFilter();

    juce::MemoryInputStream stream (data, false);
    StateLoader loader (stateTree, &kitManager, StateLoader::Options { true, true, true, true, true });
    loader.setLoadStatus (padStatus);
    loader.restoreState (stream, nullptr);
    lastLoadError = loader.getStatus();

    // The pads load and analyse their samples again in the background; a save meanwhile writes
    // the settings the document carried. The first sound of a pad is the one the loader kept.
    std::array<bool, 16> carried {};
    for (const auto& sound : loader.getDocumentSounds())
    {
        const auto slot = DocumentNumbers::asWhole (sound.getProperty (ids::slot), 0, 15);
        if (! sound.hasType (ids::sound) || ! slot.has_value() || std::exchange (carried[(size_t) *slot], true))
            continue;
        if (auto live = voiceDispatcher->getSound (*slot))
            live->setDocumentSettings (sound.getChildWithName (ids::parameters));
    }

    const auto idText = stateTree.getProperty (ids::instanceId).toString();
    if (idText.isNotEmpty())
        setInstanceIdFromText (idText);
    else
        setPropertyQuietly (stateTree, ids::instanceId, getInstanceId().toString());
    claimInstanceId();

    if (auto host = getHostInterface())
    {
        const auto kitFile = host->getTrackNameForFiles (getInstanceIdText());
        setProjectKitFile (kitFile == juce::File() ? juce::String() : kitFile.getFullPathName());

        const auto projectDir = getProjectDirectory();
        if (projectDir.isNotEmpty())
        {
            const auto recycled = host->findRecycledKitFile (getInstanceIdText());
            if (recycled.existsAsFile() && ! kitFile.exists())
            {
                kitFile.getParentDirectory().createDirectory();
                recycled.moveFileTo (kitFile);
            }
            ProjectDirReconciler::schedule (projectDir);
        }
    }

    unsavedChanges.setModified ((bool) stateTree.getChildWithName (ids::kit).getProperty (ids::modified, false));
    refreshLatestStateDocument();

    if (auto* editor = dynamic_cast<::AudioProcessorEditor*> (getActiveEditor()))
        editor->refreshFromState();
}

void AudioProcessor::onStatePadsLoaded()
{
    if (padStatus != nullptr && padStatus->hasMissingSamples())
        relocateKitSamples();
}

PadAudioWriter AudioProcessor::makePadAudioWriter()
{
    return [this] (int slot, const juce::File& wav) {
        auto sound = voiceDispatcher->getSound (slot);
        return sound != nullptr && sound->writeWavFile (wav);
    };
}

bool AudioProcessor::saveToKit (const juce::File& kitFile, const Kit::SaveOptions& options)
{
    parameters.copyState();
    const auto sounds = StateSerialiser::serialiseSounds (stateTree, padSounds.get());
    return Kit (kitFile).save (stateTree, sounds, &kitManager, options, makePadAudioWriter());
}

bool AudioProcessor::collectSamplesIntoProjectKit()
{
    auto host = getHostInterface();
    if (host == nullptr)
        return false;

    if (getInstanceIdText().isEmpty())
        claimInstanceId();
    const auto idText = getInstanceIdText();
    const auto kitFile = host->getTrackNameForFiles (idText);
    const auto projectBefore = getProjectDirectory();
    if (kitFile == juce::File() || ! kitFile.getParentDirectory().getParentDirectory().isDirectory())
        return false;

    const auto kitFolder = kitFile.getParentDirectory();
    if (! kitFolder.isDirectory() && ! kitFolder.createDirectory())
        return false;

    // Earlier files of this instance (an older track name), unless another live instance holds the tag.
    const auto tag = idText.substring (0, 8);
    juce::Array<juce::File> stale;
    for (const auto& f : FolderListing::list (kitFolder, { .wildcard = "*.vantor" }))
        if (f != kitFile && f.getFileNameWithoutExtension().endsWith (tag)
            && ! LiveInstanceRegistry::get().isTagHeldByOther (tag, this))
            stale.add (f);

    auto kit = std::make_shared<Kit> (kitFile);
    for (const auto& sound : voiceDispatcher->getSounds())
        if (sound != nullptr)
            kit->addSample (sound->getResource() != nullptr ? sound->getResource()->getSampleSource() : sound->getSource());

    // A failed write changes nothing: locations, record and older files stay as they were.
    const auto sounds = StateSerialiser::serialiseSounds (stateTree, padSounds.get());
    if (! kit->save (stateTree, sounds, &kitManager, Kit::SaveOptions { false, false, false }, makePadAudioWriter()))
    {
        VANTOR_LOG (2) << "Couldn't write the project kit" << kitFile.getFullPathName();
        return false;
    }

    kitManager.addKit (kit);
    LoadError ignored;
    kit->load (&ignored, false);
    host->setKitRecord (idText, kitFile.getFileName());

    // The entries the kit was written with, named the same way.
    SampleStoragePool names (makePadAudioWriter());
    const bool wasModified = unsavedChanges.isModified();
    for (auto sound : stateTree.getChildWithName (ids::sounds))
    {
        if (! sound.hasType (ids::sound))
            continue;
        if (! sound.hasProperty (ids::locationOriginal))
            setPropertyQuietly (sound, ids::locationOriginal, sound.getProperty (ids::location));

        const auto source = SampleSource::fromURL (juce::URL (sound.getProperty (ids::location).toString()), &kitManager);
        const auto slot = (int) sound.getProperty (ids::slot, -1);
        const auto entry = names.addSample (source, slot, sound.getProperty (ids::md5).toString());
        if (entry.isEmpty())
            continue;

        const SampleSource inKit (kit, entry);
        if (auto live = voiceDispatcher->getSound (slot); live != nullptr && live->getState() == sound)
            live->changeSource (inKit);
        else
            setPropertyQuietly (sound, ids::location, inKit.toURLText());
    }
    unsavedChanges.setModified (wasModified);

    for (auto& f : stale)
        f.deleteFile();

    setProjectKitFile (kitFile.getFullPathName());
    const auto projectAfter = getProjectDirectory();
    if (projectBefore.isNotEmpty() && projectBefore != projectAfter)
        ProjectDirReconciler::schedule (projectBefore);
    if (projectAfter.isNotEmpty())
        ProjectDirReconciler::schedule (projectAfter);
    return true;
}

void AudioProcessor::restoreOriginalSampleLocations()
{
    bool complete = true;
    const bool wasModified = unsavedChanges.isModified();

    for (auto sound : stateTree.getChildWithName (ids::sounds))
    {
        const auto original = sound.getProperty (ids::locationOriginal).toString();
        if (! sound.hasType (ids::sound) || original.isEmpty())
            continue;

        const auto source = SampleSource::fromURL (juce::URL (original), &kitManager);
        const bool usable = ((source.isFile() && ! source.getFilePath().isEmpty())
                             || (source.isKitEntry() && ! source.getKit().expired() && source.getEntry().isNotEmpty()))
                            && source.createInputStream() != nullptr;
        if (! usable)
        {
            complete = false;
            continue;
        }

        const auto slot = (int) sound.getProperty (ids::slot, -1);
        if (auto live = voiceDispatcher->getSound (slot); live != nullptr && live->getState() == sound)
            live->changeSource (source);
        else
            setPropertyQuietly (sound, ids::location, source.toURLText());
        sound.removeProperty (ids::locationOriginal, nullptr);
    }
    unsavedChanges.setModified (wasModified);

    const auto kitPath = getProjectKitFile();
    if (! complete || kitPath.isEmpty() || ! juce::File::isAbsolutePath (kitPath) || ! juce::File (kitPath).existsAsFile())
        return;

    const auto projectDir = getProjectDirectory();
    const auto idText = getInstanceIdText();
    if (idText.isNotEmpty())
    {
        LiveInstanceRegistry::get().remove (idText, this);
        if (auto host = getHostInterface())
            host->clearKitRecord (idText);
        instanceIdText.set ({});
    }
    if (projectDir.isNotEmpty())
        ProjectDirReconciler::schedule (projectDir);
}

void AudioProcessor::relocateKitSamples()
{
    if (locatePending)
        return;

    juce::File kitFile;
    if (auto host = getHostInterface())
        kitFile = host->findKitFile (getInstanceIdText());

    int relocated = 0;
    if (kitFile != juce::File())
    {
        for (const auto& sound : voiceDispatcher->getSounds())
        {
            if (sound == nullptr || ! sound->isMissing())
                continue;
            auto element = sound->getState();
            const auto location = element.getProperty (ids::location).toString();
            const auto entry = SampleSource::getEntryFromKitLocation (location);
            if (entry.isEmpty())
                continue;
            const auto moved = SampleSource::makeKitLocation (kitFile.getFullPathName(), entry).toString (true);
            if (moved.isEmpty() || moved == location)
                continue;
            if (SampleSource::fromURL (juce::URL (moved), &kitManager).createInputStream() != nullptr)
            {
                setPropertyQuietly (element, ids::location, moved);
                ++relocated;
            }
        }
    }

    if (relocated == 0)
        locateMissingFiles();
    else
        waitForReload();
}

//==============================================================================
// Missing samples

void AudioProcessor::locateMissingFiles()
{
    missingFilesController = std::make_unique<MissingFilesController> (*this);

    // Under AUv3 the findings still reach the state, but nothing is asked.
    if (PluginEnvironment::getWrapperType() != wrapperType_AudioUnitv3)
        missingFilesController->finished.connect<&AudioProcessor::showMissingFilesAlert> (this);

    missingFilesController->run();
}

void AudioProcessor::showMissingFilesInEditor()
{
    setMissingFilesPending (true);
    if (auto* editor = dynamic_cast<::AudioProcessorEditor*> (getActiveEditor()))
        editor->showMissingFilesAlert();
}

void AudioProcessor::showMissingFilesAlert()
{
    if (missingFilesController == nullptr)
        return;

    const auto host = PluginEnvironment::getHostType();
    if (host == juce::PluginHostType::AppleGarageBand || host == juce::PluginHostType::AppleLogic
        || PluginEnvironment::getWrapperType() == wrapperType_Standalone)
    {
        showMissingFilesInEditor();
        return;
    }

    missingFilesAlert = std::make_unique<MissingFilesAlert> (*this);
    missingFilesAlert->setMessageBoxFunction ([] (const ExtendedMessageBoxOptions& options, MessageBoxAnswer answer) {
        MessageBoxService::current().show (options, std::move (answer));
    });
    // Status lines belong in the editor's banner; the generic editor has none, so they are dropped.
    missingFilesAlert->setStatusFunction ([] (const juce::String&) {});
    missingFilesAlert->start();
}

void AudioProcessor::reloadMissingSamples()
{
    if (locatePending)
        return;

    bool anyMissing = false;
    for (const auto& sound : voiceDispatcher->getSounds())
    {
        if (sound == nullptr || ! sound->isMissing())
            continue;
        anyMissing = true;
        sound->reload();
    }

    if (anyMissing)
        waitForReload();
}

void AudioProcessor::waitForReload()
{
    if (relocationStatus == nullptr)
    {
        relocationStatus = std::make_shared<LoadStatus> (padSounds.get());
        // The follow-up ends when the re-pointed pads have loaded or failed: the flag clears, so the
        // next restore of a moved project relocates again, and what is still missing is looked for.
        relocationStatus->loaded.connect<&AudioProcessor::onReloadedPadsLoaded> (this);
    }
    locatePending = true;
    relocationStatus->reset();
    relocationStatus->checkPadsLoaded();
}

void AudioProcessor::onReloadedPadsLoaded()
{
    locatePending = false;
    locateMissingFiles();
}
