#include <gtest/gtest.h>

#include "engine/core/LogLine.h"
#include "platform/registry/Registry.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/files/ApplicationFolders.h"
#include "state/files/PersistentRecentFilesList.h"
#include "state/KitFixtures.h"
#include "state/kits/KitManager.h"
#include "state/kits/PartialKitFile.h"
#include "support/TestEnvironment.h"

namespace ids = StateIdentifiers;
using vantor::test::KitFixtures;
using vantor::test::ScopedTempFolder;

namespace
{
bool writeKit (const juce::File& file, const juce::String& manifest = KitFixtures::manifest ({}), bool withSample = true)
{
    std::vector<vantor::test::ZipItem> items;
    if (withSample)
        items.push_back ({ "Samples/kick.wav", KitFixtures::wav() });
    items.push_back ({ "kit1.xml", KitFixtures::text (manifest) });
    return KitFixtures::writeZip (file, items);
}

juce::String kitNames (const std::vector<std::shared_ptr<Kit>>& kits)
{
    juce::StringArray names;
    for (const auto& kit : kits)
        names.add (kit->getName());
    return names.joinIntoString ("|");
}
} // namespace

TEST (KitManager, ScansFactoryThenUserKits)
{
    ScopedTempFolder install;
    Registry::ScopedOverride registry ("InstallLocation=" + install.get().getFullPathName());
    const auto factory = install / "Factory Kits";
    ASSERT_TRUE (writeKit (factory.getChildFile ("Verir 808.vantor")));
    ASSERT_TRUE (writeKit (factory.getChildFile ("a/Twin.vantor")));
    ASSERT_TRUE (writeKit (factory.getChildFile ("b/Twin.vantor")));
    ASSERT_TRUE (writeKit (factory.getChildFile ("Shared.vantor")));
    ASSERT_TRUE (writeKit (getAppDataFile ("User Kits").getChildFile ("Shared.vantor")));
    ASSERT_TRUE (writeKit (getAppDataFile ("User Kits").getChildFile ("beta.vantor")));
    ASSERT_TRUE (writeKit (getAppDataFile ("User Kits").getChildFile ("Alpha.vantor")));

    KitManager library;
    ASSERT_NE (library.getDefaultKit(), nullptr);
    EXPECT_TRUE (library.getDefaultKit()->isFactoryKit());
    EXPECT_TRUE (library.getKit ("Shared")->isUserKit());
    EXPECT_EQ (kitNames (library.getKits (KitKind::user)), "Alpha|Shared|beta");
    EXPECT_EQ (kitNames (library.getFactoryKits()), "Twin|Verir 808");
    EXPECT_EQ (library.getKit ("verir 808"), nullptr);

    // The same name twice in one folder: the first found stands for both.
    const auto rescanned = library.scanKitFolder (factory);
    int twins = 0;
    for (const auto& kit : rescanned)
        if (kit->getName() == "Twin")
        {
            EXPECT_EQ (kit, library.getKit ("Twin"));
            ++twins;
        }
    EXPECT_EQ (twins, 2);
}

TEST (KitManager, UserKitsFolderIsMadeAndDefaultMayBeMissing)
{
    Registry::ScopedOverride noInstall ("");
    KitManager library;
    EXPECT_TRUE (getAppDataFile ("User Kits").isDirectory());
    EXPECT_EQ (library.getDefaultKit(), nullptr);
    EXPECT_EQ (library.getKitCreator ("/nowhere/x.vantor"), "");
}

