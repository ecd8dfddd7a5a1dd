/*
 * Runs kit conversions from one file to another and inspects the resulting zip or the captured log
 * lines. Each test goes through convert(), which starts a converter and pumps messages until it
 * signals that it is done. A source that cannot be opened as a kit is refused before that, while a
 * missing sample or a failed save shows up after the run has started.
 */
#include <gtest/gtest.h>

#include "engine/core/LogLine.h"
#include "host/standalone/StandaloneConverter.h"
#include "state/document/StateIdentifiers.h"
#include "state/kits/Kit.h"
#include "../../state/KitFixtures.h"
#include "support/TestEnvironment.h"

namespace ids = StateIdentifiers;
using vantor::test::KitFixtures;
using vantor::test::pumpUntil;
using vantor::test::ScopedTempFolder;

namespace
{
// Tells whether the conversion started, not whether it succeeded: a save that fails still gives
// true. Callers judge the outcome by the destination file and the log.
bool convert (const juce::File& source, const juce::File& destination, const juce::String& creator, LogLine::Capture& log)
{
    StandaloneConverter converter (source, destination, creator);
    int done = 0;
    converter.done.connect ([&] { ++done; });
    // A refused run is not waited for, as the caller learns of it from the return value.
    if (! converter.run())
        return false;
    EXPECT_TRUE (pumpUntil ([&] { return done > 0; }, 20000));
    // Pumps a little longer after the first signal, so that a second one would be counted and fail
    // the check below.
    vantor::test::pumpFor (30);
    EXPECT_EQ (done, 1);
    juce::ignoreUnused (log);
    return true;
}

// The returned element belongs to holder and is valid as long as holder keeps it. The result is
// null when the zip has no manifest.
juce::XmlElement* manifestOf (const juce::File& kitFile, std::unique_ptr<juce::XmlElement>& holder)
{
    juce::ZipFile zip (kitFile);
    const int index = zip.getIndexOfFileName ("kit1.xml");
    if (index < 0)
        return nullptr;
    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
    holder = juce::parseXML (stream->readEntireStreamAsString());
    return holder.get();
}
} // namespace

TEST (StandaloneConverter, OlderKitBecomesACurrentOneWithItsCreator)
{
    ScopedTempFolder temp;
    const auto source = temp / "Old.vantor";
    // A version 4 manifest, whose creator attribute on the root names a program and not a person.
    const juce::String oldManifest = "<vantor version=\"4\" creator=\"Vantor 2.0\"><kit><sounds>"
                                     "<sound slot=\"0\" name=\"Kick\" internal=\"Samples/kick.wav\"/>"
                                     "<sound slot=\"1\" name=\"Snare\" internal=\"Samples/snare.wav\"/>"
                                     "</sounds></kit></vantor>";
    ASSERT_TRUE (KitFixtures::writeZip (source, { { "Samples/kick.wav", KitFixtures::wav (1) }, { "Samples/snare.wav", KitFixtures::wav (2) },
                                                  { "kit1.xml", KitFixtures::text (oldManifest) } }));

    LogLine::Capture log;
    const auto destination = temp / "New.vantor";
    ASSERT_TRUE (convert (source, destination, "Someone", log));
    ASSERT_TRUE (destination.existsAsFile());
    std::unique_ptr<juce::XmlElement> holder;
    auto* manifest = manifestOf (destination, holder);
    ASSERT_NE (manifest, nullptr);
    EXPECT_EQ (manifest->getStringAttribute ("version"), "5");
    // The root attribute is rewritten with the converting program, while the name given to the
    // conversion goes into the kit's meta element.
    EXPECT_EQ (manifest->getStringAttribute ("creator"), "Vantor 2.1.1");
    auto* kit = manifest->getChildByName ("kit");
    ASSERT_NE (kit, nullptr);
    ASSERT_NE (kit->getChildByName ("meta"), nullptr);
    EXPECT_EQ (kit->getChildByName ("meta")->getStringAttribute ("creator"), "Someone");
    EXPECT_EQ (kit->getChildByName ("sounds")->getNumChildElements(), 2);

    // Converting a kit onto itself keeps it whole.
    ASSERT_TRUE (convert (destination, destination, {}, log));
    // Two samples and the manifest. Source and destination are the same file here, so the samples
    // must be read before the file is replaced.
    EXPECT_EQ (juce::ZipFile (destination).getNumEntries(), 3);
}

TEST (StandaloneConverter, FailuresAreLoggedAndWriteNothing)
{
    ScopedTempFolder temp;
    LogLine::Capture log;

    // Not a kit at all.
    ASSERT_TRUE ((temp / "junk.vantor").replaceWithText ("junk"));
    // The file is no zip, so the run is refused and convert() returns false.
    EXPECT_FALSE (convert (temp / "junk.vantor", temp / "out1.vantor", {}, log));
    EXPECT_EQ (log.linesContaining ("Error loading kit").size(), 1u);

    // A sample the kit only refers to is missing.
    const auto missing = temp / "Missing.vantor";
    const auto manifest = KitFixtures::manifest ({ { { "slot", 0 }, { "internal", "Samples/kick.wav" } },
                                                   { { "slot", 1 }, { "external", "gone.wav" } } });
    ASSERT_TRUE (KitFixtures::writeZip (missing, { { "Samples/kick.wav", KitFixtures::wav() }, { "kit1.xml", KitFixtures::text (manifest) } }));
    // The manifest itself can be read, so the run starts and convert() returns true. The failure
    // comes when the external sample is not found.
    EXPECT_TRUE (convert (missing, temp / "out2.vantor", {}, log));
    EXPECT_FALSE ((temp / "out2.vantor").exists());
    // The capture spans the whole test, so this count includes the line from the junk file.
    EXPECT_EQ (log.linesContaining ("Error loading kit").size(), 2u);

    // An unwritable destination.
    const auto good = temp / "Good.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (good, { { "Samples/kick.wav", KitFixtures::wav() },
                                                { "kit1.xml", KitFixtures::text (KitFixtures::manifest ({ { { "slot", 0 }, { "internal", "Samples/kick.wav" } } })) } }));
    ASSERT_TRUE ((temp / "file").replaceWithText ("a file, not a folder"));
    // The parent of this path is a plain file, so no file can be created beneath it.
    EXPECT_TRUE (convert (good, temp / "file/out3.vantor", {}, log));
    EXPECT_EQ (log.linesContaining ("Error saving kit").size(), 1u);
}
