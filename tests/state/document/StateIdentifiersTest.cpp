/*
 * Checks that the shared name constants equal what the XML parser yields at run time, that the old
 * capitalised names stay apart from the current ones, and that the ellipsis is a single character.
 */
#include <gtest/gtest.h>

#include "state/document/StateIdentifiers.h"

namespace ids = StateIdentifiers;

TEST (StateIdentifiers, NamesParsedAtRunTimeAreTheConstants)
{
    const auto xml = juce::parseXML ("<vantor><state><sounds><sound slot=\"1\"/></sounds></state></vantor>");
    ASSERT_NE (xml, nullptr);

    const auto* sound = xml->getChildByName ("state")->getChildByName ("sounds")->getChildByName ("sound");
    EXPECT_EQ (juce::Identifier (sound->getTagName()), ids::sound);
    EXPECT_EQ (juce::Identifier (sound->getAttributeName (0)), ids::slot);
    // Interned: the same text is the same pooled string.
    EXPECT_EQ (juce::Identifier ("sampleStart").getCharPointer().getAddress(), ids::sampleStart.getCharPointer().getAddress());
}

TEST (StateIdentifiers, LegacyNamesAreDistinctFromCurrentOnes)
{
    // Identifiers compare with case; if these pairs were equal, an old element could not be told
    // from a current one by its name.
    EXPECT_NE (ids::Kit, ids::kit);
    EXPECT_NE (ids::ViewState, ids::viewState);
    EXPECT_NE (ids::Vantor, ids::vantor);
    EXPECT_EQ (ids::Kit.toString(), "Kit");
    EXPECT_EQ (ids::indexChangedOverlayObject.toString(), "indexChangedOverlayObject");
    EXPECT_EQ (ids::clipboardFragmentFormat.toString(), "de.orbiquelle.Vantor.Clipboard.Fragment");
}

TEST (StateIdentifiers, EllipsisIsOneCharacter)
{
    EXPECT_EQ (ids::ellipsis.length(), 1);
    EXPECT_EQ (ids::ellipsis[0], (juce::juce_wchar) 0x2026);
    // One character, yet three bytes in UTF-8, so length and byte count differ.
    EXPECT_EQ (std::string (ids::ellipsis.toRawUTF8()), "\xe2\x80\xa6");
}
