/*
 * Builds the overview's sample menu and carries out those entries that are not plain pad commands.
 * addItems reads the viewer's sound, target and processor while the menu is built, and the chosen
 * entry's action runs later, so most actions hold weak references and check them first. Slicing
 * has two stages: makeSliceJob prepares detached state elements without touching the pads, and
 * runSliceJob puts them into the processor's state. State edits here pass no undo manager, so they
 * are not recorded for undo.
 */
#include "ui/overview/menu/SampleEditMenu.h"

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "host/ApplicationCommands.h"
#include "samples/SampleResource.h"
#include "samples/SliceHints.h"
#include "state/document/StateIdentifiers.h"
#include "state/editing/PadGridHost.h"
#include "state/editing/SampleEditTarget.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/overview/menu/HighlightReportingMenuItem.h"
#include "ui/toolkit/AlertComponent.h"

namespace ids = StateIdentifiers;
using Commands = ApplicationCommands;

namespace
{
constexpr int numPads = 16;

bool hasSliceHints (const SampledSound& sound)
{
    auto resource = sound.getResource();
    auto hints = resource != nullptr ? resource->getSliceHintsIfAny() : nullptr;
    return hints != nullptr && hints->hasOnsets();
}

// The pad commands' names, for a menu built before the editor registered them.
juce::String fallbackName (int commandId)
{
    switch (commandId)
    {
        case Commands::reverseSample: return "Reverse Sample";
        case Commands::loadSample:    return "Load Sample...";
        case Commands::copyPad:       return "Copy";
        case Commands::pastePad:      return "Paste";
        case Commands::clearPad:      return "Clear";
        case Commands::renamePad:     return "Rename";
        case Commands::showFile:      return "Show File...";
        // An id not listed shows as its number, so the item still has a text.
        default:                      return juce::String (commandId);
    }
}

// A command of the pad's own target, with the text and state it registered; run on that target
// so the command acts on this pad whichever target the shared manager would pick.
void addCommand (juce::PopupMenu& menu, SampleEditTarget& target, int commandId)
{
    juce::ApplicationCommandInfo info (commandId);
    if (const auto* registered = target.getSharedCommandManager().getCommandForID (commandId))
        info = *registered;
    if (info.shortName.isEmpty())
        info.shortName = fallbackName (commandId);
    // Asked after the registered copy and the fallback name are in place, so what the target
    // writes about its present state overrides both.
    target.getCommandInfo (commandId, info);
    const bool held = target.getCommand (commandId) != nullptr;
    juce::PopupMenu::Item item (juce::translate (info.shortName));
    item.setEnabled (held && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0)
        .setTicked ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0)
        .setAction ([t = juce::WeakReference<SampleEditTarget> (&target), commandId]
        {
            // The target can be deleted while the menu is open, in which case the weak reference
            // is null and nothing runs. Passing false runs the command directly instead of posting
            // it.
            if (t != nullptr)
                t->invoke (juce::ApplicationCommandTarget::InvocationInfo (commandId), false);
        });
    menu.addItem (std::move (item));
}

// The component may be the editor itself, which a parent search would not find, so it is tried
// first. The result is null outside an editor, or when the editor is not a PadGridHost.
PadGridHost* findPadGridHost (juce::Component& c)
{
    auto* editor = dynamic_cast<AudioProcessorEditor*> (&c);
    if (editor == nullptr)
        editor = c.findParentComponentOfClass<AudioProcessorEditor>();
    return dynamic_cast<PadGridHost*> (editor);
}
} // namespace

void SampleEditMenu::highlightPads (juce::Component& c, int firstSlot, int count)
{
    if (auto* host = findPadGridHost (c))
        host->highlightPads (firstSlot, count);
}

void SampleEditMenu::clearPadHighlights (juce::Component& c)
{
    if (auto* host = findPadGridHost (c))
        host->clearHighlights();
}

void SampleEditMenu::selectWholeSample (SampledSound& sound)
{
    auto element = sound.getState();
    element.setProperty (ids::sampleStart, 0, nullptr);
    element.setProperty (ids::sampleEnd, juce::jmax (sound.getLength(), 0), nullptr);
    element.setProperty (ids::sliced, false, nullptr);
    // Started last, once the new range is in the state.
    sound.startAnalysis();
}

