/*
 * Gives kit tests a real processor and editor, with file dialogs and system launches answered by
 * recorders and the factory kits in a temporary folder. A test queues files in the chooser, calls
 * open(), runs commands and then pumps messages, because chooser answers and button clicks arrive
 * through the message queue. SetUp() points the registry at the temporary folder before open()
 * builds the processor. User kits and the recently used list lie outside the temporary folders, so
 * both are deleted before and after each test.
 */
#pragma once

#include <deque>

#include <gtest/gtest.h>

#include "engine/AudioProcessor.h"
#include "platform/filechooser/FileChooserService.h"
#include "platform/launcher/SystemLauncher.h"
#include "platform/registry/Registry.h"
#include "state/files/ApplicationFolders.h"
#include "state/files/PersistentRecentFilesList.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/editor/kits/KitCommands.h"
#include "ui/toolkit/AlertComponent.h"
#include "ui/toolkit/OverlayModalDialog.h"

#include "../../toolkit/ToolkitFixtures.h"
#include "state/KitFixtures.h"
#include "support/TestEnvironment.h"

namespace vantor::test
{
// Answers each file request with the next file given (an empty file cancels) and records it.
struct KitFileChooser : FileChooserService
{
    struct Asked
    {
        juce::String kind, title;
        juce::File initial;
    };

    void chooseFileToSave (const SaveRequest& r, Answer answer) override { reply ("save", r.title, r.initialFolder, std::move (answer)); }
    void chooseFileToOpen (const OpenRequest& r, Answer answer) override { reply ("open", r.title, r.initialFolder, std::move (answer)); }
    void chooseFolder (const FolderRequest& r, Answer answer) override { reply ("folder", r.title, r.initialFolder, std::move (answer)); }

    void reply (const juce::String& kind, const juce::String& title, const juce::File& initial, Answer answer)
    {
        asked.push_back ({ kind, title, initial });
        // An empty queue gives a default File, the same answer as a cancelled dialog.
        auto next = answers.empty() ? juce::File() : answers.front();
        if (! answers.empty())
            answers.pop_front();
        // Posting the answer keeps the callback out of the caller's stack, so a test sees the
        // outcome only after pumping messages. The lambda holds its own copies, as both locals are
        // gone by then.
        juce::MessageManager::callAsync ([answer, next] { answer (next); });
    }

    std::deque<juce::File> answers;
    std::vector<Asked> asked;
    // Declared last, so it is made after the queue and the record and destroyed before them.
    ScopedOverride installed { *this };
};

struct UserKitsLauncher : SystemLauncher
{
    bool openInSystem (const juce::String& target) override { opened.add (target); return true; }
    bool revealFile (const juce::File&) override { return true; }
    juce::StringArray opened;
    ScopedOverride installed { *this };
};

// A kit archive with one sample entry and a manifest whose pad 0 plays it.
inline bool writeTestKit (const juce::File& file, int seed = 1, const juce::String& creator = "Fixture Maker")
{
    auto manifest = KitFixtures::manifest ({ { { "slot", 0 }, { "name", "Kick" }, { "internal", "Samples/kick.wav" } } });
    // The creator is swapped as text inside the finished manifest; with the default argument this
    // changes nothing.
    manifest = manifest.replace ("Fixture Maker", creator);
    return KitFixtures::writeZip (file, { { "Samples/kick.wav", KitFixtures::wav (seed) }, { "kit1.xml", KitFixtures::text (manifest) } });
}

// An editor on a processor whose factory kits lie in a folder of the test's own.
struct KitEditorTest : ::testing::Test
{
    ScopedFakeDesktop desktop { true };
    ScopedTempFolder install;
    ScopedTempFolder elsewhere;
    std::unique_ptr<Registry::ScopedOverride> registry;
    std::unique_ptr<AudioProcessor> processor;
    std::unique_ptr<AudioProcessorEditor> editor;
    KitFileChooser chooser;

    juce::File factoryFolder() const { return install / "Factory Kits"; }
    static juce::File userKits() { return getAppDataFile ("User Kits"); }

    void SetUp() override
    {
        userKits().deleteRecursively();
        getAppDataFile ("RecentlyUsedKits").deleteFile();
        registry = std::make_unique<Registry::ScopedOverride> ("InstallLocation=" + install.get().getFullPathName());
    }

    void TearDown() override
    {
        // The editor works on the processor, so it must go first.
        closeEditor();
        processor.reset();
        userKits().deleteRecursively();
        getAppDataFile ("RecentlyUsedKits").deleteFile();
    }

    void open (bool withDefaultFactoryKit = true)
    {
        // Written before the processor exists, so the kit is in place from its first look at the
        // folder. Passing false leaves the folder as the test prepared it.
        if (withDefaultFactoryKit)
            writeTestKit (factoryFolder().getChildFile ("Verir 808.vantor"), 7, "Maker");
        processor = std::make_unique<AudioProcessor> (false, false);
        // Settings are kept in a file, so values from an earlier test are cleared before an editor
        // can read them.
        processor->getSettings().clear();
        editor.reset (dynamic_cast<AudioProcessorEditor*> (processor->createEditorIfNeeded()));
        // A failed assertion leaves only open(); the calling test goes on.
        ASSERT_NE (editor, nullptr);
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        // JUCE processors remember their active editor. Without this notice createEditorIfNeeded()
        // would later hand out the deleted one.
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    KitCommands& commands() { return editor->getKitCommands(); }

    // Until the pads of the last load have reported and the posted clearing of the flag has run.
    bool waitLoaded()
    {
        // Gives up after 5000 ms and returns false. The 50 ms of pumping follow in either case.
        const bool reported = pumpUntil ([&] { return ! commands().hasTrimFilter(); }, 5000);
        pumpFor (50);
        return reported;
    }
    UnsavedChangesListener& unsaved() { return processor->getUnsavedChangesListener(); }

    AlertComponent* alert() const
    {
        // Null means no dialog at all or a dialog with some other panel.
        auto* dialog = editor->getModalDialog();
        return dialog != nullptr ? dynamic_cast<AlertComponent*> (dialog->getPanel()) : nullptr;
    }

    // The shown alert's title and message, or empty when none is shown.
    bool alertShows (const juce::String& title, const juce::String& message = {}) const
    {
        auto* a = alert();
        return a != nullptr && showsText (*a, title) && (message.isEmpty() || showsText (*a, message));
    }

    void press (const juce::String& buttonText)
    {
        auto* a = alert();
        ASSERT_NE (a, nullptr) << "no alert for " << buttonText;
        for (auto& b : a->getButtons())
            if (b->getButtonText() == buttonText)
            {
                // The click is posted, so the pump below is what runs the handler. The handler may
                // close the alert and its buttons with it, hence the return instead of another
                // loop step.
                b->triggerClick();
                pumpFor (50);
                return;
            }
        FAIL() << "no button " << buttonText;
    }

    std::shared_ptr<Kit> libraryKit (const juce::String& name) { return processor->getKitManager().getKit (name); }

    static juce::String entryMd5 (const juce::File& kitFile, const juce::String& entry)
    {
        juce::ZipFile zip (kitFile);
        const int index = zip.getIndexOfFileName (entry);
        // An entry that is not in the archive gives an empty string instead of a sum.
        if (index < 0)
            return {};
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
        juce::MemoryBlock bytes;
        in->readIntoMemoryBlock (bytes);
        return juce::MD5 (bytes).toHexString();
    }
};
} // namespace vantor::test
