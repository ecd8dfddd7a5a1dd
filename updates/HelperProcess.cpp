/*
 * Starts a program, reports its exit code through polling and reaps children nobody waits for any
 * more. A started child's pid stays in the object until poll() sees it end or release(), also run
 * by the destructor, moves it to a process-wide list behind a mutex. That list is swept without
 * blocking on each start() and release(), so a released child that ends stays a zombie until the
 * next such call in any instance.
 */
#include "updates/HelperProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
std::mutex releasedLock;
std::vector<pid_t>& released()
{
    static std::vector<pid_t> pids;
    return pids;
}
} // namespace

HelperProcess::~HelperProcess()
{
    release();
}

bool HelperProcess::start (const juce::StringArray& arguments)
{
    collectReleased();
    if (arguments.isEmpty() || ! juce::File::isAbsolutePath (arguments[0]))
        return false;

    std::vector<std::string> storage;
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());
    // The argument pointers are taken only after storage is complete: growing the vector would
    // move its strings and leave earlier pointers dangling.
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    // The child starts with no signal blocked and default handlers, whatever the host did.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    const int result = ::posix_spawn (&child, storage[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (result != 0)
        return false;
    pid = child;
    started = true;
    return true;
}

std::optional<int> HelperProcess::poll()
{
    if (pid == 0)
        return std::nullopt;

    int status = 0;
    const auto r = ::waitpid (pid, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR))
        return std::nullopt;

    // Once reaped, the pid may be reused by the system, so it is forgotten at once; the code is
    // therefore returned by one call only.
    pid = 0;
    if (r < 0 || ! WIFEXITED (status))
        return failedBySignal;

    const int code = WEXITSTATUS (status);
    return code == 255 ? -1 : code;
}

void HelperProcess::release()
{
    if (pid == 0)
        return;
    {
        // The lock ends with this block because collectReleased() takes the same non-recursive
        // mutex.
        const std::lock_guard<std::mutex> lock (releasedLock);
        released().push_back (pid);
    }
    pid = 0;
    collectReleased();
}

void HelperProcess::collectReleased()
{
    const std::lock_guard<std::mutex> lock (releasedLock);
    auto& pids = released();
    for (auto it = pids.begin(); it != pids.end();)
    {
        int status = 0;
        const auto r = ::waitpid (*it, &status, WNOHANG);
        // Zero means still running, so the entry stays; any other result drops it.
        it = (r == 0) ? it + 1 : pids.erase (it);
    }
}
