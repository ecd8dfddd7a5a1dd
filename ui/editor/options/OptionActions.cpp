/*
 * Carries out the option entries: each action changes the running editor or processor and stores
 * the choice in the settings file or, for the output mode, in the state. A watcher on the settings
 * file calls reloadPadSettings, so pad options changed by another instance reach this editor too.
 * Update checks span two calls: checkForUpdatesNow answers from a finished result or sets
 * answeringUserCheck, and handleUpdateCheckFinished gives the answer when the check ends. The
 * members share no locking of their own beyond the lock of the settings.
 */
#include "ui/editor/options/OptionActions.h"

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "mapping/AssignmentConsumer.h"
#include "platform/launcher/SystemLauncher.h"
#include "state/document/StateIdentifiers.h"
#include "state/files/FileChangeListener.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/editor/options/FeedbackAddress.h"
#include "ui/editor/options/UpdateResultPresenter.h"
#include "ui/toolkit/AboutDialog.h"

namespace ids = StateIdentifiers;

namespace
{
// The lock can be taken again by the same thread, so the call inside may lock too; holding it here
// keeps other threads from changing a value during the write.
void saveIfNeeded (juce::PropertiesFile& settings)
{
    const juce::ScopedLock hold (settings.getLock());
    settings.saveIfNeeded();
}

// Reads back the words setPadVelocitySensitivity writes: "Linear" gives 2, while "Off" and any
// unknown text give 0.
int velocityModeOf (const juce::String& text)
{
    return text == "Radial" ? 1 : text == "Linear" ? 2 : 0;
}
} // namespace

OptionActions::OptionActions (AudioProcessorEditor& e, UpdateResultPresenter& u)
    : feedbackEndpoint (FeedbackAddress::getConfiguredEndpoint()), editor (e), updates (u)
{
}

OptionActions::~OptionActions() = default;

void OptionActions::watchSettingsFile()
{
    auto& settings = editor.getProcessor().getSettings();
    // Only a file that exists is watched, and the reload below must not undo what this
    // instance has not written yet.
    saveIfNeeded (settings);
    // With no unsaved changes saveIfNeeded writes nothing, so a missing file has to be created by
    // a forced save.
    if (! settings.getFile().existsAsFile())
        settings.save();
    settingsWatcher = std::make_unique<FileChangeListener> (settings.getFile());
    settingsWatcher->changed.connect (this, [this] { reloadPadSettings(); });
    // The watcher reports later changes only; this call brings the stored pad options into the
    // editor at the start.
    reloadPadSettings();
}

void OptionActions::toggleCollectSamplesInProject()
{
    auto& flag = AudioProcessor::collectSamplesInProject();
    const bool on = ! flag.load();
    // The flag belongs to the whole process, not to this editor. It is switched before the signal
    // below fires, so listeners already read the new value.
    flag.exchange (on);
    auto& settings = editor.getProcessor().getSettings();
    settings.setValue ("CollectSamplesInProject", on);
    saveIfNeeded (settings);
    if (! on)
        AudioProcessor::collectSamplesTurnedOff().fire();
}

void OptionActions::setPagingCyclesDir (bool stayInFolder)
{
    auto& settings = editor.getProcessor().getSettings();
    // An empty text reads as false whatever default the reader passes.
    settings.setValue ("PagingCyclesDir", stayInFolder ? juce::var (true) : juce::var (juce::String()));
    settings.save();
}

void OptionActions::setUpdatePadNamesOnLoad (bool value)
{
    auto& settings = editor.getProcessor().getSettings();
    settings.setValue ("UpdatePadNamesOnLoad", value);
    settings.save();
}

void OptionActions::toggleExternalTrigSelectsPad()
{
    const bool selects = ! editor.getExternalTrigSelectsPad();
    auto& settings = editor.getProcessor().getSettings();
    settings.setValue ("ExternalTrigSelectsPad", selects);
    editor.setExternalTrigSelectsPad (selects);
    // Other instances follow the file: they must find the change there now.
    settings.save();
}

// The file keeps a word and the pads get the number: 1 is stored as "Radial" and the grids receive
// 1.
void OptionActions::setPadVelocitySensitivity (int mode)
{
    auto& settings = editor.getProcessor().getSettings();
    settings.setValue ("PadVelocitySensitivity", mode == 1 ? "Radial" : mode == 2 ? "Linear" : "Off");
    settings.save();
    applyVelocityMode (mode);
}

// The auxiliary grid is optional; when there is one, both grids keep the same mode.
void OptionActions::applyVelocityMode (int mode)
{
    editor.getPadGrid().setVelocityMode (mode);
    if (auto* aux = editor.getAuxiliaryGrid())
        aux->setVelocityMode (mode);
}

