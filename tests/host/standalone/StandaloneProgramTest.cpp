/*
 * Starts the built standalone program as a separate process and judges it from outside, by its
 * exit status, its log, its files, its window and its sound. Conversions run without a display.
 * The window tests get a private Xvfb screen and a temporary home from the fixture, start the
 * program there, find its window with xdotool and end it with SIGTERM, upon which it saves its
 * state. Runs within one test share that home, so the files one run leaves are the input of the
 * next.
 */
#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <juce_data_structures/juce_data_structures.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace
{

using vantor::test::pumpFor;

// Built from its code point, so the window titles compared below do not depend on the encoding of
// this source.
const juce::String enDash = juce::String::charToString ((juce::juce_wchar) 0x2013);

// The built program, in the build folder of whatever configuration this is.
juce::String standaloneApp()
{
    // The search goes through subfolders and may meet other files of the same name, so the parent
    // folder decides. The result is empty when the program has not been built.
    const auto found = juce::File (VANTOR_BUILD_DIR).getChildFile ("Vantor_artefacts")
                           .findChildFiles (juce::File::findFiles, true, "Vantor", juce::File::FollowSymlinks::no);
    for (const auto& f : found)
        if (f.getParentDirectory().getFileName() == "Standalone")
            return f.getFullPathName();
    return {};
}

// Runs a program with its own environment; its output goes to a file. Ended on destruction.
class Process
{
public:
    // The child gets this process's environment with the given entries laid over it. An entry with
    // an empty value removes the variable: DISPLAY set to "" means the child has no DISPLAY at
    // all.
    Process (const juce::StringArray& arguments, const juce::StringPairArray& environment, const juce::File& output)
    {
        juce::StringArray env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const juce::String entry (*e);
            if (! environment.containsKey (entry.upToFirstOccurrenceOf ("=", false, false)))
                env.add (entry);
        }
        for (const auto& key : environment.getAllKeys())
            if (environment[key].isNotEmpty())
                env.add (key + "=" + environment[key]);

        // The pointer arrays below point into these strings. Both stores are filled completely
        // before a pointer is taken, because a growing vector moves its strings and would leave
        // earlier pointers dangling.
        std::vector<std::string> argStore, envStore;
        for (const auto& a : arguments)
            argStore.push_back (a.toStdString());
        for (const auto& e : env)
            envStore.push_back (e.toStdString());
        std::vector<char*> argv, envp;
        for (auto& a : argStore)
            argv.push_back (a.data());
        // posix_spawn finds the end of each array by its null entry.
        argv.push_back (nullptr);
        for (auto& e : envStore)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto path = output.getFullPathName().toStdString();
        // Output is appended, so several runs can share one log. A test that wants the text of one
        // run has to delete the file first.
        posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // The actions are carried out in order, so standard error joins standard output after that
        // has been pointed at the file.
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        // posix_spawn does not search PATH, so the first argument has to be a full path. On
        // failure pid stays negative, and started() reports it.
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Process()
    {
        // A process that has been waited for is left alone, since its id may by then belong to
        // another one. Otherwise it is killed and then waited for, so that no zombie remains.
        if (pid > 0 && ! exited)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }
    void signal (int s) { ::kill (pid, s); }

    // The exit status, or -1 when it did not end in time.
    int waitForExit (int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            int status = 0;
            // With WNOHANG the call returns 0 while the child is still running, and the loop goes
            // on.
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                // A death by signal is reported the way shells do it: SIGTERM, which is 15, gives
                // 143. A status of 0 after SIGTERM therefore means the program handled the signal
                // and ended by itself.
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }
            juce::Thread::sleep (20);
        }
        return -1;
    }

private:
    pid_t pid = -1;
    bool exited = false;
};

// Runs a helper tool to its end and returns what it printed, or an empty string when it could not
// be started.
juce::String run (const juce::StringArray& arguments, int timeoutMs = 20000)
{
    juce::ChildProcess child;
    if (! child.start (arguments))
        return {};
    // Output is read to its end before the wait, so the timeout applies to what remains after the
    // tool has closed its output.
    auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish (timeoutMs);
    return text;
}

