/*
 * Checks how documents of versions 0 to 4 are brought to the current layout. Some tests call a
 * single upgrade step on parsed XML and inspect the returned tree; others send a whole document
 * through restoreState, which chains the steps from the document's version onwards and applies the
 * result to a live state. Each step raises the version by one and records the version it
 * converted, so the import history shows the path taken. The two sample documents at the top feed
 * both kinds of test.
 */
#include <gtest/gtest.h>

#include "engine/core/LogLine.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/document/StateLocationResolver.h"
#include "state/StateFixtures.h"

namespace ids = StateIdentifiers;
using namespace vantor::test;

namespace
{
// Stands in for the application's resolver and changes nothing but legacy factory addresses. The
// mapping is not idempotent: a second pass would turn Samples/kick.wav into
// Samples/Samples/kick.wav, so the expected location also shows that the upgrade ran exactly once.
struct LegacyResolver : StateLocationResolver
{
    juce::String getKitFileUrl (const std::shared_ptr<Kit>&) const override { return {}; }
    juce::String getKitRelativeLocation (const std::shared_ptr<Kit>&, const juce::String&) const override { return {}; }
    juce::String normaliseLocation (const juce::String& location, const std::shared_ptr<Kit>&) const override { return location; }
    juce::String upgradeLegacyLocation (const juce::String& url) const override
    {
        // A factory kit entry kick.wav moves to Samples/kick.wav of the same kit.
        return url.startsWith ("kit://Factory/") ? "kit://Factory/Samples/" + url.fromFirstOccurrenceOf ("kit://Factory/", false, false) : url;
    }
};

// Loads text into a state without sounds and returns that state. The check is an EXPECT because
// the fatal ASSERT macros work only in functions returning void, so after a failed load the caller
// still receives the target and its own checks run.
juce::ValueTree restore (const juce::String& text, StateLocationResolver* resolver = nullptr)
{
    auto target = makeLiveState ({});
    StateLoader loader (target, resolver, {});
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    EXPECT_TRUE (loader.restoreState (stream, nullptr)) << loader.getStatus().getMessage();
    return target;
}

juce::ValueTree soundOfSlot (const juce::ValueTree& target, int slot)
{
    return target.getChildWithName (ids::sounds).getChildWithProperty (ids::slot, slot);
}

double parameterValue (const juce::ValueTree& target, int pad, const juce::Identifier& name)
{
    return (double) findParameter (target.getChildWithName (ids::parameters), pad, name)[ids::value];
}

// Lists the recorded source versions in the order they were added. Works on a live target as well
// as on the state element of a document; without a history the list is empty.
juce::StringArray conversionsOf (const juce::ValueTree& target)
{
    juce::StringArray versions;
    for (const auto& conversion : target.getChildWithName (ids::importHistory))
        versions.add (conversion[ids::version].toString());
    return versions;
}

// Pads are addressed by MIDI note here, with slot = note - 36: note 38 is slot 2 and the selected
// 40 is slot 4. The second sound has no note, and the view state sits among the parameters.
const char* const version0 = R"(<Vantor version="0">
  <sounds>
    <sound note="38"><sampled url="file:///samples/snare.wav"/></sound>
    <sound><sampled url="file:///samples/lost.wav"/></sound>
  </sounds>
  <VantorParams>
    <PARAM id="38:volume" value="-3"/>
    <PARAM id="38:sampleStart" value="100"/>
    <PARAM id="38:sampleEnd" value="200"/>
    <PARAM id="38:reserved1" value="0.9"/>
    <ViewState selectedSlot="40" other="x"/>
  </VantorParams>
</Vantor>)";

