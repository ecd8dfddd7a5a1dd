/*
 * Turns pad hits, MIDI notes and state tree changes into playing voices. The message thread edits
 * the sounds and posts requests to channels; on the audio thread takeTriggers and mixPreviews
 * drain their channels, and pad events are posted back. Each accepted hit goes through triggerPad,
 * which calls startVoice for the pad and for its trigger group. soundsLock guards the sounds and
 * voicesLock the voices; where both are taken, soundsLock comes first. Slot edits are only noted
 * when they happen, and handleAsyncUpdate applies them together, swapping pad parameters before
 * the sounds are reindexed.
 */
#include "engine/voices/VoiceDispatcher.h"

#include <cmath>

#include "engine/AudioProcessor.h"
#include "engine/channels/MessageChannelDeleter.h"
#include "engine/core/LogLine.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/PreviewVoice.h"
#include "engine/voices/StriganNode.h"
#include "state/document/StateIdentifiers.h"

namespace ids = StateIdentifiers;

namespace
{
// Guards every array indexed by pad. A missing slot property and an unmapped note both arrive as
// -1, so this one test rejects them along with slots that are too high.
bool isPad (int pad) noexcept
{
    return pad >= 0 && pad < VoiceDispatcher::numPads;
}
} // namespace

VoiceDispatcher::VoiceDispatcher (AudioProcessor& owner)
    : processor (owner), deletionQueue (std::make_shared<DeletionQueue> (1024))
{
    // Sized up front because handleTriggerRequest adds echo events on the audio thread, where
    // growing the buffer would allocate.
    echoMidi.ensureSize (2048);
    // The argument is the channel count, stereo until prepareToPlay says otherwise; the number of
    // voices is numVoices.
    createVoices (2);
    // The capacity reserved here is also the limit that addPreviewVoice tests before it adds.
    previews.reserve (maxPreviews);

    auto& consumer = processor.getUIChannelConsumer();
    consumer.addChannel (&padTriggeredChannel);
    consumer.addChannel (&markTriggeredChannel);
    consumer.addChannel (deletionQueue.get());

    soundsSignaler.redirected.connect<&VoiceDispatcher::rebuildSounds> (this);
    soundsSignaler.childAdded.connect<&VoiceDispatcher::createSound> (this);
    soundsSignaler.childRemoved.connect<&VoiceDispatcher::removeSound> (this);
    soundsSignaler.propertyChanged.connect<&VoiceDispatcher::handleSoundsPropertyChanged> (this);
    soundsSignaler.descendantPropertyChanged.connect<&VoiceDispatcher::handleSoundPropertyChanged> (this);

    if (! previewThread.isThreadRunning())
        previewThread.startThread();
}

// The order matters: waiting UI events are delivered first, then voices, previews and sounds are
// released while the deletion queue still exists, so that the final dispatch of the queue can
// destroy them here.
VoiceDispatcher::~VoiceDispatcher()
{
    cancelPendingUpdate();
    auto& consumer = processor.getUIChannelConsumer();

    padTriggeredChannel.dispatch();
    markTriggeredChannel.dispatch();
    padTriggeredChannel.setTarget (nullptr);
    markTriggeredChannel.setTarget (nullptr);
    consumer.removeChannel (&padTriggeredChannel);
    consumer.removeChannel (&markTriggeredChannel);

    soundsSignaler.setTree ({});
    {
        const juce::ScopedLock sl (soundsLock);
        const juce::ScopedLock vl (voicesLock);
        voices.clear();
        previews.clear();
        for (auto& sound : sounds)
            sound.reset();
    }

    // Whatever is still queued goes now; later releases delete at once (the queue is gone).
    consumer.removeChannel (deletionQueue.get());
    deletionQueue->dispatch();
    deletionQueue.reset();

    previewThread.stopThread (1000);
}

// Replaces every voice, so anything playing is cut off. Once audio can run the caller must hold
// voicesLock, as prepareToPlay does.
void VoiceDispatcher::createVoices (int channels)
{
    voices.clear();
    voices.reserve (numVoices);
    // The bits stand for positions in the voice list, so they mean nothing once the list is
    // rebuilt.
    startedVoices = 0;
    runMix.forget();

    for (int i = 0; i < numVoices; ++i)
        voices.push_back (std::make_shared<SampledVoice> (channels, &lanes[(size_t) i]));
}

