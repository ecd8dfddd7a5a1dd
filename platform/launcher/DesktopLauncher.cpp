/*
 * Opens files and web addresses and reveals files by running desktop command-line programs. The
 * public calls check their target, build argument vectors and hand them to launch(), which runs
 * them on a detached thread until one succeeds. A true result therefore means that the target was
 * accepted and the work started, not that a program succeeded.
 */
#include "platform/launcher/DesktopLauncher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <fcntl.h>
#include <thread>

extern char** environ;

namespace
{
bool isWebUrl (const juce::String& text)
{
    const auto url = juce::URL (text);
    return (text.startsWith ("http://") || text.startsWith ("https://")) && url.getDomain().isNotEmpty();
}
} // namespace

DesktopLauncher::DesktopLauncher (Runner runnerToUse) : runner (std::move (runnerToUse)) {}

bool DesktopLauncher::openInSystem (const juce::String& target)
{
    if (isWebUrl (target))
    {
        launch ({ makeOpenCommand (target) });
        return true;
    }

    if (! juce::File::isAbsolutePath (target) || ! juce::File (target).exists())
        return false;

    launch ({ makeOpenCommand (juce::File (target).getFullPathName()) });
    return true;
}

bool DesktopLauncher::revealFile (const juce::File& file)
{
    if (file == juce::File() || ! file.exists())
        return false;

    // The second command is the fallback: it runs only if gdbus exits with a status other than 0,
    // for example when its timeout ends.
    launch ({ makeRevealCommand (file), makeOpenCommand (file.getParentDirectory().getFullPathName()) });
    return true;
}

DesktopLauncher::Command DesktopLauncher::makeOpenCommand (const juce::String& target)
{
    // Targets are absolute paths or web URLs, so none can be read as an option.
    jassert (target.startsWithChar ('/') || target.startsWith ("http"));
    return { "xdg-open", target.toStdString() };
}

DesktopLauncher::Command DesktopLauncher::makeRevealCommand (const juce::File& file)
{
    // The URI holds no quote or backslash, so it cannot leave its GVariant string.
    const auto items = "['" + makeFileUri (file) + "']";
    return { "gdbus", "call", "--session",
             "--dest", "org.freedesktop.FileManager1",
             "--object-path", "/org/freedesktop/FileManager1",
             "--method", "org.freedesktop.FileManager1.ShowItems",
             "--timeout", std::to_string (revealTimeoutSeconds),
             items.toStdString(), "" };
}

// Works on the UTF-8 bytes, not the characters: a space (0x20) becomes %20, and "é" becomes
// %C3%A9.
juce::String DesktopLauncher::makeFileUri (const juce::File& file)
{
    static const char* const hex = "0123456789ABCDEF";
    const auto path = file.getFullPathName();

    juce::String uri ("file://");
    for (auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        // Unsigned, because a negative char would give a negative index into hex for bytes from
        // 0x80 up.
        const auto c = (unsigned char) *p;
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                || c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved)
            uri << (char) c;
        else
            uri << '%' << hex[c >> 4] << hex[c & 15];
    }

    return uri;
}

int DesktopLauncher::run (const Command& command)
{
    if (command.empty())
        return 127;

    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back (const_cast<char*> (argument.c_str()));
    // posix_spawnp finds the end of the arguments by this null pointer. The other pointers refer
    // to the strings in command, which outlives the call.
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

    pid_t pid = 0;
    const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (spawned != 0)
        return 127;

    int status = 0;
    while (waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return 127;

    // A program ended by a signal has no exit status; 128 stands for that and, being non-zero,
    // lets launch() go on to the next command.
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128;
}

// The thread gets its own copy of runner, as it may still be running after this launcher is gone.
void DesktopLauncher::launch (std::vector<Command> commands)
{
    // The worker waits for each program, so none is left as a zombie and the message thread never blocks.
    std::thread ([runToUse = runner, commands = std::move (commands)]
                 {
                     for (const auto& command : commands)
                         if (runToUse (command) == 0)
                             return;
                 })
        .detach();
}
