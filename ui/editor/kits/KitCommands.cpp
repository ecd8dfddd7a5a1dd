/*
 * Carries out the kit commands of the editor: starting, opening, selecting, saving, sharing,
 * exporting and copying kits. The flows that replace the pads first go through whenKitMayChange,
 * which runs them at once or after the user agrees, and then end in newKit or loadKitFile. What is
 * loaded is kept in the editor: currentKit, currentKitFile and loadStatus. An empty currentKitFile
 * means there is no file to write to, so saveKit asks for one. Choosers and prompts answer later,
 * so their callbacks hold a pointer that turns null with the editor and find the commands again
 * through commandsOf.
 */
#include "ui/editor/kits/KitCommands.h"

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "mapping/BuiltInMappings.h"
#include "platform/filechooser/FileChooserService.h"
#include "platform/folders/UserFolders.h"
#include "samples/SampleResource.h"
#include "state/document/LoadStatus.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/files/ApplicationFolders.h"
#include "state/files/PersistentRecentFilesList.h"
#include "state/kits/KitManager.h"
#include "state/locations/PathHelpers.h"
#include "state/locations/SampleSource.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/editor/kits/KitNames.h"
#include "ui/editor/kits/KitPrompts.h"
#include "ui/toolkit/AlertComponent.h"
#include "ui/toolkit/ExportKitDialog.h"
#include "ui/toolkit/OverlayAlert.h"
#include "ui/toolkit/TextButton.h"
#include "state/files/FileDigest.h"

namespace ids = StateIdentifiers;

namespace
{
using Editor = juce::Component::SafePointer<AudioProcessorEditor>;

// Kept untranslated and passed to TRANS where it is shown, so the language active at that moment
// counts.
const char* const savingFailedMessage = "Couldn't save kit. Please try saving to a different file.";

// Null once the editor is deleted. Callbacks that run after a chooser, prompt or banner test this
// before they touch anything, as the commands are reached through the editor and can't be used
// without it.
KitCommands* commandsOf (const Editor& editor)
{
    auto* e = editor.getComponent();
    return e != nullptr ? &e->getKitCommands() : nullptr;
}

// Deleted on the next turn of the message loop: its own button may be running now.
void retireLater (std::unique_ptr<OverlayAlert> banner)
{
    if (banner == nullptr)
        return;
    // Hidden and taken out of its parent now, so the banner is gone from the screen although the
    // object lives a little longer.
    banner->setVisible (false);
    if (auto* parent = banner->getParentComponent())
        parent->removeChildComponent (banner.get());
    // The message loop takes a std::function, which needs a copyable callable, so ownership moves
    // from the unique pointer to a shared one. The empty lambda only holds it until it has run.
    std::shared_ptr<OverlayAlert> pending (std::move (banner));
    juce::MessageManager::callAsync ([pending] {});
}

bool differentFiles (const juce::File& a, const juce::File& b)
{
    // Compares the full paths as text, case included: Beat.VANTOR and Beat.vantor count as
    // different, even where the disk treats them as one file. saveKitAs then asks once more before
    // it writes there.
    return a.getFullPathName() != b.getFullPathName();
}
} // namespace

KitCommands::KitCommands (AudioProcessorEditor& e) : editor (e), processor (e.getProcessor())
{
}

KitCommands::~KitCommands()
{
    // A filter left behind would stay on the processor's listener after these commands are gone,
    // with nothing left to remove it.
    removeTrimFilter();
    kitCopyPrompt.reset();
    mappingHint.reset();
}

juce::File KitCommands::getUserKitsFolder()
{
    return getAppDataFile ("User Kits");
}

juce::File KitCommands::getSettingFolder (const char* key) const
{
    // A stored folder counts only if it is an absolute path; an empty or relative value gives the
    // home folder. Whether the folder still exists isn't tested here.
    const auto text = processor.getSettings().getValue (key);
    if (text.isNotEmpty() && juce::File::isAbsolutePath (text))
        return juce::File (text);
    return UserFolders::home();
}

