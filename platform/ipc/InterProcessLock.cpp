/*
 * Lets processes exclude each other with flock on a file in the application-data folder. enter()
 * opens the file and retries a non-blocking lock until the timeout; fd is set only while the lock
 * is held, and exit() or the destructor gives it back. The file itself is left in place.
 */
#include "platform/ipc/InterProcessLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "engine/core/LogLine.h"
#include "platform/folders/UserFolders.h"

namespace
{
// Lock names come from file names; keep them one plain file name.
juce::String lockFileName (const juce::String& name)
{
    // "a/b" becomes "a_b", and ".." becomes "_..", so the name cannot lead out of the folder.
    auto cleaned = name.replaceCharacters ("/\\", "__");
    if (cleaned.isEmpty() || cleaned == "." || cleaned == "..")
        cleaned = "_" + cleaned;
    return cleaned;
}
} // namespace

InterProcessLock::InterProcessLock (const juce::String& name)
    : lockFile (UserFolders::appData().getChildFile (lockFileName (name)))
{
}

InterProcessLock::~InterProcessLock()
{
    exit();
}

bool InterProcessLock::enter (int timeoutMs)
{
    // Holds are not counted: after two enter() calls a single exit() releases the lock.
    if (fd >= 0)
        return true;

    const auto folder = lockFile.getParentDirectory();
    if (! folder.isDirectory())
        folder.createDirectory();

    // O_CLOEXEC matters because a flock belongs to the open file, so a started program that
    // inherited the descriptor could keep the lock held.
    const int handle = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle < 0)
    {
        VANTOR_LOG (1) << "can't open lock file" << lockFile.getFullPathName() << juce::String (::strerror (errno));
        return false;
    }

    const auto start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        if (::flock (handle, LOCK_EX | LOCK_NB) == 0)
        {
            fd = handle;
            return true;
        }

        if (errno != EWOULDBLOCK && errno != EINTR)
            break;

        // Tested after the attempt, so a timeout of 0 still tries once.
        if ((int) (juce::Time::getMillisecondCounter() - start) >= timeoutMs)
            break;

        juce::Thread::sleep (5);
    }

    ::close (handle);
    VANTOR_LOG (1) << "lock" << lockFile.getFileName() << "cannot be taken within" << timeoutMs << "ms";
    return false;
}

void InterProcessLock::exit()
{
    if (fd < 0)
        return;

    ::flock (fd, LOCK_UN);
    ::close (fd);
    fd = -1;
}
