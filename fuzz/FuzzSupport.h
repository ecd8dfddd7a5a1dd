#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <juce_events/juce_events.h>

// What every fuzz target shares: the framework started once on the calling thread (it becomes the
// message thread), a private HOME so nothing touches the user's files, log lines swallowed (they
// would cost more than the input), and a scratch folder for inputs that are read as files.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace vantor::fuzz
{
class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

class Environment
{
public:
    static Environment& get()
    {
        static Environment environment;
        return environment;
    }

    const juce::File& scratch() const { return folder; }

    // Writes the input as the named file of the scratch folder, replacing what was there.
    juce::File writeInput (const juce::String& name, const uint8_t* data, size_t size) const
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    }

private:
    Environment()
    {
        char pattern[] = "/tmp/vantor-fuzz-XXXXXX";
        if (const char* made = ::mkdtemp (pattern))
            folder = juce::File (made);
        const auto home = folder.getChildFile ("home");
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        juce::Logger::setCurrentLogger (&logger);
        // Never shut down: the framework's own statics may already be gone when this one goes.
        juce::initialiseJuce_GUI();
        scratchPath = folder.getFullPathName().toStdString();
    }

    // Removed without the framework, whose statics may be gone by then.
    ~Environment()
    {
        std::error_code ignored;
        if (! scratchPath.empty())
            std::filesystem::remove_all (scratchPath, ignored);
    }

    SilentLogger logger;
    juce::File folder;
    std::string scratchPath;
};
} // namespace vantor::fuzz