// Undoes the chooser's own change of text: the kit's label, marked while it is edited.
void KitCommands::showLabelInChooser()
{
    editor.updateKitEditedState (processor.getUnsavedChangesListener().isModified());
}

//==============================================================================
// Guarding unsaved changes

void KitCommands::confirmKitChange (std::function<void (bool)> answer)
{
    auto& settings = processor.getSettings();
    // The alert shows unless the settings turn it off. With it off the answer is yes, given before
    // this method returns, so callers must cope with an answer that comes at once as well as
    // later.
    if (! settings.getBoolValue (KitPrompts::showKitChangeAlertKey, true))
    {
        answer (true);
        return;
    }
    editor.showDialog (KitPrompts::makeUnsavedChangesPrompt (settings, std::move (answer)));
}

// Runs action if the kit has no unsaved changes or the user lets them go; otherwise runs declined,
// if there is one. With an unchanged kit, action runs before the method returns. After a prompt,
// neither runs if the editor has been closed in the meantime.
void KitCommands::whenKitMayChange (std::function<void()> action, std::function<void()> declined)
{
    if (! processor.getUnsavedChangesListener().isModified())
    {
        action();
        return;
    }
    Editor self (&editor);
    confirmKitChange ([self, action = std::move (action), declined = std::move (declined)] (bool proceed) {
        if (self == nullptr)
            return;
        if (proceed)
            action();
        else if (declined)
            declined();
    });
}

//==============================================================================
// New, open, select

void KitCommands::newKitFlow()
{
    Editor self (&editor);
    const auto answerWith = [self] (int answer) {
        return [self, answer] {
            if (auto* c = commandsOf (self))
                c->newKit (answer);
        };
    };
    whenKitMayChange (answerWith (1), answerWith (0));
}

void KitCommands::newKit (int answer)
{
    if (answer == 0)
    {
        showLabelInChooser();
        return;
    }

    editor.setAuxiliaryGridVisible (false);

    // The pads of the kit before are replaced: its load no longer reports here.
    removeTrimFilter();
    editor.loadStatus.reset();

    StateLoader loader (processor.getState(), &processor.getKitManager(), StateLoader::Options { false, true, true, false, true });
    loader.restoreState (processor.createInitialState(), nullptr);

    for (int pad = 0; pad < 16; ++pad)
        processor.resetPadParameters (pad);

    editor.samplePanel.reset();
    editor.getPadGrid().selectPad (0);
    processor.setKitLabel ("Untitled");
    // The steps above change the state and so can mark it as modified; the flag is cleared after
    // them.
    UnsavedChangesListener::clearModifiedLater (&processor.getUnsavedChangesListener());
    editor.currentKit = nullptr;
    editor.currentKitFile = {};
}

void KitCommands::openKit()
{
    FileChooserService::OpenRequest request;
    request.title = TRANS ("Open Kit");
    request.initialFolder = getSettingFolder (lastUserKitDirKey);
    request.pattern = "*.vantor";

    Editor self (&editor);
    FileChooserService::current().chooseFileToOpen (request, [self] (const juce::File& chosen) {
        auto* c = commandsOf (self);
        if (c == nullptr)
            return;
        // An empty file means the chooser was cancelled. The kit list may already show the picked
        // command as its text, so the kit's label has to be put back.
        if (chosen == juce::File() || ! chosen.existsAsFile())
        {
            c->showLabelInChooser();
            return;
        }

        // Stored before the question about unsaved changes, so the folder is remembered even if
        // the user then keeps the current kit.
        c->processor.getSettings().setValue (lastUserKitDirKey, chosen.getParentDirectory().getFullPathName());
        c->whenKitMayChange (
            [self, chosen] {
                if (auto* cc = commandsOf (self))
                {
                    auto kit = std::make_shared<Kit> (chosen);
                    cc->processor.getKitManager().addKit (kit);
                    cc->loadKitFile (kit);
                }
            },
            [self] {
                if (auto* cc = commandsOf (self))
                    cc->showLabelInChooser();
            });
    });
}