TEST (KitManager, CopiesIntoTheUserKits)
{
    ScopedTempFolder temp;
    Registry::ScopedOverride noInstall ("");
    KitManager library;
    const auto source = temp / "Downloaded Kit.vantor";
    const auto manifest = KitFixtures::manifest ({ { { "slot", 0 }, { "internal", "Samples/kick.wav" } } });
    ASSERT_TRUE (writeKit (source, manifest));

    const auto kept = library.copyKitToUserKits (source, "");
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getFile(), getAppDataFile ("User Kits/Downloaded Kit.vantor"));
    EXPECT_EQ (juce::MD5 (kept->getFile()), juce::MD5 (source));
    EXPECT_EQ (PersistentRecentFilesList::createForKits()->getFile (0), source);

    const auto dotted = library.copyKitToUserKits (source, "My.Kit v1.2");
    ASSERT_NE (dotted, nullptr);
    EXPECT_EQ (dotted->getFile().getFileName(), "My.Kit v1.2.vantor");
    EXPECT_EQ (dotted->getName(), "My.Kit v1.2");

    // Names that would leave the folder are refused, and nothing is written.
    const auto before = getAppDataFile ("User Kits").getNumberOfChildFiles (juce::File::findFiles, "*");
    LogLine::Capture capture;
    for (auto bad : { "../escaped", "a/b", "a\\b", "..", "." })
        EXPECT_EQ (library.copyKitToUserKits (source, bad), nullptr) << bad;
    EXPECT_EQ (getAppDataFile ("User Kits").getNumberOfChildFiles (juce::File::findFiles, "*"), before);
    EXPECT_FALSE (getAppDataFile ("escaped.vantor").exists());

    // Onto itself: the registered kit, the file untouched.
    library.rescan();
    const auto registered = library.getKit ("Downloaded Kit");
    ASSERT_NE (registered, nullptr);
    const auto digest = juce::MD5 (registered->getFile());
    EXPECT_EQ (library.copyKitToUserKits (registered->getFile(), ""), registered);
    EXPECT_EQ (library.copyKitToUserKits (registered->getFile(), "Downloaded Kit"), registered);
    EXPECT_EQ (juce::MD5 (registered->getFile()), digest);

    // Not a kit: nothing written.
    const auto junk = temp / "junk.vantor";
    ASSERT_TRUE (junk.replaceWithText ("junk"));
    EXPECT_EQ (library.copyKitToUserKits (junk, ""), nullptr);
    EXPECT_EQ (capture.linesContaining ("invalid file").size(), 1u);
}

TEST (KitManager, KitsWithRelativeSamplesAreResaved)
{
    ScopedTempFolder temp;
    Registry::ScopedOverride noInstall ("");
    KitManager library;

    const auto wav = KitFixtures::wav (9);
    ASSERT_TRUE ((temp / "Drums").createDirectory());
    ASSERT_TRUE ((temp / "Drums/Snare.wav").replaceWithData (wav.getData(), wav.getSize()));
    const auto source = temp / "Kits/Linked.vantor";
    ASSERT_TRUE (writeKit (source, KitFixtures::manifest ({ { { "slot", 0 }, { "external", "../Drums/Snare.wav" } },
                                                            { { "slot", 1 }, { "internal", "Samples/kick.wav" } } })));

    const auto copy = library.copyKitToUserKits (source, "Bundled");
    ASSERT_NE (copy, nullptr);
    juce::ZipFile zip (copy->getFile());
    EXPECT_GE (zip.getIndexOfFileName ("Samples/Snare.wav"), 0);
    EXPECT_GE (zip.getIndexOfFileName ("Samples/kick.wav"), 0);

    // When the re-save fails the existing user kit stays as it was.
    const auto digest = juce::MD5 (copy->getFile());
    ASSERT_TRUE ((temp / "Drums/Snare.wav").deleteFile());
    LogLine::Capture capture;
    EXPECT_EQ (library.copyKitToUserKits (source, "Bundled"), nullptr);
    EXPECT_EQ (capture.linesContaining ("Couldn't save kit").size(), 1u);
    EXPECT_EQ (juce::MD5 (copy->getFile()), digest);
}

