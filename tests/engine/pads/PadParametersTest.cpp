/*
 * Pins down the text, the ids and the layout of the pad parameters. The conversion functions are
 * tested directly from tables of cases, then once more through the parameters of a processor,
 * which shows that they are connected. Ids count pads from 0, while the names and groups a user
 * sees count from 1.
 */
#include <gtest/gtest.h>

#include "engine/pads/PadParameters.h"
#include "platform/plugin/PluginEnvironment.h"
#include "support/ParameterProcessor.h"

namespace
{
struct TextCase
{
    juce::String (*toText) (float);
    float value;
    const char* expected;
};

struct ParseCase
{
    float (*fromText) (const juce::String&);
    const char* text;
    float expected;
};
} // namespace

TEST (PadParameters, ValuesShowAsText)
{
    using P = PadParameters;
    // The lowest volume, -60, shows as -INF. The bipolar percentage maps 0 to 1 onto -100 to 100,
    // so 0.5 is 0%. Pan shows its side as a letter in place of a sign, and a value as tiny as
    // 1.0e-39 is still the centre.
    const TextCase cases[] = {
        { P::volumeToText, 6.0f, "+6.0 dB" },
        { P::volumeToText, 0.0f, "+0.0 dB" },
        { P::volumeToText, -12.5f, "-12.5 dB" },
        { P::volumeToText, -60.0f, "-INF dB" },
        { P::bipolarPercentToText, 0.5f, "0%" },
        { P::bipolarPercentToText, 1.0f, "100%" },
        { P::bipolarPercentToText, 0.0f, "-100%" },
        { P::percentToText, 0.25f, "25%" },
        { P::centsToText, 99.6f, "100 ct" },
        { P::centsToText, 2.5f, "2 ct" }, // ties go to the even integer
        { P::centsToText, -1200.0f, "-1200 ct" },
        { P::panToText, 0.0f, "C" },
        { P::panToText, 1.0e-39f, "C" },
        { P::panToText, -12.4f, "12L" },
        { P::panToText, 30.0f, "30R" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.toText (c.value), juce::String (c.expected)) << "value " << c.value;
}

TEST (PadParameters, TextsReadAsValues)
{
    using P = PadParameters;
    // Out of range numbers are clamped: 12 dB becomes 6 and 70R becomes 50. A bipolar 50% is (50 +
    // 100) / 200 = 0.75. Text that does not parse, such as abc or l30, gives 0, while a pan
    // without a letter goes by its sign.
    const ParseCase cases[] = {
        { P::textToVolume, "-INF dB", -60.0f },
        { P::textToVolume, "12", 6.0f },
        { P::textToVolume, "abc", 0.0f },
        { P::textToVolume, "-3.5 dB", -3.5f },
        { P::textToBipolarPercent, "-150%", 0.0f },
        { P::textToBipolarPercent, "50%", 0.75f },
        { P::textToPercent, "250", 1.0f },
        { P::textToPercent, "40%", 0.4f },
        { P::textToCents, "2000 ct", 1200.0f },
        { P::textToCents, "-50", -50.0f },
        { P::textToPan, "C", 0.0f },
        { P::textToPan, "30L", -30.0f },
        { P::textToPan, "l30", 0.0f },
        { P::textToPan, "70R", 50.0f },
        { P::textToPan, "-20", -20.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.fromText (c.text), c.expected) << "text " << c.text;
}

TEST (PadParameters, IdsAreBuiltAndParsed)
{
    // Pan and tone live under reserved ids 0 and 1, which leaves 2 to 5 as the ones still free.
    // Always build ids through this function, since "5:pan" is not an id.
    EXPECT_EQ (makePadParameterId (5, "pan"), "5:reserved0");
    EXPECT_EQ (makePadParameterId (5, "tone"), "5:reserved1");
    EXPECT_EQ (makePadParameterId (0, "volume"), "0:volume");
    EXPECT_EQ (makeReservedPadParameterId (15, 3), "15:reserved3");
    EXPECT_EQ (getReservedPadParameterIds (2), (std::vector<juce::String> { "2:reserved2", "2:reserved3", "2:reserved4", "2:reserved5" }));
    EXPECT_TRUE (getReservedPadParameterIds (16).empty());

    const auto all = getAllPadParameterIds();
    // 16 pads with 12 ids each. This list starts a pad with shape, unlike the layout, which starts
    // with volume, so an index into one does not fit the other.
    ASSERT_EQ (all.size(), 192u);
    EXPECT_EQ (all[0], "0:shape");
    EXPECT_EQ (all[7], "0:reserved1");
    EXPECT_EQ (all[11], "0:reserved5");
    EXPECT_EQ (all[12], "1:shape");

    // A marker no parse produces, so that a failed parse can be seen to leave the caller's number
    // alone.
    int pad = -7;
    EXPECT_EQ (parsePadParameterId ("3:volume", &pad), juce::Identifier ("volume"));
    EXPECT_EQ (pad, 3);
    // The parser does not limit the pad number to 15, so a caller that indexes with it has to
    // check the range.
    EXPECT_EQ (parsePadParameterId ("42:shape", &pad), juce::Identifier ("shape"));
    EXPECT_EQ (pad, 42);

    for (const char* bad : { "3:pan", "x:volume", ":volume", "3:volume:x", "3:reserved2", "3:", "-1:volume", "3 :volume", "" })
    {
        pad = -7;
        EXPECT_FALSE (parsePadParameterId (bad, &pad).isValid()) << bad;
        EXPECT_EQ (pad, -7) << bad;
    }
}

TEST (PadParameters, LayoutListsTwelvePerPadInCreationOrder)
{
    vantor::test::ParameterProcessor processor;

    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 192);

    const char* suffixes[] = { ": Volume", ": Shape", ": Compression", ": Tuning", ": Mute", ": Solo",
                               ": Pan", ": Tone", ": (reserved)", ": (reserved)", ": (reserved)", ": (reserved)" };
    const char* identifiers[] = { "volume", "shape", "compression", "tuning", "mute", "solo",
                                  "reserved0", "reserved1", "reserved2", "reserved3", "reserved4", "reserved5" };

    for (int i = 0; i < 192; ++i)
    {
        // Index 30, for example, is pad 2, slot 6: id "2:reserved0" and name "3: Pan".
        const int pad = i / 12, slot = i % 12;
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), juce::String (pad) + ":" + identifiers[slot]);
        EXPECT_EQ (parameter->getName (100), juce::String (pad + 1) + suffixes[slot]);
        // Mute and solo, slots 4 and 5, and the four free ones from 8 on are not automatable.
        const bool isSwitch = slot == 4 || slot == 5 || slot >= 8;
        EXPECT_EQ (parameter->isAutomatable(), ! isSwitch) << parameter->getParameterID();
        EXPECT_EQ (parameter->getDefaultValue(), parameter->getValue());
    }

    // The conversions are wired to the parameters.
    auto& state = processor.parameters;
    auto* volume = state.getParameter ("3:volume");
    // getText takes the normalised value, so 1.0 is the top of the range, +6 dB.
    EXPECT_EQ (volume->getText (1.0f, 2), "+6.0 dB");
    // getValueForText gives a normalised value, hence the conversion back before comparing.
    EXPECT_FLOAT_EQ (volume->convertFrom0to1 (volume->getValueForText ("12")), 6.0f);
    EXPECT_FLOAT_EQ (state.getParameterRange ("0:tuning").start, -1200.0f);
    EXPECT_FLOAT_EQ (*state.getRawParameterValue ("0:reserved1"), 0.5f);
    EXPECT_EQ (state.getParameter ("15:reserved0")->getText (0.5f, 1), "C");
}

TEST (PadParameters, AUv3GroupsEachPad)
{
    // Has to exist before the processor is built, as the wrapper type decides the layout made
    // there.
    PluginEnvironment::ScopedOverride environment ({ juce::AudioProcessor::wrapperType_AudioUnitv3, {}, {} });
    vantor::test::ParameterProcessor processor;

    const auto groups = processor.getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 16);
    EXPECT_EQ (groups[0]->getID(), "slot:1");
    EXPECT_EQ (groups[15]->getName(), "Pad #16");
    EXPECT_EQ (groups[3]->getSeparator(), ":");
    EXPECT_EQ (groups[3]->getParameters (false).size(), 12);
    // Grouping leaves the flat parameter list at the same 192 entries.
    EXPECT_EQ (processor.getParameters().size(), 192);
}