void KitCommands::selectKit (std::shared_ptr<Kit> kit)
{
    if (kit == nullptr)
        return;
    Editor self (&editor);
    whenKitMayChange (
        [self, kit] {
            if (auto* c = commandsOf (self))
                c->loadKit (kit);
        },
        [self] {
            if (auto* c = commandsOf (self))
                c->showLabelInChooser();
        });
}

//==============================================================================
// Loading

void KitCommands::installTrimFilter()
{
    // The flag keeps installs and removals in pairs: a second install, or a removal without an
    // install, does nothing, so the several places that end a load can call these freely.
    if (trimFilterInstalled)
        return;
    processor.getUnsavedChangesListener().addDefaultFilter();
    trimFilterInstalled = true;
}

void KitCommands::removeTrimFilter()
{
    if (! trimFilterInstalled)
        return;
    processor.getUnsavedChangesListener().removeDefaultTrimValuesFilter();
    trimFilterInstalled = false;
}

// Makes status the load this editor listens to. Its signals arrive later: loaded checks for
// changed samples, samplesMissing ends the trim filter, and analysed ends it and clears the
// modified flag. A signal from a load that has since been replaced is ignored.
void KitCommands::followLoad (std::shared_ptr<LoadStatus> status)
{
    // The load before is over for this editor, whatever its pads still do.
    removeTrimFilter();
    editor.loadStatus = status;

    // The lambdas hold the bare pointer and only compare it. A shared pointer would make the
    // status own itself through its own signals, and it would not be freed.
    auto* raw = status.get();
    const auto isCurrent = [this, raw] { return editor.loadStatus.get() == raw; };
    status->loaded.connect (this, [this, isCurrent] {
        if (isCurrent())
            showModifiedSamplesPrompt();
    });
    status->samplesMissing.connect (this, [this, isCurrent] {
        if (isCurrent())
            removeTrimFilter();
    });
    status->analysed.connect (this, [this, isCurrent] {
        if (! isCurrent())
            return;
        removeTrimFilter();
        processor.getUnsavedChangesListener().setModified (false);
    });
}

bool KitCommands::loadKitFile (std::shared_ptr<Kit> kit)
{
    // Read before the load, because restoring the kit can replace the view state; written back
    // below so that the split stays where the user put it.
    const auto view = editor.getViewState();
    const double splitRatio = view.getProperty (ids::auxGridSplitRatio, 0.5);

    if (kit == nullptr)
        return false;

    auto& unsaved = processor.getUnsavedChangesListener();
    followLoad (std::make_shared<LoadStatus> (&processor.getVoiceDispatcher()));
    processor.getKitManager().addKit (kit);

    // A kit that can't be read leaves the pads, the kit file and the modified flag as they were.
    LoadError error;
    if (! kit->load (&error, true) && error.getCode() != 0)
    {
        editor.showMessage (TRANS ("Loading Kit Failed"), error.getMessage());
        return false;
    }

    if (auto stream = kit->createStateStream())
    {
        // Taken so that a failed restore can be judged: if the tree still equals this copy, the
        // kit file and the modified flag stay; if not, the file is forgotten and the flag is set.
        const auto before = processor.getState().createCopy();
        StateLoader loader (processor.getState(), &processor.getKitManager(), StateLoader::Options { false, false, true, true, true });
        loader.setLoadStatus (editor.loadStatus);
        // Installed before the restore so that the filter is in place for the changes it makes.
        // After success it stays until the analysis ends or samples turn out missing, both handled
        // in followLoad, or until another load or a new kit begins.
        installTrimFilter();
        loader.restoreState (*stream, kit);

        const auto status = loader.getStatus();
        if (status.getCode() != 0)
        {
            removeTrimFilter();
            // Pads half replaced are no longer the kit file's: saving must not write over it.
            if (! processor.getState().isEquivalentTo (before))
            {
                editor.currentKitFile = {};
                unsaved.setModified (true);
            }
            editor.showMessage (TRANS ("Loading Kit Failed"), status.getMessage());
            return false;
        }
        if (status.isWarning())
            editor.showMessage (TRANS ("Warning"), status.getMessage());

        editor.samplePanel.reset();
    }

    // A factory kit leaves the path empty, which sends the next saveKit to the save dialog instead
    // of over the factory file.
    editor.currentKitFile = kit->isFactoryKit() ? juce::String() : kit->getFile().getFullPathName();
    editor.currentKit = kit;
    processor.setKitReference (kit, editor.currentKitFile);

    auto viewState = editor.getViewState();
    viewState.setProperty (ids::showsAuxiliaryGrid, editor.hasAuxiliaryGrid(), nullptr);
    viewState.setProperty (ids::auxGridSplitRatio, splitRatio, nullptr);

    editor.getPadGrid().selectPad (0);
    // Comes after the writes above, so that none of them leaves the new kit marked as edited.
    unsaved.setModified (false);
    return true;
}

