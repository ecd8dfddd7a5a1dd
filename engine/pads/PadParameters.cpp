/*
 * Defines the pads' parameters: their ids, their value/text conversions and the layout handed to
 * the host. The layout is built pad by pad, with each parameter taking its id from
 * makePadParameterId and, if it is a float, its pair of text functions. parsePadParameterId goes
 * the other way, from id to pad and identifier, but only for the eight indexed parameters. Pads
 * count from 0 in ids and from 1 in displayed names.
 */
#include "engine/pads/PadParameters.h"

#include <limits>

#include "engine/pads/AudioParameterBoolNonAutomatable.h"
#include "platform/plugin/PluginEnvironment.h"

const std::array<juce::Identifier, PadParameters::numPadParameters>& PadParameters::getPadParameterIdentifiers()
{
    // The order is the pad parameter index; makePadParameterId relies on elements 6 and 7 being
    // the ids for pan and tone.
    static const std::array<juce::Identifier, numPadParameters> identifiers {
        juce::Identifier ("shape"), juce::Identifier ("compression"), juce::Identifier ("tuning"),
        juce::Identifier ("volume"), juce::Identifier ("mute"), juce::Identifier ("solo"),
        juce::Identifier ("reserved0"), juce::Identifier ("reserved1")
    };
    return identifiers;
}

const std::array<juce::Identifier, 4>& PadParameters::getReservedIdentifiers()
{
    static const std::array<juce::Identifier, 4> identifiers {
        juce::Identifier ("reserved2"), juce::Identifier ("reserved3"),
        juce::Identifier ("reserved4"), juce::Identifier ("reserved5")
    };
    return identifiers;
}

namespace
{
float leadingNumber (const juce::String& text)
{
    // Reads the number at the start and ignores what follows, so units need no stripping: "-3.5
    // dB" gives -3.5, and a text such as "abc" gives 0.
    return text.getFloatValue();
}
} // namespace

juce::String PadParameters::volumeToText (float decibels)
{
    // The bottom of the volume range is displayed as silence.
    if (decibels <= -60.0f)
        return "-INF dB";

    // A number brings only its own minus, so the plus is added here: 3 gives "+3.0 dB".
    return juce::String (decibels >= 0.0f ? "+" : "") + juce::String (decibels, 1) + " dB";
}

float PadParameters::textToVolume (const juce::String& text)
{
    return juce::jlimit (-60.0f, 6.0f, leadingNumber (text));
}

juce::String PadParameters::percentToText (float value)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

float PadParameters::textToPercent (const juce::String& text)
{
    // The clamp works on percent, before the division: "150%" becomes 100 and then 1.0.
    return juce::jlimit (0.0f, 100.0f, leadingNumber (text)) / 100.0f;
}

juce::String PadParameters::bipolarPercentToText (float value)
{
    // The stored range is 0 to 1 with its neutral point at 0.5, shown as -100% to 100%: 0.75 gives
    // 0.25 * 200, so "50%".
    return juce::String (juce::roundToInt ((value - 0.5f) * 200.0f)) + "%";
}

float PadParameters::textToBipolarPercent (const juce::String& text)
{
    // Inverse of the above: "-50%" gives -0.25 + 0.5 = 0.25.
    return juce::jlimit (-100.0f, 100.0f, leadingNumber (text)) / 200.0f + 0.5f;
}

juce::String PadParameters::centsToText (float cents)
{
    // Rounded to whole cents, so a fraction does not survive the trip through text.
    return juce::String (juce::roundToInt (cents)) + " ct";
}

float PadParameters::textToCents (const juce::String& text)
{
    return juce::jlimit (-1200.0f, 1200.0f, leadingNumber (text));
}

juce::String PadParameters::panToText (float pan)
{
    // Only zero, or a value too small to be a normal float, counts as centre; 0.3 already reads
    // "0R".
    if (std::abs (pan) < std::numeric_limits<float>::min())
        return "C";

    // The letter replaces the sign: -25 gives "25L".
    if (pan < 0.0f)
        return juce::String (juce::roundToInt (-pan)) + "L";

    return juce::String (juce::roundToInt (pan)) + "R";
}

float PadParameters::textToPan (const juce::String& text)
{
    if (text == "C")
        return 0.0f;

    const auto upper = text.toUpperCase();

    // The letter gives the side, in either case, and the number is taken as a distance: "25l"
    // gives -25, while "-25L" turns positive and is clamped to 0.
    if (upper.containsChar ('L'))
        return juce::jlimit (-50.0f, 0.0f, -leadingNumber (text));

    if (upper.containsChar ('R'))
        return juce::jlimit (0.0f, 50.0f, leadingNumber (text));

    // Without a letter the sign decides the side: "-25" is left.
    return juce::jlimit (-50.0f, 50.0f, leadingNumber (text));
}

juce::String makePadParameterId (int pad, const juce::Identifier& identifier)
{
    const auto& ids = PadParameters::getPadParameterIdentifiers();
    auto name = identifier.toString();

    // Maps the two readable names to their stored ids, so pad 3 with "pan" gives "3:reserved0".
    // Other names pass through unchecked.
    if (name == "pan")
        name = ids[6].toString();
    else if (name == "tone")
        name = ids[7].toString();

    return juce::String (pad) + ":" + name;
}

juce::String makeReservedPadParameterId (int pad, int reservedIndex)
{
    jassert (reservedIndex >= 2 && reservedIndex <= 5);
    const auto& reserved = PadParameters::getReservedIdentifiers();
    // Indices 2 to 5 become elements 0 to 3. The clamp keeps the access in bounds where the
    // assertion is compiled out: 7 would give the id of "reserved5".
    return makePadParameterId (pad, reserved[(size_t) juce::jlimit (2, 5, reservedIndex) - 2]);
}

