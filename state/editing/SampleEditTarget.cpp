/*
 * Carries out the pad commands of one slot on the processor's state tree. The constructor ties the
 * commands' triggered signals to methods here, while soundsChanged and the sound's property signal
 * lead to updateCommandStates and updateReverseCommand, which keep the active and ticked marks
 * current. Edits are written straight into the tree without an undo manager, and the slot's sound
 * is looked up anew through getSound rather than stored. Copy and paste meet in one small
 * document: copyToClipboard builds it and pasteFromClipboard checks and adapts it before it
 * touches the live state. Menu actions capture tree handles and values, not the target.
 */
#include "state/editing/SampleEditTarget.h"

#include <algorithm>

#include "engine/AudioProcessor.h"
#include "engine/core/EngineText.h"
#include "engine/core/LogLine.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "host/ApplicationCommands.h"
#include "platform/filechooser/FileChooserService.h"
#include "platform/folders/UserFolders.h"
#include "platform/launcher/SystemLauncher.h"
#include "samples/SampleExporter.h"
#include "state/document/DocumentNumbers.h"
#include "state/document/StateDeserialiser.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/document/StateSerialiser.h"
#include "state/editing/Clipboard.h"
#include "state/editing/PadGridHost.h"
#include "state/locations/PathHelpers.h"

namespace
{
namespace ids = StateIdentifiers;
using Commands = ApplicationCommands;

const char* const lastExportFolderKey = "LastExportSampleDir";

// Returns the first matching item, or an invalid tree. The hasProperty test matters because a
// missing property converts to 0 and would pass for pad 0. An invalid group has no children, so
// callers may hand over a group that does not exist yet.
juce::ValueTree findItem (const juce::ValueTree& group, const juce::Identifier& property, int value)
{
    for (const auto& item : group)
        if (item.hasType (ids::item) && item.hasProperty (property) && (int) item.getProperty (property) == value)
            return item;
    return {};
}

juce::ValueTree makeItem (std::initializer_list<std::pair<juce::Identifier, int>> properties)
{
    juce::ValueTree item (ids::item);
    for (const auto& [name, value] : properties)
        item.setProperty (name, value, nullptr);
    return item;
}

// The live sounds in slot order, equal slots kept in document order.
std::vector<juce::ValueTree> soundsBySlot (const juce::ValueTree& sounds)
{
    std::vector<juce::ValueTree> sorted;
    // The children come from a deep copy, so the menus read a snapshot, and writing to these trees
    // would not reach the document. The vector keeps them alive after the copy itself is gone.
    for (const auto& child : sounds.createCopy())
        if (child.hasType (ids::sound))
            sorted.push_back (child);

    std::stable_sort (sorted.begin(), sorted.end(), [] (const juce::ValueTree& a, const juce::ValueTree& b)
                      { return (int) a.getProperty (ids::slot) < (int) b.getProperty (ids::slot); });
    return sorted;
}

juce::PopupMenu::Item makeMenuItem (const juce::String& text, bool enabled, bool ticked, std::function<void()> action)
{
    juce::PopupMenu::Item item (text);
    item.setEnabled (enabled).setTicked (ticked).setAction (std::move (action));
    return item;
}
} // namespace

