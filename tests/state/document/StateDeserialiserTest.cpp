/*
 * Checks how a parsed project document becomes the tree the loader works on. StateDeserialiser
 * picks one content element below the root, gathers the parameters nested in the sounds into one
 * flat list at the end of the state and expands home placeholders, leaving the parsed document as
 * it was. parse supplies the XML, and idsOf turns the flat list into strings that compare in one
 * go. The last test stands apart and covers the shared paste board.
 */
#include <gtest/gtest.h>

#include "engine/pads/PadParameters.h"
#include "state/document/StateDeserialiser.h"
#include "state/document/StateIdentifiers.h"
#include "state/editing/PasteBoard.h"
#include "state/StateFixtures.h"

namespace ids = StateIdentifiers;
using namespace vantor::test;

namespace
{
const LocationPlaceholders reader ("file:///srv/other", "file:///srv/other/.config/Vantor/Samples");

juce::ValueTree parse (const char* xml)
{
    return juce::ValueTree::fromXml (xml);
}

juce::StringArray idsOf (const juce::ValueTree& flat)
{
    juce::StringArray result;
    // %g drops trailing zeros, so -6.0 reads as "-6" and 0.25 stays "0.25". The nodes keep their
    // order, so comparing the lists checks the order too.
    for (const auto& node : flat)
        result.add (node[ids::id].toString() + "=" + juce::String::formatted ("%g", (double) node[ids::value]));
    return result;
}
} // namespace

TEST (StateDeserialiser, ReadsStateBeforeKitAndFragment)
{
    const auto document = parse ("<vantor version=\"5\"><kit label=\"k\"/><fragment/><state label=\"s\"/></vantor>");
    const auto result = StateDeserialiser (document, reader).deserialise();
    EXPECT_EQ (result.getType(), ids::state);
    EXPECT_EQ (result[ids::label].toString(), "s");

    EXPECT_EQ (StateDeserialiser (parse ("<vantor><fragment/><kit/></vantor>"), reader).deserialise().getType(), ids::kit);
    EXPECT_FALSE (StateDeserialiser (parse ("<vantor><other/></vantor>"), reader).deserialise().isValid());
}

TEST (StateDeserialiser, BuildsFlatParameterNodes)
{
    const auto document = parse (R"(<vantor version="5"><state><sounds>
        <sound slot="2"><parameters><volume db="-6"/><pan position="25L"/><tone macro="0.25"/><mute/><unknown x="1"/></parameters></sound>
        <sound slot="3"><parameters><solo/></parameters></sound>
        <sound slot="16"><parameters><volume db="-3"/></parameters></sound>
        <sound slot="5"><parameters/></sound>
        <sound slot="6"><parameters><pan position="C"/></parameters></sound>
    </sounds></state></vantor>)");

    const auto state = StateDeserialiser (document, reader).deserialise();
    const auto flat = state.getChildWithName (ids::parameters);
    ASSERT_TRUE (flat.isValid());
    EXPECT_EQ (state.indexOf (flat), state.getNumChildren() - 1);

    // Pan and tone are stored as reserved0 and reserved1, and 25L becomes -25 because left counts
    // as negative. A volume, pan or tone that the sound lacks gets no node, whereas mute, solo and
    // reserved2 to reserved5 are filled in with 0. Pad 5 with its empty element, slot 16 and the
    // unknown element leave nothing behind.
    const juce::StringArray expected {
        "2:volume=-6", "2:reserved0=-25", "2:reserved1=0.25", "2:mute=1", "2:solo=0",
        "2:reserved2=0", "2:reserved3=0", "2:reserved4=0", "2:reserved5=0",
        "3:mute=0", "3:solo=1", "3:reserved2=0", "3:reserved3=0", "3:reserved4=0", "3:reserved5=0",
        "6:reserved0=0", "6:mute=0", "6:solo=0", "6:reserved2=0", "6:reserved3=0", "6:reserved4=0", "6:reserved5=0",
    };
    EXPECT_EQ (idsOf (flat), expected);

    // The nested elements must be gone after flattening, or a pad's values would exist in two
    // places.
    for (const auto& sound : state.getChildWithName (ids::sounds))
        EXPECT_FALSE (sound.getChildWithName (ids::parameters).isValid()) << sound[ids::slot].toString();

    // The document itself keeps its layout.
    EXPECT_EQ (document.getChild (0).getChildWithName (ids::sounds).getChild (0).getChildWithName (ids::parameters).getNumChildren(), 5);
}

