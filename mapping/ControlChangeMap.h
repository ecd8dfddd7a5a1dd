#pragma once

#include <cstdint>
#include <map>
#include <type_traits>

#include "engine/core/Object.h"

// Compiled controller (and program change) lookup keyed by a signed 16-bit key: controllers are
// (channel - 1) * 128 + controller (0 to 2047), program changes program - 32768, so the two
// kinds never collide. Immutable once published; lookups neither lock nor allocate.
template <typename T>
class ControlChangeMap : public Object
{
public:
    using Key = std::int16_t;

    juce::String getTypeName() const override { return "ControlChangeMap"; }

    static Key makeKey (int channel, int controller) noexcept
    {
        return (Key) (std::uint16_t) (((channel * 128) - 128) | controller);
    }

    static Key makeProgramKey (int program) noexcept
    {
        return (Key) (std::uint16_t) (program | 0x8000);
    }

    void set (int channel, int controller, T value) { setKey (makeKey (channel, controller), std::move (value)); }
    void setKey (Key key, T value) { entries[key] = std::move (value); }

    // The entry under the key, or null.
    const T* find (Key key) const noexcept
    {
        const auto it = entries.find (key);
        return it != entries.end() ? &it->second : nullptr;
    }

    const T* find (int channel, int controller) const noexcept { return find (makeKey (channel, controller)); }

    // The value under the key, or "none": -1 for pads, the empty identifier for commands.
    T get (Key key) const
    {
        if (const auto* value = find (key))
            return *value;

        if constexpr (std::is_same_v<T, int>)
            return -1;
        else
            return T {};
    }

    T get (int channel, int controller) const { return get (makeKey (channel, controller)); }

    std::map<Key, T> entries;
};
