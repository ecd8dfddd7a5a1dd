/*
 * Tests the mapping tables on two levels. The first tests use the curves, keys, lookups, built-in
 * layouts and feedback messages directly, without a mapper. The compile tests put items into a
 * state tree, have the mapper rebuild and read the compiled tables back through its getters. Where
 * a test pumps the message loop instead, the mapper has to notice the edit by itself.
 */
#include <gtest/gtest.h>

#include "mapping/BuiltInMappings.h"
#include "mapping/ControlChangeMap.h"
#include "mapping/NoteMap.h"
#include "mapping/ParameterMap.h"
#include "MapperFixture.h"
#include "support/TestEnvironment.h"

using namespace vantor::test;

TEST (ParameterMappingCurve, CentreLandsOnTheDefault)
{
    ParameterMapping m;
    // The centre entry takes the default itself instead of 64/127 = 0.5039, and each neighbour
    // becomes the midpoint between it and the next linear entry. So curve[63] is (62/127 + 0.5) /
    // 2 = 0.494094 and curve[65] is (0.5 + 66/127) / 2 = 0.509843.
    m.buildCurve (0.5f);
    EXPECT_EQ (m.curve[64], 0.5f);
    EXPECT_NEAR (m.curve[63], 0.494094f, 1e-6);
    EXPECT_NEAR (m.curve[65], 0.509843f, 1e-6);
    EXPECT_EQ (m.curve[0], 0.0f);
    EXPECT_EQ (m.curve[127], 1.0f);
    // Controller values outside 0 to 127 are clamped to the ends of the curve.
    EXPECT_EQ (m.valueFor (-5), 0.0f);
    EXPECT_EQ (m.valueFor (300), 1.0f);
}

TEST (ParameterMappingCurve, OnlyTheCentreAndItsInnerNeighboursMove)
{
    struct Case { float defaultValue; std::vector<int> moved; };
    // The centre is the default times 127, rounded: 0.3 gives 38.1, so entry 38 and its neighbours
    // 37 and 39 move. The end entries stay put, so a centre at 1 or 126 has only one neighbour to
    // move.
    const Case cases[] {
        { 0.0f, {} },              // outside the band: linear
        { 1.0f, {} },
        { 0.0085f, { 1, 2 } },     // centre 1: curve[0] stays
        { 0.99f, { 125, 126 } },   // centre 126: curve[127] stays
        { 0.3f, { 37, 38, 39 } },
    };

    for (const auto& c : cases)
    {
        ParameterMapping m;
        m.buildCurve (c.defaultValue);
        std::vector<int> moved;
        // Exact comparison is intended: an entry that was left alone must equal the linear value
        // to the last bit.
        for (int i = 0; i < 128; ++i)
            if (m.curve[(size_t) i] != (float) i / 127.0f)
                moved.push_back (i);
        EXPECT_EQ (moved, c.moved) << c.defaultValue;
    }
}

TEST (ControlChangeMapKeys, ControllersAndProgramsNeverCollide)
{
    using Map = ControlChangeMap<int>;
    EXPECT_EQ (Map::makeKey (1, 0), 0);
    EXPECT_EQ (Map::makeKey (1, 7), 7);
    // A controller key is (channel - 1) * 128 + controller, here 15 * 128 + 127. These keys span 0
    // to 2047, while program keys start at -32768 and stay negative, so the two ranges cannot
    // meet.
    EXPECT_EQ (Map::makeKey (16, 127), 2047);
    EXPECT_EQ (Map::makeProgramKey (5), -32763);
    EXPECT_EQ (Map::makeProgramKey (127), -32768 + 127);

    Map pads;
    pads.set (2, 7, 4);
    EXPECT_EQ (pads.get (2, 7), 4);
    EXPECT_EQ (pads.get (1, 7), -1);

    ControlChangeMap<juce::Identifier> commands;
    commands.setKey (ControlChangeMap<juce::Identifier>::makeProgramKey (5), "nextSample");
    // Keys do not depend on the value type: one made by the int map finds the entry in the
    // identifier map. A key without an entry gives a null identifier here and -1 in the int map.
    EXPECT_EQ (commands.get (Map::makeProgramKey (5)), juce::Identifier ("nextSample"));
    EXPECT_TRUE (commands.get (Map::makeKey (1, 5)).isNull());
}

