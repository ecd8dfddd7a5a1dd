/*
 * Leads the user through the missing samples as a chain of questions, each continuing from the
 * answer to the one before. start() collects the pads that have a substitute location and asks
 * about them in slot order, with current as the position in pending. After the last one,
 * checkRemaining() turns to the pads still missing and offers to reconnect volumes or search a
 * folder. A finished search leads back to checkRemaining(), so this part repeats until nothing is
 * missing or the user declines. Answers arrive later through callbacks, which hold a
 * TrackedPointer because the alert may be gone by then.
 */
#include "samples/MissingFilesAlert.h"

#include <algorithm>

#include "engine/AudioProcessor.h"
#include "engine/core/TrackedPointer.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "platform/filechooser/FileChooserService.h"
#include "samples/ManualSampleSearch.h"
#include "samples/SampleResource.h"
#include "state/document/StateIdentifiers.h"
#include "state/locations/PathHelpers.h"
#include "state/locations/SampleSource.h"

namespace ids = StateIdentifiers;

namespace
{
const juce::String productName = "Vantor";

// Where a source lives, as shown to the user: the kit file of a kit entry, else the file.
juce::String describePlace (const SampleSource& source)
{
    return source.isKitEntry() ? source.getKitFile() : source.getFilePath().path;
}
} // namespace

juce::String getFirstSubstituteLocation (const juce::ValueTree& sound)
{
    const auto substitutes = sound.getChildWithName (ids::substituteLocations);
    // Only the first candidate is considered. A missing list, an empty one or a first child of
    // another type gives an empty string, which callers treat as no candidate.
    if (substitutes.getNumChildren() > 0 && substitutes.getChild (0).hasType (ids::locationMatch))
        return substitutes.getChild (0).getProperty (ids::location).toString();
    return {};
}

MissingFilesAlert::MissingFilesAlert (AudioProcessor& p) : processor (p)
{
}

MissingFilesAlert::~MissingFilesAlert() = default;

void MissingFilesAlert::start()
{
    pending.clear();
    pendingLocations.clear();

    for (const auto& sound : processor.getVoiceDispatcher().getSounds())
    {
        if (sound == nullptr)
            continue;
        const auto resource = sound->getResource();
        // The same test for missing as in ManualSampleSearch::collectMissingSamples(), but here a
        // pad must also have a candidate to offer.
        if (resource != nullptr && (! resource->hasFailed() || resource->getLoadErrorType() != SampleSource::LoadErrorType::cannotOpen))
            continue;
        if (getFirstSubstituteLocation (sound->getState()).isNotEmpty())
            pending.push_back (sound->getState());
    }

    // Questions follow the slot numbers; pads with equal slots keep the order of the sounds.
    std::stable_sort (pending.begin(), pending.end(), [] (const juce::ValueTree& a, const juce::ValueTree& b) {
        return (int) a.getProperty (ids::slot) < (int) b.getProperty (ids::slot);
    });
    // Filled after sorting so both lists share one index. relinkCurrent() compares these locations
    // with the pads' later ones to notice changes made while a question was open.
    for (const auto& tree : pending)
        pendingLocations.push_back (tree.getProperty (ids::location).toString());

    showApplyForAll = pending.size() >= 2;
    current = 0;
    // With nothing pending this goes straight on to checkRemaining().
    askNext();
}

juce::String MissingFilesAlert::getTitle() const
{
    const auto track = processor.getTrackName();
    if (track.isEmpty())
        return TRANS ("Samples Missing - %1").replace ("%1", productName);
    // A track name that already contains the product name stands alone, so the title does not show
    // it twice.
    if (track.contains (productName))
        return TRANS ("Samples Missing - %1").replace ("%1", track);
    return TRANS ("Samples Missing - %1 - %2").replace ("%1", productName).replace ("%2", track);
}

