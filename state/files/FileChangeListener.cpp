/*
 * Connects a folder watch to the `changed` signal: the watch's callback triggers an async update,
 * and handleAsyncUpdate() fires the signal. Impl picks the watch when it is constructed and never
 * tries again.
 */
#include "state/files/FileChangeListener.h"

#include "engine/core/LogLine.h"
#include "platform/inotify/FolderWatchSubscription.h"

class FileChangeListener::Impl : public Object
{
public:
    explicit Impl (FileChangeListener* owner)
    {
        const auto& path = owner->getPath();
        juce::String error;
        // Holds a bare pointer to the owner, so the subscription must end before the owner does.
        auto notify = [owner] { owner->triggerAsyncUpdate(); };

        if (path.isDirectory())
            subscription = FolderWatchSubscription::create (path, {}, notify, error);
        else if (path != juce::File() && path.existsAsFile())
            subscription = FolderWatchSubscription::create (path.getParentDirectory(), path.getFileName(), notify, error);
        else
            return;

        // A failed watch is only logged; the listener stays usable and isWatching() returns false.
        if (subscription == nullptr)
            VANTOR_LOG (0) << "invalid handle value:" << error;
    }

    juce::String getTypeName() const override { return "Impl"; }

    bool isWatching() const { return subscription != nullptr && subscription->isWatching(); }

private:
    std::unique_ptr<FolderWatchSubscription> subscription;
};

// `path` is declared before `impl`, so it is already set when Impl's constructor reads it.
FileChangeListener::FileChangeListener (const juce::File& pathToWatch)
    : path (pathToWatch), impl (std::make_unique<Impl> (this))
{
}

FileChangeListener::~FileChangeListener()
{
    // After this no change is reported, so the pending update is the last.
    impl.reset();
    cancelPendingUpdate();
}

bool FileChangeListener::isWatching() const
{
    return impl != nullptr && impl->isWatching();
}

void FileChangeListener::handleAsyncUpdate()
{
    changed.fire();
}
