/*
 * Shares one inotify thread among the folder subscriptions of the process and merges bursts of
 * changes into single callbacks. create() gets or makes the hub and registers with it; the hub's
 * thread then waits, marks the subscribers an event concerns and calls those whose burst is over.
 * The subscriber maps and burst fields are guarded by the hub's lock, which is also held during
 * callbacks. Subscriptions own the hub through shared pointers, so the thread ends when the last
 * owner lets go.
 */
#include "platform/inotify/FolderWatchSubscription.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/inotify/DirectoryWatch.h"

namespace
{
// Changes closer together than this belong to one burst.
constexpr juce::uint32 burstQuietMs = 30;
// A steady stream of changes is still reported this often.
constexpr juce::uint32 burstMaxMs = 1000;
} // namespace

// Known to the process only through a weak pointer, so it lives just as long as someone holds a
// shared one.
class FolderWatchHub : public juce::Thread
{
public:
    FolderWatchHub() : juce::Thread ("FSListener")
    {
        running = watch.isOpen() && startThread();
    }

    // The thread sleeps in poll without a timeout while nothing is pending, so the exit flag alone
    // would not be noticed; wake() ends that sleep before the join.
    ~FolderWatchHub() override
    {
        signalThreadShouldExit();
        watch.wake();
        stopThread (1000);
    }

    // The hub of the process, made when there is none.
    static std::shared_ptr<FolderWatchHub> acquire()
    {
        const std::lock_guard<std::mutex> guard (instanceLock());
        auto hub = instance().lock();
        if (hub == nullptr)
        {
            hub = std::make_shared<FolderWatchHub>();
            instance() = hub;
        }
        return hub;
    }

    static std::shared_ptr<FolderWatchHub> current()
    {
        const std::lock_guard<std::mutex> guard (instanceLock());
        return instance().lock();
    }

    bool add (FolderWatchSubscription& subscription, const juce::File& folder, juce::String& error)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! running)
        {
            error = watch.getOpenError().isNotEmpty() ? watch.getOpenError() : juce::String ("folder watch thread not running");
            return false;
        }

        // The lock is held from before this call until the subscriber is stored. The thread may
        // already read events for the new id, but it needs the lock to deliver them and so finds
        // the subscriber.
        const int id = watch.addWatch (folder, error);
        if (id < 0)
            return false;

        subscription.watch = id;
        subscription.watching = true;
        subscribers[id].insert (&subscription);
        return true;
    }

    // Taking the lock waits for a running callback to finish, so none runs after this returns. For
    // the same reason a callback must not create or destroy a subscription: the mutex is not
    // recursive.
    void remove (FolderWatchSubscription& subscription)
    {
        const std::lock_guard<std::mutex> guard (lock);
        pending.erase (&subscription);

        const auto found = subscribers.find (subscription.watch);
        if (found == subscribers.end())
            return;

        found->second.erase (&subscription);
        if (found->second.empty())
        {
            watch.removeWatch (found->first);
            subscribers.erase (found);
        }
    }

    int getNumWatches()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int) subscribers.size();
    }

    void run() override
    {
        std::vector<DirectoryWatch::Event> events;

        while (! threadShouldExit())
        {
            events.clear();
            if (! watch.wait (nextTimeout(), events))
                return;

            const std::lock_guard<std::mutex> guard (lock);
            const auto now = juce::Time::getMillisecondCounter();

            for (const auto& event : events)
                deliver (event, now);

            for (auto it = pending.begin(); it != pending.end();)
            {
                auto* s = *it;
                // Differences of the unsigned counter stay right when it wraps. With a change
                // every 20 ms the 30 ms quiet time is never reached, and the second test reports
                // once 1000 ms have passed since burstStart.
                if (now - s->lastChange >= burstQuietMs || now - s->burstStart >= burstMaxMs)
                {
                    s->pending = false;
                    it = pending.erase (it);
                    if (! threadShouldExit() && s->onChange != nullptr)
                        s->onChange();
                }
                else
                {
                    ++it;
                }
            }
        }
    }