void VoiceDispatcher::setSoundsTree (juce::ValueTree sounds)
{
    soundsTree = sounds;
    soundsSignaler.setTree (soundsTree);
    rebuildSounds();
}

void VoiceDispatcher::prepareToPlay (double newRate, int newBlockSize)
{
    const int channels = processor.isMainOutputMono() ? 1 : 2;
    // Equal within rounding: at 44100 the tolerance is 2 * 2.2e-16 * 88200, about 3.9e-11. The
    // second test covers rates so close to zero that the relative tolerance vanishes.
    const bool sameRate = std::abs (newRate - sampleRate) < 2.0 * std::numeric_limits<double>::epsilon() * std::abs (newRate + sampleRate)
                          || std::abs (newRate - sampleRate) < std::numeric_limits<double>::min();

    if (sameRate && newBlockSize == blockSize && channels == numVoiceChannels)
        return;

    // Must come before the loop that prepares the voices, because new voices have not yet been
    // given a rate or block size.
    if (channels != numVoiceChannels)
    {
        const juce::ScopedLock vl (voicesLock);
        createVoices (channels);
    }

    scratch.prepare (newBlockSize, channels);

    for (auto& voice : voices)
        voice->prepareToPlay (newRate, newBlockSize);

    for (auto& preview : previews)
        preview->prepareToPlay (newRate, newBlockSize);

    sampleRate = newRate;
    blockSize = newBlockSize;
    numVoiceChannels = channels;
}

// Gives null both for an empty pad and for a number outside the pads, so callers need only one
// test.
std::shared_ptr<SampledSound> VoiceDispatcher::getSound (int pad) const
{
    return isPad (pad) ? sounds[(size_t) pad] : nullptr;
}

// Copies the shared pointers, so the sounds in the result stay alive even if a pad is replaced
// meanwhile. Empty pads appear as null, which keeps index and pad number equal.
std::vector<std::shared_ptr<SampledSound>> VoiceDispatcher::getSounds() const
{
    return { sounds.begin(), sounds.end() };
}

// Reads the identity and counter that voices publish, where findNewestPlaying reads the sound
// pointer and counter directly. A null sound gives null.
SampledVoice* VoiceDispatcher::findNewestVoiceFor (const std::shared_ptr<SampledSound>& sound) const
{
    if (sound == nullptr)
        return nullptr;

    SampledVoice* best = nullptr;
    std::uint32_t bestCounter = 0;

    for (auto& voice : voices)
    {
        if (voice->getSoundIdentity() != sound.get())
            continue;

        const auto counter = voice->getPublishedTriggerCounter();

        // The null test lets a first match with counter 0 win, which the comparison alone would
        // refuse.
        if (best == nullptr || counter > bestCounter)
        {
            best = voice.get();
            bestCounter = counter;
        }
    }

    return best;
}

std::shared_ptr<SampledSound> VoiceDispatcher::makeSound (juce::ValueTree child)
{
    // The custom deleter rules out make_shared. It sends the sound to the deletion queue, so a
    // last release on the audio thread does not run the destructor there.
    return std::shared_ptr<SampledSound> (new SampledSound (child, processor), MessageChannelDeleter<SampledSound> (deletionQueue));
}

// The caller must have checked the slot with isPad; it is used as an index without a test. A null
// sound empties the pad.
void VoiceDispatcher::storeSound (int slot, std::shared_ptr<SampledSound> sound)
{
    std::shared_ptr<SampledSound> replaced;
    {
        const juce::ScopedLock sl (soundsLock);
        replaced = std::exchange (sounds[(size_t) slot], std::move (sound));
    }
    // Released outside the lock: a sound's destruction removes analysis jobs.
}

// Starts again from the tree: asks all voices to stop, empties every pad, then creates a sound for
// each sound element. createSound locks soundsLock again through storeSound, which works because
// the lock is re-entrant.
void VoiceDispatcher::rebuildSounds()
{
    const juce::ScopedLock sl (soundsLock);
    {
        const juce::ScopedLock vl (voicesLock);
        // Posted instead of called, so stopNote runs where the channel is dispatched. The weak
        // pointer turns the request into nothing if createVoices has replaced the voice by then.
        for (auto& voice : voices)
            voiceStopChannel.post (&VoiceDispatcher::stopVoice, std::weak_ptr<SampledVoice> (voice));
    }

    for (auto& sound : sounds)
        sound.reset();

    for (const auto& child : soundsTree)
        if (child.hasType (ids::sound))
            createSound (child);
}

