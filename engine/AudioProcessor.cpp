#include "engine/AudioProcessor.h"

#include "engine/LogLine.h"
#include "engine/MuteState.h"
#include "engine/SampledSound.h"
#include "engine/SampledVoice.h"
#include "engine/VoiceDispatcher.h"
#include "engine/PadParameters.h"
#include "host/ApplicationCommands.h"
#include "host/LiveInstanceRegistry.h"
#include "host/ProjectDirReconciler.h"
#include "mapping/BuiltInMappings.h"
#include "platform/folders/UserFolders.h"
#include "platform/plugin/PluginEnvironment.h"
#include "samples/SampleResource.h"
#include "state/StateIdentifiers.h"

namespace ids = StateIdentifiers;

namespace
{

bool isStandalone()
{
    return PluginEnvironment::getWrapperType() == juce::AudioProcessor::wrapperType_Standalone;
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
    // The default kit comes with the kit library; until then a new processor starts empty.
    juce::ignoreUnused (loadDefaultKit);

    filterScratchMidi.ensureSize (3072);

    // Watched sample folders report their changes; neighbour lists below them are recomputed.
    sampleResources.onFolderChanged = [this] (const juce::String& folder) { locationContextUpdater.addChangedFolder (folder); };

    stateTree = createInitialState();
    stateTree.appendChild (kitTree, nullptr);
    stateSignaler.setTree (stateTree);

    voiceDispatcher->setSoundsTree (stateTree.getOrCreateChildWithName (ids::sounds, nullptr));
    eventMapper.attach (stateTree.getOrCreateChildWithName (ids::mapping, nullptr),
                        stateTree.getOrCreateChildWithName (ids::generalMidiMapping, nullptr));

    readSettings();

    if (formatManager->getNumKnownFormats() == 0)
        formatManager->registerBasicFormats();

    // Only now, so that building the initial state does not count as an edit.
    stateTree.addListener (&unsavedChanges);

    registerApplicationCommands (commandManager);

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

    if (isStandalone())
        triggerChannelMask.store (getSettings().getIntValue ("TriggerChannelMask", 0xffff));
}

AudioProcessor::~AudioProcessor()
{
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
    // Sounds go before the parameters and the mapping they point at.
    voiceDispatcher->setSoundsTree ({});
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
    // The update query joins with the updates subsystem.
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
    loadMeasurer.reset (sampleRate, maximumBlockSize);
    voiceDispatcher->prepareToPlay (sampleRate, maximumBlockSize);
}

void AudioProcessor::releaseResources()
{
}

void AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const juce::AudioProcessLoadMeasurer::ScopedTimer timer (loadMeasurer, numSamples);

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
    dispatcher.getScratch().prepare (getSampleRate(), numSamples, dispatcher.getNumVoiceChannels());
    dispatcher.processTriggers (midi, numSamples);

    auto& echo = dispatcher.getEchoMidi();

    for (const auto metadata : echo)
        if (metadata.samplePosition >= 0 && metadata.samplePosition < numSamples)
            midi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    echo.clear();

    renderVoices (buffer, numSamples);

    // Last: the feedback of mapped parameters joins the outgoing MIDI.
    eventMapper.renderMidiOutput (midi);
}

void AudioProcessor::filterTriggerChannels (juce::MidiBuffer& midi)
{
    const int mask = triggerChannelMask.load();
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

void AudioProcessor::renderVoices (juce::AudioBuffer<float>& buffer, int numSamples)
{
    auto& dispatcher = *voiceDispatcher;
    auto mainBus = getBusBuffer (buffer, false, 0);
    const juce::ScopedLock vl (dispatcher.getVoicesLock());
    const bool multiOut = dispatcher.isMultiOut();
    auto& scratch = dispatcher.getScratch();

    for (auto& voice : dispatcher.getVoices())
    {
        if (! voice->isBusy())
            continue;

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
    // The program's own editor replaces this generic one.
    return new juce::GenericAudioProcessorEditor (*this);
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

void AudioProcessor::getStateInformation (juce::MemoryBlock&)
{
    // The state document joins with kit loading and the host's state entry points.
}

void AudioProcessor::setStateInformation (const void*, int)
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

void AudioProcessor::setIHostApplication (Steinberg::FUnknown* hostApplication)
{
    // Hosts call this on their own threads; the tracked pointer is safe to make here.
    TrackedPointer<AudioProcessor> processor (this);
    const void* address = this;
    juce::MessageManager::callAsync ([processor, address, hostApplication] {
        bindHostApplication (processor, address, hostApplication);
    });
}

void AudioProcessor::bindHostApplication (TrackedPointer<AudioProcessor> processor, const void* address, Steinberg::FUnknown* hostApplication)
{
    VANTOR_LOG (0) << address;

    if (processor == nullptr)
        return;

    // Only a host with an integration of its own gets an interface; none is built in yet.
    juce::ignoreUnused (hostApplication);
    processor->setHostInterface (nullptr);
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

        // A fresh id is no edit of the kit.
        if (stateTree.getProperty (ids::instanceId).toString() != text)
            stateTree.setPropertyExcludingListener (&unsavedChanges, ids::instanceId, text, nullptr);

        registry.add (text, this);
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
