/*
 * Gives test processes private folders and time-bounded waiting. The home folder is kept in one
 * function-local variable that isolateHome fills and removeHome clears from disk. The waiting
 * functions either run the message loop on the calling thread or watch a separate worker thread.
 */
#include "support/TestEnvironment.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <ftw.h>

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
    // Must be a writable array, because mkdtemp replaces the X characters in place with the name
    // it created. If it fails, the environment stays as it was.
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
    // The prefix check keeps the recursive delete away from folders that isolateHome did not make,
    // including the empty path left when it failed.
    if (homeFolder().isDirectory() && homeFolder().getFullPathName().startsWith ("/tmp/vantor-test-home-"))
        homeFolder().deleteRecursively();
}

juce::File TestEnvironment::home()
{
    return homeFolder();
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    // The bound is for "eventually": a sanitized build gets more time for the same work.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) slowBuildMs (timeoutMs);
    auto* mm = juce::MessageManager::getInstance();
    while (! condition())
    {
        // Asks once more at the deadline, since the last loop run may have fulfilled the
        // condition.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();
        mm->runDispatchLoopUntil (5);
    }
    return true;
}

void finishesWithin (int timeoutMs, const char* what, std::function<void()> work)
{
    // Shared with the worker so that the promise lives until both sides have finished with it.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread worker ([done, work = std::move (work)] { work(); done->set_value(); });

    if (finished.wait_for (std::chrono::milliseconds (slowBuildMs (timeoutMs))) != std::future_status::ready)
    {
        std::fprintf (stderr, "HANG: %s did not finish within %d ms\n", what, timeoutMs);
        std::fflush (stderr);
        // Ends without running destructors: destroying a thread that is still joinable would call
        // terminate, and joining it would wait for the hang.
        std::_Exit (3);
    }
    worker.join();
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
    // On failure the folder stays an empty File, which the destructor recognises by its empty
    // path.
    if (::mkdtemp (pattern.data()) != nullptr)
        folder = juce::File (juce::String (pattern));
}

ScopedTempFolder::~ScopedTempFolder()
{
    // Removed by the system's own walk: the framework's listing misreads names that are no UTF-8
    // text, and tests make such names.
    const auto path = folder.getFullPathName().toStdString();
    // Depth-first order empties a folder before removing it, and symbolic links are removed
    // themselves instead of being followed.
    if (! path.empty())
        ::nftw (path.c_str(), [] (const char* p, const struct stat*, int, struct FTW*) { return ::remove (p); }, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace vantor::test