void VoiceDispatcher::createSound (juce::ValueTree child)
{
    if (! child.hasType (ids::sound))
        return;

    const int slot = child.getProperty (ids::slot, -1);

    if (! isPad (slot))
    {
        VANTOR_LOG (1) << "Sound element with slot" << slot << "skipped";
        return;
    }

    // Whatever held the slot is replaced, so when two elements name the same slot during a rebuild
    // the later one wins.
    storeSound (slot, makeSound (child));
    // Requests made before the message loop gets to them collapse into one, so a rebuild with 16
    // sounds leads to a single handleAsyncUpdate.
    triggerAsyncUpdate();
}

// Empties the pad and also deletes references to it held elsewhere: its auxiliary map entries and
// its place in the trigger and choke groups of the remaining sounds. Otherwise a sound put on this
// pad later would inherit them.
void VoiceDispatcher::removeSound (juce::ValueTree child, int)
{
    const int slot = child.getProperty (ids::slot, -1);

    if (! isPad (slot))
        return;

    // Posted before the pad is emptied, since afterwards the array no longer leads to the sound
    // whose voices must stop.
    if (auto& sound = sounds[(size_t) slot])
        soundStopChannel.post (&VoiceDispatcher::handleSoundChanged, std::weak_ptr<SampledSound> (sound));

    storeSound (slot, nullptr);

    auto forget = [slot] (juce::ValueTree list, const juce::Identifier& key) {
        // Counts down because removing a child shifts the later ones; going up would skip the item
        // after each removal.
        for (int i = list.getNumChildren(); --i >= 0;)
            if (list.getChild (i).hasType (ids::item) && (int) list.getChild (i).getProperty (key, -1) == slot)
                list.removeChild (i, nullptr);
    };

    forget (getStateChild (ids::auxiliaryPadMap), ids::slot);

    for (const auto& sound : soundsTree)
    {
        if (! sound.hasType (ids::sound))
            continue;
        forget (sound.getChildWithName (ids::triggerGroup), ids::index);
        forget (sound.getChildWithName (ids::chokeGroup), ids::index);
    }

    triggerAsyncUpdate();
}

// Finds a sibling of the sounds tree. If there is none the result is an invalid tree with no
// children, so the loops in removeSound and swapPads simply do nothing.
juce::ValueTree VoiceDispatcher::getStateChild (const juce::Identifier& type) const
{
    return soundsTree.getParent().getChildWithName (type);
}

void VoiceDispatcher::handleSoundsPropertyChanged (const juce::Identifier& property)
{
    if (property == ids::multiOut)
        multiOut.store ((bool) soundsTree.getProperty (ids::multiOut, false));
}

void VoiceDispatcher::handleSoundPropertyChanged (juce::ValueTree element, const juce::Identifier& property)
{
    // The signal covers all descendants, including the group items whose index swapPads rewrites,
    // so only direct sound children get through.
    if (! element.hasType (ids::sound) || element.getParent() != soundsTree)
        return;

    if (property == ids::slot)
    {
        const int newSlot = element.getProperty (ids::slot, -1);

        // The property already holds the new slot, so the old one is found by looking for the
        // array entry whose state is this element. With a sound stored at 2 and the property now
        // 5, the move 2 to 5 is recorded.
        for (int i = 0; i < numPads; ++i)
            if (sounds[(size_t) i] != nullptr && sounds[(size_t) i]->getState() == element)
                recordMove (i, newSlot);

        // Set even when recordMove ignores the move, so a sound sent outside the pads is still
        // dropped by reindexSounds.
        slotsChanged = true;
        triggerAsyncUpdate();
    }
    else if (property == ids::location)
    {
        const int slot = element.getProperty (ids::slot, -1);

        if (! isPad (slot))
            return;

        // A new location means a new sound object on the same element: the old one is detached and
        // its voices told to stop before the replacement is built.
        if (auto& old = sounds[(size_t) slot])
        {
            old->detachState();
            soundStopChannel.post (&VoiceDispatcher::handleSoundChanged, std::weak_ptr<SampledSound> (old));
        }

        storeSound (slot, makeSound (element));
        triggerAsyncUpdate();
    }
}

