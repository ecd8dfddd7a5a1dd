#include <gtest/gtest.h>

#include "engine/core/LogLine.h"
#include "samples/SampleLoadJob.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/files/ApplicationFolders.h"
#include "state/files/PersistentRecentFilesList.h"
#include "state/KitFixtures.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

namespace ids = StateIdentifiers;
using vantor::test::KitFixtures;
using vantor::test::ScopedTempFolder;

namespace
{
juce::String fileUrl (const juce::File& f)
{
    return juce::URL (f).toString (true);
}

juce::String entryText (const juce::File& kitFile, const juce::String& name)
{
    juce::ZipFile zip (kitFile);
    const int index = zip.getIndexOfFileName (name);
    if (index < 0)
        return {};
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    return in != nullptr ? in->readEntireStreamAsString() : juce::String();
}

juce::ValueTree manifestSounds (const juce::File& kitFile)
{
    const auto xml = juce::parseXML (entryText (kitFile, "kit1.xml"));
    return xml != nullptr ? juce::ValueTree::fromXml (*xml).getChildWithName (ids::kit).getChildWithName (ids::sounds) : juce::ValueTree();
}

bool put (const juce::File& f, const juce::MemoryBlock& bytes)
{
    return f.getParentDirectory().createDirectory() && f.replaceWithData (bytes.getData(), bytes.getSize());
}

bool put (const juce::File& f, const juce::String& text)
{
    return f.getParentDirectory().createDirectory() && f.replaceWithText (text);
}

PadAudioWriter padWritesSilence()
{
    return [] (int, const juce::File& wav) { return vantor::test::WavFixtures::write (wav, vantor::test::WavFixtures::silence (2, 480)); };
}
} // namespace