// Runs at the start and whenever the watcher reports a change, including one caused by this
// instance's own save, which reads back the values just written.
void OptionActions::reloadPadSettings()
{
    auto& settings = editor.getProcessor().getSettings();
    bool unsaved;
    {
        const juce::ScopedLock hold (settings.getLock());
        unsaved = settings.needsToBeSaved();
    }

    if (! unsaved)
    {
        settings.reload();
    }
    else
    {
        // A reload would put the file's older values over changes not yet written: only the
        // pad settings are taken from the file then.
        const juce::PropertiesFile onDisk (settings.getFile(), juce::PropertiesFile::Options());
        // A key missing from the file leaves the value in memory alone. The onDisk object is never
        // changed, so it writes nothing back.
        for (const auto* key : { "ExternalTrigSelectsPad", "PadVelocitySensitivity" })
            if (onDisk.containsKey (key))
                settings.setValue (key, onDisk.getValue (key));
    }

    editor.setExternalTrigSelectsPad (settings.getBoolValue ("ExternalTrigSelectsPad", false));
    applyVelocityMode (velocityModeOf (settings.getValue ("PadVelocitySensitivity", "Off")));
}

void OptionActions::setTriggerChannelMask (int mask)
{
    auto& processor = editor.getProcessor();
    processor.setTriggerChannelMask (mask);
    auto& settings = processor.getSettings();
    settings.setValue ("TriggerChannelMask", mask);
    saveIfNeeded (settings);
}

// Kept in the state and not in the settings file, so the choice belongs to this instance and does
// not spread to others through the watcher.
void OptionActions::setMultiOut (bool on)
{
    editor.getProcessor().getState().getOrCreateChildWithName (ids::sounds, nullptr).setProperty (ids::multiOut, on, nullptr);
}

void OptionActions::setLayoutMode (int mode)
{
    editor.setLayoutMode (mode);
}

// Learn mode counts as active only if the mapper holds this editor's own dispatcher; another
// dispatcher in its place gives false. As held is not null and equals own, own can be used in the
// last test.
bool OptionActions::isMidiLearnActive() const
{
    const auto& own = editor.getAssignmentDispatcher();
    const auto held = editor.getProcessor().getEventMapper().getAssignmentDispatcher();
    return held != nullptr && held == own && own->isLearnModeEnabled();
}

void OptionActions::toggleMidiLearn()
{
    auto& mapper = editor.getProcessor().getEventMapper();
    const auto& dispatcher = editor.getAssignmentDispatcher();

    if (isMidiLearnActive())
    {
        // The mapper lets go of the dispatcher before learn mode ends. The dispatcher cannot be
        // null here, because isMidiLearnActive has just matched it.
        mapper.setAssignmentDispatcher ({});
        dispatcher->setLearnMode (false);
        return;
    }

    mapper.setAssignmentDispatcher (dispatcher);
    dispatcher->setLearnMode (true);

    // Learning begins at the selected pad if there is one. A negative index, an unset
    // padLearnTarget or a null target leaves learn mode on without an active target.
    const int selected = editor.getPadGrid().getSelectedIndex();
    if (selected >= 0 && padLearnTarget)
        if (auto* target = padLearnTarget (selected))
            target->setActive();
}

void OptionActions::checkForUpdatesNow()
{
    auto* service = updates.getService();
    if (service == nullptr)
    {
        editor.showMessage (TRANS ("Update Check Failed"), TRANS ("Couldn't check for updates. Please try again later."));
        return;
    }

    switch (service->getResult().status)
    {
        case UpdateCheckResult::Status::succeeded:
            if (! updates.handleUpdateCheckResult (true))
                editor.showMessage (TRANS ("No Updates"), TRANS ("Already up to date."));
            return;
        case UpdateCheckResult::Status::checking:
            // A check is already running, so none is started; its end will answer the user.
            answeringUserCheck = true;
            return;
        case UpdateCheckResult::Status::notChecked:
        case UpdateCheckResult::Status::failed:
            // Set before the start, so that even a check that ends at once is answered as the
            // user's.
            answeringUserCheck = true;
            service->startCheck();
            return;
    }
}

void OptionActions::handleUpdateCheckFinished()
{
    auto* service = updates.getService();
    if (service == nullptr)
        return;

    // Nobody asked for this check: a pending result is shown, but a failure or an up-to-date
    // answer stays silent.
    if (! answeringUserCheck)
    {
        if (service->getResult().pending)
            updates.handleUpdateCheckResult (false);
        return;
    }

    // Cleared before any message, so the next automatic check is not taken for a user's request.
    answeringUserCheck = false;
    if (service->getResult().status != UpdateCheckResult::Status::succeeded)
        editor.showMessage (TRANS ("Update Check Failed"), TRANS ("Couldn't check for updates. Please try again later."));
    else if (! updates.handleUpdateCheckResult (true))
        editor.showMessage (TRANS ("No Updates"), TRANS ("Already up to date."));
}

void OptionActions::sendFeedback()
{
    const auto url = FeedbackAddress::make (feedbackEndpoint, FeedbackAddress::describeRunningProgram());
    // An endpoint that make rejects ends in a log line; no browser opens and no message appears.
    if (url.isEmpty())
    {
        VANTOR_LOG (1) << "No feedback page is configured";
        return;
    }
    // The true keeps the query parameters in the address.
    SystemLauncher::current().openInSystem (url.toString (true));
}

void OptionActions::showAbout()
{
    // Alt is read when the entry runs, independently of the altHeld the menu was built with.
    const bool altHeld = juce::ModifierKeys::currentModifiers.isAltDown();
    editor.showDialog (std::make_unique<AboutDialog> (editor.getProcessor().getSettings(), altHeld));
}