// Brings everything that depends on slots up to date after a batch of tree edits. Pads are settled
// first, because the listeners of soundsChanged and the note names below read the new order.
void VoiceDispatcher::handleAsyncUpdate()
{
    // applyPendingMoves ends with a reindex of its own, so the second branch is for slot changes
    // that left no recorded move.
    if (! pendingMoves.empty())
        applyPendingMoves();
    else if (slotsChanged)
        reindexSounds();

    for (int pad = 0; pad < numPads; ++pad)
    {
        juce::ValueTree owner;

        for (const auto& child : soundsTree)
            if (child.hasType (ids::sound) && (int) child.getProperty (ids::slot, -1) == pad)
            {
                owner = child;
                break;
            }

        if (owner.isValid())
            triggeredValues[(size_t) pad].referTo (owner.getPropertyAsValue (ids::wasTriggered, nullptr));
        else
            triggeredValues[(size_t) pad].referTo (juce::Value());
    }

    soundsChanged.fire();
    updateHostNoteNames();
}

void VoiceDispatcher::updateHostNoteNames()
{
    if (auto host = processor.getHostInterface())
    {
        const auto notes = processor.getEventMapper().getNoteTable();

        // Goes through every MIDI note, and sends an empty name for those without a sound so that
        // names from an earlier layout are cleared.
        for (int note = 0; note < 128; ++note)
        {
            const int pad = notes != nullptr ? notes->getSlotForNote (note) : -1;
            juce::String name;

            if (isPad (pad) && sounds[(size_t) pad] != nullptr)
                name = sounds[(size_t) pad]->getState().getProperty (ids::name).toString();

            host->setNoteName (note, name);
        }
    }

    processor.updateHostDisplay();
}

void VoiceDispatcher::markPadTriggered (int pad)
{
    // takeTriggers posts the pad of every note-on, and that is -1 when the note is not mapped.
    if (isPad (pad))
        triggeredValues[(size_t) pad] = true;
}

// Only queues the hit; it starts at offset 0 when takeTriggers next dispatches. A velocity that
// rounds to zero in 127 steps, such as 0.003, acts as a release.
void VoiceDispatcher::hitPad (int pad, float velocity, Origin origin)
{
    if (isPad (pad))
        triggerRequestChannel.post (&VoiceDispatcher::handleTriggerRequest, pad, velocity, origin);
}

void VoiceDispatcher::releasePad (int pad, Origin origin)
{
    // Velocity zero is how handleTriggerRequest recognises a release.
    if (isPad (pad))
        triggerRequestChannel.post (&VoiceDispatcher::handleTriggerRequest, pad, 0.0f, origin);
}

// Goes straight to triggerPad through its own channel, so unlike hitPad it adds nothing to
// echoMidi. The range applies to this pad alone, because triggerPad clears it for group members.
void VoiceDispatcher::auditionPad (int pad, int rangeStart, int rangeEnd)
{
    if (! isPad (pad))
        return;

    SampledVoice::TriggerData data;
    data.audition = true;
    data.neutral = 1;
    data.rangeStart = rangeStart;
    data.rangeEnd = rangeEnd;
    data.origin = SampledVoice::TriggerData::mainGrid;
    rangeTriggerChannel.post (&VoiceDispatcher::triggerPad, 0, pad, 0.8f, data);
}

// The weak pointer keeps a waiting request from prolonging the sound's life.
void VoiceDispatcher::postSoundChanged (std::shared_ptr<SampledSound> sound)
{
    soundStopChannel.post (&VoiceDispatcher::handleSoundChanged, std::weak_ptr<SampledSound> (sound));
}

// The caller owns the preview until the audio thread picks it up: only a weak pointer is queued,
// so dropping the result too early cancels it. An invalid preview is returned without being
// queued.
std::shared_ptr<PreviewVoice> VoiceDispatcher::startPreview (const SampleSource& source)
{
    std::shared_ptr<PreviewVoice> preview (new PreviewVoice (source, this), MessageChannelDeleter<PreviewVoice> (deletionQueue));

    if (preview->isValid())
    {
        // Done before posting, so the audio thread never receives an unprepared preview.
        preview->prepareToPlay (sampleRate, blockSize);
        previewChannel.post (&VoiceDispatcher::addPreviewVoice, std::weak_ptr<PreviewVoice> (preview));
    }

    return preview;
}

//==============================================================================
// Audio thread.

void VoiceDispatcher::addPreviewVoice (std::weak_ptr<PreviewVoice> weakPreview)
{
    // A new preview replaces the current ones: they are told to stop here, and mixPreviews removes
    // each once it no longer plays.
    for (auto& running : previews)
        running->stop();

    // The list never grows past its reserve; a request beyond it is dropped.
    if (auto preview = weakPreview.lock(); preview != nullptr && previews.size() < previews.capacity())
        previews.push_back (std::move (preview));
}