TEST (Kit, SavedKitsHaveTheArchiveLayout)
{
    ScopedTempFolder temp;
    ASSERT_TRUE (put (temp / "a/kick.wav", KitFixtures::wav (1)));
    ASSERT_TRUE (put (temp / "a/snare.wav", KitFixtures::wav (2)));
    ASSERT_TRUE (put (temp / "b/kick.wav", KitFixtures::wav (3)));

    const auto state = KitFixtures::state ({ fileUrl (temp / "a/kick.wav"), fileUrl (temp / "a/snare.wav"), fileUrl (temp / "b/kick.wav") });
    const auto before = state.createCopy();
    const auto kitFile = temp / "out/Mine.vantor";
    auto kit = std::make_shared<Kit> (kitFile);
    KitManager library;
    ASSERT_TRUE (kit->save (state, state.getChildWithName (ids::sounds), &library, {}));
    EXPECT_TRUE (state.isEquivalentTo (before));

    juce::StringArray names;
    for (const auto& header : KitFixtures::localHeaders (kitFile))
    {
        names.add (header.name);
        EXPECT_EQ (header.method, 0) << header.name;
    }
    EXPECT_EQ (names.joinIntoString ("|"), "Samples/kick.wav|Samples/snare.wav|Samples/kick_2.wav|kit1.xml");

    const auto manifest = entryText (kitFile, "kit1.xml");
    EXPECT_TRUE (manifest.startsWith ("<?xml"));
    EXPECT_TRUE (manifest.contains ("\r\n"));
    EXPECT_FALSE (manifest.replace ("\r\n", "").containsChar ('\n'));

    const auto sounds = manifestSounds (kitFile);
    ASSERT_EQ (sounds.getNumChildren(), 3);
    EXPECT_EQ (sounds.getChild (2).getProperty (ids::internal).toString(), "Samples/kick_2.wav");
    EXPECT_EQ (sounds.getChild (0).getProperty (ids::origin).toString(), fileUrl (temp / "a/kick.wav"));
    EXPECT_FALSE (sounds.getChild (0).hasProperty (ids::location));
    EXPECT_EQ (juce::ValueTree::fromXml (*juce::parseXML (manifest)).getChildWithName (ids::kit).getProperty (ids::label).toString(), "Mine");

    // The kit lies elsewhere: it was added to the recent kits after it was written.
    EXPECT_EQ (PersistentRecentFilesList::createForKits()->getFile (0), kitFile);

    // No temporary file stays beside the kit.
    EXPECT_EQ (kitFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    auto reloaded = std::make_shared<Kit> (kitFile);
    LoadError error;
    ASSERT_TRUE (reloaded->load (&error, false));
    EXPECT_EQ (reloaded->getSampleEntryNames().joinIntoString ("|"), "Samples/kick.wav|Samples/kick_2.wav|Samples/snare.wav");
    EXPECT_FALSE (reloaded->hasSampleSubfolders());
    EXPECT_EQ (reloaded->findSampleByFileName ("snare.wav"), "Samples/snare.wav");
    EXPECT_EQ (SampleSource (reloaded, "Samples/kick_2.wav").getMD5(), juce::MD5 (temp / "b/kick.wav"));
}

TEST (Kit, LoadErrorsAndRetries)
{
    ScopedTempFolder temp;
    const auto defaultText = juce::String ("The format of the file you are trying load was not recognized.");
    const auto wav = KitFixtures::wav();

    struct Case
    {
        const char* name;
        std::vector<vantor::test::ZipItem> items;
        int code;
        const char* message;
        const char* logged;
    };
    const std::vector<Case> cases = {
        { "no manifest.vantor", { { "Samples/kick.wav", wav } }, 2, "", "" },
        { "not xml.vantor", { { "kit1.xml", KitFixtures::text ("plain text, no markup") } }, 2, "", "Not a valid XML file" },
        { "legacy wrong.vantor", { { "kit", KitFixtures::text ("<Foo version=\"1\"/>") } }, 2, "", "Wrong type:" },
        { "no version.vantor", { { "kit1.xml", KitFixtures::text ("<vantor><kit/></vantor>") } }, 2, "", "" },
        { "doctype.vantor", { { "kit1.xml", KitFixtures::text ("<!DOCTYPE x [<!ENTITY a \"&a;\">]><vantor version=\"5\">&a;</vantor>") } }, 2, "", "Not a valid XML file" },
    };

    for (const auto& c : cases)
    {
        const auto file = temp / c.name;
        ASSERT_TRUE (KitFixtures::writeZip (file, c.items));
        LogLine::Capture capture;
        auto kit = std::make_shared<Kit> (file);
        LoadError error;
        EXPECT_FALSE (kit->load (&error, false)) << c.name;
        EXPECT_EQ (error.getCode(), c.code) << c.name;
        EXPECT_EQ (error.getMessage(), juce::String (c.message).isEmpty() ? defaultText : juce::String (c.message)) << c.name;
        if (juce::String (c.logged).isNotEmpty())
            EXPECT_EQ (capture.linesContaining (c.logged).size(), 1u) << c.name;

        // The failure is reported again, without reading the file.
        file.deleteFile();
        LoadError again;
        EXPECT_FALSE (kit->load (&again, false)) << c.name;
        EXPECT_EQ (again.getCode(), c.code);
        EXPECT_TRUE (kit->getSampleEntryNames().isEmpty());
    }

    // Nothing to open: code 1, and a later load tries again.
    const auto missing = temp / "later.vantor";
    auto kit = std::make_shared<Kit> (missing);
    for (const auto& path : { missing, temp.get() })
    {
        auto k = std::make_shared<Kit> (path);
        LoadError error;
        EXPECT_FALSE (k->load (&error, false));
        EXPECT_EQ (error.getCode(), 1);
        EXPECT_EQ (error.getMessage(), "Couldn't open specified file.");
    }
    LoadError error;
    EXPECT_FALSE (kit->load (&error, false));
    ASSERT_TRUE (KitFixtures::writeZip (missing, { { "Samples/Sub/kick.wav", wav }, { "Samples/notes.txt", KitFixtures::text ("x") },
                                                   { "kit1.xml", KitFixtures::text (KitFixtures::manifest ({})) } }));
    EXPECT_TRUE (kit->load (&error, true));
    EXPECT_EQ (error.getCode(), 0);
    EXPECT_EQ (kit->getSampleEntryNames().joinIntoString ("|"), "Samples/Sub/kick.wav");
    EXPECT_TRUE (kit->hasSampleSubfolders());
    EXPECT_EQ (PersistentRecentFilesList::createForKits()->getFile (0), missing);
    EXPECT_EQ (kit->getCreator(), "Fixture Maker");
}

TEST (Kit, StateStreamIsTheCheckedEntry)
{
    ScopedTempFolder temp;
    const auto manifest = KitFixtures::text (KitFixtures::manifest ({}));

    const auto legacy = temp / "legacy.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (legacy, { { "kit", KitFixtures::text ("<Kit version=\"0\"/>") } }));
    auto legacyKit = std::make_shared<Kit> (legacy);
    EXPECT_TRUE (legacyKit->load (nullptr, false));
    EXPECT_EQ (legacyKit->createStateStream(), nullptr);

    const auto both = temp / "both.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (both, { { "kit1.xml", manifest }, { "state", KitFixtures::text ("<vantor version=\"5\"><state/></vantor>") } }));
    auto stream = Kit (both).createStateStream();
    ASSERT_NE (stream, nullptr);
    EXPECT_TRUE (stream->readEntireStreamAsString().contains ("<state"));

    // A "state" entry that is no XML is not handed out, whatever "kit1.xml" holds.
    const auto badState = temp / "bad state.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (badState, { { "kit1.xml", manifest }, { "state", KitFixtures::text ("\x01\x02 not xml") } }));
    EXPECT_EQ (Kit (badState).createStateStream(), nullptr);
}

