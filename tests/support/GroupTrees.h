#pragma once

#include <vector>

#include <juce_data_structures/juce_data_structures.h>

#include "state/document/StateIdentifiers.h"

// Plain code without a test framework: the long differential run by hand builds with it too.
namespace vantor::test
{
// A trigger or choke group element naming the pads, in the order given.
inline juce::ValueTree makeGroup (const juce::Identifier& type, const std::vector<int>& pads)
{
    juce::ValueTree group (type);
    for (int pad : pads)
        group.appendChild (juce::ValueTree (StateIdentifiers::item, { { StateIdentifiers::index, pad } }), nullptr);
    return group;
}
} // namespace vantor::test