void VoiceDispatcher::mixPreviews (juce::AudioBuffer<float>& mainBus, int numSamples)
{
    previewChannel.dispatch();

    for (size_t i = 0; i < previews.size();)
    {
        if (! previews[i]->isPlaying())
        {
            // Released through the deleter: destroyed on the message thread.
            previews.erase (previews.begin() + (std::ptrdiff_t) i);
            // The index stays put because erasing moved the next preview into this position.
            continue;
        }

        previews[i]->renderNextBlock (mainBus, numSamples);
        ++i;
    }
}

void VoiceDispatcher::stopVoice (std::weak_ptr<SampledVoice> weakVoice)
{
    if (auto voice = weakVoice.lock())
        if (voice->isBusy())
            voice->stopNote();
}

// Stops every voice that plays the sound. If the sound is already gone there is nothing to compare
// with, and nothing happens.
void VoiceDispatcher::handleSoundChanged (std::weak_ptr<SampledSound> weakSound)
{
    if (auto sound = weakSound.lock())
    {
        const juce::ScopedLock vl (voicesLock);

        for (auto& voice : voices)
            if (voice->getSound() == sound)
                voice->stopNote();
    }
}

// Handles the queued requests, then the block's MIDI, and tells the caller whether voicesLock was
// obtained. On true the lock is still held and the caller must release it; soundsLock is always
// released here.
bool VoiceDispatcher::takeTriggers (juce::MidiBuffer& midi, int numSamples)
{
    // Tries instead of waiting, so the audio thread is never held up by a message thread that is
    // rebuilding sounds. If either lock is missed, the queued requests and the MIDI are left as
    // they are.
    const bool haveSounds = soundsLock.tryEnter();
    const bool haveVoices = voicesLock.tryEnter();

    if (haveSounds && haveVoices)
    {
        rangeTriggerChannel.dispatch();
        triggerRequestChannel.dispatch();

        // The mapping holds this block's table alive until the block ends.
        const auto* notes = processor.getEventMapper().getBlockNoteTable();

        for (const auto metadata : midi)
        {
            const auto* data = metadata.data;

            if (metadata.numBytes < 1)
                continue;

            const int status = data[0];
            const int d1 = metadata.numBytes > 1 ? data[1] : 0;
            const int d2 = metadata.numBytes > 2 ? data[2] : 0;
            const int position = metadata.samplePosition;
            // Keeps the offset inside the block: with 512 samples, position 600 becomes 511 and a
            // negative one becomes 0. An empty block gives 0.
            const int offset = position < 0 ? 0 : juce::jmin (position, juce::jmax (0, numSamples - 1));
            const int pad = notes != nullptr ? notes->getSlotForNote (d1) : -1;

            // The status ranges accept all 16 MIDI channels. A note-on with velocity 0 fails this
            // test and is handled as a note-off by the next branch.
            if (status >= 0x90 && status <= 0x9f && d2 != 0)
            {
                triggerPad (offset, pad, (float) d2 * 0.007874016f, {});
                markTriggeredChannel.post (&VoiceDispatcher::markPadTriggered, pad);
            }
            else if ((status >= 0x80 && status <= 0x8f) || (status >= 0x90 && status <= 0x9f))
            {
                // Only gated sounds react to a note-off; others play on. All voices of the sound
                // are released, since a note-off does not say which hit it belongs to.
                if (isPad (pad))
                    if (auto& sound = sounds[(size_t) pad]; sound != nullptr && sound->isGated())
                        for (auto& voice : voices)
                            if (voice->getSound() == sound)
                                voice->releaseOffset = offset;
            }
            else if (status >= 0xb0 && status <= 0xbf && d1 == 123)
            {
                for (auto& voice : voices)
                    if (voice->getSound() != nullptr && voice->getSound()->isGated())
                        voice->releaseOffset = offset;
            }
        }

        midi.clear();
    }

    if (haveSounds)
        soundsLock.exit();

    return haveVoices;
}