// Keeps the slices that overlap the sound's range and trims them to it. For a sound on slot 3 with
// range 1000 to 5000, slices 0-1500, 1500-4000 and 4000-9000 become 1000-1500 on slot 3, 1500-4000
// on slot 4 and 4000-5000 on slot 5. Without detected onsets the job is empty. Slots are not
// limited here; runSliceJob does that.
std::vector<juce::ValueTree> SampleEditMenu::makeSliceJob (const SampledSound& sound)
{
    std::vector<juce::ValueTree> job;
    auto resource = sound.getResource();
    auto hints = resource != nullptr ? resource->getSliceHintsIfAny() : nullptr;
    if (hints == nullptr || ! hints->hasOnsets())
        return job;

    const auto element = sound.getState();
    const bool reversed = element.getProperty (ids::reversed, false);
    const int rangeStart = sound.getSampleStart(), rangeEnd = sound.getSampleEnd();
    const int slot = sound.getSlot();

    for (const auto& [s, e] : hints->getSlices (reversed))
    {
        // A slice that only touches the range is skipped: one starting at 5000 is left out of a
        // range ending at 5000.
        if (! (s < rangeEnd && rangeStart < e))
            continue;
        // Counts the pieces kept so far, not the slices visited, so skipped slices leave no gaps
        // between pads.
        const int k = (int) job.size();
        // A deep copy, so the edits below leave the source sound's own element alone.
        auto copy = element.createCopy();
        copy.removeProperty (ids::newSample, nullptr);
        copy.setProperty (ids::slot, slot + k, nullptr);
        const int start = juce::jmax (rangeStart, s);
        copy.setProperty (ids::sampleStart, start, nullptr);
        // The outer maximum keeps the end from falling before the start. If a range runs backwards
        // from 800 to 500 inside a slice 0-1000, the piece is empty at 800.
        copy.setProperty (ids::sampleEnd, juce::jmax (start, juce::jmin (e, rangeEnd)), nullptr);
        copy.setProperty (ids::sliced, true, nullptr);
        auto choke = copy.getChildWithName (ids::chokeGroup);
        // An entry that names the source's own slot is moved to the copy's slot, while entries for
        // other pads stay. Copying slot 3 to slot 5 turns index 3 into 5.
        for (auto item : choke)
            if ((int) item.getProperty (ids::index, -1) == slot)
                item.setProperty (ids::index, slot + k, nullptr);
        job.push_back (copy);
    }
    return job;
}

void SampleEditMenu::runSliceJob (AudioProcessor& processor, const std::vector<juce::ValueTree>& job)
{
    auto sounds = processor.getState().getChildWithName (ids::sounds);
    if (! sounds.isValid())
        return;
    for (const auto& element : job)
    {
        // An element without a slot reads as 16, which the range check drops. Five pieces starting
        // at slot 14 fill 14 and 15, and the other three are dropped.
        const int slot = element.getProperty (ids::slot, numPads);
        if (slot < 0 || slot >= numPads)
            continue;
        // The old sound goes first so the slot does not end up with two. The first piece has the
        // source's own slot, so the source is replaced too.
        if (auto old = sounds.getChildWithProperty (ids::slot, slot); old.isValid())
            sounds.removeChild (old, nullptr);
        // The element itself joins the state, not a copy, so a job is meant to be run once.
        sounds.appendChild (element, nullptr);
        processor.resetPadParameters (slot);
    }
}

void SampleEditMenu::sliceToPads (const Viewer& viewer, juce::PopupMenu& menu)
{
    // The job is made while the menu is built and captured by the action, so the enabled state,
    // the marked pads and the pads written all come from the same slices.
    auto job = viewer.sound != nullptr ? makeSliceJob (*viewer.sound) : std::vector<juce::ValueTree>();
    // A single piece would only trim the pad in place, so at least two are needed.
    const bool enabled = job.size() > 1;
    const int slot = viewer.sound != nullptr ? viewer.sound->getSlot() : -1;
    const int count = (int) job.size();
    juce::Component::SafePointer<juce::Component> component (&viewer.component);

    auto onHighlight = [component, slot, count] (bool highlighted)
    {
        if (component == nullptr)
            return;
        if (highlighted && count > 1)
            highlightPads (*component, slot, count);
        else
            clearPadHighlights (*component);
    };

    juce::PopupMenu::Item item (juce::translate ("Slice to Pads"));
    item.setEnabled (enabled);
    // The menu item holds the component by reference count and frees it.
    item.setCustomComponent (new HighlightReportingMenuItem (item.text, enabled, std::move (onHighlight)));
    auto& processor = viewer.target.getProcessor();
    // The processor is captured by reference and must outlive the menu.
    item.setAction ([&processor, job = std::move (job)] { runSliceJob (processor, job); });
    menu.addItem (std::move (item));
}