// Slots are already in use, but sounds still carry url, module, color and killGroup, and
// parameters form one flat list beside them. The earlier history entry shows whether a step adds
// to the history or replaces it.
const char* const version3 = R"(<Vantor version="3" creator="Vantor 1.9">
  <sounds>
    <sound slot="0" url="kit://Factory/kick.wav" module="m" color="red"><killGroup><item index="1"/></killGroup></sound>
    <sound slot="1" url="file:///samples/hat.wav"/>
  </sounds>
  <VantorParams><PARAM id="0:volume" value="-6"/><PARAM id="1:reserved0" value="-25"/><PARAM id="1:solo" value="1"/></VantorParams>
  <ViewState selectedSlot="1"/>
  <gmMapping><triggerMap><item midiNote="36" slot="0"/></triggerMap></gmMapping>
  <mapping preset="chromatic"/>
  <importHistory><conversion version="0"/></importHistory>
</Vantor>)";
} // namespace

// Follows the oldest layout through the whole chain, so each expectation below belongs to a
// particular step or to the final restore.
TEST (StateUpgrade, Version0ReachesTheCurrentLayout)
{
    const auto target = restore (version0);

    ASSERT_EQ (target.getChildWithName (ids::sounds).getNumChildren(), 1) << "the sound without a note lands on slot -36 and is dropped";
    const auto snare = soundOfSlot (target, 2);
    ASSERT_TRUE (snare.isValid());
    EXPECT_EQ (snare[ids::location].toString(), "file:///samples/snare.wav");
    EXPECT_FALSE (snare.hasProperty (ids::note));
    EXPECT_FALSE (snare.hasProperty (ids::url));
    // The source had no choke group; the step from version 4 adds one that holds the sound's own
    // slot.
    EXPECT_EQ (snare.getChildWithName (ids::chokeGroup).getChild (0)[ids::index].toString(), "2");

    EXPECT_EQ (parameterValue (target, 2, ids::volume), -3.0);
    EXPECT_EQ (parameterValue (target, 2, ids::reserved1), 0.5) << "tone reset by the version 2 step";
    // 40 - 36 = 4, the same shift as for the sounds and parameters.
    EXPECT_EQ ((int) target.getChildWithName (ids::viewState)[ids::selectedSlot], 4);
    EXPECT_FALSE (target.getChildWithName (ids::viewState).hasProperty ("other"));

    const auto mapping = target.getChildWithName (ids::mapping);
    EXPECT_EQ (mapping[ids::preset].toString(), "chromatic");
    // The document brought no mapping, so the chromatic one is filled in with one note per pad:
    // item 15 is 36 + 15 = 51.
    EXPECT_EQ (mapping.getChildWithName (ids::triggerMap).getNumChildren(), 16);
    EXPECT_EQ ((int) mapping.getChildWithName (ids::triggerMap).getChild (15)[ids::midiNote], 51);
    EXPECT_TRUE (mapping.getChildWithName (ids::parameterMap).isValid());

    EXPECT_EQ (conversionsOf (target), juce::StringArray ({ "0", "1", "2", "3" })) << "the version 4 record stays on the root";
}

TEST (StateUpgrade, Version0StepRekeysPadsAndDropsRangeParameters)
{
    // The steps take a tree and return a new one, so a loader without a target is enough to test
    // them alone.
    StateLoader loader ({}, nullptr, {});
    const auto upgraded = loader.upgradeFromVersion0 (juce::ValueTree::fromXml (version0));

    EXPECT_EQ ((int) upgraded[ids::version], 1);
    EXPECT_EQ ((int) upgraded.getChildWithName (ids::sounds).getChild (0)[ids::slot], 2);
    // This step keeps the sound without a note: the missing value counts as 0, giving 0 - 36 =
    // -36. It is dropped later, when the state is restored.
    EXPECT_EQ ((int) upgraded.getChildWithName (ids::sounds).getChild (1)[ids::slot], -36);

    juce::StringArray parameterIds;
    for (const auto& p : upgraded.getChildWithName (ids::VantorParams))
        parameterIds.add (p[ids::id].toString());
    // Both sampleStart and sampleEnd are gone, and the remaining entries keep their order under
    // the new slot number.
    EXPECT_EQ (parameterIds, juce::StringArray ({ "2:volume", "2:reserved1" }));
    // The view state has moved from the parameter list to the root.
    EXPECT_EQ ((int) upgraded.getChildWithName (ids::ViewState)[ids::selectedSlot], 4);
    EXPECT_EQ (upgraded.getChildWithName (ids::importHistory).getNumChildren(), 1);
}