TEST (Kit, HostileArchivesLoadOrFailCleanly)
{
    ScopedTempFolder temp;
    const auto wav = KitFixtures::wav();
    const auto secret = temp / "home/.ssh/id_rsa";
    ASSERT_TRUE (put (secret, juce::String ("-----BEGIN PRIVATE KEY----- very secret")));
    ASSERT_TRUE (put (secret.getSiblingFile ("key.wav"), juce::String ("not audio either")));

    const auto manifest = KitFixtures::manifest ({
        { { "slot", 0 }, { "internal", "Samples/kick.wav" } },
        { { "slot", 99 }, { "internal", "Samples/kick.wav" } },
        { { "slot", 2 }, { "external", "../home/.ssh/id_rsa" } },
        { { "slot", 3 }, { "external", "../home/.ssh/key.wav" }, { "md5", "0123456789abcdef0123456789abcdef" } },
    });

    const auto kitFile = temp / "kits/Hostile.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (kitFile, { { "../x.wav", wav }, { "Samples/../../y.wav", wav }, { "Samples/./z.wav", wav },
                                                   { "Samples/a\\..\\b.wav", wav }, { "Samples/kick.wav", wav },
                                                   { "Samples/huge.wav", wav }, { "Samples/aQQb.wav", wav },
                                                   { "kit1.xml", KitFixtures::text (manifest) } }));
    ASSERT_TRUE (KitFixtures::patchDeclaredSize (kitFile, "Samples/huge.wav", 1024u * 1024u * 1024u));

    // A name whose bytes are an over-long zero, which the framework's strings would read as shorter than it is.
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (kitFile.loadFileAsData (bytes));
        auto* data = static_cast<char*> (bytes.getData());
        int patched = 0;
        for (size_t i = 0; i + 2 <= bytes.getSize(); ++i)
            if (data[i] == 'Q' && data[i + 1] == 'Q')
            {
                data[i] = (char) 0xc0;
                data[i + 1] = (char) 0x80;
                ++patched;
            }
        ASSERT_EQ (patched, 2); // the entry's header and the central directory
        ASSERT_TRUE (kitFile.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    KitManager library;
    auto kit = std::make_shared<Kit> (kitFile);
    library.addKit (kit);
    LoadError error;
    ASSERT_TRUE (kit->load (&error, false));
    EXPECT_EQ (kit->getSampleEntryNames().joinIntoString ("|"), "Samples/kick.wav");

    SampleSource::LoadErrorType outcome {};
    EXPECT_EQ (SampleSource (kit, "Samples/huge.wav").createInputStream (&outcome), nullptr);
    EXPECT_EQ (outcome, SampleSource::LoadErrorType::entryUnreadable);

    // Restored like a kit open: the pads point at the kit's entry and at the "external" files.
    juce::ValueTree state (ids::state);
    StateLoader loader (state, &library, StateLoader::Options { false, false, true, true, true });
    auto stream = kit->createStateStream();
    ASSERT_NE (stream, nullptr);
    ASSERT_TRUE (loader.restoreState (*stream, kit));
    auto sounds = state.getChildWithName (ids::sounds);
    ASSERT_EQ (sounds.getNumChildren(), 3); // slot 99 is not a pad

    // Saving embeds audio only: the secret files fail their samples and nothing is written.
    const auto copyFile = temp / "kits/Copy.vantor";
    LogLine::Capture capture;
    EXPECT_FALSE (Kit (copyFile).save (state, sounds, &library, {}));
    EXPECT_FALSE (copyFile.exists());
    EXPECT_GE (capture.linesContaining ("does not open as audio").size(), 1u);

    // With the pads' own audio the samples are stored from it, never from the files.
    auto copy = std::make_shared<Kit> (copyFile);
    ASSERT_TRUE (copy->save (state, sounds, &library, {}, padWritesSilence()));
    juce::MemoryBlock written;
    ASSERT_TRUE (copyFile.loadFileAsData (written));
    EXPECT_FALSE (written.toString().contains ("very secret"));
    EXPECT_FALSE (written.toString().contains ("not audio either"));

    // Nothing appeared outside the kits' folder.
    EXPECT_FALSE ((temp / "x.wav").exists());
    EXPECT_FALSE ((temp / "y.wav").exists());
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}

