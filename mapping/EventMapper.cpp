/*
 * Compiles a mapping tree into lookup tables, runs incoming MIDI through them and sends controller
 * feedback back out. The message thread builds fresh tables and publishes them through atomic
 * pointers; openBlock loads those pointers and handles the events, and closeBlock adds the
 * feedback and ends the block. An epoch, odd while a block is open, tells the message thread when
 * a replaced table may be freed. Parameter changes, pad selections and commands return through
 * message channels and are fired as signals. While a learn dispatcher is set, events go to it
 * instead of the tables.
 */
#include "mapping/EventMapper.h"

#include <algorithm>

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "engine/core/MessageThread.h"
#include "engine/pads/PadParameters.h"
#include "engine/voices/VoiceDispatcher.h"
#include "mapping/MappingValues.h"
#include "state/document/StateIdentifiers.h"

namespace ids = StateIdentifiers;

namespace
{
// Host automation may call from the audio thread, where JUCE's own check would take a mutex.
bool isMessageThread()
{
    return MessageThread::isCurrent();
}

// An item's MIDI value: "unset" when absent or -1 (the item maps nothing and is skipped), else a whole
// number in range. Anything else would alias another key (controller 200 on channel 1 is channel 2's
// controller 72), so the item is dropped.
struct ItemValue
{
    enum Outcome { unset, valid, outOfRange };
    Outcome outcome = unset;
    int value = -1;
};

ItemValue readItemValue (const juce::ValueTree& item, const juce::Identifier& property, int min, int max)
{
    const auto* stored = item.getPropertyPointer (property);
    if (stored == nullptr)
        return {};

    const auto number = MappingValues::asInteger (*stored);
    // Tested before the range, so that a stored -1 counts as unset and is not reported as dropped.
    if (number.has_value() && *number == -1)
        return {};
    if (! number.has_value() || *number < min || *number > max)
        return { ItemValue::outOfRange, -1 };
    return { ItemValue::valid, *number };
}

// Reads the item's values in order; false when one is unset or out of range (counted in dropped).
template <size_t N>
bool readItemValues (const juce::ValueTree& item, const std::array<std::tuple<juce::Identifier, int, int>, N>& ranges,
                     std::array<int, N>& values, int& dropped)
{
    // An unset value does not end the loop, because a later one may still be out of range and must
    // be counted. An item with no channel and controller 200 is counted once, and the return at
    // the first bad value keeps it at once. The values are usable only when the result is true.
    bool complete = true;
    for (size_t i = 0; i < N; ++i)
    {
        const auto& [property, min, max] = ranges[i];
        const auto read = readItemValue (item, property, min, max);
        if (read.outcome == ItemValue::outOfRange)
        {
            ++dropped;
            return false;
        }
        complete = complete && read.outcome == ItemValue::valid;
        values[i] = read.value;
    }
    return complete;
}

using ValueRange = std::tuple<juce::Identifier, int, int>;
// Stored channels run from 1 to 16, while the status byte carries 0 to 15, hence the + 1 where
// events are read.
ValueRange channelRange() { return { ids::channel, 1, 16 }; }
ValueRange controllerRange() { return { ids::midiCC, 0, 127 }; }

// Gives the empty string for a parameter without an ID, which the callers in the constructor and
// destructor skip.
juce::String idOf (const juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
        return withId->paramID;
    return {};
}
} // namespace