bool KitCommands::loadKit (std::shared_ptr<Kit> kit)
{
    if (! loadKitFile (std::move (kit)))
        return false;
    UnsavedChangesListener::clearModifiedLater (&processor.getUnsavedChangesListener());
    return true;
}

//==============================================================================
// Saving

bool KitCommands::saveKit()
{
    // The save dialog answers later, so false here means not saved yet, not that saving failed.
    // addToUserKitsNamed relies on true meaning that the file was written.
    if (editor.currentKitFile.isEmpty())
    {
        saveKitAs();
        return false;
    }

    const juce::File file (editor.currentKitFile);
    if (! processor.saveToKit (file, Kit::SaveOptions { false, false, true }))
    {
        editor.showMessage (TRANS ("Saving Failed"), TRANS (savingFailedMessage));
        return false;
    }

    // The state is pointed at the file first, then the sounds get their alternates, and only then
    // is the flag cleared, as writing the alternates changes the state.
    processor.setKitReference (std::make_shared<Kit> (file), editor.currentKitFile);
    writeSoundAlternates (file);
    processor.getUnsavedChangesListener().setModified (false);
    editor.refreshFromState();
    return true;
}

// A sound whose sample is a file also names the copy of it that the saved archive holds.
void KitCommands::writeSoundAlternates (const juce::File& savedKit)
{
    // Read again from disk, so the entry names come from what was really written. If that fails,
    // the sounds keep what they had.
    auto saved = std::make_shared<Kit> (savedKit);
    if (! saved->load (nullptr, false))
        return;

    auto* library = &processor.getKitManager();
    for (auto sound : processor.getState().getChildWithName (ids::sounds))
    {
        // A sound whose source isn't a plain file is skipped. Otherwise the archive is searched by
        // the bare file name, and a sound without a match keeps its old alternate.
        const auto source = SampleSource::fromURL (juce::URL (sound.getProperty (ids::location).toString()), library);
        if (! source.isFile())
            continue;
        const auto entry = saved->findSampleByFileName (source.getFileName());
        if (entry.isNotEmpty())
            sound.setProperty (ids::alternate, SampleSource (saved, entry).toURLText(), nullptr);
    }
}

void KitCommands::saveKitAs()
{
    FileChooserService::SaveRequest request;
    request.title = TRANS ("Save Kit As");
    request.initialFolder = getSettingFolder (lastUserKitDirKey);
    request.pattern = "*.vantor";
    request.warnAboutOverwriting = true;

    Editor self (&editor);
    FileChooserService::current().chooseFileToSave (request, [self] (const juce::File& chosen) {
        auto* c = commandsOf (self);
        if (c == nullptr || chosen == juce::File())
            return;

        // Typed as Beat, the kit is written to Beat.vantor. The chooser asked only about Beat, so
        // an existing Beat.vantor needs a question of its own.
        const auto target = chosen.withFileExtension ("vantor");
        // The chooser asked about the name as typed; the kit goes to another name.
        if (differentFiles (target, chosen) && target.exists())
        {
            auto alert = std::make_unique<AlertComponent> (
                TRANS ("File already exists"),
                TRANS ("There's already a file called: FLNM").replace ("FLNM", target.getFullPathName())
                    + "\n\n" + TRANS ("Are you sure you want to overwrite it?"));
            alert->setDismissButtonText (TRANS ("Cancel"));
            alert->addButton (TRANS ("Overwrite"), [self, target, chosen] {
                if (auto* cc = commandsOf (self))
                    cc->saveKitAsFile (target, chosen);
            });
            self->showDialog (std::move (alert));
            return;
        }
        c->saveKitAsFile (target, chosen);
    });
}

