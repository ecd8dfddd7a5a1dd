#pragma once

#include <atomic>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "engine/BlockTimer.h"
#include "engine/channels/MessageChannel.h"
#include "engine/channels/UIThreadMessageChannelConsumer.h"
#include "engine/core/ProcessorCores.h"
#include "engine/core/Object.h"
#include "engine/core/Timer.h"
#include "engine/core/TrackedPointer.h"
#include "engine/pads/DispatcherPadSounds.h"
#include "host/HostInterface.h"
#include "host/MultiOut.h"
#include "mapping/EventMapper.h"
#include "state/document/LoadError.h"
#include "state/document/LoadStatus.h"
#include "state/document/UnsavedChangesListener.h"
#include "state/document/ValueTreeSignaler.h"
#include "state/kits/KitManager.h"
#include "state/locations/LocationContextUpdater.h"
#include "state/locations/SampleResourceRegistry.h"
#include "ui/toolkit/IconLoader.h"
#include "updates/UpdateQuery.h"

// The plug-in processor: the one object a host, the standalone program or the kit converter
// creates, owning the whole engine of one instance.
class MissingFilesAlert;
class MissingFilesController;
class MuteState;
class PadParameterWatch;
class VoiceDispatcher;

class AudioProcessor : public juce::AudioProcessor,
                       public juce::VSTCallbackHandler,
                       public juce::VST3ClientExtensions,
                       public Object
{
public:
    static constexpr int numOutputBuses = 16;
    static constexpr int versionCode = 0x020101;
    static constexpr int destructionJobTimeoutMs = 1000;

    // Message thread. The plug-in factory and the standalone program set both flags, the kit converter neither.
    AudioProcessor (bool loadDefaultKit, bool startUpdateTimer);
    ~AudioProcessor() override;

    juce::String getTypeName() const override { return "AudioProcessor"; }

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& name) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // VST 2.4 host callbacks.
    juce::pointer_sized_int handleVstPluginCanDo (juce::int32 index, juce::pointer_sized_int value, void* ptr, float opt) override;
    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value, void* ptr, float opt) override;

    // VST 2.4: the host's callback, kept; a Reaper host is bound at once (the wrapper's thread).
    void handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback) override;
    // The processor that got its host callback last on this thread, once: the VST 2.4 module's
    // entry pairs it with the effect the wrapper built around it.
    static AudioProcessor* takeLatestVst2Processor();

    // VST3: the host's application object; bound on the message thread (any calling thread).
    void setIHostApplication (Steinberg::FUnknown* hostApplication) override;
    // VST3: the edit controller's unit information, which names the pads' notes.
    int32_t queryIEditController (const Steinberg::TUID iid, void** obj) override;

    // Message thread, where hosts ask: the name of the lowest pad with a sound that the note
    // plays; false (name untouched) when there is none.
    bool getNoteNameForHost (int pitch, juce::String& name) const;
    bool hasNoteNamesForHost() const { return true; }
    bool getMidiKeyNameForHost (int program, int key, juce::String& name) const;

    // Message thread, once the host interface is set: binds this instance to its project kit
    // file and, in a host that routes per-pad outputs, builds the multi-output follower.
    void selectMultiOut();
    Host::MultiOut* getMultiOut() const { return multiOut.get(); }

    bool isMainOutputMono() const;

    // State and engine parts (message thread unless noted).
    juce::ValueTree& getState() { return stateTree; }
    juce::ValueTree& getKitTree() { return kitTree; }
    juce::AudioProcessorValueTreeState& getParameterState() { return parameters; }
    std::atomic<float>* getRawParameterValue (const juce::String& id) const { return parameters.getRawParameterValue (id); }
    juce::Value getParameterAsValue (const juce::String& id) { return parameters.getParameterAsValue (id); }
    juce::AudioFormatManager& getFormatManager() { return *formatManager; }
    juce::ThreadPool& getLoadingPool() { return loadingPool; }
    juce::ThreadPool& getAnalysisPool() { return analysisPool; }
    SampleResourceRegistry& getSampleResources() { return sampleResources; }
    LocationContextUpdater& getLocationContextUpdater() { return locationContextUpdater; }
    UIThreadMessageChannelConsumer& getUIChannelConsumer() { return uiConsumer; }
    VoiceDispatcher& getVoiceDispatcher() { return *voiceDispatcher; }
    MuteState& getMuteState() { return *muteState; }
    // Null before the parameters exist and while the processor is taken down.
    PadParameterWatch* getPadParameterWatch() noexcept { return parameterWatch.get(); }
    EventMapper& getEventMapper() { return eventMapper; }
    // Message thread. Made at its first use: the framework's command manager brings up the desktop,
    // which a processor without a window (an offline render, a kit conversion) never needs.
    juce::ApplicationCommandManager& getCommandManager();
    juce::PropertiesFile& getSettings();
    std::shared_ptr<Host::Interface> getHostInterface() const;
    void setHostInterface (std::shared_ptr<Host::Interface> host);
    Timer& getUpdateTimer() { return updateTimer; }
    UpdateQuery& getUpdateQuery() { return updateQuery; }
    ValueTreeSignaler& getStateSignaler() { return stateSignaler; }
    UnsavedChangesListener& getUnsavedChangesListener() { return unsavedChanges; }

    LoadError getLastLoadError() const { return lastLoadError; }
    void clearLoadError() { lastLoadError = {}; }

    // Any thread: the host's name for the track that holds this instance.
    juce::String getTrackName() const { return trackName.get(); }

    // Bit n set: notes on MIDI channel n + 1 trigger pads (standalone program).
    void setTriggerChannelMask (int mask) { triggerChannelMask.store (mask); }
    int getTriggerChannelMask() const { return triggerChannelMask.load(); }

    // Each pad parameter (not the reserved ones) back to its default, as one host gesture each.
    void resetPadParameters (int pad);
    void resetAllPadParameters();

    // Any thread.
    juce::Uuid getInstanceId() const;
    // The 32 hex digits of the claimed id; empty while nothing is claimed.
    juce::String getInstanceIdText() const { return instanceIdText.get(); }
    // An id read from a stored state: pairs of hex digits, zero-padded to 16 bytes.
    void setInstanceIdFromText (const juce::String& hexText);
    // Holds the current id in the process-wide registry; another live holder gets this instance a new id.
    void claimInstanceId();

    void setHostNoteName (int note, const juce::String& name);

    juce::ValueTree createInitialState();

    // The folder two levels above the project kit file; empty without one. Any thread.
    juce::String getProjectDirectory() const;
    juce::String getProjectKitFile() const { return projectKitFile.get(); }
    void setProjectKitFile (const juce::String& path);

    void setMissingFilesPending (bool pending) { missingFilesPending = pending; }
    bool isMissingFilesPending() const { return missingFilesPending; }

    // Starts a missing-sample check, replacing (and stopping) the one before.
    void locateMissingFiles();
    // The check has ended: asks about what it found, natively or through the editor.
    void showMissingFilesAlert();
    // Marks the questions pending and asks an open editor to show them.
    void showMissingFilesInEditor();
    // Loads the missing pads again and checks once they have loaded or failed.
    void reloadMissingSamples();
    MissingFilesController* getMissingFilesController() const { return missingFilesController.get(); }
    MissingFilesAlert* getMissingFilesAlert() const { return missingFilesAlert.get(); }

    juce::String getKitLabel() const;
    void setKitLabel (const juce::String& label);

    // Process-wide: whether host saves collect the samples into the project's kit file.
    static std::atomic<bool>& collectSamplesInProject();
    // Emitted on the message thread right after the user turned collecting off.
    static Nano::Signal<void()>& collectSamplesTurnedOff();

    KitManager& getKitManager() { return kitManager; }
    std::shared_ptr<LoadStatus> getPadStatus() const { return padStatus; }

    // Loads a kit file into the pads, keeping the mapping.
    void loadKit (std::shared_ptr<Kit> kit);
    // Records the kit file the pads came from: label, reference, date and checksum.
    void setKitReference (std::shared_ptr<Kit> kit, const juce::String& referenceFile);
    // A mapped "KitSelect..." command.
    void handleCommandRequested (juce::Identifier commandId);
    // Replaces the state's mapping with the one of a mapping file; false (mapping kept) when unusable.
    bool loadMappingFile (const juce::File& file);

    // Writes the pads' samples into this instance's project kit and points the pads at it.
    bool collectSamplesIntoProjectKit();
    // Points collected pads back at where their samples came from.
    void restoreOriginalSampleLocations();
    // Re-points missing "kit:///" samples at the same entries of this instance's project kit.
    void relocateKitSamples();

    // Writes the current state and the pads' samples as a kit file; false when that fails.
    bool saveToKit (const juce::File& kitFile, const Kit::SaveOptions& options = {});

    // The state document as the host gets it (message thread).
    juce::String writeStateDocument();

    // How long a host thread waits for the message thread to write or to restore the state: a
    // message thread of the module's own cannot be waiting for the host, so it is given longer,
    // unless the asking thread plays.
    static constexpr int stateRequestTimeoutMs = 1000;
    static constexpr int ownThreadStateRequestTimeoutMs = 10000;
    static int stateRequestTimeout (bool askerPlays) noexcept;
    // A thread plays while its latest block began less than this many of the prepared block
    // lengths ago, and at least this many milliseconds: it is then the host's audio thread.
    static constexpr double playingWindowBlocks = 2.0;
    static constexpr int minPlayingWindowMs = 50;

    // Any thread: the blocks' load, as far as the message thread has registered it (it takes
    // the audio thread's block times every few milliseconds).
    const juce::AudioProcessLoadMeasurer& getLoadMeasurer() const noexcept { return loadMeasurer; }