EventMapper::EventMapper (juce::AudioProcessor& processorToUse,
                          juce::AudioProcessorValueTreeState& parametersToUse,
                          UIThreadMessageChannelConsumer& consumer)
    : processor (&processorToUse),
      parameters (&parametersToUse),
      messageConsumer (&consumer),
      padParameters (parametersToUse)
{
    // The flag array is sized once, here. Indices are checked against this count before use, so a
    // parameter added later has no flag and is not touched.
    numForeignFeedback = processor->getParameters().size();
    foreignFeedback = std::make_unique<std::atomic<bool>[]> ((size_t) numForeignFeedback);
    for (int i = 0; i < numForeignFeedback; ++i)
        foreignFeedback[(size_t) i].store (false);

    retired.reserve (16);

    mappingSignaler.changedAsync.connect<&EventMapper::handleMappingChanged> (this);
    generalMidiSignaler.changedAsync.connect<&EventMapper::syncGeneralMidiMapping> (this);

    // Every parameter, once: the framework's listener lists may not change while the audio thread
    // notifies them, so mappings decide what echoes, not registrations.
    for (auto* parameter : processor->getParameters())
        if (const auto id = idOf (parameter); id.isNotEmpty() && parameters->getParameter (id) != nullptr)
            parameters->addParameterListener (id, this);

    // Registered after the rest of the setup, so nothing is drained into a half-built mapper.
    messageConsumer->addChannel (&parameterChannel);
    messageConsumer->addChannel (&padSelectChannel);
    messageConsumer->addChannel (&commandChannel);
    messageConsumer->addChannel (&messageThreadWork);
}

EventMapper::~EventMapper()
{
    messageConsumer->removeChannel (&messageThreadWork);
    messageConsumer->removeChannel (&commandChannel);
    messageConsumer->removeChannel (&padSelectChannel);
    messageConsumer->removeChannel (&parameterChannel);

    parameterChannel.setTarget (nullptr);
    padSelectChannel.setTarget (nullptr);
    commandChannel.setTarget (nullptr);

    for (auto* parameter : processor->getParameters())
        if (const auto id = idOf (parameter); id.isNotEmpty())
            parameters->removeParameterListener (id, this);
}

// ---------------------------------------------------------------------------------------------
// Publication

template <typename T>
void EventMapper::publish (std::shared_ptr<T>& owned, std::atomic<const T*>& shared, std::shared_ptr<T> fresh)
{
    // The pointer is swapped before the old owner is retired. In the other order a block could
    // start after the epoch was read, still load the old table and use it after its release.
    shared.store (fresh.get());
    retire (std::exchange (owned, std::move (fresh)));
}

// The void pointer lets tables of different types and the learn dispatcher wait in one list, each
// still destroyed as its own type. The first publish has nothing to replace and passes null.
void EventMapper::retire (std::shared_ptr<const void> object)
{
    if (object == nullptr)
        return;

    // Read after the new pointer was stored: a block that starts later sees the new one.
    retired.push_back ({ std::move (object), audioEpoch.load() });
    releaseRetired();
}

void EventMapper::releaseRetired()
{
    // An even epoch at retirement means no block was open, so the object can go at once. One
    // retired at epoch 7 waits until the epoch has moved on; a block at 9 has already loaded the
    // newer pointer, so any change is enough.
    const auto now = audioEpoch.load();
    const auto passed = [now] (const Retired& r) { return (r.epoch & 1u) == 0 || r.epoch != now; };

    // Move them out first: a release may run code that retires again.
    std::vector<Retired> released;
    for (auto it = retired.begin(); it != retired.end();)
    {
        if (passed (*it))
        {
            released.push_back (std::move (*it));
            it = retired.erase (it);
        }
        else
            ++it;
    }
}

void EventMapper::runMessageThreadWork()
{
    flushForeignFeedback();

    // The views dropped the dispatcher: nobody learns any more.
    if (assignmentDispatcher != nullptr && assignmentDispatcher.use_count() == 1)
        setAssignmentDispatcher ({});

    // Frees what was still in use when it was retired, without waiting for the next publish to do
    // so.
    releaseRetired();
}

// ---------------------------------------------------------------------------------------------
// Attaching and compiling

void EventMapper::attach (juce::ValueTree mapping, juce::ValueTree generalMidi)
{
    mappingTree = std::move (mapping);
    generalMidiTree = std::move (generalMidi);
    mappingSignaler.setTree (mappingTree);
    generalMidiSignaler.setTree (generalMidiTree);

    // Compiled directly, so the tables are in place when this returns. This path does not fire
    // mappingChanged itself.
    compileTables();
}