TEST (NoteMapLookup, LowestPadWinsAndRangesAreChecked)
{
    NoteMap notes;
    notes.notes[7] = 40;
    notes.notes[3] = 40;
    EXPECT_EQ (notes.getSlotForNote (40), 3);
    EXPECT_EQ (notes.getSlotForNote (41), -1);
    // Without a range check, searching for -1 would match the first unmapped pad.
    EXPECT_EQ (notes.getSlotForNote (-1), -1); // unmapped pads hold -1
    EXPECT_EQ (notes.getNoteForSlot (7), 40);
    EXPECT_EQ (notes.getNoteForSlot (16), -1);
    EXPECT_EQ (notes.getNoteForSlot (-1), -1);
}

TEST (BuiltInMappings, NoteLayouts)
{
    // Collects the notes in child order and checks on the way that each item's slot equals its
    // position and that the note is its first property.
    const auto notesOf = [] (const juce::ValueTree& mapping)
    {
        std::vector<int> notes;
        int pad = 0;
        for (const auto& item : mapping.getChildWithName ("triggerMap"))
        {
            EXPECT_EQ ((int) item["slot"], pad++);
            EXPECT_EQ (item.getPropertyName (0), juce::Identifier ("midiNote"));
            notes.push_back (item["midiNote"]);
        }
        return notes;
    };

    const auto white = makeWhiteKeysMapping();
    EXPECT_EQ (white["preset"].toString(), "whiteKeys");
    EXPECT_EQ (notesOf (white), (std::vector<int> { 36, 38, 40, 41, 43, 45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62 }));

    const auto chromatic = makeChromaticMapping();
    EXPECT_EQ (chromatic["preset"].toString(), "chromatic");
    std::vector<int> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back (36 + i);
    EXPECT_EQ (notesOf (chromatic), expected);

    for (const auto& m : { white, chromatic })
    {
        EXPECT_EQ (m.getType(), juce::Identifier ("mapping"));
        EXPECT_TRUE (m.getChildWithName ("parameterMap").isValid());
        EXPECT_EQ (m.getChildWithName ("parameterMap").getNumChildren(), 0);
        // The layouts bring an empty parameter table but no pad select or command table; the
        // mapper creates those when it compiles.
        EXPECT_FALSE (m.getChildWithName ("padSelectMap").isValid());
        EXPECT_FALSE (m.getChildWithName ("commandsMap").isValid());
    }
}