private:
    // Text replaced whole, read whole from any thread.
    class GuardedText
    {
    public:
        juce::String get() const
        {
            const juce::SpinLock::ScopedLockType hold (lock);
            return text;
        }

        void set (juce::String value)
        {
            const juce::SpinLock::ScopedLockType hold (lock);
            std::swap (text, value);
        }

    private:
        mutable juce::SpinLock lock;
        juce::String text;
    };

    static BusesProperties makeBuses();
    void filterTriggerChannels (juce::MidiBuffer& midi);
    void renderVoices (juce::AudioBuffer<float>& buffer, int numSamples, bool holdingVoicesLock);
    void registerBlockTime (double milliseconds, int numSamples, int generation);
    // Any thread: whether the calling thread is the one playing the blocks now.
    bool isPlayingOnThisThread() const noexcept;
    void readSettings();
    void checkForUpdates();
    void openDefaultKit();
    void restoreHostState (const juce::MemoryBlock& data);
    // Message thread: runs the newest restore a host thread posted, when it has not run yet.
    void runPendingRestore();
    // Any thread: the bytes of a posted restore that has not finished yet; null when none.
    std::shared_ptr<const juce::MemoryBlock> getPendingRestoreData() const;
    void handleStateChildAdded (juce::ValueTree child);
    void adoptParameters (juce::ValueTree parameterTree);
    void refreshLatestStateDocument();
    juce::String serialiseState();
    void onStatePadsLoaded();
    // The relocated or reloaded pads have loaded or failed: the check follows.
    void onReloadedPadsLoaded();
    void waitForReload();
    void onDefaultKitLoaded();
    void onKitAnalysed();
    void setPropertyQuietly (juce::ValueTree tree, const juce::Identifier& property, const juce::var& value);
    PadAudioWriter makePadAudioWriter();
    // Releases a status pointer later on the message thread, when this processor still exists.
    void releaseStatusLater (std::shared_ptr<LoadStatus> AudioProcessor::*status);
    // Message thread, from the call setIHostApplication posts.
    static void bindHostApplication (TrackedPointer<AudioProcessor> processor, const void* address, Steinberg::FUnknown* hostApplication);

    // Held from the start of destruction until the last member is gone (declared first, so
    // destroyed last) when a host destroys the processor away from the message thread.
    std::unique_ptr<juce::MessageManagerLock> teardownLock;
    mutable juce::SpinLock instanceIdLock;
    juce::Uuid instanceId;
    GuardedText instanceIdText;
    GuardedText trackName;
    juce::ValueTree stateTree;
    juce::ValueTree kitTree { "kit" };
    UIThreadMessageChannelConsumer uiConsumer;
    juce::ThreadPool loadingPool { 1 };
    juce::ThreadPool analysisPool { ProcessorCores::count() };
    SampleResourceRegistry sampleResources { &loadingPool };
    LocationContextUpdater locationContextUpdater;
    std::unique_ptr<VoiceDispatcher> voiceDispatcher;
    std::unique_ptr<DispatcherPadSounds> padSounds;
    mutable juce::SpinLock hostInterfaceLock;
    std::shared_ptr<Host::Interface> hostInterface;
    GuardedText projectKitFile;
    std::atomic<int> triggerChannelMask { 0xffff };
    juce::MidiBuffer filterScratchMidi;
    juce::AudioProcessorValueTreeState parameters;
    ValueTreeSignaler stateSignaler;
    EventMapper eventMapper;
    juce::ApplicationProperties settings;
    juce::SharedResourcePointer<juce::AudioFormatManager> formatManager;
    juce::SharedResourcePointer<IconLoader> iconCache;
    UnsavedChangesListener unsavedChanges { kitTree };
    UpdateQuery updateQuery;
    Timer updateTimer;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    LoadError lastLoadError;
    juce::AudioProcessLoadMeasurer loadMeasurer;
    BlockTimer loadTimer; // audio thread
    // The measurer registers a block under a try-lock and a sequentially consistent store, two
    // locked instructions that cost a quiet block more than its voices: the audio thread posts
    // the time instead. Times posted before the latest reset are dropped.
    static constexpr int loadChannelCapacity = 256;
    std::atomic<int> loadGeneration { 0 };
    MessageChannel<AudioProcessor, loadChannelCapacity, double, int, int> loadChannel { this };
    std::unique_ptr<MuteState> muteState;
    std::unique_ptr<PadParameterWatch> parameterWatch;
    KitManager kitManager;
    std::shared_ptr<LoadStatus> restoreStatus, padStatus, kitStatus, relocationStatus;
    GuardedText latestStateDocument;
    // The newest host restore posted to the message thread, held until it has finished, so that
    // a newer restore supersedes it and a state request meanwhile answers with it.
    mutable juce::SpinLock pendingRestoreLock;
    std::shared_ptr<const juce::MemoryBlock> pendingRestore;
    bool runningPendingRestore = false; // message thread
    // The thread of the latest block (none once released) and when that block began, on the
    // coarse monotonic clock: a restore that thread asks for while it plays is not waited for.
    std::atomic<juce::Thread::ThreadID> blockThread { nullptr };
    std::atomic<juce::int64> blockStartMs { 0 };
    std::atomic<int> playingWindowMs { minPlayingWindowMs };
    Timer stateRefreshTimer;
    static constexpr int stateRefreshIntervalMs = 250;
    bool locatePending = false;
    bool missingFilesPending = false;
    bool relocatedOnBinding = false;
    std::function<VstHostCallbackType> vstHostCallback;
    // Follows the state and the dispatcher: destroyed first, in the destructor.
    std::unique_ptr<Host::MultiOut> multiOut;
    std::unique_ptr<MissingFilesController> missingFilesController;
    std::unique_ptr<MissingFilesAlert> missingFilesAlert;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessor)
};