void EventMapper::compileTables()
{
    // The count restarts because all four tables are read again. The total is logged only when it
    // is above zero and differs from the last one: totals of 2 and 2 log once, while 2, 0 and 2
    // log twice.
    droppedItems = 0;
    rebuildTriggerMap();
    rebuildParameterMap();
    rebuildPadSelectMap();
    rebuildCommandsMap();

    if (droppedItems != loggedDroppedItems && droppedItems > 0)
        VANTOR_LOG (2) << "mapping items with a channel, controller, note, program or pad out of range dropped:" << droppedItems;
    loggedDroppedItems = droppedItems;
}

void EventMapper::handleMappingChanged()
{
    // Compiled before the signal, so listeners already find the new tables.
    compileTables();

    // Taken before firing, since a listener may delete this mapper; members are touched afterwards
    // only while the token still reads true.
    const auto alive = getLivenessToken();
    mappingChanged.fire();

    // The host names notes after the pads they play.
    if (alive->load())
        if (auto* owner = dynamic_cast<AudioProcessor*> (processor))
            owner->getVoiceDispatcher().updateHostNoteNames();
}

void EventMapper::rebuildTriggerMap()
{
    auto fresh = std::make_shared<NoteMap>();

    for (const auto& item : mappingTree.getOrCreateChildWithName (ids::triggerMap, nullptr))
    {
        std::array<int, 2> values {};
        if (! readItemValues<2> (item, { ValueRange { ids::midiNote, 0, 127 }, ValueRange { ids::slot, 0, NoteMap::numPads - 1 } }, values, droppedItems))
            continue;

        // Indexed by pad and holding the note, so a pad has one note and its last item wins: notes
        // 36 then 40 on pad 0 leave 40. Two pads may share a note.
        fresh->notes[(size_t) values[1]] = values[0];
    }

    publish (noteTable, sharedNoteTable, std::move (fresh));
}

void EventMapper::rebuildParameterMap()
{
    auto fresh = std::make_shared<ParameterMap> (&padParameters);
    std::vector<juce::AudioProcessorParameter*> due;
    // This copy keeps the old table alive through the loop, which compares against it to find what
    // changed.
    const auto previous = parameterTable;
    const auto selected = selectedPad.load();

    for (const auto& item : mappingTree.getOrCreateChildWithName (ids::parameterMap, nullptr))
    {
        std::array<int, 2> values {};
        if (! readItemValues<2> (item, { channelRange(), controllerRange() }, values, droppedItems))
            continue;
        const auto [channel, controller] = values;

        // Two kinds of item: "selected" names a parameter relative to whichever pad is selected,
        // while "id" names one fixed parameter.
        if (item.hasProperty (ids::selected))
        {
            const auto index = PadParameterTable::indexOfIdentifier (item[ids::selected].toString());
            if (index < 0)
                continue;

            fresh->addSelectedPadMapping (channel, controller, PadParameters::getPadParameterIdentifiers()[(size_t) index]);

            // Queued on every compile, for the pad selected now; a fixed mapping is queued only
            // when its controller is new or changed parameter.
            if (auto* p = padParameters.get (selected, index))
                due.push_back (p);
        }
        else
        {
            auto* parameter = parameters->getParameter (item[ids::id].toString());
            if (parameter == nullptr)
                continue;

            fresh->addParameterMapping (channel, controller, parameter);

            // Channel 2 with controller 5 gives key 133. If that key led to the same parameter
            // before, its controller already had the value and nothing is sent.
            const auto key = ParameterMap::makeKey (channel, controller);
            const auto* before = previous != nullptr ? previous->find (key) : nullptr;
            if (before == nullptr || (*before)->parameter != parameter)
                due.push_back (parameter);
        }
    }

    // Published before any feedback, because queueFeedback looks the controllers up in the current
    // table.
    publish (parameterTable, sharedParameterTable, std::move (fresh));

    // One call sends every controller of a parameter, so each parameter once.
    std::set<juce::AudioProcessorParameter*> sent;
    for (auto* parameter : due)
    {
        if (! sent.insert (parameter).second)
            continue;

        // During learning the values wait in a set, and releaseHeldBack sends them once the
        // dispatcher is gone.
        if (assignmentDispatcher != nullptr)
            heldBackParameters.insert (parameter);
        else
            parameterChanged (idOf (parameter), parameter->getValue());
    }
}

