#pragma once

#include <cstdlib>

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/registry/Registry.h"

namespace vantor::bench
{
// What every benchmark process needs once: a private settings folder (runs never touch the
// user's settings) and JUCE's message system, kept until exit since tearing it down among
// static destructors crashes.
inline void setUpEnvironment()
{
    static const bool done = [] {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantor-bench", "");
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        new juce::ScopedJuceInitialiser_GUI();
        return true;
    }();
    juce::ignoreUnused (done);
}

// The build's data folder, beside the benchmark's own folder, holds the factory kit.
inline juce::String factoryInstallRegistry()
{
    return "InstallLocation="
           + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory().getChildFile ("data").getFullPathName()
           + "\n";
}
} // namespace vantor::bench
