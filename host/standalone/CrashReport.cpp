/*
 * Writes a text report and a copy of the log when the process crashes. All that needs memory or
 * the framework happens early: install() picks the folder and setFolder() turns the paths into
 * fixed buffers. In the crash, handleCrash() passes the signal to write(), which only reads those
 * buffers and works on plain file descriptors.
 */
#include "host/standalone/CrashReport.h"

#include "platform/folders/UserFolders.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Prepared ahead: the crashing thread must not allocate.
char dumpPath[4096] = {};
char logCopyPath[4096] = {};
char logPath[4096] = {};

// Cleared first, so nothing of a longer, earlier path stays behind. An empty path leaves a zero
// first byte, which write() takes as "not set".
void copyPath (char (&target)[4096], const juce::String& path)
{
    std::memset (target, 0, sizeof (target));
    path.copyToUTF8 (target, sizeof (target) - 1);
}

void writeText (int fd, const char* text)
{
    auto length = std::strlen (text);
    // A write may take only part of the text, so the rest is sent again until all is out or a call
    // fails.
    while (length > 0)
    {
        const auto written = ::write (fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= (size_t) written;
    }
}

void writeNumber (int fd, long value)
{
    char digits[24] = {};
    int i = (int) sizeof (digits) - 1;
    const bool negative = value < 0;
    unsigned long v = negative ? (unsigned long) (-value) : (unsigned long) value;
    do
    {
        // Digits are filled in from the back, and the last byte stays zero as the terminator. For
        // -42 the '2' goes to index 22, the '4' to 21 and the '-' to 20, where the text starts.
        digits[--i] = (char) ('0' + (v % 10));
        v /= 10;
    } while (v != 0 && i > 1);
    if (negative)
        digits[--i] = '-';
    writeText (fd, digits + i);
}

void handleCrash (void* signal)
{
    CrashReport::write ((int) (juce::pointer_sized_int) signal);
}

// The current log file, when the log goes to the framework's file logger.
juce::String currentLogFile()
{
    if (auto* fileLogger = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger()))
        return fileLogger->getLogFile().getFullPathName();
    return {};
}
} // namespace

void CrashReport::setFolder (const juce::File& folder)
{
    copyPath (dumpPath, folder.getChildFile ("VantorDump.dmp").getFullPathName());
    copyPath (logCopyPath, folder.getChildFile ("VantorLog.txt").getFullPathName());
    // The log is looked up now: a file logger set after this call is not copied.
    copyPath (logPath, currentLogFile());
}

juce::File CrashReport::getDumpFile()
{
    return juce::File (juce::String::fromUTF8 (dumpPath));
}

juce::File CrashReport::getLogCopyFile()
{
    return juce::File (juce::String::fromUTF8 (logCopyPath));
}

void CrashReport::install()
{
    // Without a Desktop folder the report goes to the home folder.
    auto folder = UserFolders::desktop();
    if (! folder.isDirectory())
        folder = UserFolders::home();
    setFolder (folder);
    juce::SystemStats::setApplicationCrashHandler (handleCrash);
}

void CrashReport::write (int signal)
{
    static const char crash[] = "CRASH\n";
    ::write (STDERR_FILENO, crash, sizeof (crash) - 1);

    if (dumpPath[0] == 0)
        return;

    const int fd = ::open (dumpPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0)
    {
        writeText (fd, "Vantor crash report\nsignal ");
        writeNumber (fd, signal);
        // Gives the name without its prefix, or null for a number it does not know. Signal 11
        // reads "signal 11 (SIGSEGV)" on Linux.
        if (const char* name = sigabbrev_np (signal))
        {
            writeText (fd, " (SIG");
            writeText (fd, name);
            writeText (fd, ")");
        }
        writeText (fd, "\nprocess ");
        writeNumber (fd, (long) ::getpid());
        writeText (fd, "\nstack:\n");
        void* frames[64];
        // The symbols go straight to the descriptor, since the variant that returns strings would
        // allocate.
        const int count = ::backtrace (frames, 64);
        ::backtrace_symbols_fd (frames, count, fd);
        ::close (fd);
    }

    if (logPath[0] == 0)
        return;
    // Opened before the copy is created, so an unreadable log does not empty an earlier copy.
    const int in = ::open (logPath, O_RDONLY);
    if (in < 0)
        return;
    const int out = ::open (logCopyPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0)
    {
        char buffer[4096];
        for (;;)
        {
            const auto got = ::read (in, buffer, sizeof (buffer));
            if (got <= 0)
                break;
            if (::write (out, buffer, (size_t) got) != got)
                break;
        }
        ::close (out);
    }
    ::close (in);
}