TEST (Kit, OversizedManifestIsRefused)
{
    ScopedTempFolder temp;
    const auto kitFile = temp / "big.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (kitFile, { { "kit1.xml", KitFixtures::text (KitFixtures::manifest ({})) } }));
    ASSERT_TRUE (KitFixtures::patchDeclaredSize (kitFile, "kit1.xml", (juce::uint32) Kit::maxManifestBytes + 1));

    LogLine::Capture capture;
    LoadError error;
    EXPECT_FALSE (std::make_shared<Kit> (kitFile)->load (&error, false));
    EXPECT_EQ (error.getCode(), 2);
    EXPECT_EQ (capture.linesContaining ("Couldn't extract manifest from zip").size(), 1u);
    EXPECT_EQ (Kit (kitFile).createStateStream(), nullptr);
}

TEST (Kit, SaveOptionsForOriginsAndRelativeLocations)
{
    ScopedTempFolder temp;
    const auto wav = KitFixtures::wav();
    ASSERT_TRUE (put (temp / "Drums/Kick.wav", wav));

    auto state = KitFixtures::state ({ fileUrl (temp / "Drums/Kick.wav"), fileUrl (temp / "Drums/Kick.wav") });
    auto sounds = state.getChildWithName (ids::sounds);
    sounds.getChild (0).setProperty (ids::origin, "file:///elsewhere/first.wav", nullptr);
    sounds.getChild (0).setProperty (ids::alternate, "file:///alt.wav", nullptr);
    sounds.getChild (1).setProperty (ids::alternate, "file:///alt.wav", nullptr);

    KitManager library;
    const auto plain = temp / "Kits/Plain.vantor";
    ASSERT_TRUE (Kit (plain).save (state, sounds, &library, {}));
    auto written = manifestSounds (plain);
    EXPECT_EQ (written.getChild (0).getProperty (ids::origin).toString(), "file:///elsewhere/first.wav");
    EXPECT_TRUE (written.getChild (0).hasProperty (ids::alternate));
    EXPECT_EQ (written.getChild (1).getProperty (ids::origin).toString(), fileUrl (temp / "Drums/Kick.wav"));
    EXPECT_FALSE (written.getChild (1).hasProperty (ids::alternate));
    EXPECT_EQ (written.getChild (0).getProperty (ids::internal), written.getChild (1).getProperty (ids::internal));

    Kit::SaveOptions relative;
    relative.stripOrigins = true;
    relative.useRelativeLocations = true;
    const auto linked = temp / "Kits/Linked.vantor";
    ASSERT_TRUE (Kit (linked).save (state, sounds, &library, relative));
    written = manifestSounds (linked);
    EXPECT_EQ (written.getChild (0).getProperty (ids::external).toString(), "../Drums/Kick.wav");
    EXPECT_FALSE (written.getChild (0).hasProperty (ids::origin));
    EXPECT_TRUE (written.getChild (0).hasProperty (ids::alternate));
    EXPECT_EQ (juce::ZipFile (linked).getNumEntries(), 1);

    // A sample inside another kit: "external" from its origin while that exists, else stored inside.
    auto kit = std::make_shared<Kit> (plain);
    library.addKit (kit);
    ASSERT_TRUE (kit->load (nullptr, false));
    auto fromKit = KitFixtures::state ({ SampleSource (kit, "Samples/Kick.wav").toURLText() });
    fromKit.getChildWithName (ids::sounds).getChild (0).setProperty (ids::origin, fileUrl (temp / "Drums/Kick.wav"), nullptr);
    const auto again = temp / "Kits/Again.vantor";
    ASSERT_TRUE (Kit (again).save (fromKit, fromKit.getChildWithName (ids::sounds), &library, relative));
    EXPECT_EQ (manifestSounds (again).getChild (0).getProperty (ids::external).toString(), "../Drums/Kick.wav");

    ASSERT_TRUE ((temp / "Drums/Kick.wav").deleteFile());
    ASSERT_TRUE (Kit (again).save (fromKit, fromKit.getChildWithName (ids::sounds), &library, relative));
    EXPECT_EQ (manifestSounds (again).getChild (0).getProperty (ids::internal).toString(), "Samples/Kick.wav");
}

