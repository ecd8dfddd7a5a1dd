/*
 * Wraps an inotify descriptor and an eventfd so that one thread can sleep in wait() until folder
 * changes, a timeout or wake() ends it. wait() polls both descriptors, and drain() turns the
 * queued kernel records into Event values that carry the watch id given out by addWatch(). If
 * either descriptor cannot be made, openError keeps the reason and addWatch() and wait() fail from
 * then on.
 */
#include "platform/inotify/DirectoryWatch.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/text/Utf8Text.h"

std::atomic<bool> DirectoryWatch::simulateWatchLimit { false };

namespace
{
// IN_ONLYDIR is a flag rather than an event: it makes inotify_add_watch fail for a path that is
// not a folder.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE
                                        | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

juce::String systemError()
{
    return juce::String (::strerror (errno));
}
} // namespace

DirectoryWatch::DirectoryWatch()
{
    wakeFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
    {
        openError = "Error creating exit handle: " + systemError();
        return;
    }

    notifyFd = ::inotify_init1 (IN_CLOEXEC | IN_NONBLOCK);
    if (notifyFd < 0)
        openError = "inotify_init1: " + systemError();
}

DirectoryWatch::~DirectoryWatch()
{
    if (notifyFd >= 0)
        ::close (notifyFd);
    if (wakeFd >= 0)
        ::close (wakeFd);
}

int DirectoryWatch::addWatch (const juce::File& folder, juce::String& error)
{
    if (! isOpen())
    {
        error = openError;
        return -1;
    }

    if (simulateWatchLimit.load())
    {
        error = "inotify watch limit reached";
        return -1;
    }

    const int watch = ::inotify_add_watch (notifyFd, folder.getFullPathName().toRawUTF8(), watchedEvents);
    if (watch < 0)
        error = "inotify_add_watch: " + systemError();
    return watch;
}

void DirectoryWatch::removeWatch (int watch)
{
    if (notifyFd >= 0 && watch >= 0)
        ::inotify_rm_watch (notifyFd, watch);
}

void DirectoryWatch::drain (std::vector<Event>& events)
{
    // Aligned because the bytes are read in place as inotify_event. One record takes at most the
    // header plus a 256-byte name, so 4096 bytes have room for at least one.
    alignas (inotify_event) char buffer[4096];

    for (;;)
    {
        const auto length = ::read (notifyFd, buffer, sizeof (buffer));
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return; // EAGAIN: nothing more queued

        for (ssize_t offset = 0; offset + (ssize_t) sizeof (inotify_event) <= length;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
            // Moves on before the name is checked, so the continue below cannot visit the same
            // record again. len includes the padding after the name, hence the strnlen.
            offset += (ssize_t) sizeof (inotify_event) + (ssize_t) event->len;

            Event e;
            e.watch = (event->mask & IN_Q_OVERFLOW) != 0 ? -1 : event->wd;
            e.ended = (event->mask & IN_IGNORED) != 0;
            if (event->len > 0)
            {
                // An entry whose name is no UTF-8 text is one no listing shows: its change concerns nobody.
                const auto size = ::strnlen (event->name, event->len);
                if (! Utf8Text::isValid (event->name, size))
                    continue;
                e.name = juce::String::fromUTF8 (event->name, (int) size);
            }
            events.push_back (std::move (e));
        }
    }
}

bool DirectoryWatch::wait (int timeoutMs, std::vector<Event>& events)
{
    if (! isOpen())
        return false;

    pollfd fds[2] = { { notifyFd, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };

    for (;;)
    {
        const int result = ::poll (fds, 2, timeoutMs);
        if (result < 0 && errno == EINTR)
            continue;
        // A wake-up wins over changes that are ready at the same time: they stay undrained in the
        // kernel's queue.
        if (result < 0 || (fds[1].revents & POLLIN) != 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return false;
        break;
    }

    if ((fds[0].revents & POLLIN) != 0)
        drain (events);
    return true;
}

void DirectoryWatch::wake()
{
    if (wakeFd >= 0)
    {
        // Nothing reads the eventfd back, so it stays readable and each later wait() returns false
        // at once. A write refused because the counter is full changes nothing, as the descriptor
        // is readable by then.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
    }
}