SampleEditTarget::SampleEditTarget (AudioProcessor& owner, int padSlot)
    : processor (owner), slot (padSlot)
{
    // The connection belongs to receiver, so a command stops calling its method once the
    // destructor has disconnected that observer.
    auto add = [this] (int id, void (SampleEditTarget::*action)())
    {
        auto& command = addCommand (std::make_unique<ApplicationCommand> (id));
        command.triggered.connect (&receiver, [this, action] { (this->*action)(); });
    };

    add (Commands::reverseSample, &SampleEditTarget::toggleReverse);
    add (Commands::loadSample, &SampleEditTarget::loadSample);
    add (Commands::copyPad, &SampleEditTarget::copyToClipboard);
    add (Commands::pastePad, &SampleEditTarget::paste);
    add (Commands::clearPad, &SampleEditTarget::clearPad);
    add (Commands::showFile, &SampleEditTarget::showFile);
    add (Commands::exportDebug, &SampleEditTarget::exportSample);
    add (Commands::printNodeDebug, &SampleEditTarget::printSoundNode);

    processor.getVoiceDispatcher().soundsChanged.connect (&receiver, [this] { updateCommandStates(); });
    soundSignaler.propertyChanged.connect (&receiver, [this] (const juce::Identifier& property) { updateReverseCommand (property); });

    // Comes last, so that the first refresh finds the commands added above.
    updateCommandStates();
}

SampleEditTarget::~SampleEditTarget()
{
    // The signals are cut before the exporter goes, because waiting for its thread can take time
    // and no callback should reach a target that is being taken apart.
    receiver.disconnectAllSignals();
    soundReceiver.reset();
    // Stops the export thread and waits for it.
    exporter.reset();
}

// Slot -1 is not passed to the dispatcher and reads as an empty pad, so callers need to test only
// for null.
std::shared_ptr<SampledSound> SampleEditTarget::getSound() const
{
    return slot >= 0 ? processor.getVoiceDispatcher().getSound (slot) : nullptr;
}

// Works the states out from scratch, so it can be called again at any time. It also moves
// soundSignaler and the load signals over to the slot's current sound, or lets them go when the
// slot is empty.
void SampleEditTarget::updateCommandStates()
{
    const auto sound = getSound();
    const bool hasSound = sound != nullptr;

    soundSignaler.setTree (hasSound ? sound->getState() : juce::ValueTree());

    // Reverse waits for the sample: look again when it has loaded or failed.
    if (sound != followedSound.lock())
    {
        // The weak pointer watches the sound without keeping it in memory, and the new observer
        // drops the connections to the previous one. The comparison above leaves the observer in
        // place when the sound's own loaded signal brings us here, so it is not destroyed in the
        // middle of that signal.
        followedSound = sound;
        soundReceiver = std::make_unique<Nano::Observer>();

        if (hasSound)
        {
            sound->loaded.connect (soundReceiver.get(), [this] { updateCommandStates(); });
            sound->loadFailed.connect (soundReceiver.get(), [this] { updateCommandStates(); });
        }
    }

    // Reversing mirrors the range in sample frames: it needs the loaded sample's length.
    setCommandActive (Commands::reverseSample, hasSound && sound->isLoaded() && sound->getLength() > 0);

    // These need a sound but not its samples, so they are active while the file is still loading;
    // exportSample checks isLoaded for itself.
    for (const int id : { (int) Commands::copyPad, (int) Commands::clearPad, (int) Commands::renamePad, (int) Commands::exportDebug })
        setCommandActive (id, hasSound);

    setCommandActive (Commands::pastePad, canPaste());

    bool reversed = false;

    if (hasSound)
    {
        reversed = (bool) sound->getState().getProperty (ids::reversed, false);
        const auto file = getSampleFile();
        // The file can vanish after this refresh, so showFile tests for it again.
        setCommandActive (Commands::showFile, file.isNotEmpty() && juce::File (file).exists());
    }
    else
    {
        setCommandActive (Commands::showFile, false);
    }

    setTicked (Commands::reverseSample, reversed);
}

void SampleEditTarget::updateReverseCommand (const juce::Identifier& property)
{
    // Only the tick hangs on this property. Leaving early spares the file and clipboard checks of
    // updateCommandStates on each edit of the sound.
    if (property != ids::reversed)
        return;

    const auto sound = getSound();
    setTicked (Commands::reverseSample, sound != nullptr && (bool) sound->getState().getProperty (ids::reversed, false));
}