// Starts the pad's sound and its trigger group, and releases the pads it chokes. Members are
// started with startVoice, not with this method, so their own groups are not followed and two pads
// that trigger each other cannot loop.
void VoiceDispatcher::triggerPad (int offset, int pad, float velocity, SampledVoice::TriggerData data)
{
    if (! isPad (pad))
        return;

    if (auto& sound = sounds[(size_t) pad])
    {
        startVoice (sound, offset, velocity, data);
        const auto triggers = sound->getTriggerMask();
        const auto chokes = sound->getChokeMask();

        // Pads reached through a trigger group play their own range from the start.
        auto groupData = data;
        groupData.rangeStart = groupData.rangeEnd = 0;

        for (int i = 0; i < numPads; ++i)
        {
            // The pad itself has already started; its own choke bit is dealt with in startVoice.
            if (i == pad)
                continue;

            // Bit i stands for pad i, so a mask of 5 names pads 0 and 2. A pad in both masks is
            // triggered and not choked.
            if ((triggers >> i) & 1u)
            {
                if (auto& member = sounds[(size_t) i])
                    startVoice (member, offset, velocity, groupData);
                // Sent even when the member pad is empty, as is the event for the pad itself
                // below.
                padTriggeredChannel.post (&VoiceDispatcher::emitPadTriggered, i, data.origin);
            }
            else if (((chokes >> i) & 1u) && sounds[(size_t) i] != nullptr)
            {
                if (auto* newest = findNewestPlaying (sounds[(size_t) i].get()))
                    newest->releaseOffset = offset;
            }
        }
    }

    padTriggeredChannel.post (&VoiceDispatcher::emitPadTriggered, pad, data.origin);
}

// Returns the voice with the highest trigger counter for this sound. The null test matters because
// a voice without a sound would otherwise match a null argument.
SampledVoice* VoiceDispatcher::findNewestPlaying (const SampledSound* sound) const noexcept
{
    SampledVoice* best = nullptr;

    for (auto& voice : voices)
        if (voice->getSound().get() == sound && sound != nullptr && (best == nullptr || voice->triggerCounter > best->triggerCounter))
            best = voice.get();

    return best;
}

// The counterpart of findNewestPlaying, used by startVoice to pick which voice of a sound to take
// over.
SampledVoice* VoiceDispatcher::findOldestPlaying (const SampledSound* sound) const noexcept
{
    SampledVoice* best = nullptr;

    for (auto& voice : voices)
        if (voice->getSound().get() == sound && sound != nullptr && (best == nullptr || voice->triggerCounter < best->triggerCounter))
            best = voice.get();

    return best;
}

// Picks a voice in three steps: the first idle one, then the oldest playing the same sound, then
// the oldest of all. A pad struck repeatedly therefore reuses its own voices before it cuts into
// other pads.
void VoiceDispatcher::startVoice (const std::shared_ptr<SampledSound>& sound, int offset, float velocity, const SampledVoice::TriggerData& data)
{
    if (sound == nullptr)
        return;

    const int slot = sound->getSlot();

    // A sound that chokes its own slot releases its previous hit. This must precede the new start,
    // or the newest voice found would be the new one.
    if (isPad (slot) && ((sound->getChokeMask() >> slot) & 1u))
        if (auto* newest = findNewestPlaying (sound.get()))
            newest->releaseOffset = offset;

    // On the audio thread takeTriggers already holds this lock; being re-entrant, it can be taken
    // again.
    const juce::ScopedLock vl (voicesLock);
    SampledVoice* chosen = nullptr;

    for (auto& voice : voices)
        if (! voice->isBusy())
        {
            chosen = voice.get();
            break;
        }

    if (chosen == nullptr)
        chosen = findOldestPlaying (sound.get());

    if (chosen == nullptr)
        for (auto& voice : voices)
            if (chosen == nullptr || voice->triggerCounter < chosen->triggerCounter)
                chosen = voice.get();

    if (chosen == nullptr)
        return;

    chosen->startNote (sound, velocity, data);
    chosen->setTriggerCounter (++triggerCounter);
    // Clears a release left over from the voice's earlier note, including one set by the
    // self-choke above when that same voice is taken over.
    chosen->releaseOffset = -1;
    chosen->startOffset = offset;

    // Marks the voice by its position in the list: the voice at index 3 sets the bit of value 8.
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].get() == chosen)
            startedVoices |= 1u << i;
}

