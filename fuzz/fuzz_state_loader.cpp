// The state loader on a host state document of any version: parse, upgrade, restore into a live
// state, then write the restored state back out as the host would save it next.

#include "fuzz/FuzzSupport.h"

#include "fuzz/KitExercise.h"
#include "state/document/StateSerialiser.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    vantor::fuzz::Environment::get();
    static KitManager library;
    static const juce::ValueTree initial = vantor::fuzz::makeInitialState();

    auto target = initial.createCopy();
    StateLoader loader (target, &library, StateLoader::Options {});
    juce::MemoryInputStream stream (data, size, false);
    if (loader.restoreState (stream, nullptr))
    {
        const auto sounds = StateSerialiser::serialiseSounds (target, nullptr);
        const auto text = StateSerialiser::toXmlText (StateSerialiser (target, sounds).serialise());

        // What was restored once restores again.
        auto again = initial.createCopy();
        StateLoader reloader (again, &library, StateLoader::Options {});
        juce::MemoryInputStream written (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
        if (! reloader.restoreState (written, nullptr))
            __builtin_trap();
    }
    return 0;
}