void SampleEditTarget::getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& info)
{
    // The base fills in the info first, so that the live paste answer below has the last word on
    // the active flag.
    ApplicationCommandTarget::getCommandInfo (commandId, info);

    // The clipboard changes without telling us: ask it now.
    if (commandId == Commands::pastePad && getCommand (commandId) != nullptr)
        info.setActive (canPaste());
}

bool SampleEditTarget::canPaste()
{
    return Clipboard::hasAudioFiles() || Clipboard::hasData (ids::clipboardFragmentFormat);
}

// An empty string stands both for an empty pad and for a source that is neither a file nor a kit
// entry. A kit entry's path comes from its origin property, read as a URL.
juce::String SampleEditTarget::getSampleFile() const
{
    const auto sound = getSound();
    if (sound == nullptr)
        return {};

    const auto source = sound->getSource();

    if (source.isFile())
        return source.getFilePath().getFile().getFullPathName();

    if (source.isKitEntry())
        return fileUrlToPath (juce::URL (sound->getState().getProperty (ids::origin).toString()));

    return {};
}

// Turns the range around together with the sample, so that the same audio stays selected. With
// length 1000, start 100 and end 400, the new range is 600 to 900, and a second call gives 100 to
// 400 again.
void SampleEditTarget::toggleReverse()
{
    const auto sound = getSound();
    if (sound == nullptr || ! sound->isLoaded() || sound->getLength() <= 0)
        return;

    auto element = sound->getState();
    const bool reversed = element.getProperty (ids::reversed, false);
    const int length = sound->getLength();
    const int start = sound->getSampleStart();
    const int end = sound->getSampleEnd();

    // The new end is normally length - start. If the end lies before the start, jmax keeps the new
    // end from falling below the new start: length 1000, start 400 and end 300 give 700 for both,
    // an empty range.
    element.setProperty (ids::sampleEnd, juce::jmax (length - end, length - start), nullptr);
    element.setProperty (ids::sampleStart, length - end, nullptr);
    element.setProperty (ids::reversed, ! reversed, nullptr);
}

// This class is no component, but a class derived from it may also be one, and the cast looks
// across to that side. The nearest processor editor decides: if it is no PadGridHost the result is
// null, and no outer parent is tried.
PadGridHost* SampleEditTarget::findPadGridHost() const
{
    const auto* component = dynamic_cast<const juce::Component*> (this);
    if (component == nullptr)
        return nullptr;

    for (auto* parent = component->getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (parent))
            return dynamic_cast<PadGridHost*> (editor);

    return nullptr;
}

void SampleEditTarget::loadSample()
{
    if (slot < 0)
        return;

    if (auto* host = findPadGridHost(); host != nullptr && host->hasMainGridPad (slot))
        host->chooseSampleForPad (slot);
}

void SampleEditTarget::showFile()
{
    const auto file = absoluteFileOf (getSampleFile());
    if (file == juce::File() || ! file.exists())
        return;

    SystemLauncher::current().revealFile (file);
}

void SampleEditTarget::exportSample()
{
    const auto sound = getSound();
    if (sound == nullptr)
        return;

    // The command is active as soon as the pad has a sound, so an unloaded sample is caught here,
    // before the user is asked for a file.
    if (! sound->isLoaded() || sound->getSampleRate() <= 0.0)
    {
        VANTOR_LOG (2) << "Sample not loaded";
        return;
    }

    const auto home = UserFolders::home();
    const auto folder = processor.getSettings().getValue (lastExportFolderKey, home.getFullPathName());

    FileChooserService::SaveRequest request;
    request.title = "Export Sample";
    // Home is the default for a missing setting and also replaces a stored text that is not an
    // absolute path.
    request.initialFolder = juce::File::isAbsolutePath (folder) ? juce::File (folder) : home;
    request.pattern = "*.wav";
    request.warnAboutOverwriting = true;

    // The answer may arrive when this target is already gone; the weak reference is then null and
    // the choice is dropped.
    juce::WeakReference<SampleEditTarget> self (this);
    FileChooserService::current().chooseFileToSave (request, [self] (const juce::File& chosen)
    {
        if (auto* target = self.get())
            target->startExport (chosen);
    });
}