bool haveTool (const char* name)
{
    // The shell prints where it found the tool and nothing when there is none, so any output means
    // it is present.
    return run ({ "sh", "-c", juce::String ("command -v ") + name }).isNotEmpty();
}

// The program's visible window on the test's display (the newest when several match), or empty.
juce::String findWindow (const juce::String& display)
{
    // xdotool prints one window id on each line. After trimming, the text behind the last line
    // break is the last id, and a single id is returned whole.
    return run ({ "env", "DISPLAY=" + display, "xdotool", "search", "--onlyvisible", "--name", "^Vantor" }).trim().fromLastOccurrenceOf ("\n", false, false);
}

juce::String windowTitle (const juce::String& display, const juce::String& window)
{
    return juce::String::fromUTF8 (run ({ "env", "DISPLAY=" + display, "xdotool", "getwindowname", window }).toRawUTF8()).trim();
}

// The standalone program started with a home of its own on a screen of its own, so that its
// windows (full screen among them) never cover another test's.
struct StandaloneProgram : ::testing::Test
{
    // Declared first because log and appData are derived from it. It is also destroyed last, after
    // the screen process that writes a log into it.
    vantor::test::ScopedTempFolder home;
    juce::String display;
    std::unique_ptr<Process> screen;
    juce::File log = home / "program.log";
    juce::File appData = home / ".config/Vantor";
    // Laid over the environment of each program that start() launches. A test has to add its
    // entries before that call, which takes a copy.
    juce::StringPairArray extraEnvironment;

    void SetUp() override
    {
        // Skipping here also skips the test body, but TearDown still runs, with no screen set.
        if (! haveTool ("xdotool") || ! haveTool ("Xvfb"))
            GTEST_SKIP() << "needs Xvfb and xdotool";

        // Test processes running side by side begin at different numbers: process id 1234 starts
        // at 200 + 234 = 434 and goes on to 441, 448 and so on, up to 999.
        for (int number = 200 + (int) (::getpid() % 500); screen == nullptr && number < 1000; number += 7)
        {
            // A socket or a lock file means that the number is in use.
            if (juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists() || juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                continue;
            juce::StringPairArray env;
            auto candidate = std::make_unique<Process> (juce::StringArray { "/usr/bin/Xvfb", ":" + juce::String (number), "-screen", "0", "1280x1024x24", "-nolisten", "tcp" },
                                                        env, home / "xvfb.log");
            // Waits up to 50 * 100 ms, about five seconds, for the server's socket to appear.
            for (int i = 0; i < 50 && ! juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists(); ++i)
                juce::Thread::sleep (100);
            if (candidate->waitForExit (0) == -1 && juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists())
            {
                // Keeping the candidate ends the loop. One that is not kept is killed when it goes
                // out of scope, before the next number is tried.
                screen = std::move (candidate);
                display = ":" + juce::String (number);
            }
        }
        ASSERT_NE (screen, nullptr) << "no screen of its own";
        extraEnvironment.set ("DISPLAY", display);
    }

    void TearDown() override
    {
        if (screen != nullptr)
        {
            // Asked to end this way, Xvfb can remove its socket and lock file, which would
            // otherwise block the number for later runs. If it does not end in time, the
            // destructor of Process kills it.
            screen->signal (SIGTERM);
            screen->waitForExit (5000);
        }
    }

    std::unique_ptr<Process> start (juce::StringArray arguments = {})
    {
        // The program's path becomes the first argument, which is also the path that gets
        // executed.
        arguments.insert (0, standaloneApp());
        juce::StringPairArray env = extraEnvironment;
        env.set ("HOME", home.get().getFullPathName());
        // The empty value removes the variable, so the program falls back to .config below HOME,
        // where appData points.
        env.set ("XDG_CONFIG_HOME", "");
        // The caller has to hold on to the result, as dropping it kills the program.
        return std::make_unique<Process> (arguments, env, log);
    }

    // Looks for the window every 200 ms and returns an empty string when none has appeared in
    // time.
    juce::String waitForWindow (int timeoutMs = 15000)
    {
        juce::String window;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (window.isEmpty() && juce::Time::getMillisecondCounter() < end)
        {
            juce::Thread::sleep (200);
            window = findWindow (display);
        }
        return window;
    }

    // Waits for the title, which follows the kit once the program has settled.
    juce::String waitForTitle (const juce::String& window, const juce::String& expected)
    {
        // Tries up to 50 times with 100 ms between tries, and returns the title last read, so that
        // a failed comparison shows what was there.
        juce::String title;
        for (int i = 0; i < 50 && title != expected; ++i)
        {
            // A window found early may be one the framework replaced: look it up again.
            const auto current = i == 0 ? window : findWindow (display);
            title = windowTitle (display, current);
            juce::Thread::sleep (100);
        }
        return title;
    }

    // Waits until the program's window (looked up again each time, as the framework may replace it)
    // stands where expected; the geometry last read.
    juce::String waitForPosition (const juce::String& position)
    {
        juce::String geometry;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) vantor::test::slowBuildMs (5000);
        for (;;)
        {
            geometry = run ({ "env", "DISPLAY=" + display, "xdotool", "getwindowgeometry", findWindow (display) });
            // The deadline is checked after reading, so the geometry is read at least once and the
            // last reading is there for the failure message.
            if (geometry.contains ("Position: " + position) || juce::Time::getMillisecondCounter() >= end)
                return geometry;
            juce::Thread::sleep (100);
        }
    }