std::vector<juce::String> getReservedPadParameterIds (int pad)
{
    std::vector<juce::String> ids;

    if (pad >= PadParameters::numPads)
        return ids;

    for (int index = 2; index <= 5; ++index)
        ids.push_back (makeReservedPadParameterId (pad, index));

    return ids;
}

std::vector<juce::String> getAllPadParameterIds()
{
    std::vector<juce::String> ids;
    ids.reserve ((size_t) PadParameters::numParameters);

    for (int pad = 0; pad < PadParameters::numPads; ++pad)
    {
        for (const auto& identifier : PadParameters::getPadParameterIdentifiers())
            ids.push_back (makePadParameterId (pad, identifier));

        for (const auto& identifier : PadParameters::getReservedIdentifiers())
            ids.push_back (makePadParameterId (pad, identifier));
    }

    return ids;
}

juce::Identifier parsePadParameterId (const juce::String& id, int* pad)
{
    juce::StringArray tokens;
    // The third argument names the quote character: a colon between double quotes does not split.
    tokens.addTokens (id, ":", "\"");

    if (tokens.size() != 2)
        return {};

    const auto& padToken = tokens[0];

    // getIntValue alone would accept a sign or trailing letters, as in "-1" or "3x", so the digits
    // are checked first.
    if (padToken.isEmpty() || ! padToken.containsOnly ("0123456789"))
        return {};

    // The four reserved switches are not in this list, nor are the names "pan" and "tone", so
    // "3:reserved2" and "3:pan" both give an empty identifier.
    for (const auto& identifier : PadParameters::getPadParameterIdentifiers())
    {
        if (tokens[1] == identifier.toString())
        {
            // A caller that needs only the identifier may pass null.
            if (pad != nullptr)
                *pad = padToken.getIntValue();

            return identifier;
        }
    }

    return {};
}

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

std::unique_ptr<juce::AudioParameterFloat> makeFloat (int pad, const char* identifier, const char* suffix,
                                                      float minimum, float maximum, float defaultValue,
                                                      juce::String (*toText) (float),
                                                      float (*fromText) (const juce::String&))
{
    // The lambdas capture plain function pointers, so they hold nothing that could expire before
    // the parameter does.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction ([toText] (float value, int) { return toText (value); })
                          .withValueFromStringFunction ([fromText] (const juce::String& text) { return fromText (text); });

    // The range has no step or skew, so normalised values are linear: 0 dB in -60 to 6 lies at 60
    // / 66, about 0.91.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (makePadParameterId (pad, identifier), 0),
                                                        juce::String (pad + 1) + suffix,
                                                        juce::NormalisableRange<float> (minimum, maximum),
                                                        defaultValue,
                                                        attributes);
}

std::unique_ptr<AudioParameterBoolNonAutomatable> makeSwitch (int pad, const juce::Identifier& identifier, const char* suffix)
{
    return std::make_unique<AudioParameterBoolNonAutomatable> (juce::ParameterID (makePadParameterId (pad, identifier), 0),
                                                               juce::String (pad + 1) + suffix,
                                                               false);
}

// This creation order differs from the index order of getPadParameterIdentifiers: volume comes
// first here but has index 3 there. Never use one as an index into the other.
std::vector<std::unique_ptr<juce::RangedAudioParameter>> makePad (int pad)
{
    using P = PadParameters;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.push_back (makeFloat (pad, "volume", ": Volume", -60.0f, 6.0f, 0.0f, P::volumeToText, P::textToVolume));
    parameters.push_back (makeFloat (pad, "shape", ": Shape", 0.0f, 1.0f, 0.5f, P::bipolarPercentToText, P::textToBipolarPercent));
    parameters.push_back (makeFloat (pad, "compression", ": Compression", 0.0f, 1.0f, 0.0f, P::percentToText, P::textToPercent));
    parameters.push_back (makeFloat (pad, "tuning", ": Tuning", -1200.0f, 1200.0f, 0.0f, P::centsToText, P::textToCents));
    parameters.push_back (makeSwitch (pad, "mute", ": Mute"));
    parameters.push_back (makeSwitch (pad, "solo", ": Solo"));
    // Pan and tone show their own names to the user but keep the reserved ids.
    parameters.push_back (makeFloat (pad, "reserved0", ": Pan", -50.0f, 50.0f, 0.0f, P::panToText, P::textToPan));
    parameters.push_back (makeFloat (pad, "reserved1", ": Tone", 0.0f, 1.0f, 0.5f, P::bipolarPercentToText, P::textToBipolarPercent));

    for (const auto& identifier : P::getReservedIdentifiers())
        parameters.push_back (makeSwitch (pad, identifier, ": (reserved)"));

    return parameters;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;
    const bool grouped = PluginEnvironment::getWrapperType() == juce::AudioProcessor::wrapperType_AudioUnitv3;

    for (int pad = 0; pad < PadParameters::numPads; ++pad)
    {
        auto parameters = makePad (pad);

        if (grouped)
        {
            const auto number = juce::String (pad + 1);
            // Group ids count from 1, unlike parameter ids: "slot:1" holds the parameters that
            // start with "0:".
            auto group = std::make_unique<juce::AudioProcessorParameterGroup> ("slot:" + number, "Pad #" + number, ":");

            // Ownership moves to the group; the vector's emptied pointers go at the end of this
            // pass.
            for (auto& parameter : parameters)
                group->addChild (std::move (parameter));

            layout.add (std::move (group));
        }
        else
        {
            // Same order as in the groups, so only the nesting differs between the formats.
            for (auto& parameter : parameters)
                layout.add (std::move (parameter));
        }
    }

    return layout;
}