void KitCommands::saveKitAsFile (const juce::File& target, const juce::File& chosen)
{
    editor.currentKitFile = target.getFullPathName();
    saveKit();
    processor.getSettings().setValue (lastUserKitDirKey, chosen.getParentDirectory().getFullPathName());
}

//==============================================================================
// Add to user kits

void KitCommands::addToUserKits()
{
    showAddToUserKitsPrompt (KitNames::suggestUserKitName (processor.getKitLabel(), processor.getKitManager(), getUserKitsFolder()));
}

void KitCommands::showAddToUserKitsPrompt (const juce::String& suggestion)
{
    auto alert = std::make_unique<AlertComponent> (TRANS ("Add to user kits"), TRANS ("Name your kit:"));
    alert->setDismissButtonText (TRANS ("Cancel"));
    auto field = alert->addTextEditor (suggestion, TRANS ("Kit name"));
    Editor self (&editor);
    alert->addButton (TRANS ("Add"), [self, field] {
        if (auto* c = commandsOf (self))
            c->addToUserKitsNamed (field->getText());
    });
    editor.showDialog (std::move (alert));
}

// Saves under the typed name once it can be used. An empty name or that of a factory kit starts
// over with a fresh suggestion, and a name taken by another file offers the next free one. The
// kit's own current file is the exception and is written over.
void KitCommands::addToUserKitsNamed (const juce::String& typed)
{
    const auto name = KitNames::makeLegalName (typed);
    const auto factory = processor.getKitManager().getKit (name);
    if (name.isEmpty() || (factory != nullptr && factory->isFactoryKit()))
    {
        addToUserKits();
        return;
    }

    // Another user kit of that name is the user's work: offer the next free name instead.
    const auto target = getUserKitsFolder().getChildFile (name + KitNames::extension);
    if (target.exists() && target.getFullPathName() != editor.currentKitFile)
    {
        showAddToUserKitsPrompt (KitNames::firstFreeName (target));
        return;
    }

    const auto oldFile = editor.currentKitFile;
    editor.currentKitFile = target.getFullPathName();
    if (saveKit() && oldFile.isNotEmpty() && oldFile != editor.currentKitFile)
    {
        if (auto recents = PersistentRecentFilesList::createForKits())
        {
            // Counts down because removing a file shifts those after it. The old file leaves the
            // recent list, as the kit now lives under the new path.
            for (int i = recents->getNumFiles(); --i >= 0;)
                if (recents->getFile (i).getFullPathName() == oldFile)
                    recents->removeFile (recents->getFile (i));
            recents->save();
        }
    }
    editor.reviewController->checkReviewRequest();
}

//==============================================================================
// Kit files from outside

void KitCommands::openKitFile (const juce::File& file)
{
    Editor self (&editor);
    // No declined action is given: the kit wasn't picked in the kit list, so there is no text to
    // put back.
    whenKitMayChange ([self, file] {
        if (auto* c = commandsOf (self))
            c->openKitFileNow (file);
    });
}

// Loads without asking about unsaved changes, which openKitFile has done. A kit inside the user
// folder is loaded through its registered entry. One from elsewhere is loaded where it lies, and a
// copy is offered unless the same kit is already there.
void KitCommands::openKitFileNow (const juce::File& file)
{
    auto kit = std::make_shared<Kit> (file);
    const auto userKits = getUserKitsFolder();
    auto& library = processor.getKitManager();

    if (isInsideFolder (file, userKits))
    {
        // A kit put there since the last scan is not registered yet.
        auto known = library.getKitForFile (file);
        if (known == nullptr)
        {
            library.scanUserKits();
            known = library.getKitForFile (file);
        }
        if (known != nullptr)
            loadKit (known);
        else
            VANTOR_LOG (1) << "No user kit for" << file.getFullPathName();
        return;
    }

    const auto target = userKits.getChildFile (file.getFileName());
    // Same name and same digest mean the user folder already holds this kit, so no copy is
    // offered. The first test keeps the digests from being taken for a missing target.
    if (target.existsAsFile() && FileDigest::ofFile (target) == FileDigest::ofFile (file))
    {
        loadKit (kit);
        return;
    }

    if (loadKit (kit))
        offerCopy (file, target);
}

