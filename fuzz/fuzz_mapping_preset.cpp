// The mapping preset reader: the input is a preset file of the user's folder, read, listed and
// applied to a processor's mapping as choosing it from the mapping menu does.

#include "fuzz/FuzzProcessor.h"

#include "mapping/presets/CustomMappingPresetManager.h"
#include "state/document/StateIdentifiers.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    namespace ids = StateIdentifiers;
    auto& processor = vantor::fuzz::sharedProcessor();
    const auto& environment = vantor::fuzz::Environment::get();

    const auto folder = environment.scratch().getChildFile ("Mapping Presets");
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::String ("input") + CustomMappingPresetManager::fileExtension);
    file.replaceWithData (data, size);

    CustomMappingPresetManager presets ({}, folder);
    for (const auto& preset : presets.getUserPresets())
    {
        auto mapping = processor.getState().getOrCreateChildWithName (ids::mapping, nullptr);
        mapping.removeAllChildren (nullptr);
        for (const auto& child : preset.getMapping())
            mapping.appendChild (child.createCopy(), nullptr);
        mapping.setProperty (ids::preset, preset.getValue(), nullptr);
    }
    vantor::fuzz::dispatchPostedMessages();
    return 0;
}