void MissingFilesAlert::ask (const juce::String& message, const juce::StringArray& buttons, bool toggle,
                             std::function<void (int, bool)> onAnswer)
{
    // Without a function to show the question no answer could ever come, so the alert ends instead
    // of waiting.
    if (! messageBox)
    {
        end();
        return;
    }

    auto framework = juce::MessageBoxOptions()
                         .withIconType (juce::MessageBoxIconType::WarningIcon)
                         .withTitle (getTitle())
                         .withMessage (message);
    for (const auto& button : buttons)
        framework = framework.withButton (button);

    ExtendedMessageBoxOptions options (framework);
    if (toggle)
        options.withShowToggle (true).withToggleText (TRANS ("Apply for all samples")).withToggleState (applyForAll);

    TrackedPointer<MissingFilesAlert> self (this);
    messageBox (options, [self, onAnswer = std::move (onAnswer)] (int button, bool checked) {
        // This check covers every callback given to ask(), which is why those use self without
        // testing it again.
        if (self.get() != nullptr)
            onAnswer (button, checked);
    });
}

void MissingFilesAlert::askNext()
{
    if (current >= pending.size())
    {
        checkRemaining();
        return;
    }

    const auto& tree = pending[current];
    auto* kits = &processor.getKitManager();
    const auto oldSource = SampleSource::fromURL (juce::URL (tree.getProperty (ids::location).toString()), kits);
    const auto newSource = SampleSource::fromURL (juce::URL (getFirstSubstituteLocation (tree)), kits);

    auto name = getStoredPathFileName (oldSource.isKitEntry() ? oldSource.getEntry() : oldSource.getFilePath().path);
    juce::String message;

    if (oldSource.isKitEntry())
    {
        message = TRANS ("The sample %1 from kit %2 could not be found at its previous location.\n\n"
                         "We've located it at %3. Should we update its location?")
                      .replace ("%1", name)
                      .replace ("%2", getStoredPathFileName (oldSource.getKitFile()))
                      .replace ("%3", describePlace (newSource));
    }
    else
    {
        // For a file in the app-data samples folder, the question shows the file name from the
        // pad's origin instead.
        if (oldSource.isInAppDataSamplesFolder())
            name = SampleSource::fromURL (juce::URL (tree.getProperty (ids::origin).toString()), kits).getFileName();

        message = TRANS ("The sample %1 could not be found at its previous location.\n\n"
                         "We've located it at %2. Should we update its location?")
                      .replace ("%1", name)
                      .replace ("%2", describePlace (newSource));
    }

    TrackedPointer<MissingFilesAlert> self (this);
    ask (message, { TRANS ("Update"), TRANS ("Later") }, showApplyForAll,
         [self] (int button, bool checked) { self->answerSample (button, checked); });
}

void MissingFilesAlert::answerSample (int button, bool checked)
{
    // Only the dialog's own toggle counts: a question without one reports false.
    checked = checked && showApplyForAll;

    // Relinks from the current pad onwards: with five pending and current at 2, pads 2, 3 and 4
    // are handled and current becomes 5, so askNext() moves on to the remaining samples.
    if (button == 0 && checked)
    {
        for (; current < pending.size(); ++current)
            relinkCurrent();
        askNext();
        return;
    }

    if (button != 0 && checked)
    {
        // "Later" for all: nothing more is asked and the candidates stay.
        end();
        return;
    }

    if (button == 0)
        relinkCurrent();

    // Cleared after a single answer, so the next question shows the box unchecked.
    applyForAll = false;
    ++current;
    askNext();
}

// Relinks one pad and leaves current alone; advancing is up to the caller, both in the loop for
// all pads and after a single answer.
void MissingFilesAlert::relinkCurrent()
{
    if (current >= pending.size())
        return;

    auto tree = pending[current];
    // A pad that was removed, or given another location since start(), is left as it is.
    if (! tree.getParent().isValid() || tree.getProperty (ids::location).toString() != pendingLocations[current])
        return;

    // Read again because the candidates may have changed since the question was asked; an empty
    // result leaves the pad untouched.
    const auto location = getFirstSubstituteLocation (tree);
    if (location.isNotEmpty())
        SampledSound::clearSubstituteLocations (tree, location, {}, true);
}