void VoiceDispatcher::handleTriggerRequest (int pad, float velocity, Origin origin)
{
    // Clamped first, so that a velocity above 1 can neither wrap round to a release nor boost the gain.
    velocity = std::isfinite (velocity) ? juce::jlimit (0.0f, 1.0f, velocity) : 0.0f;
    // Reduced to MIDI steps to tell a hit from a release: 0.5 gives 63.5 and rounds to 64, while
    // 0.003 gives 0.38 and becomes 0. The voice itself still gets the unrounded velocity.
    const auto v = (std::uint8_t) (int) std::nearbyint (velocity * 127.0f);

    if (v != 0)
    {
        SampledVoice::TriggerData data;
        data.origin = origin;
        triggerPad (0, pad, velocity, data);
    }
    else
    {
        // Stops gated voices at once, where a MIDI note-off sets a release offset within the
        // block.
        for (auto& voice : voices)
            if (auto& sound = voice->getSound(); sound != nullptr && sound->getSlot() == pad && sound->isGated())
                voice->stopNote();
    }

    const auto* notes = processor.getEventMapper().getBlockNoteTable();
    const int note = notes != nullptr ? notes->getNoteForSlot (pad) : -1;

    // The echo needs a note mapped to the pad; without one the hit still sounds but no MIDI is
    // added.
    if (isPad (pad) && note >= 0)
    {
        const auto message = v != 0 ? juce::MidiMessage::noteOn (1, note & 0x7f, (juce::uint8) juce::jmin<int> (v, 127))
                                    : juce::MidiMessage::noteOff (1, note & 0x7f, (juce::uint8) 0);
        echoMidi.addEvent (message, 0);
    }
}

//==============================================================================
// Pad reordering (message thread).

void VoiceDispatcher::recordMove (int oldSlot, int newSlot)
{
    // Moves outside the pads are never recorded.
    if (! isPad (oldSlot) || ! isPad (newSlot))
        return;

    // Both slots are known to be valid from here on, and applyPendingMoves relies on that when it
    // indexes its nodes without a check.
    pendingMoves.emplace (oldSlot, newSlot);
}

// Turns the recorded moves into pad swaps. Moves are edges between pads, connected pads form a
// component, and each component is worked off as a chain of swaps between neighbours in pad order.
void VoiceDispatcher::applyPendingMoves()
{
    using Node = Strigan::Node<int>;
    std::array<Node::Ptr, numPads> nodes;
    // Holds the nodes for the whole method; the edges are weak and would lead nowhere without an
    // owner.
    std::vector<Node::Ptr> created;

    auto nodeFor = [&] (int pad) {
        if (nodes[(size_t) pad] == nullptr)
        {
            nodes[(size_t) pad] = Node::create (pad);
            created.push_back (nodes[(size_t) pad]);
        }
        return nodes[(size_t) pad];
    };

    for (const auto& [from, to] : pendingMoves)
    {
        auto a = nodeFor (from);
        auto b = nodeFor (to);
        a->addSuccessor (b);
        b->addPredecessor (a);
    }

    std::vector<std::vector<Node::Ptr>> components;
    std::vector<Node::Ptr> seen;
    auto isSeen = [&seen] (const Node::Ptr& n) { return std::find (seen.begin(), seen.end(), n) != seen.end(); };

    for (auto& start : created)
    {
        if (isSeen (start))
            continue;

        std::vector<Node::Ptr> component, stack { start };
        seen.push_back (start);

        while (! stack.empty())
        {
            auto node = stack.back();
            stack.pop_back();
            component.push_back (node);

            // Follows edges both ways, so the whole component is found whichever of its pads comes
            // first.
            for (auto& list : { node->getSuccessors(), node->getPredecessors() })
                for (auto& next : list)
                    if (! isSeen (next))
                    {
                        // Marked when pushed, not when popped, so a node reachable by two paths is
                        // stacked once.
                        seen.push_back (next);
                        stack.push_back (next);
                    }
        }

        components.push_back (std::move (component));
    }

    for (auto& component : components)
    {
        std::sort (component.begin(), component.end(), [] (auto& x, auto& y) { return x->getValue() < y->getValue(); });
        const int k = (int) component.size() - 1;

        // A single node comes from a move onto the same slot and needs no swap.
        if (k < 1)
            continue;

        // The direction decides which pad travels. If pad 0 went to 3 and 1, 2, 3 each moved down,
        // the swaps 1-0, 2-1, 3-2 carry pad 0 to the end. If 3 went to 0 and the others moved up,
        // the swaps 2-3, 1-2, 0-1 carry pad 3 to the front.
        if (component.front()->hasSuccessor (component.back()))
            for (int i = 1; i <= k; ++i)
                swapPads (component[(size_t) i]->getValue(), component[(size_t) i - 1]->getValue());
        else
            for (int i = k - 1; i >= 0; --i)
                swapPads (component[(size_t) i]->getValue(), component[(size_t) i + 1]->getValue());
    }

    pendingMoves.clear();
    components.clear();
    created.clear();
    // The array follows last, because swapPads still looks up the sounds to stop by their old
    // positions.
    reindexSounds();
}

