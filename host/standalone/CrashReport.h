#pragma once

#include <juce_core/juce_core.h>

// What the standalone program leaves when it crashes (only with "--crash-handler"): a text report
// of the signal and the stack as "VantorDump.dmp", and a copy of the log file, when the log goes
// to one, as "VantorLog.txt", both in the user's Desktop folder.
class CrashReport
{
public:
    // Installs the handler for the process; the folder is fixed now, not in the crashing thread.
    static void install();

    // Writes the report of the signal into the folder. Uses only calls that are safe in a signal
    // handler once the paths are prepared.
    static void write (int signal);

    static void setFolder (const juce::File& folder);
    static juce::File getDumpFile();
    static juce::File getLogCopyFile();
};
