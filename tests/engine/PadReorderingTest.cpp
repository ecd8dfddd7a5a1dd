/*
 * Checks that pads keep their identity when their elements take other slots or are removed. A move
 * rewrites slots in the state tree; the dispatcher then turns the set of moves into swaps of two
 * pads, and sounds, parameters, trigger groups and note maps have to follow. Tests compare the
 * recorded swaps and look for each pad's own values at its new place.
 */
#include "engine/PadPlaybackFixture.h"

#include "support/TestEnvironment.h"

using vantor::test::PadPlayback;
namespace ids = StateIdentifiers;

namespace
{
juce::ValueTree item (const juce::Identifier& key, int value)
{
    juce::ValueTree i (ids::item);
    i.setProperty (key, value, nullptr);
    return i;
}
} // namespace

// Pads 0 to 9 hold sounds, and pad 0 triggers pad 2. Pad 2 is also named in the trigger map and
// the auxiliary map, so a move of pad 2 shows in three kinds of reference at once.
class PadReordering : public PadPlayback
{
protected:
    void SetUp() override
    {
        PadPlayback::SetUp();
        addPad (0, constant (0.5f, 100), [] (juce::ValueTree& e) { addGroup (e, ids::triggerGroup, { 2 }); });
        for (int pad = 1; pad < 10; ++pad)
        {
            original[(size_t) pad] = addPad (pad, constant (0.5f, 100));
            // The values differ from pad to pad so that a parameter found later tells where it
            // came from: pad 2 has volume -3, pad 5 has -6.
            setParameter (pad, "volume", -1.0f - (float) pad);
            setParameter (pad, "reserved0", (float) pad);
        }
        setParameter (2, "reserved2", 1.0f);

        auto gm = processor.getState().getOrCreateChildWithName (ids::generalMidiMapping, nullptr);
        juce::ValueTree map (ids::triggerMap);
        map.appendChild (item (ids::slot, 2), nullptr);
        gm.appendChild (map, nullptr);
        auto aux = processor.getState().getOrCreateChildWithName (ids::auxiliaryPadMap, nullptr);
        aux.appendChild (item (ids::slot, 2), nullptr);

        dispatcher().padsSwapped.connect ([this] (int a, int b) { swaps.emplace_back (a, b); });
        vantor::test::pumpFor (30);
        // Messages left over from the setup run first, and swaps they may have caused are dropped,
        // so that a test sees only its own.
        swaps.clear();
    }

    // Moves the "sound" elements as the views do: old slot to new slot, then one update.
    void move (std::initializer_list<std::pair<int, int>> moves)
    {
        // All elements are looked up before any slot changes. Otherwise, after 2 has gone to 5, a
        // search for slot 5 could find the pad that just arrived instead of the one that has yet
        // to leave.
        std::vector<std::pair<juce::ValueTree, int>> targets;
        for (auto [from, to] : moves)
            targets.emplace_back (sounds().getChildWithProperty (ids::slot, from), to);
        for (auto& [element, to] : targets)
            element.setProperty (ids::slot, to, nullptr);

        bool updated = false;
        // Connecting after the slots were written is early enough, since the update comes from the
        // message loop and not from setProperty.
        auto connection = dispatcher().soundsChanged.connect ([&updated] { updated = true; });
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return updated; }));
        dispatcher().soundsChanged.disconnect (connection);
    }

    float parameter (int pad, const juce::String& id)
    {
        auto* p = processor.getParameterState().getParameter (makePadParameterId (pad, id));
        // Converts back to the parameter's own units, so results compare directly with what
        // setParameter was given.
        return p->convertFrom0to1 (p->getValue());
    }

    std::array<std::shared_ptr<SampledSound>, 16> original;
    std::vector<std::pair<int, int>> swaps;
};