TEST (StateUpgrade, Version1And2Steps)
{
    StateLoader loader ({}, nullptr, {});
    // The second id begins with the whole of the first, "5:reserved1", so a comparison by prefix
    // would wrongly reset both.
    const auto v2 = loader.upgradeFromVersion1 (juce::ValueTree::fromXml ("<Vantor version=\"1\"><VantorParams>"
        "<PARAM id=\"5:reserved1\" value=\"0.8\"/><PARAM id=\"5:reserved10\" value=\"0.8\"/></VantorParams></Vantor>"));
    EXPECT_EQ ((int) v2[ids::version], 2);
    EXPECT_EQ (v2.getChildWithName (ids::mapping)[ids::preset].toString(), "chromatic");
    EXPECT_EQ (v2.getChildWithName (ids::importHistory).getChild (0)[ids::version].toString(), "1");

    const auto v3 = loader.upgradeFromVersion2 (v2);
    EXPECT_EQ ((int) v3[ids::version], 3);
    const auto params = v3.getChildWithName (ids::VantorParams);
    EXPECT_EQ ((double) params.getChild (0)[ids::value], 0.5);
    // Compared as text, because an untouched value must keep its original spelling.
    EXPECT_EQ (params.getChild (1)[ids::value].toString(), "0.8");
    EXPECT_EQ ((double) v2.getChildWithName (ids::VantorParams).getChild (0)[ids::value], 0.8) << "steps work on copies";
}

// This step does the main restructuring: it renames the root, wraps the content in a state
// element, renames several parts and moves the flat parameters into their sounds.
TEST (StateUpgrade, Version3Restructures)
{
    LegacyResolver resolver;
    StateLoader loader ({}, &resolver, {});
    const auto v4 = loader.upgradeFromVersion3 (juce::ValueTree::fromXml (version3));

    EXPECT_EQ (v4.getType(), ids::vantor);
    EXPECT_EQ ((int) v4[ids::version], 4);
    // The creator belongs to the document and stays on the root, so the checks below make sure it
    // is not duplicated on the state.
    EXPECT_EQ (v4[ids::creator].toString(), "Vantor 1.9");
    ASSERT_EQ (v4.getNumChildren(), 1);

    const auto state = v4.getChildWithName (ids::state);
    EXPECT_FALSE (state.hasProperty (ids::version));
    EXPECT_FALSE (state.hasProperty (ids::creator));
    EXPECT_FALSE (state.getChildWithName (ids::VantorParams).isValid());
    EXPECT_FALSE (state.getChildWithName (ids::ViewState).isValid());
    EXPECT_EQ ((int) state.getChildWithName (ids::viewState)[ids::selectedSlot], 1);
    EXPECT_FALSE (state.getChildWithName (ids::gmMapping).isValid());
    EXPECT_EQ (state.getChildWithName (ids::generalMidiMapping).getChild (0).getNumChildren(), 1);
    // The existing entry 0 is kept and the step appends its own 3 behind it.
    EXPECT_EQ (conversionsOf (state), juce::StringArray ({ "0", "3" }));

    const auto kick = state.getChildWithName (ids::sounds).getChild (0);
    EXPECT_EQ (kick[ids::location].toString(), "kit://Factory/Samples/kick.wav");
    for (const auto& gone : { ids::url, ids::module, ids::color })
        EXPECT_FALSE (kick.hasProperty (gone)) << gone.toString();
    EXPECT_FALSE (kick.getChildWithName (ids::killGroup).isValid());
    // Still a single item: the sound's own slot is added by the next step, not by this one.
    EXPECT_EQ (kick.getChildWithName (ids::chokeGroup).getNumChildren(), 1);
    EXPECT_EQ ((double) kick.getChildWithName (ids::parameters).getChildWithName (ids::volume)[ids::db], -6.0);

    const auto hat = state.getChildWithName (ids::sounds).getChild (1);
    EXPECT_EQ (hat[ids::location].toString(), "file:///samples/hat.wav");
    // The flat value -25 of reserved0 has become the pan position "25L".
    EXPECT_EQ (hat.getChildWithName (ids::parameters).getChildWithName (ids::pan)[ids::position].toString(), "25L");
    EXPECT_TRUE (hat.getChildWithName (ids::parameters).getChildWithName (ids::solo).isValid());

    // Without sounds the step cannot wrap the state; loading such a document is refused, not applied.
    const auto bare = loader.upgradeFromVersion3 (juce::ValueTree::fromXml ("<Vantor version=\"3\"><mapping/></Vantor>"));
    // The version is raised even though nothing was wrapped, so the missing state element, and not
    // the number, tells that the document is unusable.
    EXPECT_EQ ((int) bare[ids::version], 4);
    EXPECT_FALSE (bare.getChildWithName (ids::state).isValid());

    // The target holds a sound, so a load that cleared or overwrote anything before giving up
    // would be noticed.
    auto target = makeLiveState ({ 0 });
    const auto before = target.createCopy();
    StateLoader refusing (target, nullptr, {});
    const juce::String text ("<Vantor version=\"3\"><mapping/></Vantor>");
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    EXPECT_FALSE (refusing.restoreState (stream, nullptr));
    // The status code tells the caller why the load was refused, beyond the plain false.
    EXPECT_EQ (refusing.getStatus().getCode(), 2);
    EXPECT_TRUE (target.isEquivalentTo (before));
}

