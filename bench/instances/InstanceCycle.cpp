// Creates and destroys processors the way a host's instance churn does, so that the cost of an
// instance's life can be profiled without a host or a module:
//
//   vantor_instances [count] [--wait-kit]
//
// Each processor opens the factory kit; with --wait-kit it is destroyed once the kit is ready,
// otherwise at once while its samples still load. The time per instance goes to standard output.
#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "platform/registry/Registry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace
{
bool kitReady (AudioProcessor& p)
{
    const auto sounds = p.getVoiceDispatcher().getSounds();
    if (sounds.size() < 16)
        return false;
    for (auto& s : sounds)
        if (s == nullptr || (! s->isMissing() && (! s->isLoaded() || ! s->isAnalysed (false))))
            return false;
    return true;
}

int run (int count, bool waitForKit)
{
    const Registry::ScopedOverride install ("InstallLocation=" + juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                                     .getParentDirectory().getParentDirectory().getChildFile ("data").getFullPathName() + "\n");
    double created = 0.0, destroyed = 0.0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < count; ++i)
    {
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        auto processor = std::make_unique<AudioProcessor> (true, false);
        const auto t1 = juce::Time::getMillisecondCounterHiRes();
        if (waitForKit)
            while (! kitReady (*processor) && juce::Time::getMillisecondCounterHiRes() - t1 < 60000.0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        const auto t2 = juce::Time::getMillisecondCounterHiRes();
        processor.reset();
        const auto t3 = juce::Time::getMillisecondCounterHiRes();
        created += t1 - t0;
        destroyed += t3 - t2;
    }
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::printf ("%d instances in %.3f s (%.2f per second): constructor %.1f ms, destructor %.1f ms each\n", count, seconds,
                 count / seconds, created / count, destroyed / count);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Settings go to a private folder, never the user's.
    const auto settings = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantor-instances", "");
    settings.createDirectory();
    setenv ("XDG_CONFIG_HOME", settings.getFullPathName().toRawUTF8(), 1);

    int result;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const int count = argc > 1 ? juce::jlimit (1, 10000, std::atoi (argv[1])) : 20;
        const bool waitForKit = argc > 2 && juce::String (argv[2]) == "--wait-kit";
        result = run (count, waitForKit);
    }
    settings.deleteRecursively();
    return result;
}