void KitCommands::offerCopy (const juce::File& source, const juce::File& target)
{
    retireLater (std::move (kitCopyPrompt));
    kitCopyPrompt = std::make_unique<OverlayAlert> (
        TRANS ("Vantor has a \"User Kits\" folder whose kits always show up for easy access in the kits menu.  "
               "Should this kit and its samples be copied there?"),
        editor);

    Editor self (&editor);
    // Only compared, never followed: a click or dismissal from a banner that has since been
    // replaced no longer matches the member and is ignored.
    auto* banner = kitCopyPrompt.get();
    auto copy = std::make_shared<TextButton> (TRANS ("Copy Kit"), juce::String());
    copy->setButtonText (TRANS ("Copy Kit"));
    const auto sourcePath = source.getFullPathName(), targetPath = target.getFullPathName();
    copy->clicked.connect (this, [self, banner, sourcePath, targetPath] {
        auto* c = commandsOf (self);
        if (c == nullptr || c->kitCopyPrompt.get() != banner)
            return;
        c->copyKitFileToUserKits (sourcePath, targetPath);
    });
    kitCopyPrompt->addComponent (copy);
    kitCopyPrompt->getDismissButton().setButtonText (TRANS ("Do Not Copy"));
    kitCopyPrompt->setButtonColumn (juce::Grid::Px (80));
    kitCopyPrompt->setOnDismiss ([self, banner] {
        if (auto* c = commandsOf (self); c != nullptr && c->kitCopyPrompt.get() == banner)
            retireLater (std::move (c->kitCopyPrompt));
    });
    kitCopyPrompt->show();
}

void KitCommands::copyKitFileToUserKits (const juce::String& sourcePath, const juce::String& targetPath)
{
    if (targetPath.isNotEmpty() && juce::File (targetPath).exists())
        showRenamePrompt (sourcePath, KitNames::firstFreeName (juce::File (targetPath)));
    else
        loadUserKitCopy (sourcePath, {});

    // Comes last and deletes later, because this can run inside the click of the banner's own
    // button, whose handler also holds the two path strings.
    retireLater (std::move (kitCopyPrompt));
}

void KitCommands::showRenamePrompt (const juce::String& sourcePath, const juce::String& suggestion)
{
    auto alert = std::make_unique<AlertComponent> (TRANS ("A similarly named kit already exists"), TRANS ("Choose a new name for the kit"));
    auto field = alert->addTextEditor (suggestion, TRANS ("Kit name"));
    // Not copying leaves the kit loaded as it is, edits included.
    alert->setDismissButtonText (TRANS ("Don't Copy"));
    Editor self (&editor);
    alert->addButton (TRANS ("Ok"), [self, field, sourcePath] {
        auto* c = commandsOf (self);
        if (c == nullptr)
            return;
        const auto name = KitNames::makeLegalName (field->getText());
        const auto target = getUserKitsFolder().getChildFile (name + KitNames::extension);
        // Asks again until the name is legal and free, each time with a new suggestion: from the
        // target if the name is taken, from the source file if nothing usable was typed.
        if (name.isEmpty() || target.exists())
        {
            c->showRenamePrompt (sourcePath, KitNames::firstFreeName (name.isEmpty() ? juce::File (sourcePath) : target));
            return;
        }
        c->loadUserKitCopy (sourcePath, name);
    });
    editor.showDialog (std::move (alert));
}

