/*
 * Converts versions between text and a major and minor number, and compares them, with invalid
 * versions kept out of both comparisons.
 */
#include "state/document/StateVersion.h"

StateVersion StateVersion::parseVersionString (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');

    // Only text with exactly one dot has a minor part: "5.1" gives 5 and 1, but "5.1.2" gives 5
    // and 0.
    if (dot >= 0 && text.indexOfChar (dot + 1, '.') < 0)
        return { text.substring (0, dot).getIntValue(), text.substring (dot + 1).getIntValue() };

    return { text.getIntValue(), 0 };
}

juce::String StateVersion::toString() const
{
    if (major <= 0)
        return {};

    return juce::String (major) + "." + juce::String (minor);
}

bool StateVersion::operator== (const StateVersion& other) const
{
    return isValid() && other.isValid() && major == other.major && minor == other.minor;
}

bool StateVersion::operator< (const StateVersion& other) const
{
    if (! isValid() || ! other.isValid())
        return false;

    return major != other.major ? major < other.major : minor < other.minor;
}
