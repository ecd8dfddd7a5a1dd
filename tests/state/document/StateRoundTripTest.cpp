/*
 * Writes a live state to XML text, restores that text into a second live state and compares the
 * two. makeSixteenPads supplies a state with varied parameters and attributes the format does not
 * know, writeText takes it to text, and restoreInto loads the text into a target the test inspects
 * afterwards. One test runs the same path a hundred times and reports median times, and another
 * sends awkward strings through it.
 */
#include <algorithm>
#include <iostream>

#include <gtest/gtest.h>

#include "engine/pads/PadParameters.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/document/StateSerialiser.h"
#include "state/StateFixtures.h"

namespace ids = StateIdentifiers;
using namespace vantor::test;

namespace
{
// The slots are created from 15 down to 0, so finding the restored sounds in ascending order shows
// that sorting took place. The tree handles fetched in the loop share their nodes with live, so
// setting a property on them changes live itself.
juce::ValueTree makeSixteenPads()
{
    auto live = makeLiveState ({ 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 });
    for (int pad = 0; pad < 16; ++pad)
    {
        // Steps of 0.37 have no exact binary form, so a loss of digits in the text would show up
        // in the comparison.
        setParameter (live, pad, ids::volume, -0.37 * pad);
        setParameter (live, pad, ids::shape, pad / 15.0);
        setParameter (live, pad, ids::compression, 0.1 * (pad % 10));
        setParameter (live, pad, ids::tuning, 75.5 * (pad - 8));
        // Runs from -24 to 21 in whole steps, which rounding to whole steps leaves unchanged.
        setParameter (live, pad, ids::reserved0, 3.0 * (pad - 8));
        setParameter (live, pad, ids::reserved1, 1.0 - pad / 16.0);
        // Pads 0, 3, 6, 9, 12 and 15 are muted and pads 0, 5, 10 and 15 are solo, so 0 and 15
        // carry both and many carry neither.
        setParameter (live, pad, ids::mute, pad % 3 == 0 ? 1.0 : 0.0);
        setParameter (live, pad, ids::solo, pad % 5 == 0 ? 1.0 : 0.0);

        auto sound = live.getChildWithName (ids::sounds).getChildWithProperty (ids::slot, pad);
        sound.setProperty (ids::reversed, pad % 2 == 0, nullptr);
        // An unknown attribute has to survive, together with characters XML must escape and others
        // outside ASCII.
        sound.setProperty ("futureThing", juce::String (juce::CharPointer_UTF8 ("kept <&> \"as is\" \xc3\xa9 \xe2\x80\xa6")), nullptr);
        // Each pad triggers its successor; pad 15 wraps round to 0.
        sound.getChildWithName (ids::triggerGroup).appendChild (juce::ValueTree (ids::item, { { ids::index, (pad + 1) % 16 } }), nullptr);
    }
    live.getChildWithName (ids::mapping).getChildWithName (ids::triggerMap)
        .appendChild (juce::ValueTree (ids::item, { { ids::midiNote, 36 }, { ids::slot, 0 }, { "unknownFlag", 1 } }), nullptr);
    return live;
}

// Passing nullptr for the pads writes the sounds from the tree alone, without settings from live
// sound objects.
juce::String writeText (const juce::ValueTree& live)
{
    return StateSerialiser::toXmlText (StateSerialiser (live, StateSerialiser::serialiseSounds (live, nullptr)).serialise());
}

// The target is passed by value, but a ValueTree copy refers to the same node, so the caller sees
// the restored content. The stream does not copy the bytes either, so text must outlive it.
bool restoreInto (juce::ValueTree target, const juce::String& text)
{
    StateLoader loader (target, nullptr, {});
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    return loader.restoreState (stream, nullptr);
}

// Sorts its own copy, so the caller's samples keep their order. Needs at least one sample; for 100
// it returns index 50, the upper of the two middle values.
double medianMicroseconds (std::vector<double> samples)
{
    std::sort (samples.begin(), samples.end());
    return samples[samples.size() / 2];
}
} // namespace