void KitCommands::loadUserKitCopy (const juce::String& sourcePath, const juce::String& name)
{
    // The copy is made from the file as stored: edits since it was opened need the user's word.
    Editor self (&editor);
    // If no copy comes back, nothing is loaded and the current kit stays as it is.
    whenKitMayChange ([self, sourcePath, name] {
        if (auto* c = commandsOf (self))
            if (auto copy = c->processor.getKitManager().copyKitToUserKits (juce::File (sourcePath), name))
                c->loadKit (copy);
    });
}

//==============================================================================
// Share and export

void KitCommands::shareKit()
{
    juce::String name;
    // The name comes from the kit's own file, else from the state's label, else it is Untitled. It
    // is made legal for a file below, as a label may hold characters a file name can't.
    if (editor.currentKitFile.isNotEmpty())
        name = juce::File (editor.currentKitFile).getFileName();
    else if (processor.getKitTree().isValid())
        name = processor.getKitTree().getProperty (ids::label, "Untitled").toString() + KitNames::extension;
    else
        name = juce::String ("Untitled") + KitNames::extension;

    // A folder of its own inside our private temporary folder: what gets deleted is only ours.
    const auto privateFolder = UserFolders::privateTemporaryFolder();
    // Each share gets a folder that doesn't exist yet, share, then share2 and so on, so an earlier
    // share still being read isn't touched.
    const auto folder = privateFolder.getNonexistentChildFile ("share", {}, false);
    if (privateFolder == juce::File() || ! folder.createDirectory())
    {
        editor.showMessage (TRANS ("Sharing Failed"), TRANS ("Couldn't prepare kit for export"));
        return;
    }
    const auto file = folder.getChildFile (juce::File::createLegalFileName (name));
    const auto cleanUp = [folder] { folder.deleteRecursively(); };

    if (! processor.saveToKit (file, Kit::SaveOptions { false, false, false }))
    {
        cleanUp();
        editor.showMessage (TRANS ("Sharing Failed"), TRANS ("Couldn't prepare kit for export"));
        return;
    }

    Editor self (&editor);
    // Deletes the folder only once sharing has ended, since the file must be there while it is
    // being read. This happens even if the editor is gone; only the steps after it need the
    // editor.
    const auto finished = [self, cleanUp] (bool success, const juce::String& error) {
        cleanUp();
        auto* e = self.getComponent();
        if (e == nullptr)
            return;
        if (success || error.isEmpty())
            e->reviewController->checkReviewRequest();
        else
            e->showMessage (TRANS ("Sharing Failed"), error);
    };

#if JUCE_CONTENT_SHARING
    juce::ContentSharer::getInstance()->shareFiles ({ juce::URL (file) }, finished);
#else
    finished (false, "Content sharing is not available on this platform!");
#endif
}

void KitCommands::showExportKitDialog()
{
    auto dialog = std::make_unique<ExportKitDialog> (processor);
    Editor self (&editor);
    dialog->exportRequested.connect (this, [self] (Kit::SaveOptions options) {
        if (auto* c = commandsOf (self))
            c->exportKitAs (options);
    });
    editor.showDialog (std::move (dialog));
}

void KitCommands::exportKitAs (Kit::SaveOptions options)
{
    const auto folder = getSettingFolder (exportKitDirKey);
    FileChooserService::SaveRequest request;
    request.title = TRANS ("Export Kit As");
    // Suggests the loaded kit's file name inside the last export folder. After newKit there is no
    // loaded kit and only the folder is given.
    request.initialFolder = editor.currentKit != nullptr
                                ? folder.getChildFile (editor.currentKit->getFile().getFileNameWithoutExtension() + KitNames::extension)
                                : folder;
    request.pattern = "*.vantor";
    request.warnAboutOverwriting = true;

    Editor self (&editor);
    FileChooserService::current().chooseFileToSave (request, [self, options] (const juce::File& chosen) {
        auto* c = commandsOf (self);
        if (c == nullptr || chosen == juce::File())
            return;
        if (! c->processor.saveToKit (chosen, options))
        {
            c->editor.showMessage (TRANS ("Export Failed"), TRANS ("Couldn't export kit. Please try a different file."));
            return;
        }
        // The live kit no longer has a file of its own: the next save asks for one.
        c->editor.currentKitFile = {};
        c->processor.getSettings().setValue (exportKitDirKey, chosen.getParentDirectory().getFullPathName());
    });
}

