#include "support/TestEnvironment.h"

#include <cstdlib>

#include <juce_events/juce_events.h>

namespace vantor::test
{

namespace
{
juce::File& homeFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace

void TestEnvironment::isolateHome()
{
    char pattern[] = "/tmp/vantor-test-home-XXXXXX";
    if (const char* made = ::mkdtemp (pattern))
    {
        homeFolder() = juce::File (made);
        const auto home = homeFolder();
        home.getChildFile (".config").createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_DATA_HOME");
    }
}

void TestEnvironment::removeHome()
{
    if (homeFolder().isDirectory() && homeFolder().getFullPathName().startsWith ("/tmp/vantor-test-home-"))
        homeFolder().deleteRecursively();
}

juce::File TestEnvironment::home()
{
    return homeFolder();
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto* mm = juce::MessageManager::getInstance();
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();
        mm->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

ScopedTempFolder::ScopedTempFolder()
{
    // Made atomically: tests run in parallel processes and must never share a folder.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("vantor-test-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) != nullptr)
        folder = juce::File (juce::String (pattern));
}

ScopedTempFolder::~ScopedTempFolder()
{
    folder.deleteRecursively();
}

} // namespace vantor::test
