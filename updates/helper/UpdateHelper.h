#pragma once

#include <string>
#include <vector>

// The update helper program "VantorUpdateHelper": started as
//     VantorUpdateHelper /PREPARE <installer>
// it refuses while instances of the program are registered in the temporary folder's
// "VantorInstances", otherwise runs the installer (an executable file of this user's, started
// directly, never through a shell) and waits for it. Its exit code tells the program the outcome.
// Plain C++ and POSIX only, so the helper program needs nothing else.
namespace UpdateHelper
{
// Exit codes; -1 arrives in the parent as 255.
enum ExitCode : int
{
    completed = 0,
    instancesRunning = 1, // registered instances must be closed first
    programsToClose = 2, // the installer asked for programs to be closed first
    failed = 3,
    canceled = 255
};

constexpr const char* prepareArgument = "/PREPARE";
constexpr const char* instancesFolderName = "VantorInstances";

// $TMPDIR when it is an absolute path, else /tmp, child "VantorInstances".
std::string instancesFolder();

// True when the folder exists and has an entry other than "." and "..".
bool hasEntries (const std::string& folder);

// The helper's whole run for its arguments (argv[0] included).
int run (const std::vector<std::string>& arguments);

// The exit code the helper reports for its installer's wait status.
int exitCodeForInstallerStatus (int waitStatus);
} // namespace UpdateHelper