TEST (StateUpgrade, Version3DocumentRestoresInFull)
{
    LegacyResolver resolver;
    const auto target = restore (version3, &resolver);

    EXPECT_EQ (parameterValue (target, 0, ids::volume), -6.0);
    // The value makes the full trip: -25 is turned into "25L" by the upgrade and read back as -25
    // by the restore.
    EXPECT_EQ (parameterValue (target, 1, ids::reserved0), -25.0);
    EXPECT_EQ (parameterValue (target, 1, ids::solo), 1.0);
    // A sound from an older document gets this mark, while one from a current document comes back
    // without it.
    EXPECT_EQ (soundOfSlot (target, 0)[ids::shapeCompatibility].toString(), "5.0");
    EXPECT_EQ (soundOfSlot (target, 0).getChildWithName (ids::chokeGroup).getNumChildren(), 2); // pad 1 and itself
    EXPECT_EQ (target.getChildWithName (ids::generalMidiMapping).getNumChildren(), 1);
}

// Covers the last step for both document kinds: a state has its kit marked as modified, a kit
// manifest does not.
TEST (StateUpgrade, Version4AddsSelfChokeAndMarksKitModified)
{
    const auto target = restore (R"(<vantor version="4" creator="Vantor 2.0">
      <state><sounds><sound slot="7"><chokeGroup><item index="3"/></chokeGroup></sound></sounds>
      <kit label="Old" modified="0"/></state></vantor>)");

    // The sound's own slot goes behind the existing items, so 3 stays first and 7 follows.
    const auto choke = soundOfSlot (target, 7).getChildWithName (ids::chokeGroup);
    ASSERT_EQ (choke.getNumChildren(), 2);
    EXPECT_EQ ((int) choke.getChild (0)[ids::index], 3);
    EXPECT_EQ ((int) choke.getChild (1)[ids::index], 7);
    // The document said "0", so the step overwrites an existing value and does not merely fill a
    // gap.
    EXPECT_TRUE ((bool) target.getChildWithName (ids::kit)[ids::modified]);

    StateLoader loader ({}, nullptr, {});
    const auto manifest = loader.upgradeFromVersion4 (juce::ValueTree::fromXml (
        "<vantor version=\"4\"><kit><sounds><sound slot=\"2\"/></sounds><kit label=\"x\"/></kit></vantor>"));
    EXPECT_EQ ((int) manifest[ids::version], 5);
    // The record of this step sits on the document root beside the kit element, which is why
    // restored states list no entry for version 4.
    EXPECT_EQ (manifest.getChildWithName (ids::importHistory).getChild (0)[ids::version].toString(), "4");
    const auto kit = manifest.getChildWithName (ids::kit);
    // The sound had no choke group, so one was created with the sound itself as its single item.
    EXPECT_EQ (kit.getChildWithName (ids::sounds).getChild (0).getChildWithName (ids::chokeGroup).getNumChildren(), 1);
    EXPECT_FALSE (kit.getChildWithName (ids::kit).hasProperty (ids::modified));
}