TEST (ParameterMapFeedback, MessageForm)
{
    using Map = ParameterMap;
    struct Case { int channel, controller; float value; std::vector<int> bytes; };
    const Case cases[] {
        { 1, 7, 0.5f, { 0xb0, 7, 64 } },      // 63.5 rounds to the even 64
        { 1, 7, 1.0f, { 0xb0, 7, 127 } },
        { 1, 7, 0.0f, { 0xb0, 7, 0 } },
        { 16, 127, 1.0f, { 0xbf, 127, 127 } },
        { 3, 20, 0.25f, { 0xb2, 20, 32 } },  // 31.75
    };
    for (const auto& c : cases)
    {
        // The key alone carries channel and controller: channel 3 with controller 20 is key 276,
        // which unpacks to status 0xb2 and controller 20.
        const auto m = Map::makeFeedbackMessage (Map::makeKey (c.channel, c.controller), c.value);
        ASSERT_EQ (m.getRawDataSize(), 3);
        EXPECT_EQ ((std::vector<int> { m.getRawData()[0], m.getRawData()[1], m.getRawData()[2] }), c.bytes);
        EXPECT_EQ (m.getTimeStamp(), 0.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Compiling the state's tables

TEST (MappingCompile, TriggerMapLaterItemsWinAndBadItemsAreSkipped)
{
    // A slot holds one note, so 44 replaces 40 on slot 3 and 40 no longer finds a pad. Slots
    // outside 0 to 15 are dropped, and so is an item without a slot, which would otherwise read as
    // 0 and land on the first pad.
    MapperFixture f;
    f.addItem ("triggerMap", { { "midiNote", 40 }, { "slot", 3 } });
    f.addItem ("triggerMap", { { "midiNote", 44 }, { "slot", 3 } });
    f.addItem ("triggerMap", { { "midiNote", 50 }, { "slot", 16 } });
    f.addItem ("triggerMap", { { "midiNote", 51 } });
    f.addItem ("triggerMap", { { "midiNote", 52 }, { "slot", -1 } });
    f.addItem ("triggerMap", { { "midiNote", "45" }, { "slot", "9" } }); // as read from XML
    f.rebuild();

    const auto notes = f.mapper.getNoteTable();
    EXPECT_EQ (notes->getNoteForSlot (3), 44);
    EXPECT_EQ (notes->getSlotForNote (40), -1);
    EXPECT_EQ (notes->getSlotForNote (50), -1);
    EXPECT_EQ (notes->getSlotForNote (51), -1);
    EXPECT_EQ (notes->getNoteForSlot (9), 45);
}

TEST (MappingCompile, CommandsPadSelectAndParameters)
{
    MapperFixture f;
    // The presence of "midiPC" decides: its item gets a program key or nothing, and its controller
    // is ignored even when the program is -1. The item without an id is dropped too, which leaves
    // two entries from four items.
    f.addItem ("commandsMap", { { "id", "KitSelect0" }, { "midiPC", 5 }, { "channel", 1 }, { "midiCC", 9 } });
    f.addItem ("commandsMap", { { "id", "KitSelect1" }, { "midiPC", -1 }, { "channel", 1 }, { "midiCC", 10 } });
    f.addItem ("commandsMap", { { "id", "nextSample" }, { "channel", "2" }, { "midiCC", "11" } });
    f.addItem ("commandsMap", { { "channel", 1 }, { "midiCC", 12 } });
    f.addItem ("padSelectMap", { { "channel", 1 }, { "midiCC", 20 }, { "slot", 6 } });
    f.addItem ("padSelectMap", { { "channel", 1 }, { "midiCC", 21 } });
    // When both are given, "selected" wins over "id". The items naming "pan" and "3:nothing"
    // resolve to no parameter and leave no entry.
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 7 }, { "selected", "volume" }, { "id", "2:tuning" } });
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 8 }, { "selected", "pan" } });
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 9 }, { "id", "3:volume" } });
    f.addItem ("parameterMap", { { "channel", 1 }, { "midiCC", 10 }, { "id", "3:nothing" } });
    f.rebuild();

    using Commands = ControlChangeMap<juce::Identifier>;
    const auto commands = f.mapper.getCommandTable();
    EXPECT_EQ (commands->get (Commands::makeProgramKey (5)), juce::Identifier ("KitSelect0"));
    EXPECT_TRUE (commands->get (Commands::makeKey (1, 9)).isNull());  // the program wins
    EXPECT_TRUE (commands->get (Commands::makeKey (1, 10)).isNull()); // "midiPC" -1 maps nothing
    EXPECT_EQ (commands->get (Commands::makeKey (2, 11)), juce::Identifier ("nextSample"));
    EXPECT_EQ (commands->entries.size(), 2u);

    EXPECT_EQ (f.mapper.getPadSelectTable()->get (1, 20), 6);
    EXPECT_EQ (f.mapper.getPadSelectTable()->entries.size(), 1u);

    const auto params = f.mapper.getParameterTable();
    ASSERT_EQ (params->entries.size(), 2u);
    const auto& selected = *params->find (1, 7);
    EXPECT_EQ (selected->kind, ParameterMapping::selectedPad);
    EXPECT_EQ (selected->index, 3);
    EXPECT_EQ (selected->pad, -1);
    const auto* volume0 = f.parameter ("0:volume");
    // The pad is not known while compiling, so the curve of a selected-pad mapping is built from
    // the default of pad 0's parameter.
    EXPECT_EQ (selected->curve, [&] { ParameterMapping m; m.buildCurve (volume0->getDefaultValue()); return m.curve; }());
    const auto& fixed = *params->find (1, 9);
    EXPECT_EQ (fixed->kind, ParameterMapping::fixedParameter);
    EXPECT_EQ (fixed->pad, 3);
    EXPECT_EQ (fixed->parameter, f.parameter ("3:volume"));
    EXPECT_TRUE (params->hasSelectedPadMappings);
}