TEST (StateDeserialiser, CopiesShapeCompatibility)
{
    const auto state = StateDeserialiser (parse (R"(<vantor><state><sounds>
        <sound slot="0"><parameters><shape macro="0.5" compatibility="5.0"/></parameters></sound>
        <sound slot="1"><parameters><shape macro="0.5" compatibility=""/></parameters></sound>
    </sounds></state></vantor>)"), reader).deserialise();

    EXPECT_EQ (state.getChildWithName (ids::sounds).getChild (0)[ids::shapeCompatibility].toString(), "5.0");
    // An empty compatibility counts as a missing one and sets no property.
    EXPECT_FALSE (state.getChildWithName (ids::sounds).getChild (1).hasProperty (ids::shapeCompatibility));
}

TEST (StateDeserialiser, ExpandsHomePlaceholders)
{
    const auto state = StateDeserialiser (parse (R"(<vantor><state><sounds>
        <sound slot="0" location="file://:home:/Music/kick.wav" alternate="kit://:home:/K.vantor/Samples/a.wav"
               origin="home:///Music/kick.wav" locationOriginal="file://:home:/x.wav"/>
        <sound slot="1" location="Samples/kick.wav" origin="file://:home:/Music/kick.wav"/>
    </sounds><kit ref="home:///Kits/a.vantor"/></state></vantor>)"), reader).deserialise();

    const auto s0 = state.getChildWithName (ids::sounds).getChild (0);
    const auto s1 = state.getChildWithName (ids::sounds).getChild (1);
    EXPECT_EQ (s0[ids::location].toString(), "file:///srv/other/Music/kick.wav");
    EXPECT_EQ (s0[ids::alternate].toString(), "kit:///srv/other/K.vantor/Samples/a.wav");
    EXPECT_EQ (s0[ids::origin].toString(), "file:///srv/other/Music/kick.wav");
    EXPECT_EQ (s0[ids::locationOriginal].toString(), "file://:home:/x.wav");
    EXPECT_EQ (s1[ids::location].toString(), "Samples/kick.wav");
    EXPECT_EQ (s1[ids::origin].toString(), "file://:home:/Music/kick.wav");
    EXPECT_EQ (state.getChildWithName (ids::kit)[ids::ref].toString(), "file:///srv/other/Kits/a.vantor");
}

TEST (StateDeserialiser, ParameterNodesOnlyForPads)
{
    // Pads run from 0 to 15; a slot on either side of that range gives an invalid tree instead of
    // a node.
    EXPECT_FALSE (StateDeserialiser::makeParameterNode (16, ids::volume, 1.0f).isValid());
    EXPECT_FALSE (StateDeserialiser::makeParameterNode (-1, ids::volume, 1.0f).isValid());
    const auto node = StateDeserialiser::makeParameterNode (15, ids::pan, -3.5f);
    EXPECT_EQ (node[ids::id].toString(), "15:reserved0");
    // -3.5 is exact in binary, so the float reaches the double unchanged and can be compared for
    // equality.
    EXPECT_EQ ((double) node[ids::value], -3.5);
}

TEST (PasteBoard, OneSharedInstanceWithoutContent)
{
    juce::SharedResourcePointer<PasteBoard> first, second;
    EXPECT_EQ (&first.get(), &second.get());
    EXPECT_FALSE (first->getContent().isValid());
    EXPECT_EQ (first->getTypeName(), "PasteBoard");
}
