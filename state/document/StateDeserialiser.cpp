/*
 * Turns a saved document into a state tree with its pad parameters in one flat list. deserialise
 * picks the content element, copies it, gathers the parameters of the sounds into that list and
 * rewrites the location attributes from their document form. The shape compatibility text must be
 * saved onto the sound first, because buildParameterTree removes the elements that hold it.
 * Working on a deep copy leaves the document unchanged.
 */
#include "state/document/StateDeserialiser.h"

#include <array>
#include <cmath>
#include <utility>

#include "engine/pads/PadParameters.h"
#include "state/document/DocumentNumbers.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateSerialiser.h"

namespace ids = StateIdentifiers;

StateDeserialiser::StateDeserialiser (const juce::ValueTree& doc, LocationPlaceholders folders)
    : document (doc), placeholders (std::move (folders))
{
}

// A pad outside 0 to 15 gives an invalid tree, which buildParameterTree drops, so -1 can stand for
// a sound whose values are to be ignored.
juce::ValueTree StateDeserialiser::makeParameterNode (int pad, const juce::Identifier& name, float value)
{
    if (pad < 0 || pad > 15)
        return {};

    return juce::ValueTree (ids::PARAM, { { ids::id, makePadParameterId (pad, name) }, { ids::value, (double) value } });
}

// Changes the tree it is given: the `parameters` child it reads is removed from the sound, so
// callers pass a copy.
juce::ValueTree StateDeserialiser::buildParameterTree (const juce::ValueTree& state)
{
    juce::ValueTree flat (ids::parameters);

    auto append = [&flat] (juce::ValueTree node)
    {
        if (node.isValid())
            flat.appendChild (node, nullptr);
    };

    // With two sounds in slot 3, the first sets seen[3] and the second finds it set and falls back
    // to -1. A sound without a `parameters` child is skipped earlier and does not claim its pad.
    std::array<bool, 16> seen {};

    for (auto sound : state.getChildWithName (ids::sounds))
    {
        // A slot that is absent or not a whole number from 0 to 15 becomes -1; the sound's
        // parameters are still removed below but add no nodes.
        int slot = DocumentNumbers::asWhole (sound.getProperty (ids::slot), 0, 15).value_or (-1);
        auto parameters = sound.getChildWithName (ids::parameters);
        if (! parameters.isValid())
            continue;

        // The first sound of a pad gives its values, as the loader keeps the first sound.
        if (slot >= 0 && std::exchange (seen[(size_t) slot], true))
            slot = -1;

        // An empty `parameters` element adds nothing, not even the zeros for mute, solo and the
        // reserved parameters.
        if (parameters.getNumChildren() > 0)
        {
            // The mere presence of a mute or solo element switches it on. The nodes are appended
            // after the loop, so an absent element gives an explicit 0.
            float mute = 0.0f, solo = 0.0f;

            for (const auto& element : parameters)
            {
                const auto type = element.getType();

                // A value that is no finite number is no value: the parameter keeps its default.
                auto appendNumber = [&] (const juce::Identifier& name, const juce::Identifier& property)
                {
                    if (const auto number = DocumentNumbers::asFinite (element.getProperty (property)))
                        append (makeParameterNode (slot, name, (float) *number));
                };

                // The element name and the parameter name can differ: tone is stored as reserved1,
                // and pan below as reserved0.
                if (type == ids::volume)           appendNumber (ids::volume, ids::db);
                else if (type == ids::shape)       appendNumber (ids::shape, ids::macro);
                else if (type == ids::compression) appendNumber (ids::compression, ids::macro);
                else if (type == ids::tuning)      appendNumber (ids::tuning, ids::ct);
                else if (type == ids::tone)        appendNumber (ids::reserved1, ids::macro);
                else if (type == ids::pan)
                {
                    // The position is text; when it converts to no finite number, no pan node is
                    // added.
                    const auto pan = PadParameters::textToPan (element.getProperty (ids::position).toString());
                    if (std::isfinite (pan))
                        append (makeParameterNode (slot, ids::reserved0, pan));
                }
                else if (type == ids::mute)        mute = 1.0f;
                else if (type == ids::solo)        solo = 1.0f;
            }

            append (makeParameterNode (slot, ids::mute, mute));
            append (makeParameterNode (slot, ids::solo, solo));

            for (const auto& reserved : PadParameters::getReservedIdentifiers())
                append (makeParameterNode (slot, reserved, 0.0f));
        }

        // ValueTree handles share their data, so this edits the caller's tree. The child leaves
        // the sound, not the list being looped over, so the iteration stays valid.
        sound.removeChild (parameters, nullptr);
    }

    return flat;
}

juce::ValueTree StateDeserialiser::deserialise() const
{
    // The first of state, kit and fragment that exists is used; with none of them the result is an
    // invalid tree.
    auto content = document.getChildWithName (ids::state);
    if (! content.isValid())
        content = document.getChildWithName (ids::kit);
    if (! content.isValid())
        content = document.getChildWithName (ids::fragment);
    if (! content.isValid())
        return {};

    auto copy = content.createCopy();

    for (auto sound : copy.getChildWithName (ids::sounds))
    {
        // A missing child gives an invalid tree whose properties read as empty, so the chain needs
        // no checks between its steps.
        const auto compatibility = sound.getChildWithName (ids::parameters)
                                       .getChildWithName (ids::shape)
                                       .getProperty (ids::compatibility)
                                       .toString();
        if (compatibility.isNotEmpty())
            sound.setProperty (ids::shapeCompatibility, compatibility, nullptr);
    }

    copy.appendChild (buildParameterTree (copy), nullptr);

    StateSerialiser::rewriteLocationAttributes (copy, StateSerialiser::makeLocationAttributePattern(),
                                                [this] (const juce::Identifier& name, juce::var value) {
                                                    return juce::var (placeholders.fromDocument (name, value.toString()));
                                                });
    return copy;
}