TEST (MappingCompile, MissingTablesAreCreatedAndDamageCompilesEmpty)
{
    MapperFixture f;
    // Attaching has already created the tables; nothing has called rebuild yet.
    for (auto* name : { "triggerMap", "parameterMap", "padSelectMap", "commandsMap" })
        EXPECT_TRUE (f.mapping.getChildWithName (name).isValid()) << name;

    f.mapping.removeAllChildren (nullptr);
    // The junk child has no properties. Read as zeros it would map note 0 to pad 0, which the
    // lookup below rules out.
    f.table ("triggerMap").appendChild (juce::ValueTree ("junk"), nullptr);
    f.rebuild();
    EXPECT_TRUE (f.mapping.getChildWithName ("padSelectMap").isValid());
    EXPECT_EQ (f.mapper.getNoteTable()->getSlotForNote (0), -1);
    EXPECT_TRUE (f.mapper.getParameterTable()->entries.empty());
}

TEST (MappingCompile, FollowsTheStateThroughTheMessageLoop)
{
    MapperFixture f;
    int changes = 0;
    f.mapper.mappingChanged.connect ([&] { ++changes; });
    // Lets changes still pending from the set-up arrive first, so the count covers only the edits
    // below.
    pumpFor (50);
    changes = 0;

    auto items = f.table ("triggerMap");
    for (int i = 0; i < 5; ++i)
        addTriggerMapItem (items, 60 + i, i);
    ASSERT_TRUE (pumpUntil ([&] { return changes > 0; }));
    // Pumps on after the first signal so that a second one would be noticed: the five edits have
    // to be merged into one recompile.
    pumpFor (50);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (f.mapper.getNoteTable()->getSlotForNote (64), 4);
}

TEST (MappingCompile, GeneralMidiFollowsTheKitOnlyUnderItsPreset)
{
    MapperFixture f;
    auto own = f.table ("triggerMap");
    addTriggerMapItem (own, 36, 0);

    auto kits = f.generalMidi.getOrCreateChildWithName ("triggerMap", nullptr);
    addTriggerMapItem (kits, 38, 0);
    addTriggerMapItem (kits, 42, 1);

    f.mapper.syncGeneralMidiMapping(); // no preset: left alone
    EXPECT_EQ (own.getNumChildren(), 1);

    // With the preset named, the kit's two items replace the single one already there. The node
    // itself is kept, so the handle taken earlier stays valid.
    f.mapping.setProperty ("preset", "generalMidiMapping", nullptr);
    f.mapper.syncGeneralMidiMapping();
    ASSERT_EQ (own.getNumChildren(), 2);
    EXPECT_EQ ((int) own.getChild (1)["midiNote"], 42);
    EXPECT_TRUE (f.mapping.getChildWithName ("triggerMap") == own); // edited in place

    // A kit without a note assignment leaves the mapping's as it is.
    f.generalMidi.removeAllChildren (nullptr);
    f.mapper.syncGeneralMidiMapping();
    EXPECT_EQ (own.getNumChildren(), 2);

    // Through the message loop: the kit's change reaches the compiled table.
    auto fresh = f.generalMidi.getOrCreateChildWithName ("triggerMap", nullptr);
    addTriggerMapItem (fresh, 50, 2);
    ASSERT_TRUE (pumpUntil ([&] { return f.mapper.getNoteTable()->getSlotForNote (50) == 2; }));
    EXPECT_EQ (f.mapper.getNoteTable()->getSlotForNote (42), -1);
}