TEST_F (PadReordering, MovingAPadUpShiftsThePadsBetween)
{
    move ({ { 2, 5 }, { 3, 2 }, { 4, 3 }, { 5, 4 } });

    // Three swaps carry pad 2 upwards: after 3 and 2 it is at 3, after 4 and 3 at 4, after 5 and 4
    // at 5. Each pad it passes drops by one.
    EXPECT_EQ (swaps, (std::vector<std::pair<int, int>> { { 3, 2 }, { 4, 3 }, { 5, 4 } }));
    EXPECT_EQ (dispatcher().getSound (5), original[2]);
    EXPECT_EQ (dispatcher().getSound (2), original[3]);
    EXPECT_EQ (dispatcher().getSound (4), original[5]);
    EXPECT_FLOAT_EQ (parameter (5, "volume"), -3.0f);
    EXPECT_FLOAT_EQ (parameter (2, "volume"), -4.0f);
    EXPECT_FLOAT_EQ (parameter (5, "reserved0"), 2.0f);
    EXPECT_FLOAT_EQ (parameter (5, "reserved2"), 1.0f); // every one of the twelve moves
    EXPECT_FLOAT_EQ (parameter (2, "reserved2"), 0.0f);

    // The mask has one bit per pad, so the trigger on pad 2 must become bit 5, and both maps must
    // name 5 as well.
    EXPECT_EQ (dispatcher().getSound (0)->getTriggerMask(), 1u << 5);
    auto gm = processor.getState().getChildWithName (ids::generalMidiMapping).getChildWithName (ids::triggerMap);
    EXPECT_EQ ((int) gm.getChild (0).getProperty (ids::slot), 5);
    EXPECT_EQ ((int) processor.getState().getChildWithName (ids::auxiliaryPadMap).getChild (0).getProperty (ids::slot), 5);
}

TEST_F (PadReordering, MovingAPadDownAndIndependentMoves)
{
    move ({ { 5, 2 }, { 2, 3 }, { 3, 4 }, { 4, 5 } });
    // Downwards the swaps start at the top: pad 5 goes to 4, then 3, then 2. In another order it
    // would not arrive with its neighbours in sequence.
    EXPECT_EQ (swaps, (std::vector<std::pair<int, int>> { { 4, 5 }, { 3, 4 }, { 2, 3 } }));
    EXPECT_EQ (dispatcher().getSound (2), original[5]);
    EXPECT_FLOAT_EQ (parameter (2, "volume"), -6.0f);

    swaps.clear();
    move ({ { 1, 0 }, { 0, 1 }, { 8, 9 }, { 9, 8 } });
    // Two exchanges that share no pad take one swap each. Only the count is checked, as their
    // order does not matter to the result.
    EXPECT_EQ (swaps.size(), 2u);
    EXPECT_EQ (dispatcher().getSound (9), original[8]);
    EXPECT_EQ (dispatcher().getSound (8), original[9]);
}

TEST_F (PadReordering, MovesOutsideThePadsAreNotRecorded)
{
    // Slots run from 0 to 15, so 16 as a target and -1 as a source are just past either end.
    dispatcher().recordMove (3, 16);
    dispatcher().recordMove (-1, 2);
    EXPECT_TRUE (dispatcher().getPendingMoves().empty());

    // A sound moved off the pads leaves the array; nothing is stored outside it.
    sounds().getChildWithProperty (ids::slot, 7).setProperty (ids::slot, 40, nullptr);
    vantor::test::pumpFor (50);
    EXPECT_EQ (dispatcher().getSound (7), nullptr);
    EXPECT_EQ (dispatcher().getSound (40), nullptr);
    EXPECT_TRUE (swaps.empty());
}

TEST_F (PadReordering, RemovingAPadForgetsItInGroupsAndTheAuxiliaryMap)
{
    // Group members are stored under index but map entries under slot, so the removal has to clear
    // both forms.
    sounds().getChildWithProperty (ids::slot, 0).getChildWithName (ids::triggerGroup).appendChild (item (ids::index, 7), nullptr);
    processor.getState().getChildWithName (ids::auxiliaryPadMap).appendChild (item (ids::slot, 7), nullptr);

    sounds().removeChild (sounds().getChildWithProperty (ids::slot, 7), nullptr);

    // No messages are pumped before these checks: a removal acts at once, unlike a move. Bit 2 and
    // the map entry for pad 2 must survive it.
    EXPECT_EQ (dispatcher().getSound (7), nullptr);
    EXPECT_EQ (dispatcher().getSound (0)->getTriggerMask(), 1u << 2);
    EXPECT_FALSE (processor.getState().getChildWithName (ids::auxiliaryPadMap).getChildWithProperty (ids::slot, 7).isValid());
    EXPECT_TRUE (processor.getState().getChildWithName (ids::auxiliaryPadMap).getChildWithProperty (ids::slot, 2).isValid());
}
