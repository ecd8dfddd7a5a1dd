#pragma once

#include <functional>

#include <juce_core/juce_core.h>

namespace vantor::test
{

// Sanitized builds run several times slower: the time bounds of tests scale by this.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double slowBuildFactor = 10.0;
#else
inline constexpr double slowBuildFactor = 1.0;
#endif

// A time bound for work that must end "eventually", in the build's own speed.
inline int slowBuildMs (int milliseconds) { return (int) (milliseconds * slowBuildFactor); }

// Each test process gets its own HOME and XDG folders, so tests never touch the user's files.
struct TestEnvironment
{
    static void isolateHome();
    static void removeHome();
    static juce::File home();
};

// Runs the message loop until the condition holds or the time runs out (scaled by slowBuildFactor);
// true when it held.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs the message loop for the given time.
void pumpFor (int milliseconds);

// Runs work on its own thread and waits for it at most the given time. Work that does not finish in
// time hangs for good: the test process reports it and ends at once, so that a hang fails in bounded time.
void finishesWithin (int timeoutMs, const char* what, std::function<void()> work);

// A folder removed with its contents when the object goes.
class ScopedTempFolder
{
public:
    ScopedTempFolder();
    ~ScopedTempFolder();
    const juce::File& get() const { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

} // namespace vantor::test
