#include "platform/inotify/DirectoryWatch.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

std::atomic<bool> DirectoryWatch::simulateWatchLimit { false };

namespace
{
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
}

DirectoryWatch::~DirectoryWatch()
{
    if (notifyFd >= 0)
        ::close (notifyFd);
    if (wakeFd >= 0)
        ::close (wakeFd);
}

bool DirectoryWatch::open (const juce::File& folder, juce::String& error)
{
    if (wakeFd < 0)
    {
        error = "Error creating exit handle: " + systemError();
        return false;
    }

    if (simulateWatchLimit.load())
    {
        error = "inotify watch limit reached";
        return false;
    }

    notifyFd = ::inotify_init1 (IN_CLOEXEC | IN_NONBLOCK);
    if (notifyFd < 0)
    {
        error = "inotify_init1: " + systemError();
        return false;
    }

    watchId = ::inotify_add_watch (notifyFd, folder.getFullPathName().toRawUTF8(), watchedEvents);
    if (watchId < 0)
    {
        error = "inotify_add_watch: " + systemError();
        ::close (notifyFd);
        notifyFd = -1;
        return false;
    }

    return true;
}

int DirectoryWatch::poll (int timeoutMs)
{
    pollfd fds[2] = { { notifyFd, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };

    for (;;)
    {
        const int result = ::poll (fds, 2, timeoutMs);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return -1;
        if ((fds[1].revents & POLLIN) != 0)
            return -1;
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return -1;
        return (fds[0].revents & POLLIN) != 0 ? 1 : 0;
    }
}

bool DirectoryWatch::drain (std::vector<juce::String>& names)
{
    alignas (inotify_event) char buffer[4096];

    for (;;)
    {
        const auto length = ::read (notifyFd, buffer, sizeof (buffer));
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return true; // EAGAIN: nothing more queued

        for (ssize_t offset = 0; offset + (ssize_t) sizeof (inotify_event) <= length;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
            offset += (ssize_t) sizeof (inotify_event) + (ssize_t) event->len;

            if ((event->mask & IN_IGNORED) != 0)
            {
                // The folder went away: the watch is over.
                watchId = -1;
                return false;
            }

            if (event->len > 0)
                names.push_back (juce::String (juce::CharPointer_UTF8 (event->name)));
            else
                names.push_back ({});
        }
    }
}

bool DirectoryWatch::wait (std::vector<juce::String>& names)
{
    if (! isOpen())
        return false;

    const int ready = poll (-1);
    if (ready <= 0)
        return false;

    return drain (names);
}

bool DirectoryWatch::waitFor (int timeoutMs, std::vector<juce::String>& names)
{
    if (! isOpen())
        return false;

    if (poll (timeoutMs) <= 0)
        return false;

    return drain (names) && ! names.empty();
}

void DirectoryWatch::wake()
{
    if (wakeFd >= 0)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
    }
}