TEST (Kit, PadsWithoutSamplesSaveWithoutEntries)
{
    ScopedTempFolder temp;
    KitManager library;
    const auto state = KitFixtures::state ({ "", "" });
    const auto kitFile = temp / "Empty.vantor";
    ASSERT_TRUE (Kit (kitFile).save (state, state.getChildWithName (ids::sounds), &library, {}));
    EXPECT_EQ (juce::ZipFile (kitFile).getNumEntries(), 1);
    const auto sounds = manifestSounds (kitFile);
    ASSERT_EQ (sounds.getNumChildren(), 2);
    EXPECT_FALSE (sounds.getChild (0).hasProperty (ids::internal));

    // Kits elsewhere found again by a scan are the same objects.
    const auto first = library.scanKitFolder (temp.get());
    const auto second = library.scanKitFolder (temp.get());
    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (first, second);
    EXPECT_EQ (library.getKits (KitKind::other).size(), 1u);
}

TEST (Kit, FailedSaveLeavesTheOldFile)
{
    ScopedTempFolder temp;
    const auto kitFile = temp / "Keep.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (kitFile, { { "kit1.xml", KitFixtures::text (KitFixtures::manifest ({})) } }));
    const auto before = juce::MD5 (kitFile);

    KitManager library;
    const auto state = KitFixtures::state ({ fileUrl (temp / "missing.wav") });
    EXPECT_FALSE (Kit (kitFile).save (state, state.getChildWithName (ids::sounds), &library, {}));
    EXPECT_EQ (juce::MD5 (kitFile), before);
    EXPECT_EQ (PersistentRecentFilesList::createForKits()->getNumFiles(), 0);
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST (Kit, SampleReferencesListInternalSamples)
{
    ScopedTempFolder temp;
    const auto kitFile = temp / "Refs.vantor";
    const auto manifest = KitFixtures::manifest ({ { { "slot", 0 }, { "internal", "Samples/kick.wav" }, { "md5", "aa" } },
                                                   { { "slot", 1 }, { "external", "../snare.wav" }, { "md5", "bb" } },
                                                   { { "slot", 2 }, { "internal", "Samples/Sub/hat.wav" }, { "md5", "cc" } } });
    ASSERT_TRUE (KitFixtures::writeZip (kitFile, { { "Samples/kick.wav", KitFixtures::wav() }, { "kit1.xml", KitFixtures::text (manifest) } }));

    const auto references = Kit::getSampleReferences (kitFile);
    ASSERT_EQ (references.size(), 2u);
    EXPECT_EQ (references[0].fileName, "kick.wav");
    EXPECT_EQ (references[0].md5, "aa");
    EXPECT_EQ (references[0].location, SampleSource::makeKitLocation (kitFile.getFullPathName(), "Samples/kick.wav").toString (true));
    EXPECT_EQ (references[1].fileName, "hat.wav");

    const auto externalOnly = temp / "External.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (externalOnly, { { "kit1.xml", KitFixtures::text (KitFixtures::manifest ({ { { "slot", 0 }, { "external", "a.wav" } } })) } }));
    EXPECT_TRUE (Kit::getSampleReferences (externalOnly).empty());
}

TEST (Kit, DeeplyNestedManifestIsRefusedByEveryReader)
{
    ScopedTempFolder temp;
    const auto kitFile = temp / "Deep.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (kitFile, { { "Samples/kick.wav", KitFixtures::wav() },
                                                   { "kit1.xml", KitFixtures::text (KitFixtures::nestedManifest (30000)) } }));

    LogLine::Capture capture;
    LoadError error;
    auto kit = std::make_shared<Kit> (kitFile);
    EXPECT_FALSE (kit->load (&error, false));
    EXPECT_EQ (error.getCode(), 2);
    EXPECT_EQ (capture.linesContaining ("Not a valid XML file").size(), 1u);
    EXPECT_EQ (kit->createStateStream(), nullptr);
    EXPECT_EQ (kit->getCreator(), "");
    EXPECT_TRUE (Kit::getSampleReferences (kitFile).empty());

    KitManager library;
    EXPECT_EQ (library.copyKitToUserKits (kitFile, "Copy"), nullptr);
    EXPECT_EQ (library.getKitCreator (kitFile.getFullPathName()), "");

    // The same document a level shallower than the limit is read.
    const auto shallow = temp / "Shallow.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (shallow, { { "kit1.xml", KitFixtures::text (KitFixtures::nestedManifest (StateLoader::maxDocumentDepth - 3)) } }));
    EXPECT_TRUE (std::make_shared<Kit> (shallow)->load (&error, false));
    EXPECT_EQ (Kit (shallow).getCreator(), "Deep Maker");
}