// An empty pad gets just browsing, loading, copy and paste; everything else needs a sound.
void SampleEditMenu::addItems (const Viewer& viewer, juce::PopupMenu& menu)
{
    auto sound = viewer.sound;
    auto& processor = viewer.target.getProcessor();
    auto& dispatcher = processor.getVoiceDispatcher();

    if (sound != nullptr)
    {
        const bool loaded = sound->isLoaded();
        // Weak, so an open menu does not keep a removed sound alive; the actions then do nothing.
        std::weak_ptr<SampledSound> weak = sound;
        if (dispatcher.findNewestVoiceFor (sound) != nullptr)
        {
            menu.addItem (juce::translate ("Stop Preview"), loaded, false, [&dispatcher, weak]
            {
                if (auto s = weak.lock())
                    dispatcher.postSoundChanged (s);
            });
        }
        else
        {
            menu.addItem (juce::translate ("Play Whole Sample"), loaded, false, [&dispatcher, weak]
            {
                // Plays from 0 to the full length, whatever range is selected on the pad.
                if (auto s = weak.lock())
                    dispatcher.auditionPad (s->getSlot(), 0, juce::jmax (s->getLength(), 0));
            });
        }
        menu.addItem (juce::translate ("Select Whole Sample"), loaded, false, [weak]
        {
            if (auto s = weak.lock())
                selectWholeSample (*s);
        });
        addCommand (menu, viewer.target, Commands::reverseSample);
        menu.addSeparator();

        const bool hints = hasSliceHints (*sound);
        auto viewState = processor.getState().getChildWithName (ids::viewState);
        // Snapping counts as on while the view state or its property does not exist yet. The tick
        // also needs hints, so a sound without them shows the item unticked and disabled.
        const bool snapping = viewState.getProperty (ids::snapToSliceHints, true);
        menu.addItem (juce::translate ("Snap to Detected Drum Sounds"), hints, snapping && hints,
                      [&processor, snapping]
        {
            auto state = processor.getState();
            auto view = state.getOrCreateChildWithName (ids::viewState, nullptr);
            // Writes the opposite of the value seen when the menu was built, which matches the
            // tick the user clicked.
            view.setProperty (ids::snapToSliceHints, ! snapping, nullptr);
        });
        sliceToPads (viewer, menu);
        menu.addSeparator();
    }

    menu.addItem (juce::translate ("Browse Samples..."), true, false, [open = viewer.openBrowser]
    {
        if (open)
            open();
    });
    for (int id : { (int) Commands::loadSample, (int) Commands::copyPad, (int) Commands::pastePad })
        addCommand (menu, viewer.target, id);

    if (sound == nullptr)
        return;

    for (int id : { (int) Commands::clearPad, (int) Commands::renamePad, (int) Commands::showFile })
        addCommand (menu, viewer.target, id);
    menu.addSeparator();
    viewer.target.addTriggerModeMenu (menu);
    viewer.target.addTriggerGroupMenu (menu);
    viewer.target.addChokeGroupMenu (menu);
    menu.addSeparator();
    viewer.target.addGeneralMidiMenu (menu);
}

void SampleEditMenu::renamePad (const Viewer& viewer)
{
    auto* editor = viewer.component.findParentComponentOfClass<AudioProcessorEditor>();
    if (viewer.sound == nullptr || editor == nullptr)
        return;

    auto alert = std::make_unique<AlertComponent> (juce::translate ("Rename"), juce::translate ("Name the pad:"));
    alert->setDismissButtonText (juce::translate ("Cancel"));
    // Shared between the dialog and the button's callback, so the text can still be read when the
    // button is pressed.
    auto field = std::make_shared<juce::TextEditor>();
    field->setMultiLine (false);
    field->setText (viewer.sound->getState().getProperty (ids::name).toString(), true);
    field->setDescription ("Slot name");
    alert->addCustomComponent (field, 30);
    // Taken when the dialog opens, so the new name goes to this element even if the viewer has
    // moved to another sound by then.
    auto element = viewer.sound->getState();
    alert->addButton (juce::translate ("Rename"), [element, field]() mutable
    {
        element.setProperty (ids::name, field->getText(), nullptr);
    });
    editor->showDialog (std::move (alert));
}
