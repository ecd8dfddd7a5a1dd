#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/channels/MessageChannel.h"
#include "engine/channels/UIThreadMessageChannelConsumer.h"
#include "engine/core/Object.h"
#include "mapping/AssignmentDispatcher.h"
#include "mapping/ControlChangeMap.h"
#include "mapping/NoteMap.h"
#include "mapping/PadParameterTable.h"
#include "mapping/ParameterMap.h"
#include "state/document/ValueTreeSignaler.h"

// Applies the state's MIDI mapping to the processor's MIDI input on the audio thread, and echoes
// the values of mapped parameters back out as controller messages.
//
// The compiled tables are immutable. The message thread owns them through shared pointers and
// publishes raw pointers that the audio thread loads once per block; a replaced table (and a
// dropped learn dispatcher) is released on the message thread once the audio thread has left the
// block that could still see it. The audio thread neither locks nor allocates nor frees here.
class EventMapper : public juce::AudioProcessorValueTreeState::Listener, public Object
{
public:
    static constexpr int channelCapacity = 1024;
    static constexpr int feedbackCapacity = 2048; // at most 2047 wait in the FIFO

    EventMapper (juce::AudioProcessor& processor,
                 juce::AudioProcessorValueTreeState& parameters,
                 UIThreadMessageChannelConsumer& messageConsumer);
    ~EventMapper() override;

    juce::String getTypeName() const override { return "EventMapper"; }

    // Message thread: follows the two elements and compiles the tables; emits nothing.
    void attach (juce::ValueTree mapping, juce::ValueTree generalMidi);

    // Audio thread, once per block: processMidi opens the block (before the voices read the notes),
    // renderMidiOutput closes it (last, after rendering). A block without events is opened only
    // if something asks for its note table; one with no event, no feedback and nothing left
    // open (nearly every block) costs no call.
    void processMidi (juce::MidiBuffer& midi)
    {
        if (! midi.isEmpty() || anyReceived || (audioEpoch.load (std::memory_order_acquire) & 1u) != 0)
            openBlock (midi);
    }
    void renderMidiOutput (juce::MidiBuffer& midi)
    {
        if (numAudioFeedback != 0 || (audioEpoch.load (std::memory_order_acquire) & 1u) != 0 || feedbackFifo.getNumReady() != 0)
            closeBlock (midi);
    }

    // Any thread. The audio thread's changes during a block go out with that block; the message
    // thread's go through the feedback FIFO; other threads' are handed to the message thread.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Message thread.
    void setSelectedPad (int pad);
    int getSelectedPad() const noexcept { return selectedPad.load(); }

    // Message thread: learn on with a live dispatcher, off with an empty or expired one. The mapper
    // keeps the dispatcher alive while the audio thread may post to it.
    void setAssignmentDispatcher (std::weak_ptr<AssignmentDispatcher> dispatcher);
    // Message thread: the learn dispatcher, empty while learn is off.
    std::shared_ptr<AssignmentDispatcher> getAssignmentDispatcher() const;

    // Message thread.
    void handleMappingChanged();
    void syncGeneralMidiMapping();
    void rebuildTriggerMap();
    void rebuildParameterMap();
    void rebuildPadSelectMap();
    void rebuildCommandsMap();

    // Message thread: the current tables (empty before attach).
    std::shared_ptr<const NoteMap> getNoteTable() const { return noteTable; }
    std::shared_ptr<const ParameterMap> getParameterTable() const { return parameterTable; }
    std::shared_ptr<const ControlChangeMap<int>> getPadSelectTable() const { return padSelectTable; }
    std::shared_ptr<const ControlChangeMap<juce::Identifier>> getCommandTable() const { return commandTable; }

    // Audio thread, between processMidi and renderMidiOutput: the note table of this block, or null.
    const NoteMap* getBlockNoteTable() noexcept
    {
        // Only the audio thread writes the epoch: its own last write is what it reads.
        if ((audioEpoch.load (std::memory_order_relaxed) & 1u) == 0)
            beginBlock();
        return block.noteTable;
    }

    const PadParameterTable& getPadParameters() const noexcept { return padParameters; }

    // Channel targets (message thread).
    void dispatchParameterChange (juce::AudioProcessorParameter* parameter);
    void dispatchPadSelect (int pad);
    void dispatchCommand (juce::Identifier command);

    // Message thread: runs the work other threads handed over (feedback, releases) at once;
    // the message-thread consumer also runs it every 16 ms.
    void runMessageThreadWork();

