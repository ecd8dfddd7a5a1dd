/*
 * Runs the standalone program from start to exit, either as a window with a saved session or, with
 * "--convert", as a conversion without a window. At the start the last state is restored first,
 * then a kit file and mappings from the command line go on top. A lock file exists while a state
 * loads; finding one at the next start means that load never finished, and the state is put aside.
 * On the way out shutdown() stores the state before the window and its processor go. Termination
 * signals arrive through a pipe and end in the same quit as a system request.
 */
#include "host/standalone/StandaloneApplication.h"

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "host/standalone/CrashReport.h"
#include "host/standalone/StandaloneCommandLine.h"
#include "host/standalone/StandaloneConverter.h"
#include "host/standalone/StandaloneWindow.h"
#include "platform/folders/UserFolders.h"
#include "state/document/LoadStatus.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/XmlContentCheck.h"
#include "state/files/ApplicationFolders.h"
#include "ui/editor/AudioProcessorEditor.h"

#include <clocale>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ids = StateIdentifiers;

namespace
{
// The write end of the pipe through which a termination signal reaches the message loop.
volatile int terminationWriteEnd = -1;

// Runs inside a signal handler, where little more than a plain write is allowed. One byte wakes
// the message loop, which does the real work in the callback set up by listenForTermination().
void onTerminationSignal (int)
{
    if (terminationWriteEnd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (terminationWriteEnd, &byte, 1);
    }
}

// A mapping file is outside input: only a file of a sane size is parsed.
constexpr juce::int64 maximumMappingFileSize = 16 * 1024 * 1024;
} // namespace

StandaloneApplication::StandaloneApplication()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

    // The window system converts titles through the character type of the locale: under the
    // plain C locale the en dash of "Vantor – <kit>" is lost. Only the character type is set.
    const char* chosen = std::setlocale (LC_CTYPE, "");
    // A locale such as "de_DE.utf8" passes, as case is ignored. Plain "C", or a null result for a
    // locale that is not installed, falls back to "C.UTF-8".
    if (chosen == nullptr || ! juce::String (chosen).containsIgnoreCase ("UTF"))
        std::setlocale (LC_CTYPE, "C.UTF-8");
}

StandaloneApplication::~StandaloneApplication()
{
    mainWindow.reset();
    converter.reset();
}

SavedStateFiles StandaloneApplication::getSavedStateFiles()
{
    return SavedStateFiles (getAppDataFile ("SavedState"));
}

