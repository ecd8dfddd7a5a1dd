// The VST 2.4 module's entry point. The framework's wrapper answers no MIDI key names, so the
// effect it builds gets a dispatcher in front of its own that answers them from the processor
// and hands every other request on unchanged.
#include <cstring>
#include <map>
#include <mutex>

#include "engine/AudioProcessor.h"
#include "host/NoteNameText.h"

namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffect.h"
#include "pluginterfaces/vst2.x/aeffectx.h"
} // namespace Vst2

// The framework's own entry, renamed for this module by the build.
extern "C" Vst2::AEffect* vantorFrameworkVSTPluginMain (Vst2::audioMasterCallback master);

namespace
{
// The request's argument: a key of a program, its name written back.
struct MidiKeyName
{
    Vst2::VstInt32 thisProgramIndex;
    Vst2::VstInt32 thisKeyNumber;
    char keyName[64];
    Vst2::VstInt32 reserved;
    Vst2::VstInt32 flags;
};

struct Wrapped
{
    Vst2::AEffectDispatcherProc dispatcher = nullptr;
    AudioProcessor* processor = nullptr;
};

std::mutex effectsMutex;
std::map<Vst2::AEffect*, Wrapped>& effects()
{
    static auto* map = new std::map<Vst2::AEffect*, Wrapped>();
    return *map;
}

Vst2::VstIntPtr dispatch (Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr, float opt)
{
    Wrapped wrapped;
    {
        const std::lock_guard hold (effectsMutex);
        const auto entry = effects().find (effect);
        if (entry == effects().end())
            return 0;
        wrapped = entry->second;
    }

    if (opcode == Vst2::effGetMidiKeyName && ptr != nullptr)
    {
        auto* key = static_cast<MidiKeyName*> (ptr);
        juce::String name;
        wrapped.processor->getMidiKeyNameForHost (key->thisProgramIndex, key->thisKeyNumber, name);
        NoteNameText::writeUtf8 (name, key->keyName, (int) sizeof (key->keyName));
        return 1;
    }

    const auto result = wrapped.dispatcher (effect, opcode, index, value, ptr, opt);

    // The wrapper and its processor are gone.
    if (opcode == Vst2::effClose)
    {
        const std::lock_guard hold (effectsMutex);
        effects().erase (effect);
    }

    return result;
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* vantorVSTPluginMain (Vst2::audioMasterCallback master) __asm__ ("VSTPluginMain");

Vst2::AEffect* vantorVSTPluginMain (Vst2::audioMasterCallback master)
{
    AudioProcessor::takeLatestVst2Processor();
    auto* effect = vantorFrameworkVSTPluginMain (master);
    auto* processor = AudioProcessor::takeLatestVst2Processor();

    if (effect != nullptr && processor != nullptr && effect->dispatcher != nullptr)
    {
        const std::lock_guard hold (effectsMutex);
        effects()[effect] = { effect->dispatcher, processor };
        effect->dispatcher = &dispatch;
    }

    return effect;
}