void EventMapper::rebuildPadSelectMap()
{
    auto fresh = std::make_shared<ControlChangeMap<int>>();

    for (const auto& item : mappingTree.getOrCreateChildWithName (ids::padSelectMap, nullptr))
    {
        std::array<int, 3> values {};
        // A later item with the same channel and controller overwrites the earlier one.
        if (readItemValues<3> (item, { channelRange(), controllerRange(), ValueRange { ids::slot, 0, 15 } }, values, droppedItems))
            fresh->set (values[0], values[1], values[2]);
    }

    publish (padSelectTable, sharedPadSelectTable, std::move (fresh));
}

void EventMapper::rebuildCommandsMap()
{
    auto fresh = std::make_shared<ControlChangeMap<juce::Identifier>>();

    for (const auto& item : mappingTree.getOrCreateChildWithName (ids::commandsMap, nullptr))
    {
        const auto text = item[ids::id].toString();
        // Skipped before the Identifier is built, as JUCE does not allow one with an empty name.
        if (text.isEmpty())
            continue;

        const juce::Identifier command (text);

        // An item with a program never uses its controller.
        if (item.hasProperty (ids::midiPC))
        {
            // Program 5 becomes 0x8005, which is -32763 as a signed key. Controller keys run from
            // 0 to 2047, so both kinds fit in one table.
            std::array<int, 1> program {};
            if (readItemValues<1> (item, { ValueRange { ids::midiPC, 0, 127 } }, program, droppedItems))
                fresh->setKey (ControlChangeMap<juce::Identifier>::makeProgramKey (program[0]), command);
            continue;
        }

        std::array<int, 2> values {};
        if (readItemValues<2> (item, { channelRange(), controllerRange() }, values, droppedItems))
            fresh->set (values[0], values[1], command);
    }

    publish (commandTable, sharedCommandTable, std::move (fresh));
}