void MissingFilesAlert::checkRemaining()
{
    // Made on first need and kept, so later rounds reuse the same search object.
    if (manualSearch == nullptr)
        manualSearch = std::make_unique<ManualSampleSearch> (processor);

    manualSearch->collectMissingSamples();
    if (! manualSearch->hasMissingSamples())
    {
        end();
        return;
    }

    juce::StringArray names;
    for (const auto& volume : manualSearch->getDisconnectedVolumes())
        names.add (volume.name);

    // Disconnected volumes come first, since reconnecting one may bring samples back without a
    // search.
    if (names.isEmpty())
        askToChooseFolder();
    else
        askAboutVolumes (names);
}

void MissingFilesAlert::askAboutVolumes (const juce::StringArray& names)
{
    juce::String list;
    // Three names become "A", "B" and "C"; two become "A" and "B"; a single name gets no
    // separator.
    for (int i = 0; i < names.size(); ++i)
    {
        if (i > 0)
            list << (i == names.size() - 1 ? TRANS (" and ") : juce::String (", "));
        list << "\"" << names[i] << "\"";
    }

    const auto message = names.size() == 1
                             ? TRANS ("Some missing samples were on the volume %1, which isn't connected.\n\n"
                                      "Reconnect it and choose Retry, or search for the samples manually.")
                             : TRANS ("Some missing samples were on volumes (%1) that aren't connected.\n\n"
                                      "Reconnect them and choose Retry, or search for the samples manually.");

    TrackedPointer<MissingFilesAlert> self (this);
    ask (message.replace ("%1", list), { TRANS ("Retry"), TRANS ("Search Instead...") }, false, [self] (int button, bool) {
        if (button == 0)
        {
            // The processor reloads the missing pads and checks again; this alert is done.
            self->end();
            self->processor.reloadMissingSamples();
            return;
        }
        self->askToChooseFolder();
    });
}

void MissingFilesAlert::askToChooseFolder()
{
    // Collected again because the volume question may have been open for a while, and samples can
    // have turned up or pads changed in the meantime.
    manualSearch->collectMissingSamples();
    const int n = manualSearch->getNumMissingSamples();
    if (n == 0)
    {
        end();
        return;
    }

    const auto message = n == 1 ? TRANS ("A sample couldn't be located automatically.\n\nChoose a folder or drive to search for it.")
                                : TRANS ("%1 samples couldn't be located automatically.\n\nChoose a folder or drive to search for them.")
                                      .replace ("%1", juce::String (n));

    TrackedPointer<MissingFilesAlert> self (this);
    ask (message, { TRANS ("Choose Folder..."), TRANS ("Skip") }, false, [self] (int button, bool) {
        if (button == 0)
            self->chooseFolder();
        else
            self->end();
    });
}

void MissingFilesAlert::chooseFolder()
{
    FileChooserService::FolderRequest request;
    request.title = TRANS ("Search for Missing Samples");
    // Relies on the list just collected by askToChooseFolder(): the start folder comes from the
    // old paths in it.
    request.initialFolder = manualSearch->getStartFolder();

    TrackedPointer<MissingFilesAlert> self (this);
    FileChooserService::current().chooseFolder (request, [self] (const juce::File& folder) {
        // This callback does not pass through ask(), so it has to test for a deleted alert itself.
        auto* alert = self.get();
        if (alert == nullptr)
            return;
        // An empty file means that no folder was chosen, which ends the alert just as Skip does.
        if (folder == juce::File())
        {
            alert->end();
            return;
        }
        alert->manualSearch->search (folder, [self] (int relinked) {
            if (auto* a = self.get())
                a->reportSearchResult (relinked);
        });
    });
}

void MissingFilesAlert::reportSearchResult (int relinked)
{
    // The status receiver is optional. It is told first, because checkRemaining() may end the
    // alert or open the next question.
    if (status)
    {
        if (relinked <= 0)
            status (TRANS ("No matching samples found there."));
        else if (relinked == 1)
            status (TRANS ("Relinked 1 sample."));
        else
            status (TRANS ("Relinked %1 samples.").replace ("%1", juce::String (relinked)));
    }

    // Runs even when nothing was relinked, so the user can try another folder.
    checkRemaining();
}