    // Asks the program to end and returns its exit status. The tests expect 0, which shows an
    // orderly end and not a death by the signal.
    int quit (Process& p)
    {
        p.signal (SIGTERM);
        return p.waitForExit (15000);
    }
};

// Conversions run without a display and never reach the window's devices.
TEST (StandaloneConversion, UsageStatusAndConversionWithoutADisplay)
{
    vantor::test::ScopedTempFolder home;
    const auto log = home / "conversion.log";
    const juce::File factoryKit (juce::String (VANTOR_BUILD_DIR) + "/data/Factory Kits/Verir 808.vantor");
    ASSERT_TRUE (factoryKit.existsAsFile());
    juce::StringPairArray env;
    env.set ("HOME", home.get().getFullPathName());
    // Removes DISPLAY from the child, so the conversion cannot depend on a screen even when the
    // tests run on a desktop.
    env.set ("DISPLAY", "");

    // The status tells the failures apart: 2 for wrong usage, 1 when the kit cannot be loaded, 3
    // when it cannot be saved. The save fails because no ordinary file can be created in /proc.
    // The last case also shows that another option may come before "--convert".
    const struct
    {
        juce::StringArray arguments;
        int status;
        const char* logged;
        bool converted;
    } cases[] = {
        { { "--convert", "a" }, 2, "Usage --convert [source] [destination] [creator]", false },
        { { "--convert" }, 2, "Usage --convert [source] [destination] [creator]", false },
        { { "--convert", (home / "none.vantor").getFullPathName(), (home / "out.vantor").getFullPathName() }, 1, "Error loading kit", false },
        { { "--convert", factoryKit.getFullPathName(), "/proc/out.vantor" }, 3, "Error saving kit", false },
        { { "--crash-handler", "--convert", factoryKit.getFullPathName(), (home / "out.vantor").getFullPathName(), "Someone" }, 0, "", true },
    };

    for (const auto& c : cases)
    {
        // The log is appended to and the output path is reused, so both are removed to keep one
        // case from passing on what another left.
        log.deleteFile();
        (home / "out.vantor").deleteFile();
        auto arguments = c.arguments;
        arguments.insert (0, standaloneApp());
        Process p (arguments, env, log);
        ASSERT_TRUE (p.started());
        EXPECT_EQ (p.waitForExit (60000), c.status) << arguments.joinIntoString (" ");
        EXPECT_TRUE (log.loadFileAsString().contains (c.logged)) << log.loadFileAsString();
        EXPECT_EQ ((home / "out.vantor").existsAsFile(), c.converted) << arguments.joinIntoString (" ");
        // No window, so no saved state.
        EXPECT_FALSE ((home / ".config/Vantor/SavedState").exists());
    }
}

