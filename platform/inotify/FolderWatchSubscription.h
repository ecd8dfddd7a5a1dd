#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <juce_core/juce_core.h>

class FolderWatchHub;

// The process's folder watching: one inotify instance and one thread ("FSListener") for every
// watcher, with one watch per folder shared by all who watch it and removed with the last.
// Changes are merged per subscriber: its callback runs on the hub's thread once a burst has
// been quiet for 30 ms, or after 1 s of steady changes, and never after its subscription is gone.
class FolderWatchSubscription
{
public:
    ~FolderWatchSubscription();

    // Watches the folder; with an entry name, only changes of that entry (and changes that name
    // no entry) count. Null with a reason when the folder cannot be watched.
    static std::unique_ptr<FolderWatchSubscription> create (const juce::File& folder, const juce::String& entryName,
                                                           std::function<void()> onChange, juce::String& error);

    // False once the folder has gone: nothing more is reported.
    bool isWatching() const { return watching.load(); }

    // Tests: inotify watches held by the process's hub now (0 without one).
    static int getNumWatchedFolders();

private:
    friend class FolderWatchHub;
    FolderWatchSubscription() = default;

    std::shared_ptr<FolderWatchHub> hub;
    int watch = -1;
    juce::String entryName;
    std::function<void()> onChange;
    std::atomic<bool> watching { false };

    // Guarded by the hub's lock.
    bool pending = false;
    juce::uint32 burstStart = 0, lastChange = 0;

    JUCE_DECLARE_NON_COPYABLE (FolderWatchSubscription)
};