void VoiceDispatcher::reindexSounds()
{
    slotsChanged = false;
    std::array<std::shared_ptr<SampledSound>, numPads> reindexed;
    // Declared outside the locked block, so dropped sounds are released only after soundsLock is
    // free, for the same reason as in storeSound.
    std::vector<std::shared_ptr<SampledSound>> released;
    {
        const juce::ScopedLock sl (soundsLock);

        for (auto& sound : sounds)
        {
            if (sound == nullptr)
                continue;

            const int slot = sound->getState().getProperty (ids::slot, -1);

            if (! isPad (slot))
            {
                VANTOR_LOG (1) << "Sound moved to slot" << slot << "dropped";
                released.push_back (std::move (sound));
                continue;
            }

            // When two sounds claim one slot, the one from the higher old position stays and the
            // earlier one is released.
            if (reindexed[(size_t) slot] != nullptr)
                released.push_back (std::move (reindexed[(size_t) slot]));

            reindexed[(size_t) slot] = std::move (sound);
        }

        sounds = std::move (reindexed);
    }
}

// Exchanges what belongs to a pad number and not to the sound: parameters, group references and
// map entries. The slot property of the sounds is not touched, since its change is what led here.
void VoiceDispatcher::swapPads (int a, int b)
{
    if (! isPad (a) || ! isPad (b))
        return;

    for (int pad : { a, b })
        if (auto& sound = sounds[(size_t) pad])
            soundStopChannel.post (&VoiceDispatcher::handleSoundChanged, std::weak_ptr<SampledSound> (sound));

    auto& parameters = processor.getParameterState();
    std::vector<juce::Identifier> all (PadParameters::getPadParameterIdentifiers().begin(), PadParameters::getPadParameterIdentifiers().end());
    all.insert (all.end(), PadParameters::getReservedIdentifiers().begin(), PadParameters::getReservedIdentifiers().end());

    for (const auto& id : all)
    {
        auto* pa = parameters.getParameter (makePadParameterId (a, id));
        auto* pb = parameters.getParameter (makePadParameterId (b, id));

        if (pa == nullptr || pb == nullptr)
            continue;

        // Both values are read before either is written, or the second pad would get its own value
        // back.
        const float va = pa->getValue();
        const float vb = pb->getValue();
        pa->setValueNotifyingHost (vb);
        pb->setValueNotifyingHost (va);
    }

    for (auto& sound : sounds)
    {
        if (sound == nullptr)
            continue;

        // Group items name pads by number, so those of every sound are updated, not just those of
        // the two pads.
        for (auto group : { sound->getState().getChildWithName (ids::triggerGroup), sound->getState().getChildWithName (ids::chokeGroup) })
            for (auto item : group)
            {
                const int index = item.getProperty (ids::index, -1);
                // The else matters: when swapping 2 and 5, an item changed from 5 to 2 must not be
                // changed back.
                if (index == b)
                    item.setProperty (ids::index, a, nullptr);
                else if (index == a)
                    item.setProperty (ids::index, b, nullptr);
            }
    }

    // Moves the first entry found for each slot. If only one of the pads has an entry, it still
    // moves to the other slot.
    auto exchangeSlots = [a, b] (juce::ValueTree list) {
        juce::ValueTree first, second;

        for (auto item : list)
        {
            const int slot = item.getProperty (ids::slot, -1);
            if (slot == a && ! first.isValid())
                first = item;
            else if (slot == b && ! second.isValid())
                second = item;
        }

        if (first.isValid())
            first.setProperty (ids::slot, b, nullptr);
        if (second.isValid())
            second.setProperty (ids::slot, a, nullptr);
    };

    exchangeSlots (getStateChild (ids::generalMidiMapping).getChildWithName (ids::triggerMap));
    exchangeSlots (getStateChild (ids::auxiliaryPadMap));

    // Fired last, so listeners find parameters, groups and maps already exchanged.
    padsSwapped.fire (a, b);
}