// Entries whose directory claims more bytes than the archive holds: the framework's entry stream then
// reads 0 bytes for ever without reporting its end.
TEST (Kit, EntriesClaimingMoreBytesThanTheyHoldEndCleanly)
{
    ScopedTempFolder temp;
    const auto flac = KitFixtures::flac();
    ASSERT_GT (flac.getSize(), 100u);
    const auto manifest = KitFixtures::manifest ({ { { "slot", 0 }, { "internal", "Samples/kick.wav" } },
                                                   { { "slot", 1 }, { "internal", "Samples/snare.flac" } } });
    const auto kitFile = temp / "kits/Short.vantor";
    ASSERT_TRUE (KitFixtures::writeZip (kitFile, { { "Samples/kick.wav", KitFixtures::wav() }, { "Samples/snare.flac", flac },
                                                   { "kit1.xml", KitFixtures::text (manifest) } }));
    for (const auto* name : { "Samples/kick.wav", "Samples/snare.flac" })
        ASSERT_TRUE (KitFixtures::patchDeclaredSize (kitFile, name, 8u * 1024u * 1024u));

    KitManager library;
    auto kit = std::make_shared<Kit> (kitFile);
    library.addKit (kit);
    ASSERT_TRUE (kit->load (nullptr, false));

    for (const auto* name : { "Samples/kick.wav", "Samples/snare.flac" })
    {
        SampleLoadJob::Result result;
        result.source = SampleSource (kit, name);
        vantor::test::finishesWithin (10000, name, [&] { EXPECT_TRUE (SampleLoadJob::load (result, [] { return false; })); });
        EXPECT_TRUE (result.failed) << name;
        EXPECT_EQ (result.loadError, SampleSource::LoadErrorType::entryUnreadable) << name;
        EXPECT_EQ (result.buffer.getNumSamples(), 0) << name;

        // The entry's stream ends where the archive's bytes do.
        auto stream = SampleSource (kit, name).createInputStream();
        ASSERT_NE (stream, nullptr);
        juce::MemoryOutputStream copy;
        vantor::test::finishesWithin (10000, "reading the entry", [&] { copy.writeFromInputStream (*stream, -1); });
        EXPECT_TRUE (stream->isExhausted());
        EXPECT_LT ((juce::int64) copy.getDataSize(), kitFile.getSize());
    }

    // Saving copies what is there, or fails; either way it ends and leaves a whole archive or none.
    juce::ValueTree state (ids::state);
    StateLoader loader (state, &library, StateLoader::Options { false, false, true, true, true });
    auto manifestStream = kit->createStateStream();
    ASSERT_NE (manifestStream, nullptr);
    ASSERT_TRUE (loader.restoreState (*manifestStream, kit));
    const auto copyFile = temp / "kits/Copy.vantor";
    bool saved = false;
    vantor::test::finishesWithin (10000, "saving", [&] { saved = Kit (copyFile).save (state, state.getChildWithName (ids::sounds), &library, {}); });
    if (saved)
    {
        juce::ZipFile written (copyFile);
        EXPECT_GE (written.getIndexOfFileName ("kit1.xml"), 0);
        EXPECT_LT (copyFile.getSize(), 2 * kitFile.getSize());
    }
    else
    {
        EXPECT_FALSE (copyFile.exists());
    }
}