// The order matters: crash handler first so that it covers the rest, then conversion or window,
// then the saved state, the kit file and the mappings, each able to replace part of what came
// before. Notices are gathered on the way and shown together at the end.
void StandaloneApplication::initialise (const juce::String& commandLineText)
{
    StandaloneCommandLine commandLine (commandLineText);

    juce::PropertiesFile::Options options;
    options.applicationName = "VantorStandalone";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Preferences";
    options.folderName = UserFolders::appData().getFullPathName();
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    settings.setStorageParameters (options);

    // One configuration: no inputs, two outputs. (Braces alone would make two entries of it.)
    StandaloneWindow::Channels channels;
    channels.add ({ 0, 2 });

    if (commandLine.has ("--crash-handler"))
        CrashReport::install();

    // No window is made on this path, so getProcessor() stays null and shutdown() leaves the saved
    // state of the last session alone.
    if (commandLine.has ("--convert"))
    {
        startConversion (commandLine);
        return;
    }

    listenForTermination();

    const juce::AudioDeviceManager::AudioDeviceSetup setup;
    mainWindow = std::make_unique<StandaloneWindow> (settings.getUserSettings(), channels, &setup);
    mainWindow->setVisible (true);

    juce::StringArray notices;
    // A missing device does not stop the start; the types and devices found are logged and the
    // user is told.
    if (! mainWindow->hasAudioDevice())
    {
        juce::StringArray found;
        for (auto* type : mainWindow->getPluginHolder().deviceManager.getAvailableDeviceTypes())
            found.add (type->getTypeName() + ": " + type->getDeviceNames (false).joinIntoString (", "));
        VANTOR_LOG (1) << "No audio device available;" << found.joinIntoString ("; ");
        notices.add (TRANS ("No audio device is available: choose one in Audio/MIDI Settings to hear the pads."));
    }

    // The previous run's state comes first, so a kit file or mappings given now are not lost under it.
    if (restoreSavedState() == Restore::quarantined)
        notices.add (TRANS ("The last session ended while its state was loading, so it was not loaded again: it is kept as")
                     + " \"" + getSavedStateFiles().getQuarantine().getFileName() + "\".");

    // A relative path is taken from the working directory; getChildFile() returns an absolute one
    // as it is.
    if (const auto kitFile = commandLine.takeKitFile(); kitFile.isNotEmpty())
        openKitFile (juce::File::getCurrentWorkingDirectory().getChildFile (kitFile).getFullPathName());

    if (commandLine.has ("--fullscreen"))
    {
        mainWindow->enterFullScreen();
        commandLine.remove ("--fullscreen");
    }
    else if (commandLine.has ("--double-sized"))
    {
        mainWindow->setDoubleSized();
        commandLine.remove ("--double-sized");
    }

    int missing = 0;
    // Each file replaces the whole mapping, so of several given the last one that can be read and
    // parsed stays.
    for (const auto& path : commandLine.getMappingPaths (missing))
        applyMappingFile (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    for (int i = 0; i < missing; ++i)
        VANTOR_LOG (2) << "Missing mappings path";

    if (auto* editor = getActiveEditor(); editor != nullptr && ! notices.isEmpty())
    {
        const auto text = notices.joinIntoString (" ");
        VANTOR_LOG (1) << "Notice:" << text;
        editor->showOverlayAlert (text);
    }
}

void StandaloneApplication::startConversion (const StandaloneCommandLine& commandLine)
{
    const auto arguments = commandLine.getConvertArguments();
    if (arguments.size() < 2)
    {
        VANTOR_LOG (2) << "Usage --convert [source] [destination] [creator]";
        setApplicationReturnValue (usageError);
        quit();
        return;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    converter = std::make_unique<StandaloneConverter> (cwd.getChildFile (arguments[0]), cwd.getChildFile (arguments[1]), arguments[2]);
    // Connected before run(), so that a conversion that ends early is not missed. The outcome
    // becomes the exit code of the program.
    converter->done.connect (this, [this] {
        const auto outcome = converter->getOutcome();
        setApplicationReturnValue (outcome == StandaloneConverter::Outcome::converted ? success
                                   : outcome == StandaloneConverter::Outcome::saveFailed ? saveFailed
                                                                                          : loadFailed);
        quit();
    });

    if (! converter->run())
    {
        setApplicationReturnValue (loadFailed);
        quit();
    }
}

// The file is checked and parsed in full before the current mapping is touched, so each early
// return leaves it unchanged.
void StandaloneApplication::applyMappingFile (const juce::File& file)
{
    auto* processor = getProcessor();
    if (processor == nullptr)
        return;

    // A file that is missing, too large or not XML leaves the mapping as it is.
    if (! file.existsAsFile() || file.getSize() > maximumMappingFileSize)
    {
        VANTOR_LOG (2) << "Cannot read mappings file" << file.getFullPathName();
        return;
    }
    const auto text = file.loadFileAsString();
    const auto xml = XmlContentCheck::hasInstructionInContent (text.toRawUTF8()) ? nullptr : juce::parseXML (text);
    if (xml == nullptr)
    {
        VANTOR_LOG (2) << "Cannot parse mappings file" << file.getFullPathName();
        return;
    }

    const auto fileMapping = juce::ValueTree::fromXml (*xml).getChildWithName (ids::mapping);
    auto mapping = processor->getState().getOrCreateChildWithName (ids::mapping, nullptr);
    // Counts down because removing a child shifts those after it: three children go in the order
    // 2, 1, 0.
    for (int i = mapping.getNumChildren(); --i >= 0;)
        mapping.removeChild (i, nullptr);
    // A tree node can have only one parent, so copies are added and the tree being walked stays as
    // it is.
    for (const auto& child : fileMapping)
        mapping.appendChild (child.createCopy(), nullptr);
    // The tables are no longer those of a named preset.
    mapping.removeProperty (ids::preset, nullptr);
}

// Answers quarantined only if a state file was really moved aside. A lock without a state file is
// just removed and counts as nothing to restore.
StandaloneApplication::Restore StandaloneApplication::restoreSavedState()
{
    auto files = getSavedStateFiles();
    if (files.getLock().exists())
        return files.quarantineIfLocked() ? Restore::quarantined : Restore::nothing;

    auto* processor = getProcessor();
    juce::MemoryBlock data;
    if (processor == nullptr || ! files.read (data))
        return Restore::nothing;

    // The signal that removes the lock is connected, and the lock created, before loading starts.
    // If the program dies in between, the lock remains and the next start does not load the same
    // state again.
    if (auto status = processor->getPadStatus())
        status->loaded.connect (this, [this] { deleteSaveStateLock(); });
    files.createLock();
    // The cast to int cannot overflow, since read() refuses files above 256 MB.
    processor->setStateInformation (data.getData(), (int) data.getSize());
    return Restore::restored;
}

void StandaloneApplication::deleteSaveStateLock()
{
    getSavedStateFiles().deleteLock();
}

void StandaloneApplication::shutdown()
{
    if (terminationPipe[0] >= 0)
    {
        // The callback goes before the descriptors are closed, and the write end is set to -1
        // first, so that a late signal does not write to a closed or reused descriptor.
        juce::LinuxEventLoop::unregisterFdCallback (terminationPipe[0]);
        terminationWriteEnd = -1;
        ::close (terminationPipe[0]);
        ::close (terminationPipe[1]);
        terminationPipe[0] = terminationPipe[1] = -1;
    }

    // Done while the window still exists, because the processor is reached through it. After a
    // conversion there is none and nothing is written.
    if (auto* processor = getProcessor())
    {
        juce::MemoryBlock data;
        processor->getStateInformation (data);
        auto files = getSavedStateFiles();
        if (! files.write (data))
            VANTOR_LOG (2) << "Cannot write" << files.getSavedState().getFullPathName();
        // Written whole: the next start may load it without fear.
        files.deleteLock();
    }

    mainWindow.reset();
    // Comes after the window is gone, so that settings changed while it closes are saved too.
    settings.saveIfNeeded();
}

// Quits only when no modal window is open. Otherwise it dismisses them all with result 0 and asks
// again.
void StandaloneApplication::systemRequestedQuit()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    const int running = modal.getNumModalComponents();
    // Index 0 is the newest: close the oldest first.
    for (int i = running; --i >= 0;)
        if (auto* c = modal.getModalComponent (i))
            c->exitModalState (0);

    if (running > 0)
    {
        // Modal windows finish closing in the message loop, not within exitModalState(), so the
        // check is repeated after 100 ms. The application is looked up again then, as it may have
        // ended.
        juce::Timer::callAfterDelay (100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}

void StandaloneApplication::memoryWarningReceived()
{
    VANTOR_LOG (2) << "System memory warning received!";
    if (auto* editor = getActiveEditor())
        editor->showMessage (TRANS ("System Resources Low"),
                             TRANS ("System memory is running low. Quit unused applications to continue using the app."));
}

void StandaloneApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    if (converter != nullptr)
        return;
    // The whole command line is taken as one path, so a name with spaces works with or without
    // quotes around it.
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (commandLine.unquoted()));
    if (! file.existsAsFile())
    {
        VANTOR_LOG (2) << "File doesn't exist";
        return;
    }
    if (AudioProcessorEditor::hasKitExtension (file.getFullPathName()))
        openKitFile (file.getFullPathName());
}

// Null before the window is made, during a conversion and after shutdown() has removed the window;
// callers have to test it.
AudioProcessor* StandaloneApplication::getProcessor() const
{
    return mainWindow != nullptr ? mainWindow->getProcessor() : nullptr;
}

AudioProcessorEditor* StandaloneApplication::getActiveEditor() const
{
    if (auto* processor = getProcessor())
        return dynamic_cast<AudioProcessorEditor*> (processor->getActiveEditor());
    return nullptr;
}

void StandaloneApplication::openKitFile (const juce::String& path)
{
    if (! AudioProcessorEditor::hasKitExtension (path))
        return;
    // Kits are opened through the editor; without one the request is dropped.
    if (auto* editor = getActiveEditor())
        editor->openKitFile (juce::File (path));
}

// The system's request to end (SIGTERM, SIGINT, SIGHUP) quits like the close button, so the
// state is saved.
void StandaloneApplication::listenForTermination()
{
    // Non-blocking on both ends: the signal handler can never hang on a full pipe, and the read
    // loop below ends once the pipe is empty. If no pipe can be made, the signals keep their
    // default effect.
    if (::pipe2 (terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        terminationPipe[0] = terminationPipe[1] = -1;
        return;
    }
    // Set before the handlers are installed, so the first signal already finds the pipe.
    terminationWriteEnd = terminationPipe[1];

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction (signal, &action, nullptr);

    juce::LinuxEventLoop::registerFdCallback (terminationPipe[0], [this] (int fd) {
        char bytes[16];
        // Emptied completely, or the loop would report the descriptor as readable again and again.
        // Several signals waiting together lead to one quit request.
        while (::read (fd, bytes, sizeof (bytes)) > 0) {}
        systemRequestedQuit();
    });
}