//==============================================================================
// After a kit has loaded

void KitCommands::showModifiedSamplesPrompt()
{
    juce::Array<juce::File> files;
    auto& dispatcher = processor.getVoiceDispatcher();
    for (int pad = 0; pad < 16; ++pad)
    {
        const auto sound = dispatcher.getSound (pad);
        if (sound == nullptr || ! sound->hasMd5Changed())
            continue;
        const auto resource = sound->getResource();
        // The loaded resource's source is preferred over the sound's own. Samples that aren't
        // plain files are left out of the list.
        const auto source = resource != nullptr ? resource->getSampleSource() : sound->getSource();
        if (source.isFile())
            files.add (source.getFilePath().getFile());
    }

    if (! files.isEmpty())
    {
        Editor self (&editor);
        editor.showDialog (KitPrompts::makeModifiedSamplesPrompt (files, [self] {
            if (auto* c = commandsOf (self))
                c->reExport();
        }));
    }

    const auto state = processor.getState();
    // A kit that asks for General MIDI but has no trigger map for it gets the hint, with a
    // chromatic mapping as the offer.
    if (state.getChildWithName (ids::mapping).getProperty (ids::preset).toString() == "generalMidiMapping")
    {
        const auto gm = state.getChildWithName (ids::generalMidiMapping);
        if (! gm.isValid() || gm.getChildWithName (ids::triggerMap).getNumChildren() == 0)
            showGeneralMidiHint (makeChromaticMapping(), TRANS ("Use default"));
    }
}

void KitCommands::reExport()
{
    // Without a current kit, as after newKit, there is nothing to export again.
    auto kit = editor.currentKit;
    if (kit == nullptr)
        return;
    // A factory kit is never written over: the user picks a file of their own.
    if (kit->isFactoryKit())
    {
        saveKitAs();
        return;
    }
    if (! processor.saveToKit (kit->getFile(), Kit::SaveOptions { true, true, true }))
        editor.showMessage (TRANS ("Saving Failed"), TRANS (savingFailedMessage));
}

void KitCommands::showGeneralMidiHint (juce::ValueTree offeredMapping, const juce::String& buttonText)
{
    retireLater (std::move (mappingHint));
    mappingHint = std::make_unique<OverlayAlert> (
        TRANS ("This kit does not provide General MIDI mappings. You can add them by right clicking on the pads and selecting 'Map General MIDI'"),
        editor);
    mappingHint->setButtonColumn (juce::Grid::Px (70));

    auto button = std::make_shared<TextButton> (buttonText, juce::String());
    button->setButtonText (buttonText);
    Editor self (&editor);
    auto* banner = mappingHint.get();
    const auto preset = offeredMapping.getProperty (ids::preset).toString();
    button->clicked.connect (this, [self, banner, offeredMapping, preset] {
        auto* c = commandsOf (self);
        if (c == nullptr || c->mappingHint.get() != banner)
            return;
        c->applyMapping (offeredMapping, preset);
        retireLater (std::move (c->mappingHint));
    });
    mappingHint->addComponent (button);
    mappingHint->setOnDismiss ([self, banner] {
        if (auto* c = commandsOf (self); c != nullptr && c->mappingHint.get() == banner)
            retireLater (std::move (c->mappingHint));
    });
    mappingHint->show();
}

// Fills the live mapping node in place rather than swapping it, so listeners on that node stay
// attached. A missing node is created and added first.
void KitCommands::applyMapping (const juce::ValueTree& mapping, const juce::String& preset)
{
    auto state = processor.getState();
    auto live = state.getChildWithName (ids::mapping);
    if (! live.isValid())
    {
        live = juce::ValueTree (ids::mapping);
        state.appendChild (live, nullptr);
    }
    live.copyPropertiesAndChildrenFrom (mapping.createCopy(), nullptr);
    // Set after the copy, which replaces the properties the node had.
    live.setProperty (ids::preset, preset, nullptr);
}