// A deflated entry that inflates far past the size its directory declares.
TEST (Kit, DeflateBombEntriesStopAtTheirDeclaredSize)
{
    ScopedTempFolder temp;
    constexpr juce::uint32 declared = 19 * 1024;
    const auto manifest = KitFixtures::manifest ({ { { "slot", 0 }, { "internal", "Samples/bomb.wav" } } });
    const auto kitFile = temp / "kits/Bomb.vantor";
    ASSERT_TRUE (KitFixtures::writeDeflateBomb (kitFile, "Samples/bomb.wav", 64 * 1024 * 1024, declared, manifest));
    ASSERT_LT (kitFile.getSize(), 1024 * 1024);

    KitManager library;
    auto kit = std::make_shared<Kit> (kitFile);
    library.addKit (kit);
    ASSERT_TRUE (kit->load (nullptr, false));
    ASSERT_TRUE (kit->hasSample ("Samples/bomb.wav"));

    auto stream = SampleSource (kit, "Samples/bomb.wav").createInputStream();
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getTotalLength(), (juce::int64) declared);
    juce::MemoryOutputStream inflated;
    inflated.writeFromInputStream (*stream, -1);
    EXPECT_EQ (inflated.getDataSize(), (size_t) declared);

    // Its bytes disagree with its directory: the pad fails like a damaged sample.
    SampleLoadJob::Result result;
    result.source = SampleSource (kit, "Samples/bomb.wav");
    vantor::test::finishesWithin (10000, "loading the bomb", [&] { SampleLoadJob::load (result, [] { return false; }); });
    EXPECT_TRUE (result.failed);
    EXPECT_EQ (result.loadError, SampleSource::LoadErrorType::entryUnreadable);

    // Saving copies the declared bytes, not the inflated ones.
    juce::ValueTree state (ids::state);
    StateLoader loader (state, &library, StateLoader::Options { false, false, true, true, true });
    auto manifestStream = kit->createStateStream();
    ASSERT_TRUE (loader.restoreState (*manifestStream, kit));
    const auto copyFile = temp / "kits/Copy.vantor";
    vantor::test::finishesWithin (20000, "saving the bomb", [&] {
        EXPECT_TRUE (Kit (copyFile).save (state, state.getChildWithName (ids::sounds), &library, {}));
    });
    EXPECT_LT (copyFile.getSize(), 1024 * 1024);
    juce::ZipFile written (copyFile);
    const auto* entry = written.getEntry (written.getIndexOfFileName ("Samples/bomb.wav"));
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->uncompressedSize, (juce::int64) declared);
}
