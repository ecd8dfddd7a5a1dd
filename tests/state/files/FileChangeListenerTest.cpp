/*
 * Changes real files in temporary folders and counts how often a listener reports them. Reports
 * arrive through the message loop, so tests pump it: pumpUntil waits for an expected call, and
 * pumpFor gives an unwanted one time to show up. Listeners can watch a folder or a single file,
 * and those on the same folder share one watch, whose number FolderWatchSubscription reports. The
 * last test reads events straight from DirectoryWatch, without a listener or message loop.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/core/LogLine.h"
#include "platform/inotify/DirectoryWatch.h"
#include "platform/inotify/FolderWatchSubscription.h"
#include "state/files/FileChangeListener.h"
#include "support/TestEnvironment.h"

using vantor::test::pumpFor;
using vantor::test::pumpUntil;
using vantor::test::ScopedTempFolder;

namespace
{
// Counts the listener's reports. The connected callback holds this object's address, so a Counter
// must not be copied or moved, and must outlive any message pumping during which its listener can
// still report.
struct Counter
{
    explicit Counter (FileChangeListener& listener)
    {
        listener.changed.connect ([this] { ++calls; });
    }
    int calls = 0;
};
} // namespace

TEST (FileChangeListenerThreaded, ManyQuickWritesInAFolderAreOneChange)
{
    ScopedTempFolder temp;
    FileChangeListener listener (temp.get());
    ASSERT_TRUE (listener.isWatching());
    Counter counter (listener);

    const auto file = temp / "take.wav";
    for (int i = 0; i < 100; ++i)
    {
        juce::FileOutputStream out (file);
        // Opening an existing file for output places the position at its end, so going back to 0
        // makes each round overwrite the same four bytes instead of growing the file.
        out.setPosition (0);
        out.writeInt (i);
    }

    EXPECT_TRUE (pumpUntil ([&] { return counter.calls > 0; }, 3000));
    // Keeps pumping after the first call, so that a second report for the same burst of writes
    // would be counted.
    pumpFor (400);
    EXPECT_EQ (counter.calls, 1);

    (temp / "another.wav").create();
    // A later change is reported on its own, so gathering the burst has not stopped the listener.
    EXPECT_TRUE (pumpUntil ([&] { return counter.calls == 2; }, 3000));
}

TEST (FileChangeListenerThreaded, FileModeIgnoresSiblingsAndSeesRenamesOntoTheName)
{
    ScopedTempFolder temp;
    const auto watched = temp / "kit.vantor";
    ASSERT_TRUE (watched.replaceWithText ("one"));
    FileChangeListener listener (watched);
    ASSERT_TRUE (listener.isWatching());
    Counter counter (listener);

    ASSERT_TRUE ((temp / "other.vantor").replaceWithText ("sibling"));
    // The new content is written under a neighbouring name, which must not count as a change to
    // the watched file. Only the rename below touches the watched name, as when a program saves by
    // replacing a file.
    ASSERT_TRUE ((temp / "kit.vantor.part").replaceWithText ("new"));
    pumpFor (400);
    EXPECT_EQ (counter.calls, 0);

    ASSERT_TRUE ((temp / "kit.vantor.part").moveFileTo (watched));
    EXPECT_TRUE (pumpUntil ([&] { return counter.calls == 1; }, 3000));
}

TEST (FileChangeListenerThreaded, StopsWithinASecond)
{
    ScopedTempFolder temp;
    // Held by pointer so that its destruction alone can be timed.
    auto listener = std::make_unique<FileChangeListener> (temp.get());
    ASSERT_TRUE (listener->isWatching());
    pumpFor (50);

    const auto start = juce::Time::getMillisecondCounter();
    listener.reset();
    // Unsigned subtraction gives the right span even if the millisecond counter wraps around in
    // between.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);
}

TEST (FileChangeListener, UnwatchablePathsStaySilent)
{
    ScopedTempFolder temp;
    {
        FileChangeListener missing (temp / "not-there");
        EXPECT_FALSE (missing.isWatching());
        // Braces are needed here: with parentheses around juce::File() the line would declare a
        // function instead of an object.
        FileChangeListener empty { juce::File() };
        EXPECT_FALSE (empty.isWatching());
    }

    // A watch that the per-user limits refuse is logged and reports nothing.
    LogLine::Capture capture;
    // The flag is shared by the whole process, so it is set only while this one listener is
    // constructed and put back at once, before any other watch is opened.
    DirectoryWatch::simulateWatchLimit = true;
    FileChangeListener limited (temp.get());
    DirectoryWatch::simulateWatchLimit = false;
    EXPECT_FALSE (limited.isWatching());
    EXPECT_EQ (capture.linesContaining ("invalid handle value:").size(), 1u);

    // Connecting to a listener that watches nothing is allowed; it simply never calls back.
    Counter counter (limited);
    (temp / "x.wav").create();
    pumpFor (200);
    EXPECT_EQ (counter.calls, 0);
}

TEST (FileChangeListenerThreaded, ListenersOfAFolderShareItsWatchUntilTheLastGoes)
{
    ScopedTempFolder temp;
    const auto watched = temp / "kick.wav";
    ASSERT_TRUE (watched.replaceWithText ("one"));

    auto folderListener = std::make_unique<FileChangeListener> (temp.get());
    FileChangeListener fileListener (watched);
    ASSERT_TRUE (folderListener->isWatching());
    ASSERT_TRUE (fileListener.isWatching());
    // One listener was given the folder and the other a file in it, yet only one folder is
    // counted, as the file is watched through its parent.
    EXPECT_EQ (FolderWatchSubscription::getNumWatchedFolders(), 1);

    Counter folderCalls (*folderListener), fileCalls (fileListener);
    ASSERT_TRUE ((temp / "snare.wav").replaceWithText ("x"));
    EXPECT_TRUE (pumpUntil ([&] { return folderCalls.calls == 1; }, 3000));
    pumpFor (200);
    EXPECT_EQ (fileCalls.calls, 0); // a sibling changed, not the file

    // The other listener's going leaves the folder watched for the file.
    folderListener.reset();
    // The count stays at one because the file's listener still uses the watch.
    EXPECT_EQ (FolderWatchSubscription::getNumWatchedFolders(), 1);
    ASSERT_TRUE (watched.replaceWithText ("two"));
    EXPECT_TRUE (pumpUntil ([&] { return fileCalls.calls == 1; }, 3000));
}

TEST (FileChangeListenerThreaded, AFolderThatGoesAwayEndsOnlyItsOwnWatch)
{
    ScopedTempFolder temp;
    const auto doomed = temp / "doomed";
    const auto kept = temp / "kept";
    ASSERT_TRUE (doomed.createDirectory());
    ASSERT_TRUE (kept.createDirectory());
    FileChangeListener doomedListener (doomed), keptListener (kept);
    Counter keptCalls (keptListener);

    ASSERT_TRUE (doomed.deleteRecursively());
    // The listener learns of the deletion through an event, so its state changes only after some
    // pumping.
    EXPECT_TRUE (pumpUntil ([&] { return ! doomedListener.isWatching(); }, 3000));
    EXPECT_TRUE (keptListener.isWatching());
    ASSERT_TRUE (kept.getChildFile ("a.wav").replaceWithText ("x"));
    EXPECT_TRUE (pumpUntil ([&] { return keptCalls.calls == 1; }, 3000));
}

TEST (DirectoryWatch, EntriesNamedInNoTextAreNotReported)
{
    ScopedTempFolder temp;
    DirectoryWatch watch;
    ASSERT_TRUE (watch.isOpen());
    juce::String error;
    const int id = watch.addWatch (temp.get(), error);
    // A negative id means the watch was not added, and error then holds the reason shown with the
    // failure.
    ASSERT_GE (id, 0) << error;

    // Over-long forms, as another system's Latin-1 name reads; then a name that is text.
    const auto folder = temp.get().getFullPathName().toStdString();
    for (const auto& name : { std::string ("/\xc1\xa9\xc1\xa9\xc1\xa9\xc1\xa9\xc1\xa9\xc1\xa9\xc1\xa9\xc1\xa9.wav"), std::string ("/kick.wav") })
    {
        // The raw C call is used because the first name is not valid UTF-8 and has to reach the
        // file system byte for byte.
        std::FILE* file = std::fopen ((folder + name).c_str(), "w");
        ASSERT_NE (file, nullptr);
        std::fclose (file);
    }

    juce::StringArray names;
    std::vector<DirectoryWatch::Event> events;
    // The readable name is created last, so once it is seen the events of the unreadable one have
    // come up too. At most 20 waits of 100 ms each keep a failure to about two seconds.
    for (int i = 0; i < 20 && ! names.contains ("kick.wav"); ++i)
    {
        events.clear();
        ASSERT_TRUE (watch.wait (100, events));
        for (const auto& e : events)
        {
            EXPECT_EQ (e.watch, id);
            names.add (e.name);
        }
    }
    // Creating, writing and closing one file can give several events with the same name, so
    // repeats are dropped before the exact comparison.
    names.removeDuplicates (false);
    EXPECT_EQ (names.joinIntoString ("|"), "kick.wav");
}