private:
    static std::mutex& instanceLock()
    {
        static std::mutex m;
        return m;
    }

    static std::weak_ptr<FolderWatchHub>& instance()
    {
        static std::weak_ptr<FolderWatchHub> hub;
        return hub;
    }

    static bool concerns (const FolderWatchSubscription& s, const juce::String& name)
    {
        // A change without a name (the folder itself) may concern the entry too.
        return s.entryName.isEmpty() || name.isEmpty() || name == s.entryName;
    }

    void mark (FolderWatchSubscription& s, juce::uint32 now)
    {
        if (! s.pending)
        {
            s.pending = true;
            // Set by the first change only, so later ones cannot push the 1000 ms limit back.
            s.burstStart = now;
            pending.insert (&s);
        }
        s.lastChange = now;
    }

    void deliver (const DirectoryWatch::Event& event, juce::uint32 now)
    {
        // Lost events may have concerned anybody.
        if (event.watch < 0)
        {
            for (auto& [id, set] : subscribers)
                for (auto* s : set)
                    mark (*s, now);
            return;
        }

        const auto found = subscribers.find (event.watch);
        if (found == subscribers.end())
            return; // a watch removed a moment ago

        if (event.ended)
        {
            // The folder went away: its subscribers stay silent from now on.
            for (auto* s : found->second)
            {
                s->watching = false;
                // With watch at -1, the later remove() finds no entry and does not touch an id the
                // kernel has dropped.
                s->watch = -1;
                s->pending = false;
                pending.erase (s);
            }
            subscribers.erase (found);
            return;
        }

        for (auto* s : found->second)
            if (concerns (*s, event.name))
                mark (*s, now);
    }

    int nextTimeout()
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (pending.empty())
            return -1;

        const auto now = juce::Time::getMillisecondCounter();
        juce::uint32 wait = burstMaxMs;
        for (const auto* s : pending)
        {
            // jmin caps the elapsed time first, so an overdue subscriber gives 0 rather than a
            // wrapped unsigned value. A last change 10 ms ago in a burst begun 200 ms ago gives 20
            // and 800, so the wait is 20 ms.
            const auto quietLeft = burstQuietMs - juce::jmin (burstQuietMs, now - s->lastChange);
            const auto burstLeft = burstMaxMs - juce::jmin (burstMaxMs, now - s->burstStart);
            wait = juce::jmin (wait, quietLeft, burstLeft);
        }
        return (int) wait;
    }

    DirectoryWatch watch;
    bool running = false;
    std::mutex lock;
    std::map<int, std::set<FolderWatchSubscription*>> subscribers;
    std::set<FolderWatchSubscription*> pending;
};

std::unique_ptr<FolderWatchSubscription> FolderWatchSubscription::create (const juce::File& folder, const juce::String& entryName,
                                                                         std::function<void()> onChange, juce::String& error)
{
    std::unique_ptr<FolderWatchSubscription> subscription (new FolderWatchSubscription());
    // The fields are filled in before add(), as the hub's thread may use them as soon as the lock
    // is free.
    subscription->entryName = entryName;
    subscription->onChange = std::move (onChange);
    subscription->hub = FolderWatchHub::acquire();

    if (! subscription->hub->add (*subscription, folder, error))
        return nullptr;

    return subscription;
}

FolderWatchSubscription::~FolderWatchSubscription()
{
    // The hub drops its raw pointer while this object is still whole. Releasing the member
    // afterwards may destroy the hub and join its thread.
    if (hub != nullptr)
        hub->remove (*this);
}

int FolderWatchSubscription::getNumWatchedFolders()
{
    const auto hub = FolderWatchHub::current();
    return hub != nullptr ? hub->getNumWatches() : 0;
}