TEST (StateUpgrade, Version4SoundWithoutSlotIsSkippedNotFatal)
{
    // Must exist before the restore, because it can collect only the lines logged during its
    // lifetime.
    LogLine::Capture capture;
    const auto target = restore (R"(<vantor version="4"><state><sounds>
        <sound name="broken"/><sound slot="1"/>
      </sounds></state></vantor>)");

    // One bad sound does not stop the rest: slot 1 is restored and still receives its own choke
    // item.
    ASSERT_EQ (target.getChildWithName (ids::sounds).getNumChildren(), 1);
    EXPECT_EQ (soundOfSlot (target, 1).getChildWithName (ids::chokeGroup).getNumChildren(), 1);
    EXPECT_EQ (capture.linesContaining ("sound without slot skipped").size(), 1u);
}

// The three documents share the tone value 0.2 and differ in version, which shows where the reset
// applies: versions 1 and 2 end at 0.5, version 3 keeps 0.2.
TEST (StateUpgrade, Versions1And2RestoreWithTheirMappingAndNeutralTone)
{
    const auto v1 = restore (R"(<Vantor version="1">
      <sounds><sound slot="3" url="file:///samples/clap.wav"/></sounds>
      <VantorParams><PARAM id="3:reserved1" value="0.2"/><PARAM id="3:tuning" value="100"/></VantorParams>
      <ViewState selectedSlot="3"/></Vantor>)");
    EXPECT_EQ (soundOfSlot (v1, 3)[ids::location].toString(), "file:///samples/clap.wav");
    // A version 1 document has no mapping, so the step supplies the chromatic preset.
    EXPECT_EQ (v1.getChildWithName (ids::mapping)[ids::preset].toString(), "chromatic");
    EXPECT_EQ (parameterValue (v1, 3, ids::reserved1), 0.5);
    // Tuning passes through unchanged, so the reset touches the tone alone.
    EXPECT_EQ (parameterValue (v1, 3, ids::tuning), 100.0);
    EXPECT_EQ (conversionsOf (v1), juce::StringArray ({ "1", "2", "3" }));

    const auto v2 = restore (R"(<Vantor version="2">
      <sounds><sound slot="3" url="file:///samples/clap.wav"/></sounds>
      <VantorParams><PARAM id="3:reserved1" value="0.2"/></VantorParams>
      <mapping preset="whiteKeys"><triggerMap><item midiNote="60" slot="3"/></triggerMap></mapping></Vantor>)");
    // Version 2 brings its own mapping, which must not be replaced by the default: the preset
    // stays and the trigger map keeps its one item instead of sixteen.
    EXPECT_EQ (v2.getChildWithName (ids::mapping)[ids::preset].toString(), "whiteKeys");
    EXPECT_EQ (v2.getChildWithName (ids::mapping).getChildWithName (ids::triggerMap).getNumChildren(), 1);
    EXPECT_EQ (parameterValue (v2, 3, ids::reserved1), 0.5);

    const auto v3 = restore (R"(<Vantor version="3"><sounds><sound slot="3" url="file:///samples/clap.wav"/></sounds>
      <VantorParams><PARAM id="3:reserved1" value="0.2"/></VantorParams></Vantor>)");
    // Compared with float tolerance, since 0.2 has no exact binary form and passes through single
    // precision on the way.
    EXPECT_FLOAT_EQ ((float) parameterValue (v3, 3, ids::reserved1), 0.2f) << "tone is reset only for version 2 and older";
}
