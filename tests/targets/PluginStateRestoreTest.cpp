#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

#include <juce_audio_processors/juce_audio_processors.h>

#if defined(VANTOR_VST3_MODULE) && defined(VANTOR_VST_MODULE)

namespace
{
constexpr int numPadParameters = 192;

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& path)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    if (types.size() != 1)
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    // The bundle folder "Vantor.vst3" three levels above the module binary.
    return load (format, juce::File (VANTOR_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName());
}

std::unique_ptr<juce::AudioPluginInstance> loadVst()
{
    juce::VSTPluginFormat format;
    return load (format, VANTOR_VST_MODULE);
}

// Per pad: mute, solo and four reserved switches hold 0 or 1 only; the state document does not
// store the reserved ones, which a restore turns off.
bool isSwitch (int index)
{
    const int kind = index % 12;
    return kind == 4 || kind == 5 || kind >= 8;
}

bool isReserved (int index)
{
    return index % 12 >= 8;
}

std::vector<float> readPadParameters (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (int i = 0; i < numPadParameters; ++i)
        values.push_back (instance.getParameters()[i]->getValue());
    return values;
}

// Sets every pad parameter to a random value well away from the one given for it; with
// `storable`, the reserved switches go off, the only value a document gives them.
std::vector<float> scramble (juce::AudioPluginInstance& instance, juce::Random& random, const std::vector<float>& awayFrom, bool storable)
{
    std::vector<float> values;
    for (int i = 0; i < numPadParameters; ++i)
    {
        const auto before = awayFrom[(size_t) i];
        float value;
        if (storable && isReserved (i))
            value = 0.0f;
        else if (isSwitch (i))
            value = before >= 0.5f ? 0.0f : 1.0f;
        else
            do
                value = random.nextFloat();
            while (std::abs (value - before) < 0.3f);

        instance.getParameters()[i]->setValue (value);
        values.push_back (value);
    }
    return values;
}

enum class Caller
{
    hostThread, // the host's main thread, running nothing else meanwhile
    worker      // another thread, while the host's main thread runs its message loop
};

// Runs the restore on the given thread and reads the pad parameters on that thread right after
// it returns; gives the time the call took.
enum class Scope
{
    everything,
    currentProgram // the program chunk a VST 2.4 host restores with a program
};

double restoreAndRead (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state, Caller caller,
                       std::vector<float>& readBack, Scope scope = Scope::everything)
{
    double millis = 0;
    auto restore = [&] {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        if (scope == Scope::currentProgram)
            instance.setCurrentProgramStateInformation (state.getData(), (int) state.getSize());
        else
            instance.setStateInformation (state.getData(), (int) state.getSize());
        millis = juce::Time::getMillisecondCounterHiRes() - start;
        readBack = readPadParameters (instance);
    };

    if (caller == Caller::hostThread)
    {
        restore();
        return millis;
    }

    std::atomic<bool> finished { false };
    std::thread worker ([&] {
        restore();
        finished = true;
    });
    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    worker.join();
    return millis;
}

// Saves, scrambles every pad parameter, restores the saved state and expects every parameter
// back at its saved value as soon as the restore returns.
void expectRestoresAtOnce (juce::AudioPluginInstance& instance, Caller caller, int repetitions, Scope scope = Scope::everything)
{
    juce::Random random (0x5eed + repetitions + (int) caller);
    auto current = readPadParameters (instance);

    for (int round = 0; round < repetitions; ++round)
    {
        const auto saved = scramble (instance, random, current, true);
        juce::MemoryBlock state;
        if (scope == Scope::currentProgram)
            instance.getCurrentProgramStateInformation (state);
        else
            instance.getStateInformation (state);
        ASSERT_GT (state.getSize(), 0u);

        scramble (instance, random, saved, false);
        const auto millis = restoreAndRead (instance, state, caller, current, scope);

        int wrong = 0;
        for (int i = 0; i < numPadParameters; ++i)
            if (std::abs (current[(size_t) i] - saved[(size_t) i]) > 0.1f)
                ++wrong;
        EXPECT_EQ (wrong, 0) << "round " << round << ": " << wrong << " of " << numPadParameters
                             << " parameters not restored on return (" << millis << " ms)";
        if (wrong > 0)
            return;
    }
}

