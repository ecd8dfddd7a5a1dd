#pragma once

#include <juce_core/juce_core.h>

// A major.minor version as kept in a sound's shape compatibility text.
// An invalid version (major 0 or below) equals nothing, itself included, and orders before nothing.
struct StateVersion
{
    int major = -1;
    int minor = 0;

    constexpr StateVersion() = default;
    constexpr StateVersion (int majorVersion, int minorVersion) : major (majorVersion), minor (minorVersion) {}

    static StateVersion parseVersionString (const juce::String& text);
    static constexpr StateVersion current() { return { 5, 1 }; }

    bool isValid() const { return major > 0; }
    juce::String toString() const;

    bool operator== (const StateVersion& other) const;
    bool operator!= (const StateVersion& other) const { return ! operator== (other); }
    bool operator< (const StateVersion& other) const;
};