// Four runs in one home, whose order matters: the first writes a state, the second restores an
// edited copy of it, the third finds a lock and puts that state aside, and the fourth applies
// mappings on top of what the third saved.
TEST_F (StandaloneProgram, SavedStateAcrossRunsAndItsQuarantine)
{
    const auto savedState = appData.getChildFile ("SavedState");
    const auto settingsFile = appData.getChildFile ("VantorStandalone.settings");
    {
        auto p = start();
        const auto window = waitForWindow();
        ASSERT_TRUE (window.isNotEmpty()) << log.loadFileAsString();
        // An empty home has no state to restore, so the program opens with this kit.
        EXPECT_EQ (waitForTitle (window, "Vantor " + enDash + " Verir 808"), "Vantor " + enDash + " Verir 808");
        // The kit's samples load and are analysed first, so the state is a settled one.
        juce::Thread::sleep (3000);
        EXPECT_EQ (quit (*p), 0);
    }
    ASSERT_TRUE (savedState.existsAsFile());
    // A lock still present after an orderly end would send the state to quarantine at the next
    // start.
    EXPECT_FALSE (appData.getChildFile ("SaveState.lock").exists());
    auto document = juce::parseXML (savedState);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("vantor"));
    auto* kit = document->getChildByName ("state") != nullptr ? document->getChildByName ("state")->getChildByName ("kit") : nullptr;
    ASSERT_NE (kit, nullptr);
    EXPECT_EQ (kit->getStringAttribute ("label"), "Verir 808");
    auto settings = juce::parseXML (settingsFile);
    ASSERT_NE (settings, nullptr);
    EXPECT_NE (settings->toString().indexOf ("windowX"), -1);

    // The next run restores it, at the place the settings name.
    kit->setAttribute ("label", "Restored Kit");
    ASSERT_TRUE (document->writeTo (savedState));
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    {
        // The file is written when this object is destroyed, so the block has to end before the
        // program starts and reads it.
        juce::PropertiesFile placed (settingsFile, options);
        placed.setValue ("windowX", 120);
        placed.setValue ("windowY", 90);
    }
    {
        auto p = start();
        const auto window = waitForWindow();
        ASSERT_TRUE (window.isNotEmpty());
        EXPECT_EQ (waitForTitle (window, "Vantor " + enDash + " Restored Kit"), "Vantor " + enDash + " Restored Kit");
        const auto geometry = waitForPosition ("120,90");
        EXPECT_TRUE (geometry.contains ("Position: 120,90")) << geometry;
        EXPECT_EQ (quit (*p), 0);
    }

    // A lock left by a run that died: the state is put aside and the banner says so.
    ASSERT_TRUE (appData.getChildFile ("SaveState.lock").create());
    // Earlier runs wrote to the same log, so it is cleared to make sure the message found below
    // comes from this run.
    log.deleteFile();
    {
        auto p = start();
        const auto window = waitForWindow();
        ASSERT_TRUE (window.isNotEmpty());
        // With its state put aside, the program opens the same kit as in the first run.
        EXPECT_EQ (waitForTitle (window, "Vantor " + enDash + " Verir 808"), "Vantor " + enDash + " Verir 808");
        EXPECT_TRUE (appData.getChildFile ("SavedState.quarantine").existsAsFile());
        EXPECT_FALSE (appData.getChildFile ("SaveState.lock").exists());
        EXPECT_TRUE (log.loadFileAsString().contains ("\"SavedState.quarantine\"")) << log.loadFileAsString();
        EXPECT_EQ (quit (*p), 0);
    }
    // The edited label proves that the quarantined file is the state that was about to be
    // restored, and not one saved later.
    EXPECT_TRUE (juce::parseXML (appData.getChildFile ("SavedState.quarantine"))->toString().contains ("Restored Kit"));

    // Mappings on the command line come after the restored state, which would otherwise replace
    // them, and they are no longer the named preset's.
    const auto mappingFile = home / "mine.xml";
    mappingFile.replaceWithText ("<vantorMappingPreset version=\"0\" name=\"Mine\"><mapping>"
                                 "<triggerMap><item midiNote=\"60\" slot=\"3\"/></triggerMap></mapping></vantorMappingPreset>");
    ASSERT_TRUE (savedState.existsAsFile());
    {
        // The second "--mapping" has no path after it. It must be reported without keeping the
        // first from being applied.
        auto p = start ({ "--mapping", mappingFile.getFullPathName(), "--mapping" });
        ASSERT_TRUE (waitForWindow().isNotEmpty());
        juce::Thread::sleep (1000);
        EXPECT_EQ (quit (*p), 0);
    }
    EXPECT_TRUE (log.loadFileAsString().contains ("Missing mappings path"));
    const auto state = juce::parseXML (savedState);
    ASSERT_NE (state, nullptr);
    auto* mapping = state->getChildByName ("state") != nullptr ? state->getChildByName ("state")->getChildByName ("mapping") : nullptr;
    ASSERT_NE (mapping, nullptr);
    EXPECT_FALSE (mapping->hasAttribute ("preset"));
    ASSERT_NE (mapping->getChildByName ("triggerMap"), nullptr);
    // The preset file holds one entry, for note 60, so a count of 1 shows that it replaced the
    // previous map and was not added to it.
    EXPECT_EQ (mapping->getChildByName ("triggerMap")->getNumChildElements(), 1);
}