TEST (KitManager, ReferencesToAKitThatIsNotInstalledKeepTheirText)
{
    Registry::ScopedOverride noInstall ("");
    KitManager library;
    const auto userKit = KitManager::getUserKitsFolder().getChildFile ("Friends Kit.vantor");
    userKit.deleteFile();

    // Restored as a host state (version 5) and through the legacy upgrade (version 3 "url").
    const juce::String current = "<vantor version=\"5\" minorVersion=\"1\"><state><sounds>"
                                 "<sound slot=\"0\" location=\"kit://Friends%20Kit/Samples/kick.wav\"/>"
                                 "<sound slot=\"1\" location=\"kit:///nowhere/Gone%20Kit.vantor/Samples/kick.wav\"/>"
                                 "</sounds></state></vantor>";
    const juce::String legacy = "<Vantor version=\"3\" creator=\"Vantor 1.9\"><sounds>"
                                "<sound slot=\"0\" url=\"kit://Friends%20Kit/kick.wav\"/></sounds></Vantor>";

    auto restore = [&library] (const juce::String& text)
    {
        juce::ValueTree target (ids::state);
        StateLoader loader (target, &library, {});
        juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
        EXPECT_TRUE (loader.restoreState (stream, nullptr));
        juce::StringArray locations;
        for (const auto& sound : target.getChildWithName (ids::sounds))
            locations.add (sound.getProperty (ids::location).toString());
        return locations;
    };

    EXPECT_EQ (restore (current), juce::StringArray ("kit://Friends%20Kit/Samples/kick.wav",
                                                     "kit:///nowhere/Gone%20Kit.vantor/Samples/kick.wav"));
    EXPECT_EQ (restore (legacy), juce::StringArray ("kit://Friends%20Kit/Samples/kick.wav"));

    // Installed, the kit's entries print in their own form and open.
    ASSERT_TRUE (writeKit (userKit));
    library.rescan();
    EXPECT_EQ (restore (current)[0], "kit://Friends%20Kit/Samples/kick.wav");
    EXPECT_EQ (restore (legacy)[0], "kit://Friends%20Kit/Samples/kick.wav");
    const auto source = SampleSource::fromURL (juce::URL ("kit://Friends%20Kit/Samples/kick.wav"), &library);
    EXPECT_NE (source.createInputStream(), nullptr);
    userKit.deleteFile();
}

// A save killed half way leaves its partial file: no listing shows it, and a day later a scan removes it.
TEST (KitManager, PartialKitFilesAreNeverListedAndOldOnesGo)
{
    const auto userKits = KitManager::getUserKitsFolder();
    ASSERT_TRUE (userKits.createDirectory());
    ASSERT_TRUE (writeKit (userKits.getChildFile ("Mine.vantor")));

    const auto fresh = PartialKitFile (userKits.getChildFile ("Mine.vantor")).getFile().getFileName();
    ASSERT_TRUE (fresh.startsWith (".Mine.vantor-")) << fresh;
    EXPECT_TRUE (PartialKitFile::isPartialKitFileName (fresh));
    EXPECT_FALSE (userKits.getChildFile (fresh).exists()); // removed with its object

    const auto recent = userKits.getChildFile (".Mine.vantor-0badf00d.part");
    const auto old = userKits.getChildFile ("sub/.Other.vantor-12345678.part");
    for (const auto& f : { recent, old })
        ASSERT_TRUE (writeKit (f));
    ASSERT_TRUE (old.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (2)));
    const auto lookalike = userKits.getChildFile (".notes-12345678.txt");
    ASSERT_TRUE (lookalike.replaceWithText ("mine"));
    ASSERT_TRUE (lookalike.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (2)));

    KitManager library;
    EXPECT_EQ (kitNames (library.getKits (KitKind::user)), "Mine");
    EXPECT_TRUE (recent.existsAsFile()); // a save may still be writing it
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (lookalike.existsAsFile());

    // A save writes through such a file and leaves only the kit.
    const auto state = KitFixtures::state ({});
    EXPECT_TRUE (Kit (userKits.getChildFile ("Saved.vantor")).save (state, state.getChildWithName (ids::sounds), &library, {}));
    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator (userKits, false, "*", juce::File::findFiles))
        left.add (entry.getFile().getFileName());
    left.sort (false);
    EXPECT_EQ (left.joinIntoString ("|"), ".Mine.vantor-0badf00d.part|.notes-12345678.txt|Mine.vantor|Saved.vantor");
}