TEST (StateRoundTrip, SixteenPadsComeBackAsWritten)
{
    const auto live = makeSixteenPads();
    const auto text = writeText (live);

    auto target = makeLiveState ({});
    ASSERT_TRUE (restoreInto (target, text));

    const auto restoredSounds = target.getChildWithName (ids::sounds);
    ASSERT_EQ (restoredSounds.getNumChildren(), 16);

    for (int pad = 0; pad < 16; ++pad)
    {
        // Restored sounds are fetched by position and the originals by slot, because the live list
        // is in reverse order.
        const auto restored = restoredSounds.getChild (pad);
        auto original = live.getChildWithName (ids::sounds).getChildWithProperty (ids::slot, pad).createCopy();
        EXPECT_EQ ((int) restored[ids::slot], pad) << "sounds in slot order";
        EXPECT_FALSE (restored.hasProperty (ids::shapeCompatibility)) << "a current document is not older";

        // Every attribute and element comes back with the same text.
        EXPECT_EQ (juce::ValueTree::fromXml (original.toXmlString()).toXmlString(), restored.toXmlString()) << pad;

        for (const auto& name : PadParameters::getPadParameterIdentifiers())
        {
            // Both sides are narrowed to float, since the document carries parameters in single
            // precision.
            const auto liveValue = (float) (double) findParameter (live.getChildWithName (ids::parameters), pad, name)[ids::value];
            const auto restoredValue = (float) (double) findParameter (target.getChildWithName (ids::parameters), pad, name)[ids::value];
            if (name == ids::reserved0)
                EXPECT_EQ (restoredValue, (float) juce::roundToInt (liveValue)) << "pan is stored as whole steps";
            else
                EXPECT_EQ (restoredValue, liveValue) << pad << " " << name.toString();
        }
    }

    EXPECT_EQ (target.getChildWithName (ids::mapping).getChildWithName (ids::triggerMap).getChild (0)["unknownFlag"].toString(), "1");
}

TEST (StateRoundTrip, MeasuresWriteAndRestoreOfSixteenPads)
{
    const auto live = makeSixteenPads();
    std::vector<double> writes, restores;
    int callbacks = 0;

    for (int i = 0; i < 100; ++i)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        const auto text = writeText (live);
        const auto written = juce::Time::getHighResolutionTicks();

        // The target already holds sixteen sounds, so the measured restore has to deal with
        // existing content.
        auto target = makeLiveState ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        CallbackCounter counter (target);
        // A second start time keeps building the target and attaching the counter out of the
        // restore figure.
        const auto restoreStart = juce::Time::getHighResolutionTicks();
        ASSERT_TRUE (restoreInto (target, text));
        const auto restored = juce::Time::getHighResolutionTicks();

        writes.push_back (juce::Time::highResolutionTicksToSeconds (written - start) * 1.0e6);
        restores.push_back (juce::Time::highResolutionTicksToSeconds (restored - restoreStart) * 1.0e6);
        callbacks = counter.count;
    }

    std::cout << "16-pad state: write median " << medianMicroseconds (writes) << " us, restore median "
              << medianMicroseconds (restores) << " us, " << callbacks << " listener callbacks per restore" << std::endl;
    RecordProperty ("writeMedianMicroseconds", juce::String (medianMicroseconds (writes)).toStdString());
    RecordProperty ("restoreMedianMicroseconds", juce::String (medianMicroseconds (restores)).toStdString());
    RecordProperty ("restoreCallbacks", callbacks);
    // The times are reported without a limit; a restore that fails or notifies no listener is what
    // fails the test.
    EXPECT_GT (callbacks, 0);
}

TEST (StateRoundTrip, TextsSurviveTheDocument)
{
    // Under XML's attribute rules a raw tab or line break reads back as a space, so these texts
    // come back intact only if such characters are written as character references.
    const juce::String texts[] = {
        juce::String (juce::CharPointer_UTF8 ("Kick \xf0\x9f\xa5\x81 \xc3\xa9t\xc3\xa9")),
        "tab\there",
        "line\r\nbreak",
        "  leading and trailing  ",
        "quotes ' \" and <tags> & ampersands",
        "]]> and --> inside",
    };

    for (const auto& text : texts)
    {
        auto live = makeLiveState ({ 0 });
        live.getChildWithName (ids::sounds).getChild (0).setProperty (ids::name, text, nullptr);
        live.getChildWithName (ids::kit).setProperty (ids::label, text, nullptr);

        auto target = makeLiveState ({});
        // The target starts without sounds, so the first child read below must come from the
        // document.
        ASSERT_TRUE (restoreInto (target, writeText (live))) << text;
        EXPECT_EQ (target.getChildWithName (ids::sounds).getChild (0)[ids::name].toString(), text);
        EXPECT_EQ (target.getChildWithName (ids::kit)[ids::label].toString(), text);
    }
}
