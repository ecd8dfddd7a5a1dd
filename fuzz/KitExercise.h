#pragma once

#include <memory>

#include "engine/pads/PadParameters.h"
#include "mapping/BuiltInMappings.h"
#include "samples/SampleLoadJob.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"

// What opening a kit file does with it: the archive checked and its samples registered, the
// manifest restored into a live state as a kit's, its sample references listed, and its first
// sample entries decoded as a pad would decode them.
namespace vantor::fuzz
{
inline juce::ValueTree makeInitialState()
{
    namespace ids = StateIdentifiers;
    juce::ValueTree state (ids::state);
    state.appendChild (juce::ValueTree (ids::sounds), nullptr);
    state.appendChild (makeChromaticMapping(), nullptr);
    juce::ValueTree parameters (ids::parameters);
    for (const auto& id : getAllPadParameterIds())
        parameters.appendChild (juce::ValueTree (ids::PARAM, { { ids::id, id }, { ids::value, 0.0 } }), nullptr);
    state.appendChild (parameters, nullptr);
    return state;
}

inline void decodeSample (const SampleSource& source)
{
    SampleLoadJob::Result result;
    result.source = source;
    SampleLoadJob::load (result, [] { return false; });
}

inline void exerciseKitFile (const juce::File& file)
{
    static KitManager library;
    static const juce::ValueTree initial = makeInitialState();

    auto kit = std::make_shared<Kit> (file);
    LoadError error;
    if (! kit->load (&error, false) && error.getCode() != 0)
        return;

    if (auto stream = kit->createStateStream())
    {
        auto target = initial.createCopy();
        StateLoader loader (target, &library, StateLoader::Options { false, false, true, true, true });
        loader.restoreState (*stream, kit);
    }

    Kit::getSampleReferences (file);
    kit->getName();
    kit->getCreator();

    const auto entries = kit->getSampleEntryNames();
    for (int i = 0; i < juce::jmin (2, entries.size()); ++i)
        decodeSample (SampleSource (kit, entries[i]));
}
} // namespace vantor::fuzz