    Nano::Signal<void()> mappingChanged;
    Nano::Signal<void (juce::AudioProcessorParameter*)> parameterSetFromMidi;
    Nano::Signal<void (int)> padSelectRequested;
    Nano::Signal<void (juce::Identifier)> commandRequested;

private:
    void openBlock (juce::MidiBuffer& midi);
    void closeBlock (juce::MidiBuffer& midi);
    // Registered with the message-thread consumer next to the channels.
    class MessageThreadWork : public MessageChannelBase
    {
    public:
        explicit MessageThreadWork (EventMapper& m) : mapper (m) {}
        void dispatch() override { mapper.runMessageThreadWork(); }

    private:
        EventMapper& mapper;
    };

    struct Retired
    {
        std::shared_ptr<const void> object;
        std::uint32_t epoch;
    };

    // What the audio thread took for the current block.
    struct BlockView
    {
        const NoteMap* noteTable = nullptr;
        const ParameterMap* parameterTable = nullptr;
        const ControlChangeMap<int>* padSelectTable = nullptr;
        const ControlChangeMap<juce::Identifier>* commandTable = nullptr;
        AssignmentDispatcher* dispatcher = nullptr;
        int selectedPad = 0;
    };

    bool isInBlockOnThisThread() const noexcept;
    void beginBlock() noexcept;
    void endBlock() noexcept;
    void handleController (int channel, int controller, int value);
    void handleProgramChange (int program);
    void markReceived (const juce::MidiMessage& message) noexcept;
    void addAudioFeedback (const juce::MidiMessage& message) noexcept;
    void writeFeedback (const juce::MidiMessage& message);
    void queueFeedback (juce::AudioProcessorParameter* parameter);
    void flushForeignFeedback();
    void releaseHeldBack();

    template <typename T>
    void publish (std::shared_ptr<T>& owned, std::atomic<const T*>& shared, std::shared_ptr<T> fresh);
    void retire (std::shared_ptr<const void> object);
    void releaseRetired();

    juce::AudioProcessor* processor;
    juce::AudioProcessorValueTreeState* parameters;
    UIThreadMessageChannelConsumer* messageConsumer;

    juce::ValueTree mappingTree;
    juce::ValueTree generalMidiTree;
    ValueTreeSignaler mappingSignaler;
    ValueTreeSignaler generalMidiSignaler;

    PadParameterTable padParameters;

    std::shared_ptr<NoteMap> noteTable;
    std::shared_ptr<ParameterMap> parameterTable;
    std::shared_ptr<ControlChangeMap<int>> padSelectTable;
    std::shared_ptr<ControlChangeMap<juce::Identifier>> commandTable;
    std::atomic<const NoteMap*> sharedNoteTable { nullptr };
    std::atomic<const ParameterMap*> sharedParameterTable { nullptr };
    std::atomic<const ControlChangeMap<int>*> sharedPadSelectTable { nullptr };
    std::atomic<const ControlChangeMap<juce::Identifier>*> sharedCommandTable { nullptr };

    std::shared_ptr<AssignmentDispatcher> assignmentDispatcher;
    std::atomic<AssignmentDispatcher*> sharedDispatcher { nullptr };

    MessageChannel<EventMapper, channelCapacity, juce::AudioProcessorParameter*> parameterChannel { this };
    MessageChannel<EventMapper, channelCapacity, int> padSelectChannel { this };
    MessageChannel<EventMapper, channelCapacity, juce::Identifier> commandChannel { this };
    MessageThreadWork messageThreadWork { *this };

    std::set<juce::AudioProcessorParameter*> heldBackParameters;

    // Items the last compile dropped for values out of range; logged when that number changes.
    int droppedItems = 0;
    int loggedDroppedItems = 0;
    void compileTables();

    juce::AbstractFifo feedbackFifo { feedbackCapacity };
    std::array<juce::MidiMessage, (size_t) feedbackCapacity> feedbackMessages;

    // Audio thread only.
    std::array<std::array<bool, 128>, 16> receivedControllers {};
    bool anyReceived = false;
    std::array<juce::MidiMessage, (size_t) feedbackCapacity> audioFeedback;
    int numAudioFeedback = 0;
    BlockView block;

    std::atomic<int> selectedPad { 0 };

    // Odd while the audio thread is inside a block; each block adds two.
    std::atomic<std::uint32_t> audioEpoch { 0 };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    std::vector<Retired> retired;

    // Parameters changed on threads that may not touch the FIFO, by parameter index.
    std::unique_ptr<std::atomic<bool>[]> foreignFeedback;
    int numForeignFeedback = 0;
    std::atomic<bool> anyForeignFeedback { false };
};