void SampleEditTarget::startExport (const juce::File& file)
{
    // The pad may have changed while the dialog was open, so the sound is looked up and checked
    // again: the export takes what the slot holds now. An empty file ends it here.
    const auto sound = getSound();
    if (sound == nullptr || file == juce::File())
        return;

    if (! sound->isLoaded() || sound->getSampleRate() <= 0.0)
    {
        VANTOR_LOG (2) << "Sample not loaded";
        return;
    }

    auto& settings = processor.getSettings();
    // Stores the folder before the export starts, so the next dialog opens there whatever becomes
    // of this export.
    settings.setValue (lastExportFolderKey, file.getParentDirectory().getFullPathName());
    settings.saveIfNeeded();

    // The previous export stops and is waited for before the next one starts.
    exporter.reset();
    exporter = std::make_unique<SampleExporter> (sound, file);
    exporter->startThread();
}

void SampleEditTarget::printSoundNode()
{
    const auto sound = getSound();

    if (sound == nullptr)
    {
        // The slot is printed as counted from 0, while the group menus show it from 1.
        VANTOR_LOG (0) << ("[Empty Slot: " + juce::String (slot) + "]");
        return;
    }

    VANTOR_LOG (0) << sound->getState().toXmlString();
}

// Builds the document pasteFromClipboard expects: a root with the version, in it a fragment with
// the instance id, and in that a sounds node with this pad's sound alone. With no sound to copy,
// the clipboard keeps what it held.
void SampleEditTarget::copyToClipboard()
{
    if (getSound() == nullptr)
        return;

    // The parameter state writes its values into its tree lazily: bring them in, or a change made
    // just before the copy would be lost.
    processor.getParameterState().copyState();
    auto sounds = StateSerialiser::serialiseSounds (processor);

    juce::ValueTree copied;
    for (const auto& child : sounds)
        if (child.hasType (ids::sound) && child.hasProperty (ids::slot) && (int) child.getProperty (ids::slot) == slot)
        {
            copied = child;
            break;
        }

    if (! copied.isValid())
        return;

    copied.removeProperty (ids::newSample, nullptr);

    juce::ValueTree root (ids::vantor);
    root.setProperty (ids::version, StateSerialiser::documentVersion, nullptr);
    root.setProperty (ids::minorVersion, StateSerialiser::documentMinorVersion, nullptr);
    root.setProperty (ids::creator, StateSerialiser::creatorText, nullptr);

    juce::ValueTree fragment (ids::fragment);
    // The paste compares this id with its own processor's to learn whether the pad indexes in the
    // sound's groups still apply.
    fragment.setProperty (ids::instanceId, processor.getInstanceId().toString(), nullptr);
    fragment.setProperty ("date", juce::Time::getCurrentTime().toISO8601 (true), nullptr);
    root.appendChild (fragment, nullptr);

    // The sounds node is reused along with its own properties. The copied handle keeps the sound
    // alive while the children are removed, and the sound must have left its parent before it is
    // appended again.
    sounds.removeAllChildren (nullptr);
    sounds.appendChild (copied, nullptr);
    fragment.appendChild (sounds, nullptr);

    const auto text = StateSerialiser::toXmlText (root);
    // getNumBytesAsUTF8 leaves out the terminator, so one zero byte is added after the text. The
    // paste strips trailing zeros before it parses.
    juce::MemoryBlock payload (text.toRawUTF8(), text.getNumBytesAsUTF8());
    payload.append ("", 1);
    Clipboard::setData (ids::clipboardFragmentFormat, payload);
}