void EventMapper::syncGeneralMidiMapping()
{
    // Only a mapping that still carries this preset name follows the General MIDI tree. A learnt
    // change removes the name and so ends the following.
    if (mappingTree[ids::preset].toString() != ids::generalMidiMapping.toString())
        return;

    auto own = mappingTree.getOrCreateChildWithName (ids::triggerMap, nullptr);
    const auto kits = generalMidiTree.getChildWithName (ids::triggerMap);

    // The comparison is by node, which keeps a tree from being copied onto itself. The copy
    // replaces the whole content of the mapping's own trigger table.
    if (kits.isValid() && kits != own)
        own.copyPropertiesAndChildrenFrom (kits, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Learn

void EventMapper::setAssignmentDispatcher (std::weak_ptr<AssignmentDispatcher> dispatcher)
{
    // The strong reference keeps the dispatcher alive for the raw pointer that the audio thread
    // loads. An expired one locks to null, which ends learning.
    auto strong = dispatcher.lock();

    if (strong != assignmentDispatcher)
    {
        // The same order as in publish: store the new pointer, then retire the old owner, since an
        // open block may still post to it.
        sharedDispatcher.store (strong.get());
        retire (std::exchange (assignmentDispatcher, std::move (strong)));
    }

    // Also reached when nothing changed; the set is then usually empty and the call does nothing.
    if (assignmentDispatcher == nullptr)
        releaseHeldBack();
}

std::shared_ptr<AssignmentDispatcher> EventMapper::getAssignmentDispatcher() const
{
    return assignmentDispatcher;
}

void EventMapper::releaseHeldBack()
{
    // Emptied before sending, so the loop runs over its own copy and the member is free to collect
    // new entries.
    const auto held = std::exchange (heldBackParameters, {});
    for (auto* parameter : held)
        parameterChanged (idOf (parameter), parameter->getValue());
}

// ---------------------------------------------------------------------------------------------
// Audio thread

bool EventMapper::isInBlockOnThisThread() const noexcept
{
    // False on the audio thread too when no block is open, because endBlock stores null. Such
    // changes take the flag path in parameterChanged.
    return audioThread.load() == juce::Thread::getCurrentThreadId();
}

void EventMapper::beginBlock() noexcept
{
    // Only this thread ever writes its own id, and only it compares against it: no ordering needed.
    audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    // Odd: the tables loaded below stay alive until endBlock. The full fence orders this against
    // the loads below, as the message thread's publish orders its store against its epoch read.
    audioEpoch.fetch_add (1);

    block.noteTable = sharedNoteTable.load();
    block.parameterTable = sharedParameterTable.load();
    block.padSelectTable = sharedPadSelectTable.load();
    block.commandTable = sharedCommandTable.load();
    block.dispatcher = sharedDispatcher.load();
    // Copied once, so the whole block works with one pad even if the selection changes meanwhile.
    block.selectedPad = selectedPad.load();
}

void EventMapper::endBlock() noexcept
{
    // The pointers are dropped before the epoch turns even, because from then on the message
    // thread may free the tables.
    block = {};
    audioThread.store (nullptr, std::memory_order_relaxed);
    // Only the audio thread writes the epoch; releasing is enough for the tables' last reads to come first.
    audioEpoch.store (audioEpoch.load (std::memory_order_acquire) + 1, std::memory_order_release);
}

void EventMapper::openBlock (juce::MidiBuffer& midi)
{
    if ((audioEpoch.load (std::memory_order_acquire) & 1u) != 0)
        endBlock(); // the previous block never rendered its output

    // Most blocks mark nothing: the table is cleared only after one that did.
    if (anyReceived)
    {
        for (auto& row : receivedControllers)
            row.fill (false);
        anyReceived = false;
    }

    // Nearly every block has no event: it takes no table (and pays no fence) unless asked.
    if (midi.isEmpty())
        return;

    // The block stays open on return, so a parameter changed on this thread before closeBlock is
    // still echoed through the tables loaded here.
    beginBlock();

    if (auto* dispatcher = block.dispatcher)
    {
        for (const auto metadata : midi)
        {
            const auto* data = metadata.data;
            const auto size = metadata.numBytes;
            // The upper four bits are the kind, the lower four the channel: 0xb1 with 74 is learnt
            // as channel 2, controller 74. A note-on with velocity 0 means note-off in MIDI and is
            // not learnt.
            const auto kind = size > 0 ? (data[0] & 0xf0) : 0;

            // Data bytes are 7-bit; a host's stray high bit must not widen a number.
            if (kind == 0x90 && size >= 3 && (data[2] & 0x7f) != 0)
                dispatcher->post (AssignmentDispatcher::Event::forNote (data[1] & 0x7f));
            else if (kind == 0xb0 && size >= 3)
                dispatcher->post (AssignmentDispatcher::Event::forController ((data[0] & 0x0f) + 1, data[1] & 0x7f));
            else if (kind == 0xc0 && size >= 2)
                dispatcher->post (AssignmentDispatcher::Event::forProgramChange (data[1] & 0x7f));
        }

        // Learning swallows the buffer: the loop below finds nothing, so no mapping acts on these
        // events.
        midi.clear();
    }

    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        const auto size = metadata.numBytes;
        // Statuses from 0xf0 are system messages without a channel, and the kinds handled below
        // need at least one data byte.
        if (size < 2 || data[0] >= 0xf0)
            continue;

        const auto kind = data[0] & 0xf0;
        if (kind == 0xb0 && size >= 3)
            handleController ((data[0] & 0x0f) + 1, data[1] & 0x7f, data[2] & 0x7f);
        else if (kind == 0xc0)
            handleProgramChange (data[1] & 0x7f);
    }
}

void EventMapper::handleController (int channel, int controller, int value)
{
    // One controller event has one effect at most: a parameter mapping comes first, then a
    // command, then a pad selection.
    const auto key = ParameterMap::makeKey (channel, controller);

    if (block.parameterTable != nullptr)
    {
        if (const auto* found = block.parameterTable->find (key))
        {
            const auto& mapping = **found;
            juce::AudioProcessorParameter* parameter = nullptr;

            if (mapping.kind == ParameterMapping::selectedPad)
            {
                parameter = padParameters.get (block.selectedPad, mapping.index);
                // Marked before the value is set: setting it runs parameterChanged, and
                // addAudioFeedback then leaves out this controller, so the hardware is not sent
                // its own move back.
                receivedControllers[(size_t) channel - 1][(size_t) controller] = true;
                anyReceived = true;
            }
            else
            {
                parameter = mapping.parameter;
                // When the parameter lies outside the selected pad, every controller that would
                // echo it is marked, not only the one received.
                if (mapping.pad != block.selectedPad)
                    block.parameterTable->forEachMessageForParameter (parameter, block.selectedPad,
                                                                      [this] (const juce::MidiMessage& m) { markReceived (m); });
            }

            if (parameter != nullptr)
            {
                // Runs our own parameterChanged on this thread before it returns.
                parameter->setValueNotifyingHost (mapping.valueFor (value));
                parameterChannel.post (&EventMapper::dispatchParameterChange, parameter);
            }
            // Leaves even when the pad had no such parameter: a mapped key does not fall through
            // to commands or pads.
            return;
        }
    }

    if (block.commandTable != nullptr)
    {
        // Value 0 is no trigger, so a button sending 127 on press and 0 on release runs its
        // command once. The 0 also fails the test below and ends there.
        if (const auto* command = block.commandTable->find (key); command != nullptr && command->isValid() && value != 0)
        {
            commandChannel.post (&EventMapper::dispatchCommand, *command);
            return;
        }
    }

    // Only the upper half of the range selects: 64 to 127 act, 0 to 63 are ignored.
    if (value > 63 && block.padSelectTable != nullptr)
    {
        const auto* pad = block.padSelectTable->find (key);
        // Stored items may name any number; only real pads are selected.
        if (pad != nullptr && PadParameters::isValidPad (*pad))
            padSelectChannel.post (&EventMapper::dispatchPadSelect, *pad);
    }
}

void EventMapper::handleProgramChange (int program)
{
    if (block.commandTable == nullptr)
        return;

    // The key has its top bit set, so program 5 cannot find the entry of controller 5 on channel
    // 1.
    const auto* command = block.commandTable->find (ControlChangeMap<juce::Identifier>::makeProgramKey (program));
    if (command != nullptr && command->isValid())
        commandChannel.post (&EventMapper::dispatchCommand, *command);
}

void EventMapper::markReceived (const juce::MidiMessage& message) noexcept
{
    const auto* data = message.getRawData();
    // The channel in the status byte is already zero-based: 0xb1 with 74 marks row 1, the same
    // cell handleController reaches as channel 2 minus 1.
    receivedControllers[(size_t) (data[0] & 0x0f)][(size_t) (data[1] & 0x7f)] = true;
    anyReceived = true;
}

void EventMapper::addAudioFeedback (const juce::MidiMessage& message) noexcept
{
    const auto* data = message.getRawData();
    // A controller received in this block is not echoed, which would make the hardware work
    // against the user's hand.
    if (receivedControllers[(size_t) (data[0] & 0x0f)][(size_t) (data[1] & 0x7f)])
        return;

    // Full: dropped, like the FIFO.
    if (numAudioFeedback < feedbackCapacity)
        audioFeedback[(size_t) numAudioFeedback++] = message;
}

void EventMapper::closeBlock (juce::MidiBuffer& midi)
{
    // Most blocks have no feedback: an empty read would still publish the FIFO's read position.
    if (const int ready = feedbackFifo.getNumReady(); ready > 0)
    {
        // The scope frees the read slots when it is destroyed, so it has to outlive the loop that
        // copies the messages.
        const auto scope = feedbackFifo.read (ready);
        scope.forEach ([&] (int index) { midi.addEvent (feedbackMessages[(size_t) index], 0); });
    }

    // Added after the queued messages at the same position. MidiBuffer keeps that order, so for
    // one controller the value set in this block arrives last.
    for (int i = 0; i < numAudioFeedback; ++i)
        midi.addEvent (audioFeedback[(size_t) i], 0);
    numAudioFeedback = 0;

    // Still even if this block had no events and was not opened, in which case there is nothing to
    // end.
    if ((audioEpoch.load (std::memory_order_acquire) & 1u) != 0)
        endBlock();
}

// ---------------------------------------------------------------------------------------------
// Feedback

void EventMapper::parameterChanged (const juce::String& parameterID, float)
{
    // The calling thread decides the route: inside a block the echo goes into the block's own
    // array, on the message thread into the FIFO, and elsewhere only a flag is set.
    if (isInBlockOnThisThread())
    {
        if (block.parameterTable == nullptr)
            return;

        if (auto* parameter = parameters->getParameter (parameterID))
            block.parameterTable->forEachMessageForParameter (parameter, block.selectedPad,
                                                              [this] (const juce::MidiMessage& m) { addAudioFeedback (m); });
        return;
    }

    auto* parameter = parameters->getParameter (parameterID);
    if (parameter == nullptr)
        return;

    if (isMessageThread())
    {
        queueFeedback (parameter);
        return;
    }

    // Host automation threads and the like: the message thread sends it with the next drain.
    const auto index = parameter->getParameterIndex();
    if (index >= 0 && index < numForeignFeedback)
    {
        // The parameter's own flag is raised before the shared one, and the flush clears them the
        // other way round. A change arriving during a flush is therefore sent by it or by the next
        // one. Several changes between two drains collapse into one flag.
        foreignFeedback[(size_t) index].store (true);
        anyForeignFeedback.store (true);
    }
}

void EventMapper::queueFeedback (juce::AudioProcessorParameter* parameter)
{
    if (parameterTable == nullptr)
        return;

    parameterTable->forEachMessageForParameter (parameter, selectedPad.load(),
                                                [this] (const juce::MidiMessage& m) { writeFeedback (m); });
}

void EventMapper::writeFeedback (const juce::MidiMessage& message)
{
    // The FIFO takes a single writer, which is why other threads only raise flags. One slot lies
    // in either the first or the second part of the ring; if both are empty the FIFO is full and
    // the message is dropped.
    const auto scope = feedbackFifo.write (1);
    if (scope.blockSize1 > 0)
        feedbackMessages[(size_t) scope.startIndex1] = message;
    else if (scope.blockSize2 > 0)
        feedbackMessages[(size_t) scope.startIndex2] = message;
}

void EventMapper::flushForeignFeedback()
{
    if (! anyForeignFeedback.exchange (false))
        return;

    const auto& all = processor->getParameters();
    // Each flag is cleared before its parameter is queued, so a change made after that raises it
    // again.
    for (int i = 0; i < numForeignFeedback; ++i)
        if (foreignFeedback[(size_t) i].exchange (false) && i < all.size())
            queueFeedback (all[i]);
}

void EventMapper::setSelectedPad (int pad)
{
    if (pad == selectedPad.load())
        return;

    selectedPad.store (pad);

    // Sent after the new pad is stored, so that the controllers mapped to the selected pad take on
    // its values. Selecting the same pad again returns above and sends nothing.
    if (parameterTable != nullptr)
        parameterTable->forEachMessageForPad (pad, [this] (const juce::MidiMessage& m) { writeFeedback (m); });
}

// ---------------------------------------------------------------------------------------------
// Channel targets

void EventMapper::dispatchParameterChange (juce::AudioProcessorParameter* parameter)
{
    // Runs when the consumer drains the channel, so listeners are not called from inside the audio
    // block that posted it.
    parameterSetFromMidi.fire (parameter);
}

void EventMapper::dispatchPadSelect (int pad)
{
    padSelectRequested.fire (pad);
}

void EventMapper::dispatchCommand (juce::Identifier command)
{
    commandRequested.fire (command);
}
