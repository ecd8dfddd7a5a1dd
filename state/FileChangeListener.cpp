/*
 * A background thread waits for directory events, merges each burst and triggers an async update,
 * which then fires `changed`. A folder is watched directly, a single file through its parent
 * folder with the events filtered by name. When the path is neither, or the watch does not open,
 * no thread is started and isWatching returns false.
 */
#include "state/FileChangeListener.h"

#include "engine/core/LogLine.h"
#include "platform/inotify/DirectoryWatch.h"

namespace
{
// Changes closer together than this belong to one burst.
constexpr int burstQuietMs = 30;
// A steady stream of changes is still reported this often.
constexpr int burstMaxMs = 1000;
} // namespace

class FileChangeListener::Impl : public Object, public juce::Thread
{
public:
    explicit Impl (FileChangeListener* ownerToUse)
        : juce::Thread ("FSListener " + ownerToUse->getPath().getFullPathName()), owner (ownerToUse)
    {
        const auto& path = owner->getPath();
        juce::String error;

        if (path.isDirectory())
        {
            fileMode = false;
            if (! watch.open (path, error))
                VANTOR_LOG (0) << "invalid handle value:" << error;
        }
        else if (path != juce::File() && path.existsAsFile())
        {
            fileMode = true;
            // Event names are compared with this bare file name, not with a full path.
            watchedName = path.getFileName();
            if (! watch.open (path.getParentDirectory(), error))
                VANTOR_LOG (0) << "invalid handle value:" << error;
        }

        if (watch.isOpen())
            startThread();
    }

    ~Impl() override
    {
        watch.wake();
        signalThreadShouldExit();
        stopThread (1000);
    }

    juce::String getTypeName() const override { return "Impl"; }

    void run() override
    {
        std::vector<juce::String> names;

        while (! threadShouldExit())
        {
            names.clear();
            if (! watch.wait (names))
                return;

            if (! concerns (names))
                continue;

            // Let the burst settle so that one write of many blocks is one change.
            const auto start = juce::Time::getMillisecondCounter();
            // Each further event starts a new 30 ms wait, so events every 20 ms keep the loop
            // going for about 1000 ms and then still give one update. Names gathered here are not
            // filtered, since a relevant event has already been seen. The unsigned subtraction
            // keeps the elapsed time right when the millisecond counter wraps.
            while (! threadShouldExit() && (int) (juce::Time::getMillisecondCounter() - start) < burstMaxMs)
            {
                names.clear();
                if (! watch.waitFor (burstQuietMs, names))
                    break;
            }

            if (! threadShouldExit())
                owner->triggerAsyncUpdate();
        }
    }

private:
    bool concerns (const std::vector<juce::String>& names) const
    {
        if (! fileMode)
            return true;

        // An event without a name (the folder itself, or lost events after a queue overflow) may concern the file.
        for (const auto& name : names)
            if (name == watchedName || name.isEmpty())
                return true;

        return false;
    }

    FileChangeListener* owner;
    DirectoryWatch watch;
    bool fileMode = false;
    juce::String watchedName;
};

FileChangeListener::FileChangeListener (const juce::File& pathToWatch)
    : path (pathToWatch), impl (std::make_unique<Impl> (this))
{
}

FileChangeListener::~FileChangeListener()
{
    // The thread has to end first: it calls triggerAsyncUpdate on this object, so an update
    // cancelled while it still ran could be posted again.
    impl.reset();
    cancelPendingUpdate();
}

bool FileChangeListener::isWatching() const
{
    return impl != nullptr && impl->isThreadRunning();
}

void FileChangeListener::handleAsyncUpdate()
{
    changed.fire();
}