// The z key in the running program plays pad 0: the sound is recorded from a dummy JACK server.
TEST_F (StandaloneProgram, KeyZPlaysPadZero)
{
    if (! haveTool ("jackd") || ! haveTool ("jack_rec"))
        GTEST_SKIP() << "needs jackd and jack_rec";

    // The process id keeps this server apart from those of other test runs and from one the user
    // may have running.
    const auto server = "vantortest" + juce::String (::getpid());
    juce::StringPairArray jackEnv;
    jackEnv.set ("HOME", home.get().getFullPathName());
    jackEnv.set ("JACK_DEFAULT_SERVER", server);
    // The dummy driver needs no sound hardware, so the test also runs on machines without any.
    Process jackd ({ "/usr/bin/jackd", "-n", server, "-d", "dummy", "-r", "44100", "-p", "512" }, jackEnv, home / "jackd.log");
    ASSERT_TRUE (jackd.started());
    juce::Thread::sleep (1500);

    // Must come before start(), which copies these entries. It makes the program connect to the
    // test's own server.
    extraEnvironment.set ("JACK_DEFAULT_SERVER", server);
    auto p = start();
    const auto window = waitForWindow();
    ASSERT_TRUE (window.isNotEmpty()) << log.loadFileAsString();
    EXPECT_FALSE (log.loadFileAsString().contains ("No audio device")) << log.loadFileAsString();
    juce::Thread::sleep (1500); // the key listener comes 500 ms after the editor

    const auto recording = home / "out.wav";
    // Records the program's two outputs for four seconds and then ends by itself. It starts well
    // before the key is pressed, so the file opens with silence to compare against.
    Process recorder ({ "/usr/bin/jack_rec", "-f", recording.getFullPathName(), "-d", "4", "Vantor:out_1", "Vantor:out_2" },
                      jackEnv, home / "rec.log");
    juce::Thread::sleep (2000);
    // XTEST events go to whichever window has the focus, so the window must have it before the key
    // goes down.
    run ({ "env", "DISPLAY=" + display, "xdotool", "windowfocus", "--sync", window });
    // Real key events (XTEST) to the focused window; events sent to a window are not key state.
    run ({ "env", "DISPLAY=" + display, "xdotool", "keydown", "z" });
    juce::Thread::sleep (200);
    run ({ "env", "DISPLAY=" + display, "xdotool", "keyup", "z" });
    EXPECT_EQ (recorder.waitForExit (15000), 0) << (home / "rec.log").loadFileAsString();

    // Ctrl+Y fills the screen with the window, a pad being selected or not.
    run ({ "env", "DISPLAY=" + display, "xdotool", "key", "ctrl+y" });
    const auto geometry = waitForPosition ("0,0");
    EXPECT_TRUE (geometry.contains ("Position: 0,0")) << geometry;
    EXPECT_EQ (quit (*p), 0);
    // The server is stopped after the program and the recorder, so neither loses its connection
    // while still working.
    jackd.signal (SIGTERM);
    jackd.waitForExit (5000);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (recording));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    // Silence at first (the recorder's start lags, so only its first half second counts), the kick later.
    const int keyAt = juce::roundToInt (0.5 * reader->sampleRate);
    EXPECT_LT (audio.getMagnitude (0, 0, keyAt), 0.001f);
    EXPECT_GT (audio.getMagnitude (0, keyAt, audio.getNumSamples() - keyAt), 0.05f);
}

} // namespace