void SampleEditTarget::paste()
{
    // The clipboard may have changed since the command was shown as active, so it is asked again.
    if (slot < 0 || slot >= PadParameters::numPads || ! canPaste())
        return;

    // A fragment wins over files; a rejected fragment ends the paste.
    if (Clipboard::hasData (ids::clipboardFragmentFormat))
    {
        pasteFromClipboard();
        return;
    }

    if (Clipboard::hasAudioFiles())
        if (auto* host = findPadGridHost())
            host->pasteFromClipboard (slot);
}

// Replaces the slot's sound and parameters with the first sound of the fragment. All checks run
// before the live state is touched, so a rejected fragment leaves the pad as it was.
void SampleEditTarget::pasteFromClipboard()
{
    if (slot < 0 || slot >= PadParameters::numPads)
        return;

    const auto payload = Clipboard::getData (ids::clipboardFragmentFormat);
    if (payload.getSize() == 0)
        return;

    auto size = payload.getSize();
    while (size > 0 && static_cast<const char*> (payload.getData())[size - 1] == 0)
        --size;

    // The stream reads the payload in place without copying it, so the payload has to outlive it.
    juce::MemoryInputStream stream (payload.getData(), size, false);
    const auto document = StateLoader::readDocument (stream);
    if (! document.isValid() || ! document.hasProperty (ids::version) || (int) document.getProperty (ids::version) != 5)
        return;

    const auto fragment = document.getChildWithName (ids::fragment);
    if (! fragment.isValid())
        return;

    // The fragment written by copyToClipboard has no parameters node beside its sounds; the one
    // needed here is read from the tree the deserialiser returns.
    const auto restored = StateDeserialiser (document).deserialise();
    const auto restoredSounds = restored.getChildWithName (ids::sounds);
    const auto restoredParameters = restored.getChildWithName (ids::parameters);
    if (! restoredSounds.isValid() || ! restoredParameters.isValid() || ! restoredSounds.getChildWithName (ids::sound).isValid())
        return;

    // The copy has no parent, so it can be appended to the live state. The source slot serves
    // twice: to find the pad's own choke item and to build the ids of its parameters.
    auto pasted = restoredSounds.getChildWithName (ids::sound).createCopy();
    const int source = DocumentNumbers::asWhole (pasted.getProperty (ids::slot), 0, PadParameters::numPads - 1).value_or (-1);
    if (source < 0 || source >= PadParameters::numPads)
        return;

    // Group items name pads of the copying instance by index: they only mean something there.
    auto choke = pasted.getChildWithName (ids::chokeGroup);
    auto trigger = pasted.getChildWithName (ids::triggerGroup);

    // A pad that chokes itself lists its own index, which has to follow it to the new slot. The
    // item is taken out here and put back under the new index below. Pasting pad 3 with choke
    // items 3 and 5 into slot 7 leaves 5 and 7 within the same instance, but only 7 in another.
    const auto selfChoke = findItem (choke, ids::index, source);
    const bool hadSelfChoke = selfChoke.isValid();
    if (hadSelfChoke)
        choke.removeChild (selfChoke, nullptr);

    if (processor.getInstanceId().toString() != fragment.getProperty (ids::instanceId).toString())
    {
        if (choke.isValid())
            choke.removeAllChildren (nullptr);
        if (trigger.isValid())
            trigger.removeAllChildren (nullptr);
    }

    if (hadSelfChoke)
        choke.appendChild (makeItem ({ { ids::index, slot } }), nullptr);

    auto liveSounds = processor.getState().getOrCreateChildWithName (ids::sounds, nullptr);
    // The old sound goes before the new one comes, so that the two do not share the slot.
    for (int i = liveSounds.getNumChildren(); --i >= 0;)
    {
        const auto child = liveSounds.getChild (i);
        if (child.hasType (ids::sound) && child.hasProperty (ids::slot) && (int) child.getProperty (ids::slot) == slot)
        {
            liveSounds.removeChild (i, nullptr);
            break;
        }
    }

    // The slot is set before the append, so listeners see the sound arrive under its final slot
    // and not the source's.
    pasted.setProperty (ids::slot, slot, nullptr);
    liveSounds.appendChild (pasted, nullptr);

    for (const auto& identifier : PadParameters::getPadParameterIdentifiers())
    {
        // The source pad's id finds the copied value and this slot's id finds the live parameter.
        // A missing node or value reads as 0. Values are in the parameter's own units, while
        // setValueNotifyingHost takes 0 to 1, hence the conversion.
        const auto node = restoredParameters.getChildWithProperty (ids::id, makePadParameterId (source, identifier));
        const auto value = node.isValid() ? (float) (double) node.getProperty (ids::value, 0.0) : 0.0f;

        if (auto* parameter = processor.getParameterState().getParameter (makePadParameterId (slot, identifier)))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

void SampleEditTarget::clearPad()
{
    const auto sound = getSound();
    if (sound == nullptr)
        return;

    // The local handles keep the sound and its tree alive through the removal. A tree without a
    // parent has already left the document, but the parameters are reset all the same.
    auto element = sound->getState();
    auto parent = element.getParent();
    if (parent.isValid())
        parent.removeChild (element, nullptr);

    processor.resetPadParameters (slot);
}

void SampleEditTarget::addTriggerModeMenu (juce::PopupMenu& menu)
{
    const auto sound = getSound();
    if (sound == nullptr)
        return;

    juce::PopupMenu modes;
    const bool gated = sound->isGated();
    // Both actions share ownership of the sound and do not use this target, so they still work if
    // the target is gone when the user picks.
    modes.addItem (makeMenuItem ("One Shot", true, ! gated, [sound] { sound->getState().setProperty (ids::playbackMode, ids::oneShot.toString(), nullptr); }));
    modes.addItem (makeMenuItem ("Gated", true, gated, [sound] { sound->getState().setProperty (ids::playbackMode, ids::gated.toString(), nullptr); }));
    menu.addSubMenu ("Trigger Mode", modes, true);
}

void SampleEditTarget::addTriggerGroupMenu (juce::PopupMenu& menu)
{
    addGroupMenu (menu, ids::triggerGroup, "Trigger");
}

void SampleEditTarget::addChokeGroupMenu (juce::PopupMenu& menu)
{
    addGroupMenu (menu, ids::chokeGroup, "Choke");
}

void SampleEditTarget::addGroupMenu (juce::PopupMenu& menu, const juce::Identifier& groupType, const juce::String& title)
{
    const auto sound = getSound();
    if (sound == nullptr)
        return;

    // A missing group reads as empty; the first choice creates it, so every entry does what it shows.
    auto soundTree = sound->getState();
    // This handle may be invalid, and it serves only for reading and for clearing. Actions that
    // may add go through groupOf, so merely opening the menu leaves the document unchanged.
    auto group = soundTree.getChildWithName (groupType);
    const auto groupOf = [soundTree, groupType] { auto tree = soundTree; return tree.getOrCreateChildWithName (groupType, nullptr); };
    const bool isTrigger = groupType == ids::triggerGroup;
    const int own = slot;

    const auto sorted = soundsBySlot (processor.getState().getChildWithName (ids::sounds));
    const int n = (int) sorted.size();

    int members = 0;
    std::vector<int> nonMembers;
    for (const auto& s : sorted)
    {
        const int padSlot = s.getProperty (ids::slot);
        if (isTrigger && padSlot == own)
            continue;

        if (findItem (group, ids::index, padSlot).isValid())
            ++members;
        else
            nonMembers.push_back (padSlot);
    }

    // The trigger list leaves out the pad itself, the choke list does not. With four sounds, a
    // full trigger group has three members and a full choke group four.
    const int fullCount = isTrigger ? n - 1 : n;
    juce::PopupMenu sub;

    if (members != fullCount)
    {
        // Adds just the pads that were missing when the menu was built, so present members are not
        // doubled.
        sub.addItem (makeMenuItem ("All", true, false, [groupOf, nonMembers]() mutable
        {
            auto group = groupOf();
            for (const int padSlot : nonMembers)
                group.appendChild (makeItem ({ { ids::index, padSlot } }), nullptr);
        }));
    }
    else
    {
        // With the group full, All is ticked and picking it removes everything except this pad's
        // own item, so a pad that chokes itself goes on doing so. When this pad has the only
        // sound, its trigger list is empty: both counts are 0 and the entry is disabled.
        sub.addItem (makeMenuItem ("All", members >= 1, members >= 1, [group, own]() mutable
        {
            // Counting down keeps the indexes still to be visited valid while children are
            // removed.
            for (int i = group.getNumChildren(); --i >= 0;)
            {
                const auto item = group.getChild (i);
                if (! (item.hasProperty (ids::index) && (int) item.getProperty (ids::index) == own))
                    group.removeChild (i, nullptr);
            }
        }));
    }

    sub.addSeparator();

    for (const auto& s : sorted)
    {
        const int padSlot = s.getProperty (ids::slot);
        if (isTrigger && padSlot == own)
            continue;

        const auto text = juce::String (padSlot + 1) + ": " + s.getProperty (ids::name).toString();
        const bool member = findItem (group, ids::index, padSlot).isValid();

        // The tick shown decides what a pick does: member is captured when the menu is built,
        // while the item to remove is looked up at the time of the pick.
        sub.addItem (makeMenuItem (text, true, member, [groupOf, padSlot, member]() mutable
        {
            auto group = groupOf();
            if (member)
                group.removeChild (findItem (group, ids::index, padSlot), nullptr);
            else
                group.appendChild (makeItem ({ { ids::index, padSlot } }), nullptr);
        }));
    }

    menu.addSubMenu (title, sub, true);
}

void SampleEditTarget::addGeneralMidiMenu (juce::PopupMenu& menu)
{
    if (slot < 0 || slot >= PadParameters::numPads)
        return;

    auto state = processor.getState();
    const auto table = state.getChildWithName (ids::generalMidiMapping).getChildWithName (ids::triggerMap);
    const int own = slot;

    juce::PopupMenu notes;

    // Without a table findItem finds nothing, so every note is offered.
    for (int note = firstGeneralMidiNote; note <= lastGeneralMidiNote; ++note)
    {
        bool enabled = true;
        bool ticked = false;

        if (const auto item = findItem (table, ids::midiNote, note); item.isValid())
        {
            // A note held by another pad is disabled and has to be released there first. An item
            // without a slot reads as -1, which matches no pad, so its note also counts as taken.
            const int itemSlot = item.hasProperty (ids::slot) ? (int) item.getProperty (ids::slot) : -1;
            ticked = itemSlot == own;
            enabled = ticked;
        }

        const auto text = juce::String (note) + ": " + getGeneralMidiDrumName (note) + " (" + getMidiNoteNameForHost (note) + ")";

        notes.addItem (makeMenuItem (text, enabled, ticked, [state, note, own]() mutable
        {
            // The first choice on a state without a table makes it.
            auto map = state.getOrCreateChildWithName (ids::generalMidiMapping, nullptr).getOrCreateChildWithName (ids::triggerMap, nullptr);

            // The pad's present note is dropped before the new one goes in. With 36 mapped,
            // choosing 38 leaves only 38, while choosing 36 again leaves the pad without a note.
            const auto current = findItem (map, ids::slot, own);
            const int currentNote = current.isValid() && current.hasProperty (ids::midiNote) ? (int) current.getProperty (ids::midiNote) : -1;

            if (current.isValid())
                map.removeChild (current, nullptr);

            if (! current.isValid() || currentNote != note)
                map.appendChild (makeItem ({ { ids::midiNote, note }, { ids::slot, own } }), nullptr);
        }));
    }

    menu.addSubMenu ("Map General MIDI", notes, true);
}
