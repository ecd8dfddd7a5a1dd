/*
 * Tests the way of an update from its URL to the Downloads folder or to the installer helper. The
 * first tests check naming, progress, digest and copying on their own. The others use a fixture
 * that serves a payload from a local HTTP server, shows a message viewer in an overlay host and
 * installs a shell script as the helper. A test starts the download through the viewer's button,
 * pumps messages until a label appears or the dialog closes, and then inspects the files left
 * behind. The script leaves files in the install folder that tell the tests what it was given.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <juce_cryptography/juce_cryptography.h>

#include "LocalHttpServer.h"
#include "UpdateFixtures.h"
#include "engine/core/LogLine.h"
#include "platform/registry/Registry.h"
#include "support/TestEnvironment.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/OverlayModalDialog.h"
#include "ui/toolkit/TestOverlayHost.h"
#include "ui/toolkit/ToolkitFixtures.h"
#include "updates/UpdateDownloadFiles.h"
#include "updates/UpdateInstallerLauncher.h"
#include "updates/UpdateInstallerRunner.h"
#include "updates/UpdateMessageViewer.h"

namespace
{
using vantor::test::LocalHttpServer;

// A given file name wins over the URL, and of either only the last segment counts, with both kinds
// of slash as separators. When no usable name is left, the result is "VantorUpdate" plus the
// extension of the URL's last segment: ".." with setup.bin gives "VantorUpdate.bin", "dir/" with
// setup.tar.gz gives "VantorUpdate.gz", and a URL ending in a slash adds no extension.
TEST (UpdateDownloadFiles, NamesTheFileAfterItsLastSegment)
{
    const struct
    {
        const char* url;
        const char* fileName;
        const char* expected;
    } cases[] = {
        { "https://files.example/dl/setup.bin", "", "setup.bin" },
        { "https://files.example/dl/setup.bin?token=a/b", "", "setup.bin" },
        { "setup.bin", "", "setup.bin" },
        { "https://files.example/dl/setup.bin", "Vantor 2.1.2.bin", "Vantor 2.1.2.bin" },
        { "https://files.example/dl/setup.bin", "../../.config/autostart/x.desktop", "x.desktop" },
        { "https://files.example/dl/setup.bin", "C:\\Users\\x\\setup.exe", "setup.exe" },
        { "https://files.example/dl/setup.bin", "..", "VantorUpdate.bin" },
        { "https://files.example/dl/setup.bin", "a/.", "VantorUpdate.bin" },
        { "https://files.example/dl/", "", "VantorUpdate" },
        { "https://files.example/dl/..", "", "VantorUpdate" },
        { "https://files.example/dl/setup.tar.gz", "dir/", "VantorUpdate.gz" },
    };

    // Only paths are compared, so this folder need not exist.
    const juce::File downloads ("/home/someone/Downloads");
    for (const auto& c : cases)
    {
        const UpdateQuery::Download download { c.url, "", "", c.fileName, "" };
        EXPECT_EQ (UpdateDownloadFiles::fileNameFor (download), c.expected) << c.url << " " << c.fileName;
        EXPECT_EQ (UpdateDownloadFiles::targetFor (download, downloads), downloads.getChildFile (c.expected));
    }
}

TEST (UpdateDownloadFiles, ProgressWithoutALengthIsIndeterminate)
{
    // A total of zero or less means the length is unknown and gives -1. Otherwise the value is the
    // fraction done, capped at 1: 150 of 100 gives 1.0, not 1.5.
    const struct
    {
        juce::int64 downloaded, total;
        double value;
    } cases[] = { { 0, -1, -1.0 }, { 5000, 0, -1.0 }, { 0, 100, 0.0 }, { 50, 100, 0.5 }, { 150, 100, 1.0 } };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateMessageViewer::progressValue (c.downloaded, c.total), c.value) << c.downloaded << "/" << c.total;
}

TEST (UpdateDownloadFiles, AnUnreadableFileHasNoDigest)
{
    vantor::test::ScopedTempFolder folder;
    const auto file = folder / "setup.bin";
    file.replaceWithText ("abc");
    EXPECT_EQ (UpdateDownloadFiles::sha256Of (file), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A failure is reported as an empty string, which can't be confused with a digest; an empty
    // file would still have one.
    EXPECT_EQ (UpdateDownloadFiles::sha256Of (folder / "missing"), "");
    EXPECT_EQ (UpdateDownloadFiles::sha256Of (folder.get()), "");
}

TEST (UpdateDownloadFiles, CopiesOnlyToANewFileAndLeavesNoneWhenItStops)
{
    vantor::test::ScopedTempFolder folder;
    const auto source = folder / "download.bin";
    juce::MemoryBlock content (200000);
    // The bytes run 1, 14, 27 and so on, wrapping at 256, so lost or shifted bytes show up in the
    // comparison.
    for (size_t i = 0; i < content.getSize(); ++i)
        content[i] = (char) (i * 13 + 1);
    ASSERT_TRUE (source.replaceWithData (content.getData(), content.getSize()));
    const auto taken = folder / "taken.bin";
    // Stands for a file that was there before the copy and has to survive it.
    taken.replaceWithText ("the user's");

    const struct
    {
        const char* what;
        juce::File from, to;
        bool stop, copied;
    } cases[] = {
        { "a new file", source, folder / "copy.bin", false, true },
        { "an existing file", source, taken, false, false },
        { "asked to stop", source, folder / "stopped.bin", true, false },
        { "an unreadable source", folder / "missing.bin", folder / "never.bin", false, false },
        { "a folder as source", folder.get(), folder / "folder.bin", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The last argument is a callback that says whether to stop; here it gives the same answer
        // throughout, so the stopped case is stopped from the start.
        EXPECT_EQ (UpdateDownloadFiles::copyToNewFile (c.from, c.to, [&c] { return c.stop; }), c.copied);
        juce::MemoryBlock copy;
        if (c.copied)
        {
            ASSERT_TRUE (c.to.loadFileAsData (copy));
            EXPECT_EQ (copy, content);
        }
        else if (c.to != taken)
            EXPECT_FALSE (c.to.exists());
    }
    // A failed copy removes what it made itself, but not a file that already had the name.
    EXPECT_EQ (taken.loadFileAsString(), "the user's");
}

// Gives lower-case hex, the form in which the viewer accepts a checksum; the upper-case form is
// refused in a test below.
juce::String sha256 (const juce::MemoryBlock& data)
{
    return juce::SHA256 (data.getData(), data.getSize()).toHexString();
}

// The mask keeps the permission bits and drops the file type, so a private folder yields 0700. A
// failed stat yields -1, which equals no mode.
int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

// A download from the local server into an isolated Downloads folder, with a fake update helper
// in the install location that records its arguments and exits with the code it is given.
struct DownloadFixture : ::testing::Test
{
    DownloadFixture()
    {
        const char* previous = std::getenv ("TMPDIR");
        // Copied into a string because the setenv that follows may invalidate the pointer from
        // getenv.
        oldTmp = previous != nullptr ? previous : "";
        ::setenv ("TMPDIR", tmp.get().getFullPathName().toRawUTF8(), 1);

        // The standard XDG file that names the user's folders; it places Downloads under HOME.
        juce::File (std::getenv ("XDG_CONFIG_HOME")).getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");

        payload.setSize (300000);
        // A varying pattern, so a truncated or shifted transfer doesn't compare equal by chance.
        for (size_t i = 0; i < payload.getSize(); ++i)
            payload[i] = (char) (i * 7 + 3);
        LocalHttpServer::Response file;
        file.body = payload;
        file.contentType = "application/octet-stream";
        server.route ("/dl/setup.bin", file);

        // The script writes its own path and its arguments one per line in brackets, and the mode
        // of the folder that holds the installer. The arguments go to a temporary name and are
        // moved to "args" at the end, so that file is complete as soon as it exists. "mode" is
        // written early and shows that the helper has started. A file "hold" makes it wait for
        // "release" and then leave "done". A file "code" sets the exit code, which is 0 without
        // it.
        const auto helper = install / "VantorUpdateHelper";
        helper.replaceWithText ("#!/bin/sh\n"
                                "dir=$(dirname \"$0\")\n"
                                "printf '[%s]\\n' \"$0\" \"$@\" > \"$dir/args.tmp\"\n"
                                "stat -c %a \"$(dirname \"$2\")\" > \"$dir/mode\"\n"
                                "if [ -f \"$dir/hold\" ]; then while [ ! -f \"$dir/release\" ]; do sleep 0.05; done; touch \"$dir/done\"; fi\n"
                                "mv \"$dir/args.tmp\" \"$dir/args\"\n"
                                "exit $(cat \"$dir/code\" 2>/dev/null || echo 0)\n",
                                false, false, "\n");
        helper.setExecutePermission (true);

        juce::LookAndFeel::setDefaultLookAndFeel (&lf);
    }

    ~DownloadFixture() override
    {
        // The dialog is closed and pending messages are handled while the look and feel, the
        // server and the folders still exist.
        host.dismissModalDialog (true);
        vantor::test::pumpFor (20);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        ::setenv ("TMPDIR", oldTmp.toRawUTF8(), 1);
    }

    juce::File downloads() const { return vantor::test::TestEnvironment::home().getChildFile ("Downloads"); }

    // The checksum is computed from the payload, so an unchanged record passes the check; tests
    // spoil single fields to make it fail.
    UpdateQuery::Download record (const juce::String& action = {}) const
    {
        return { server.url ("/dl/setup.bin"), sha256 (payload), "sig", "", action };
    }

    // Shows a message viewer for the record and presses "Download".
    UpdateMessageViewer& startDownload (const UpdateQuery::Download& download)
    {
        auto viewer = std::make_unique<UpdateMessageViewer> ("https://vantor.example/m/1", juce::StringArray());
        viewer->setDownload (download);
        // Taken before the viewer moves into the dialog, which the host then owns. The reference
        // returned is good only until that dialog is closed.
        auto& shown = *viewer;
        host.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (viewer)));
        shown.getDownloadButton().triggerClick();
        // triggerClick posts the click as a message, so the loop has to run once before the
        // download has started.
        vantor::test::pumpFor (1);
        return shown;
    }

    // Null when no dialog is shown or its panel is something other than a message viewer.
    UpdateMessageViewer* shownViewer() const
    {
        auto* dialog = const_cast<vantor::test::TestOverlayHost&> (host).getModalDialog();
        return dialog != nullptr ? dynamic_cast<UpdateMessageViewer*> (dialog->getPanel()) : nullptr;
    }

    bool waitForLabel (const juce::String& text, int timeoutMs = 10000)
    {
        // The viewer is looked up again on each pass, since the dialog can close during the wait
        // and a kept reference would dangle.
        return vantor::test::pumpUntil ([&] { return shownViewer() != nullptr && shownViewer()->getLabel().getText() == text; }, timeoutMs);
    }

    juce::StringArray helperArguments() const
    {
        juce::StringArray lines;
        lines.addLines ((install / "args").loadFileAsString());
        lines.removeEmptyStrings();
        for (auto& line : lines)
            line = line.substring (1, line.length() - 1);
        return lines;
    }

    // The order matters. install comes before registry, which takes its path, and host comes last,
    // so whatever it still shows is destroyed before the server, the look and feel and the
    // folders.
    vantor::test::ScopedTempFolder tmp, install;
    juce::String oldTmp;
    const Registry::ScopedOverride registry { "InstallLocation=" + install.get().getFullPathName() + "\n" };
    vantor::test::ScopedFakeDesktop desktop { true };
    vantor::test::RecordingLauncher launcher;
    vantor::test::ScopedFakePageView pages;
    LookAndFeel lf;
    LocalHttpServer server;
    juce::MemoryBlock payload;
    vantor::test::TestOverlayHost host;
};

TEST_F (DownloadFixture, SavesIntoDownloadsWithoutReplacingAFile)
{
    ASSERT_FALSE (downloads().exists()) << "the folder is made when missing";

    // Both rounds download the same record. The second finds setup.bin taken and has to pick a
    // numbered name.
    for (const auto* expected : { "setup.bin", "setup(2).bin" })
    {
        auto& viewer = startDownload (record());
        EXPECT_EQ (viewer.getLabel().getText(), "Downloading");
        EXPECT_EQ (viewer.getCloseButton().getButtonText(), "Cancel");
        EXPECT_EQ (viewer.getHeight(), UpdateMessageViewer::downloadingHeight);
        EXPECT_EQ (viewer.getPageView(), nullptr);

        // Copied now, because the viewer is destroyed when the dialog closes and the path is
        // needed after that.
        const auto temporary = viewer.getTemporaryFile();
        // Until it is moved, the download sits in a folder only its owner can enter, outside
        // Downloads.
        EXPECT_EQ (modeOf (temporary.getParentDirectory()), 0700);
        EXPECT_FALSE (temporary.isAChildOf (downloads()));

        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return host.getModalDialog() == nullptr; }, 10000)) << "closes once moved";
        const auto target = downloads().getChildFile (expected);
        juce::MemoryBlock saved;
        ASSERT_TRUE (target.loadFileAsData (saved)) << expected;
        EXPECT_EQ (saved, payload);
        ASSERT_FALSE (launcher.revealed.empty());
        EXPECT_EQ (launcher.revealed.back(), target);
        vantor::test::pumpFor (20);
        EXPECT_FALSE (temporary.getParentDirectory().exists()) << "the private folder goes with the viewer";
    }
    // Exactly the two finished files, so no partial or temporary one was left beside them.
    EXPECT_EQ (downloads().getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (DownloadFixture, AFailedDownloadLeavesNoFile)
{
    auto upper = record();
    // The right digest in the wrong case: the comparison is exact, so it counts as a mismatch.
    upper.sha256 = upper.sha256.toUpperCase();
    auto missing = record();
    // No route exists for this path, so the server answers 404.
    missing.url = server.url ("/dl/gone.bin");
    auto unreachable = record();
    // A port on this machine where the test starts no server, so the connection itself fails.
    unreachable.url = "http://127.0.0.1:9/setup.bin";

    const struct
    {
        const char* what;
        UpdateQuery::Download download;
        const char* message;
    } cases[] = {
        { "an upper-case checksum", upper, "Download checksums don't match" },
        { "a status other than 200", missing, "Download failed" },
        { "no server", unreachable, "Download failed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& viewer = startDownload (c.download);
        const auto temporary = viewer.getTemporaryFile();
        ASSERT_TRUE (waitForLabel (c.message));
        EXPECT_EQ (viewer.getCloseButton().getButtonText(), "Close");
        EXPECT_EQ (viewer.getHeight(), UpdateMessageViewer::messageHeight);
        EXPECT_FALSE (viewer.getProgressBar().isVisible());
        // The file is already gone when the message appears, while its folder stays until the
        // viewer is dismissed.
        EXPECT_FALSE (temporary.exists());
        host.dismissModalDialog (false);
        vantor::test::pumpFor (20);
        EXPECT_FALSE (temporary.getParentDirectory().exists());
    }
    // Either outcome is fine, no folder at all or an empty one.
    EXPECT_FALSE (downloads().exists() && downloads().getNumberOfChildFiles (juce::File::findFiles) > 0);
    EXPECT_TRUE (launcher.revealed.empty());
}

TEST_F (DownloadFixture, CancellingStopsTheTransferAndLeavesNoFile)
{
    LocalHttpServer::Response slow;
    slow.body = payload;
    // Far longer than the test should take, so the transfer is certain to be pending when it is
    // cancelled.
    slow.delayMs = 20000;
    server.route ("/dl/setup.bin", slow);

    auto& viewer = startDownload (record());
    const auto temporary = viewer.getTemporaryFile();
    // The server records a request before it starts the delay, so from here on the client is
    // waiting for an answer.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return server.countRequests ("/dl/setup.bin") == 1; }));

    const auto start = juce::Time::getMillisecondCounter();
    viewer.getCloseButton().triggerClick();
    vantor::test::pumpFor (20);
    // Cancelling has to interrupt the wait: a close that sat out the answer would take about 20
    // seconds.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);
    EXPECT_EQ (host.getModalDialog(), nullptr);
    EXPECT_FALSE (temporary.exists());
    EXPECT_FALSE (downloads().getChildFile ("setup.bin").exists());
}

TEST_F (DownloadFixture, HandsTheVerifiedCopyToTheHelperAndShowsItsAnswer)
{
    // TMPDIR points at tmp, so the files created here are what the viewer finds as running
    // instances.
    const auto instances = tmp / "VantorInstances";

    // The helper's exit code selects the message. Codes 1 and 2 ask the user to close applications
    // and show the instance list; the other codes used here end with a plain message.
    const struct
    {
        int code;
        juce::StringArray entries;
        const char* label;
        const char* button;
        int rows;
    } cases[] = {
        { 0, {}, "Update completed", "Close", 0 },
        { 255, {}, "Update canceled", "Close", 0 },
        { 7, {}, "Update failed", "Close", 0 },
        { 1, { "Vantor.lnk", "Vantor Standalone.desktop" }, "Please close the following applications to complete the installation", "Ok", 2 },
        { 2, {}, "Please close all applications running Vantor", "Ok", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        // Clears what the previous case left, so neither old instances nor old arguments can
        // satisfy this one.
        instances.deleteRecursively();
        for (const auto& entry : c.entries)
            instances.getChildFile (entry).create();
        (install / "code").replaceWithText (juce::String (c.code));
        (install / "args").deleteFile();

        auto& viewer = startDownload (record ("install_update"));
        ASSERT_TRUE (waitForLabel (c.label));
        EXPECT_EQ (viewer.getCloseButton().getButtonText(), c.button);
        EXPECT_TRUE (viewer.getCloseButton().isEnabled());
        EXPECT_FALSE (viewer.getProgressBar().isVisible());

        const auto arguments = helperArguments();
        // The script's own path, the command and the installer's path.
        ASSERT_EQ (arguments.size(), 3);
        EXPECT_EQ (arguments[0], (install / "VantorUpdateHelper").getFullPathName());
        EXPECT_EQ (arguments[1], "/PREPARE");
        const juce::File copy (arguments[2]);
        // The helper gets a second file beside the download, not the download itself, and its
        // extension is kept.
        EXPECT_NE (copy, viewer.getTemporaryFile());
        EXPECT_EQ (copy.getParentDirectory(), viewer.getTemporaryFile().getParentDirectory());
        EXPECT_EQ (copy.getFileExtension(), ".bin");
        // Written by the helper while it ran, so it shows the folder was private at the moment the
        // installer was used.
        EXPECT_EQ ((install / "mode").loadFileAsString().trim(), "700");
        EXPECT_FALSE (copy.exists()) << "the helper is done with it";

        EXPECT_EQ (viewer.getInstanceList().isVisible(), c.code == 1 || c.code == 2);
        EXPECT_EQ (viewer.getInstanceList().getNumRows(), c.rows);
        if (c.code == 1 || c.code == 2)
        {
            juce::StringArray names;
            for (int i = 0; i < viewer.getInstanceList().getNumRows(); ++i)
                names.add (viewer.getInstanceList().getRowName (i));
            // Sorted because the test doesn't depend on the order in which the list finds the
            // files.
            names.sort (false);
            // Row names lose the extension: "Vantor.lnk" is shown as "Vantor".
            EXPECT_EQ (names, c.code == 1 ? juce::StringArray ("Vantor", "Vantor Standalone") : juce::StringArray());
            // The list needs 15 + 40 + 25 = 80 px around it, and the panel doesn't get lower than
            // it was during the download.
            EXPECT_EQ (viewer.getHeight(), juce::jmax (UpdateMessageViewer::downloadingHeight, 15 + 40 + 25 + viewer.getInstanceList().getPreferredHeight()));
        }
        else
        {
            EXPECT_EQ (viewer.getHeight(), UpdateMessageViewer::messageHeight);
        }
        host.dismissModalDialog (false);
        vantor::test::pumpFor (20);
    }
    EXPECT_FALSE (downloads().exists() && downloads().getNumberOfChildFiles (juce::File::findFiles) > 0) << "an installer never reaches Downloads";
}

TEST_F (DownloadFixture, WithoutTheHelperTheUpdateFails)
{
    (install / "VantorUpdateHelper").deleteFile();
    // Must exist before the download starts, or the line logged on the way would be missed.
    LogLine::Capture log;
    auto& viewer = startDownload (record ("install_update"));
    ASSERT_TRUE (waitForLabel ("Update failed"));
    EXPECT_TRUE (viewer.getCloseButton().isEnabled());
    EXPECT_EQ (log.linesContaining ("Update helper not found!").size(), 1u);

    // Nothing to copy for the helper: a failure, not a helper started on a missing file.
    host.dismissModalDialog (true);
    // This viewer never had a download and isn't shown in the host, so launchInstaller is called
    // directly and its own label is watched.
    UpdateMessageViewer empty ("https://vantor.example/m/1", {});
    empty.launchInstaller();
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return empty.getLabel().getText() == "Update failed"; }));
    EXPECT_EQ (log.linesContaining ("Couldn't copy downloaded file").size(), 1u);
}

TEST_F (DownloadFixture, ClosingWhileTheHelperRunsLeavesItRunning)
{
    (install / "hold").create();
    auto& viewer = startDownload (record ("install_update"));
    // The script writes "mode" just before it looks for "hold", so at this point the helper has
    // been started and is about to wait.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return (install / "mode").existsAsFile(); }, 10000));
    EXPECT_EQ (viewer.getLabel().getText(), "Preparing Installation...");
    EXPECT_FALSE (viewer.getCloseButton().isEnabled());

    // Escape or a click beside the panel while the helper works.
    const auto start = juce::Time::getMillisecondCounter();
    // The Close button is disabled, so the dialog is dismissed through the host, as those gestures
    // would do.
    host.dismissModalDialog (false);
    vantor::test::pumpFor (20);
    // Closing must not wait for the helper, which stays on hold until "release" is created below.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);

    (install / "release").create();
    // The script creates "done" only after it has seen "release", so a helper killed with the
    // viewer would never get there.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return (install / "done").existsAsFile(); }, 10000)) << "the helper was not killed";
}

TEST_F (DownloadFixture, TheInstallerIsCopiedOffTheMessageThread)
{
    // A first hand-over leaves the viewer with its verified download.
    (install / "code").replaceWithText ("0");
    auto& viewer = startDownload (record ("install_update"));
    ASSERT_TRUE (waitForLabel ("Update completed"));
    (install / "args").deleteFile();

    // The download becomes a pipe the test fills late: a copy made on the message thread would
    // hold launchInstaller until then.
    const auto download = viewer.getTemporaryFile();
    ASSERT_TRUE (download.deleteFile());
    // Opening a pipe for reading blocks until a writer opens it, which holds up whichever thread
    // makes the copy.
    ASSERT_EQ (::mkfifo (download.getFullPathName().toRawUTF8(), 0600), 0);
    constexpr int fillAfterMs = 1500;
    const auto fill = [&] {
        juce::Thread::sleep (fillAfterMs);
        // Opened only once a reader is there, and given up after a while, so the test never hangs.
        int fd = -1;
        // A non-blocking open for writing fails while the pipe has no reader. With 10 ms between
        // tries, 1000 tries give up after about 10 seconds.
        for (int tries = 0; fd < 0 && tries < 1000; ++tries)
            if ((fd = ::open (download.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
                juce::Thread::sleep (10);
        if (fd < 0)
            return;
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
        // The descriptor is blocking again by now, so a full pipe makes write wait for the reader.
        // A write may take only part of the data, hence the loop; the close that follows gives the
        // reader its end of file.
        for (size_t done = 0; done < payload.getSize();)
        {
            const auto n = ::write (fd, static_cast<const char*> (payload.getData()) + done, payload.getSize() - done);
            // If the reader goes away, write fails here instead of ending the process, because
            // LocalHttpServer's constructor ignores SIGPIPE.
            if (n <= 0)
                break;
            done += (size_t) n;
        }
        ::close (fd);
    };
    // Joins in its destructor, so an assertion that leaves the test early doesn't destroy a
    // running thread. It is declared after download, which the thread uses by reference, and so is
    // joined before that goes.
    struct Joined
    {
        std::thread thread;
        ~Joined() { thread.join(); }
    } writer { std::thread (fill) };

    const auto start = juce::Time::getMillisecondCounter();
    viewer.launchInstaller();
    const auto took = juce::Time::getMillisecondCounter() - start;
    // The limit is 750 ms, half the time before the pipe is filled, so a call that waited for the
    // data can't pass.
    EXPECT_LT (took, (juce::uint32) fillAfterMs / 2);
    EXPECT_EQ (viewer.getLabel().getText(), "Preparing Installation...");

    // The pipe delivers the same payload, so the copy matches the checksum and the second
    // hand-over succeeds too.
    ASSERT_TRUE (waitForLabel ("Update completed", 15000));
    const auto arguments = helperArguments();
    ASSERT_EQ (arguments.size(), 3);
    EXPECT_EQ (juce::File (arguments[2]).getParentDirectory(), download.getParentDirectory());
    EXPECT_FALSE (juce::File (arguments[2]).exists()) << "the helper is done with it";
}

TEST_F (DownloadFixture, TheRunnerRefusesACopyThatChangedAfterTheCheck)
{
    // Stands for a copy altered after the download was verified: its text doesn't hash to the
    // payload's checksum given to the runner below.
    const auto copy = tmp / "installer.bin";
    copy.replaceWithText ("not what was verified");
    LogLine::Capture log;

    // Used without a viewer, so the runner's own check of the copy is the one under test.
    UpdateInstallerLauncher::Runner runner (copy.getFullPathName(), "sig", sha256 (payload));
    bool finished = false;
    runner.finished.connect ([&] { finished = true; });
    runner.startThread();
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return finished; }));

    // A value of its own tells a refused start apart from an exit code of the helper.
    EXPECT_EQ (runner.getExitCode(), UpdateInstallerLauncher::Runner::notStarted);
    // The script writes "mode" early and "args" at its end, so with both missing it didn't run
    // even in part.
    EXPECT_FALSE ((install / "args").exists() || (install / "mode").exists()) << "the helper never started";
    EXPECT_EQ (log.linesContaining ("Installer copy doesn't match its checksum").size(), 1u);
}

} // namespace