// JUCE sets X error handlers only in a JUCE application; without a window manager a window asks
// for properties whose atoms do not exist, and Xlib's default handler would end the process.
void tolerateXErrors()
{
    using Handler = int (*) (void*, void*);
    static void* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
    if (auto setHandler = x11 != nullptr ? (Handler (*) (Handler)) dlsym (x11, "XSetErrorHandler") : nullptr)
        setHandler ([] (void*, void*) { return 0; });
}

struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& instance) : editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        tolerateXErrors();
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The module attaches its view and takes the host's thread as its message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    }

    ~OpenEditor()
    {
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

// With no editor open the module's message thread is a thread of its own, not the host's. With
// one open the host's main thread runs the module's messages and is its message thread: JUCE's
// hosting holds a lock of its own on that thread across a restore called from any other thread
// (the message manager's for VST3, the dispatch lock for VST 2.4).
TEST (PluginStateRestore, Vst3RestoreIsDoneWhenItReturns)
{
    auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);
    expectRestoresAtOnce (*instance, Caller::hostThread, 20);
    expectRestoresAtOnce (*instance, Caller::worker, 20);

    OpenEditor open (*instance);
    ASSERT_NE (open.editor, nullptr);
    expectRestoresAtOnce (*instance, Caller::hostThread, 20);
}

TEST (PluginStateRestore, VstChunkRestoreIsDoneWhenItReturns)
{
    auto instance = loadVst();
    ASSERT_NE (instance, nullptr);
    expectRestoresAtOnce (*instance, Caller::hostThread, 20);
    expectRestoresAtOnce (*instance, Caller::worker, 20);
    expectRestoresAtOnce (*instance, Caller::hostThread, 5, Scope::currentProgram);

    OpenEditor open (*instance);
    ASSERT_NE (open.editor, nullptr);
    expectRestoresAtOnce (*instance, Caller::hostThread, 20);

    // From another thread the restore waits for a message thread that waits for it: it returns
    // after the bound, and the values are in place once the editor's idle calls run again.
    juce::Random random (99);
    const auto saved = scramble (*instance, random, readPadParameters (*instance), true);
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    scramble (*instance, random, saved, false);
    double millis = 0;
    std::atomic<bool> finished { false };
    std::thread worker ([&] {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        instance->setStateInformation (state.getData(), (int) state.getSize());
        millis = juce::Time::getMillisecondCounterHiRes() - start;
        finished = true;
    });
    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    worker.join();
    EXPECT_GE (millis, 950.0);
    // Well past the bound only on a loaded machine (sanitizer builds beside other tests); a deadlock never returns.
    EXPECT_LT (millis, 10000.0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    const auto now = readPadParameters (*instance);
    for (int i = 0; i < numPadParameters; ++i)
        EXPECT_NEAR (now[(size_t) i], saved[(size_t) i], 0.1f) << i;
}

TEST (PluginStateRestore, FactoryKitRestoreTimes)
{
    for (const char* name : { "VST3", "VST 2.4" })
    {
        auto instance = juce::String (name) == "VST3" ? loadVst3() : loadVst();
        ASSERT_NE (instance, nullptr) << name;
        // Let the factory kit's samples load first.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

        juce::MemoryBlock state;
        instance->getStateInformation (state);
        std::vector<double> times;
        std::vector<float> ignored;
        for (int i = 0; i < 9; ++i)
        {
            times.push_back (restoreAndRead (*instance, state, Caller::hostThread, ignored));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        }

        const auto ms = median (times);
        std::cout << name << " factory kit restore: median " << ms << " ms, from " << *std::min_element (times.begin(), times.end())
                  << " to " << *std::max_element (times.begin(), times.end()) << " ms" << std::endl;
        EXPECT_LT (ms, 1000.0) << name; // never the bound
    }
}

#endif
