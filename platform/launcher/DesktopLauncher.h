#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/launcher/SystemLauncher.h"

// The freedesktop launcher: xdg-open for opening, the file manager's ShowItems call over D-Bus
// (through gdbus) for revealing, with xdg-open on the parent folder when no file manager answers.
// Programs are started from an argument vector, never through a shell, so no path or URL can
// become a command. They run on a worker thread that waits for them, with their output discarded.
class DesktopLauncher : public SystemLauncher
{
public:
    using Command = std::vector<std::string>;
    // Runs a program (looked up on PATH) with the argument vector and returns its exit status,
    // 127 when it could not be started. Called on a worker thread.
    using Runner = std::function<int (const Command&)>;

    explicit DesktopLauncher (Runner runner = run);

    bool openInSystem (const juce::String& fileOrUrl) override;
    bool revealFile (const juce::File& file) override;

    // Seconds gdbus waits for the file manager.
    static constexpr int revealTimeoutSeconds = 5;

    static Command makeOpenCommand (const juce::String& target);
    static Command makeRevealCommand (const juce::File& file);
    // A file:// URI with every byte outside the unreserved set and "/" percent-encoded.
    static juce::String makeFileUri (const juce::File& file);

    // posix_spawnp with stdin, stdout and stderr on /dev/null, then waits for the program.
    static int run (const Command& command);

private:
    // Runs the commands in order on a detached worker until one exits with status 0.
    void launch (std::vector<Command> commands);

    Runner runner;
};
