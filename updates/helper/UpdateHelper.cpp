/*
 * Checks that an installer may run, starts it, waits for it and turns its end into an exit code
 * for the parent. run does the checks in order and changes the file's mode only once no instance
 * is registered. Failures of its own steps come back as failed.
 */
#include "updates/helper/UpdateHelper.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace UpdateHelper
{
std::string instancesFolder()
{
    const char* tmp = std::getenv ("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp.
    std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    // "/var/tmp//" becomes "/var/tmp"; a lone "/" is kept.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + instancesFolderName;
}

bool hasEntries (const std::string& folder)
{
    // A folder that cannot be opened counts as having no entries.
    DIR* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return false;

    bool any = false;
    while (auto* entry = ::readdir (dir))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
        {
            any = true;
            break;
        }
    ::closedir (dir);
    return any;
}

int exitCodeForInstallerStatus (int status)
{
    if (WIFSIGNALED (status))
    {
        const int sig = WTERMSIG (status);
        // An installer ended by an interrupt, terminate or hangup signal counts as canceled, any
        // other signal as failed.
        return (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) ? canceled : failed;
    }
    if (! WIFEXITED (status))
        return failed;

    // An installer's 1 is reported as 2, because 1 from the helper means that registered instances
    // are running.
    switch (WEXITSTATUS (status))
    {
        case 0: return completed;
        case 1:
        case 2: return programsToClose;
        case 255: return canceled;
        default: return failed;
    }
}

int run (const std::vector<std::string>& arguments)
{
    if (arguments.size() != 3 || arguments[1] != prepareArgument || arguments[2].empty() || arguments[2][0] != '/')
        return failed;

    const auto& installer = arguments[2];

    // Only a regular file of this user's, reached without a link, is run.
    struct stat info {};
    // lstat does not follow a link in the last path component, so such a link fails the regular
    // file test.
    if (::lstat (installer.c_str(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::getuid())
        return failed;

    if (hasEntries (instancesFolder()))
        return instancesRunning;

    // The owner gets full access and everyone else none: 0644 becomes 0700.
    if (::chmod (installer.c_str(), (info.st_mode & 0700) | 0700) != 0)
        return failed;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    char* argv[] = { const_cast<char*> (installer.c_str()), nullptr };
    pid_t pid = 0;
    const int spawned = ::posix_spawn (&pid, installer.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return failed;

    int status = 0;
    // A signal can interrupt the wait, which is then repeated.
    while (::waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return failed;

    return exitCodeForInstallerStatus (status);
}
} // namespace UpdateHelper
