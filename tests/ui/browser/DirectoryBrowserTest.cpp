/*
 * Checks the directory browser without a presenter or window: locations, folder and kit levels,
 * history, favourites and the candidates for a missing sample. Rows are read from the current list
 * model, often reduced to plain text so that a whole level is compared at once. Levels are entered
 * by pushes, clicks or row actions, and the message loop then runs until slide and listing have
 * both ended. Sample files lie in a temporary folder, while favourites and recent folders are kept
 * in the application's settings and data, which the fixture clears beforehand.
 */
#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "platform/filechooser/FileChooserService.h"
#include "state/document/StateIdentifiers.h"
#include "state/files/ApplicationFolders.h"
#include "state/locations/PathHelpers.h"
#include "ui/browser/DirectoryBrowser.h"

#include "BrowserFixtures.h"
#include "state/KitFixtures.h"

#include <gtest/gtest.h>

namespace
{

using Model = DirectoryBrowserListModel;
using vantor::test::pumpUntil;

// Answers every folder request with the next scripted folder.
struct ScriptedFolders : FileChooserService
{
    void chooseFileToSave (const SaveRequest&, Answer answer) override { answer ({}); }
    void chooseFolder (const FolderRequest& request, Answer answer) override
    {
        titles.add (request.title);
        // The answer is given before chooseFolder returns, so a test can check the result without
        // pumping. An empty file plays the part of a cancelled dialog.
        answer (next);
    }
    juce::File next;
    juce::StringArray titles;
    // Declared last, so the override is installed when the other members are ready and removed
    // before they are destroyed.
    ScopedOverride installed { *this };
};

class BrowserLevels : public ::testing::Test
{
protected:
    BrowserLevels()
    {
        // Both stores lie outside the temporary folder; entries left in them would add rows to the
        // locations level.
        processor.getSettings().removeValue ("favoriteLocations");
        getAppDataFile ("RecentlyUsedSampleDirectories").deleteFile();
    }

    std::unique_ptr<DirectoryBrowser> open (const juce::String& start)
    {
        auto browser = std::make_unique<DirectoryBrowser> (start, &processor, nullptr);
        browser->setBounds (0, 0, 320, 300);
        return browser;
    }

    static juce::StringArray texts (const Model& model)
    {
        // A location gives its path, or its display name if it has none, as can happen with a pad
        // inside a kit. Rows of other kinds are put in brackets, so a heading such as [VOLUMES]
        // cannot be mistaken for a path.
        juce::StringArray result;
        for (const auto& item : model.getItems())
            result.add (item.kind == Model::locationKind ? (item.path.isEmpty() ? Model::getDisplayName (item) : item.path.path)
                                                         : "[" + item.text + "]");
        return result;
    }

    static void settle (DirectoryBrowser& browser)
    {
        // Slide and listing end independently, so both are awaited. A failed ASSERT ends only this
        // helper, not the test that called it.
        ASSERT_TRUE (pumpUntil ([&] { return ! browser.isSliding() && ! browser.isListing(); }));
    }

    vantor::test::ScopedBrowserLook look;
    // Browsers receive a plain pointer to the processor; as a fixture member it outlives the
    // browsers that are local to a test.
    AudioProcessor processor { false, false };
    vantor::test::ScopedTempFolder folder;
};

TEST_F (BrowserLevels, LocationsListTheStartFolderItsParentsFavouritesVolumesAndRecentFolders)
{
    const auto drums = folder / "S/Drums";
    drums.createDirectory();
    juce::StringArray recent;
    // Seven folders are recorded but number 1 is never created. The level shows 0, 2, 3, 4 and 5:
    // the missing one is skipped without using up a place, and number 6 is cut off by a limit of
    // five.
    for (int i = 0; i < 7; ++i)
    {
        const auto f = folder / ("Recent" + juce::String (i));
        if (i != 1)
            f.createDirectory(); // the second no longer exists
        recent.add (f.getFullPathName());
    }
    ASSERT_TRUE (getAppDataFile ("RecentlyUsedSampleDirectories").replaceWithText (recent.joinIntoString ("\r\n")));

    auto browser = open (drums.getFullPathName());
    EXPECT_EQ (browser->getTitleLabel().getText(), "Drums");
    EXPECT_EQ (browser->getBackButton().getIconName(), "Location.svg");
    EXPECT_FALSE (browser->getBackButton().isEnabled());

    juce::StringArray expected;
    // Walks from the start folder upwards and stops before the root, which is listed under the
    // volumes instead. For /tmp/t/S/Drums this gives that folder, then /tmp/t/S, /tmp/t and /tmp.
    for (auto f = drums; f != juce::File ("/"); f = f.getParentDirectory())
        expected.add (f.getFullPathName());
    expected.add ("[FAVORITES]");
    expected.add ("[Add Location...]");
    expected.add ("[VOLUMES]");
    // Volumes differ between machines, so the expected ones come from the browser's own function,
    // and only the first is pinned to the root.
    const auto roots = DirectoryBrowser::getVolumeRoots();
    ASSERT_FALSE (roots.empty());
    EXPECT_EQ (roots.front(), juce::File ("/"));
    for (const auto& root : roots)
        expected.add (root.getFullPathName());
    expected.add ("[RECENTLY USED]");
    for (int i : { 0, 2, 3, 4, 5 })
        expected.add (recent[i]);
    EXPECT_EQ (texts (browser->getCurrentModel()), expected);

    const auto items = browser->getCurrentModel().getItems();
    // The parents above leave out the root, so the first match for it is the first volume. It
    // carries a separator only if another volume follows.
    const auto firstVolume = (size_t) expected.indexOf ("/");
    EXPECT_EQ (items[firstVolume].separator, roots.size() >= 2);
    EXPECT_TRUE (items[(size_t) expected.indexOf ("[Add Location...]")].icon.isValid());

    // Without recent folders there is no such section; without a start folder, the home folder.
    getAppDataFile ("RecentlyUsedSampleDirectories").deleteFile();
    // The file of recent folders has to be gone before this browser is built, since its first
    // level is read right away.
    auto fresh = open ({});
    EXPECT_EQ (fresh->getTitleLabel().getText(), "Browse Sample");
    EXPECT_EQ (fresh->getBackButton().getIconName(), "Folder.svg");
    const auto freshTexts = texts (fresh->getCurrentModel());
    EXPECT_EQ (freshTexts[0], vantor::test::TestEnvironment::home().getFullPathName());
    EXPECT_FALSE (freshTexts.contains ("[RECENTLY USED]"));
    // A start folder that does not exist gets the same icon as no start folder at all.
    EXPECT_EQ (open ((folder / "gone").getFullPathName())->getBackButton().getIconName(), "Folder.svg");
}

TEST_F (BrowserLevels, FoldersListFoldersFirstInNaturalOrderWithoutHiddenOrOtherFiles)
{
    // The names separate the sorting rules. Natural order puts b2 before b10, a.aif before
    // Kit.vantor shows that case is ignored, and snare2.WAV shows the same for extensions.
    vantor::test::makeTree (folder.get(), { "x/b10/", "x/b2/", "x/.hidden/", "x/snare10.wav", "x/snare2.WAV", "x/.h.wav",
                                            "x/notes.txt", "x/Kit.vantor", "x/a.aif" });
    auto browser = open (folder.get().getFullPathName());
    const auto x = folder / "x";
    juce::StringArray expected;
    for (const char* name : { "b2", "b10", "a.aif", "Kit.vantor", "snare2.WAV", "snare10.wav" })
        expected.add (x.getChildFile (name).getFullPathName());
    // createFolderModel lists the folder before it returns and pushes no level, so there is
    // nothing to settle.
    EXPECT_EQ (texts (*browser->createFolderModel (x.getFullPathName())), expected);

    // A plain file or a folder that cannot be read gives an empty list.
    EXPECT_EQ (browser->createFolderModel (x.getChildFile ("notes.txt").getFullPathName())->getNumRows(), 0);
    EXPECT_EQ (browser->createFolderModel ((folder / "absent").getFullPathName())->getNumRows(), 0);
}

TEST_F (BrowserLevels, AKitOpensItsPadsInStoredOrder)
{
    using vantor::test::KitFixtures;
    // This file really exists on disk, which lets the pad in slot 1 point back to it.
    const auto origin = folder / "outside.wav";
    vantor::test::makeTree (folder.get(), { "outside.wav" });
    const auto kitFile = folder / "Pads.vantor";
    // The slots run kick, snare, hat, which is not alphabetical, so a sorted level would fail.
    // Only slot 1 names an origin.
    const auto manifest = KitFixtures::manifest ({
        { { "slot", 0 }, { "internal", "Samples/kick.wav" } },
        { { "slot", 1 }, { "internal", "Samples/snare.wav" }, { "origin", juce::URL (origin).toString (false) } },
        { { "slot", 2 }, { "internal", "Samples/hat.wav" } },
    });
    ASSERT_TRUE (KitFixtures::writeZip (kitFile, { { "kit1.xml", KitFixtures::text (manifest) },
                                                  { "Samples/kick.wav", KitFixtures::wav (1) },
                                                  { "Samples/snare.wav", KitFixtures::wav (2) },
                                                  { "Samples/hat.wav", KitFixtures::wav (3) } }));

    auto browser = open (folder.get().getFullPathName());
    auto model = browser->createFolderModel (kitFile.getFullPathName());
    const auto rows = model->getItems();
    ASSERT_EQ (rows.size(), 3u) << manifest;
    EXPECT_EQ (Model::getDisplayName (rows[0]), "kick.wav");
    EXPECT_TRUE (rows[0].source.isKitEntry());
    // The origin is preferred to the copy inside the kit; slot 0, which has none, is a kit entry.
    EXPECT_EQ (rows[1].source, SampleSource (FilePath (origin)));
    EXPECT_EQ (Model::getDisplayName (rows[2]), "hat.wav");
    for (const auto& row : rows)
        EXPECT_TRUE (row.icon.isValid());

    // Something that is not a kit opens an empty level.
    const auto broken = folder / "Broken.vantor";
    // The extension is right but the content is not, so reading the kit has to fail quietly.
    broken.replaceWithText ("not a zip");
    EXPECT_EQ (browser->createFolderModel (broken.getFullPathName())->getNumRows(), 0);
}

TEST_F (BrowserLevels, HistoryKeepsEachLevelsScrollPosition)
{
    for (int i = 0; i < 40; ++i)
        (folder / ("A/sub" + juce::String (i).paddedLeft ('0', 2))).createDirectory();
    // The raw pointer belongs to a temporary string that lives until the end of this statement, so
    // it is valid during makeTree and no longer.
    for (int i = 0; i < 40; ++i)
        vantor::test::makeTree (folder.get(), { ("A/sub05/s" + juce::String (i) + ".wav").toRawUTF8() });

    auto browser = open (folder.get().getFullPathName());
    const auto a = (folder / "A").getFullPathName();
    browser->pushFolder (a);
    settle (*browser);
    EXPECT_EQ (browser->getTitleLabel().getText(), "A");
    EXPECT_TRUE (browser->getBackButton().isEnabled());
    EXPECT_EQ (browser->getBackButton().getIconName(), "BrowseParent.svg");
    // Ten rows of 26 pixels. The level has 40 rows, 1040 pixels, in a list 271 high, so the
    // position is well within range and is not clamped.
    browser->getCurrentListBox().getViewport()->setViewPosition (0, 260);

    browser->pushFolder ((folder / "A/sub05").getFullPathName());
    settle (*browser);
    // A different offset from the one above, so that a position carried over between levels would
    // be noticed below.
    browser->getCurrentListBox().getViewport()->setViewPosition (0, 100);

    browser->goBack();
    settle (*browser);
    EXPECT_EQ (browser->getTitleLabel().getText(), "A");
    EXPECT_EQ (browser->getCurrentListBox().getViewport()->getViewPositionY(), 260);

    browser->goBack();
    settle (*browser);
    EXPECT_EQ (browser->getTitleLabel().getText(), folder.get().getFileName());
    EXPECT_FALSE (browser->getBackButton().isEnabled());
    EXPECT_EQ (browser->getBackButton().getIconName(), "Location.svg");
    EXPECT_TRUE (texts (browser->getCurrentModel()).contains ("[FAVORITES]"));

    // At the locations level back does nothing.
    browser->goBack();
    EXPECT_FALSE (browser->isSliding());
}

TEST_F (BrowserLevels, ANewLevelFinishesTheSlideBeforeIt)
{
    vantor::test::makeTree (folder.get(), { "A/B/C/", "A/x.wav" });
    auto browser = open (folder.get().getFullPathName());
    browser->pushFolder ((folder / "A").getFullPathName());
    ASSERT_TRUE (browser->isSliding());
    // No message is pumped between these pushes, so each one meets the slide of the level before
    // it still running.
    browser->pushFolder ((folder / "A/B").getFullPathName());
    browser->pushFolder ((folder / "A/B/C").getFullPathName());
    settle (*browser);

    EXPECT_EQ (browser->getFolderHistory().size(), 3u);
    // The list fills all but the top 29 pixels, 271 of 300 here. An offset left over from an
    // interrupted slide would show in these bounds.
    EXPECT_EQ (browser->getCurrentListBox().getBounds(), browser->getLocalBounds().withTrimmedTop (29));
    EXPECT_EQ (browser->getCurrentModel().getNumRows(), 0);
    // Only the list on screen is left among the children.
    int lists = 0;
    for (auto* child : browser->getChildren())
        lists += dynamic_cast<juce::ListBox*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (lists, 1);

    browser->goBack();
    settle (*browser);
    // B was covered by C in the same turn, before the message loop could run, yet on return its
    // level has its single row.
    EXPECT_EQ (texts (browser->getCurrentModel()), juce::StringArray ((folder / "A/B/C").getFullPathName()));
}

TEST_F (BrowserLevels, ChosenRowsAndTheCloseButtonReportThroughTheBrowser)
{
    vantor::test::makeTree (folder.get(), { "A/x.wav" });
    auto browser = open (folder.get().getFullPathName());
    std::vector<SampleSource> reported;
    browser->sampleChosen.connect ([&] (const SampleSource& s) { reported.push_back (s); });

    // Row 0 is the start folder: a click enters it.
    auto& box = browser->getCurrentListBox();
    browser->getCurrentModel().listBoxItemClicked (0, vantor::test::rowClick (box, 0, { 150, 13 }));
    settle (*browser);
    ASSERT_EQ (browser->getFolderHistory().size(), 1u);
    // Each level has its own list box, so the reference from the locations level must not be used
    // for this one.
    auto& inner = browser->getCurrentListBox();
    browser->getCurrentModel().listBoxItemClicked (0, vantor::test::rowClick (inner, 0, { 150, 13 }));
    settle (*browser);
    // A file's row reports within the click itself, unlike a folder's row, which starts a new
    // level and has to be settled.
    browser->getCurrentModel().listBoxItemClicked (0, vantor::test::rowClick (browser->getCurrentListBox(), 0, { 150, 13 }));
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0], SampleSource (FilePath (folder / "A/x.wav")));

    browser->getCloseButton().triggerClick();
    // triggerClick only posts the click, so the loop must run before the report arrives. Closing
    // sends an invalid source through the same signal, and listeners have to check isValid.
    ASSERT_TRUE (pumpUntil ([&] { return reported.size() == 2; }));
    EXPECT_FALSE (reported[1].isValid());
}

TEST_F (BrowserLevels, AMissingSampleOpensOnItsCandidatesWithTheirFolders)
{
    namespace ids = StateIdentifiers;
    vantor::test::makeTree (folder.get(), { "Found/kick.wav" });
    // The pad refers to a file that was never created. It is found missing only after some turns
    // of the message loop, hence the wait below.
    auto pad = SampledSound::makeSoundTree (0, SampleSource (FilePath (folder / "gone/kick.wav")).toURLText());
    processor.getState().getChildWithName (ids::sounds).appendChild (pad, nullptr);
    auto sound = processor.getVoiceDispatcher().getSound (0);
    ASSERT_NE (sound, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return sound->isMissing(); }));

    // The candidates are written by hand in the shape the sound's state uses: a child holding one
    // item per location. One location is left empty on purpose.
    juce::ValueTree candidates ("substituteLocations");
    for (const auto& location : { juce::String(), SampleSource (FilePath (folder / "Found/kick.wav")).toURLText() })
        candidates.appendChild (juce::ValueTree ("item", { { ids::location, location } }), nullptr);
    sound->getState().appendChild (candidates, nullptr);
    ASSERT_TRUE (sound->hasSubstituteLocations());

    DirectoryBrowser browser ((folder / "gone").getFullPathName(), &processor, sound);
    browser.setBounds (0, 0, 320, 300);
    EXPECT_EQ (browser.getTitleLabel().getText(), "Identical Samples");
    EXPECT_EQ (browser.getBackButton().getIconName(), "MagnifyingGlass.svg");
    // These rows are taller than the ordinary 26 pixels, and this model shows each candidate's
    // path as well.
    EXPECT_EQ (browser.getCurrentListBox().getRowHeight(), 35);
    EXPECT_TRUE (browser.getCurrentModel().isShowingLocationPaths());
    // Copied, so the action called further down stays alive while it replaces the level it came
    // from.
    const auto rows = browser.getCurrentModel().getItems();
    ASSERT_EQ (rows.size(), 2u); // the empty location is skipped
    EXPECT_EQ (rows[0].source, SampleSource (FilePath (folder / "Found/kick.wav")));
    EXPECT_EQ (rows[1].text, "Open Sample Browser...");
    for (float scale : { 1.0f, 2.0f })
        vantor::test::writeScreenshot (browser.createComponentSnapshot (browser.getLocalBounds(), true, scale),
                                       "browser-identical@" + juce::String ((int) scale) + "x.png");

    // Its action slides the locations in, with ordinary rows and the locations title.
    rows[1].action();
    settle (browser);
    EXPECT_EQ (browser.getCurrentListBox().getRowHeight(), 26);
    EXPECT_EQ (browser.getTitleLabel().getText(), "Browse Sample");
    EXPECT_TRUE (texts (browser.getCurrentModel()).contains ("[FAVORITES]"));
}

TEST_F (BrowserLevels, AddingAFavouriteTwiceListsItTwice)
{
    // Declared before the browser, so the scripted service is still installed when the browser is
    // destroyed.
    ScriptedFolders chooser;
    chooser.next = folder / "Fav";
    chooser.next.createDirectory();
    auto browser = open (folder.get().getFullPathName());

    for (int i = 0; i < 2; ++i)
        browser->chooseFavoriteFolder();
    EXPECT_EQ (chooser.titles, juce::StringArray ({ "Add Favorite Folder...", "Add Favorite Folder..." }));

    const auto rows = browser->getCurrentModel().getItems();
    int favourites = 0;
    // The flag keeps rows of other sections that show the same path out of the count.
    for (const auto& row : rows)
        favourites += (row.favourite && row.path.path == chooser.next.getFullPathName()) ? 1 : 0;
    EXPECT_EQ (favourites, 2);

    // A cancelled dialog changes nothing.
    chooser.next = juce::File();
    // The rows copied earlier still hold the size from before this call, which makes them the
    // measure for an unchanged list.
    browser->chooseFavoriteFolder();
    EXPECT_EQ (browser->getCurrentModel().getNumRows(), (int) rows.size());
}

TEST_F (BrowserLevels, TenThousandFilesAreListedOffTheMessageThread)
{
    const auto big = folder / "big";
    big.createDirectory();
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE (big.getChildFile ("s" + juce::String (i) + ".wav").replaceWithText ("x"));

    auto browser = open (folder.get().getFullPathName());
    // The start values are far above any real measurement, so the first run replaces them. The
    // smallest of three runs is kept, which leaves out runs slowed by other work on the machine.
    double listing = 1.0e9, opening = 1.0e9, filling = 1.0e9;
    for (int run = 0; run < 3; ++run)
    {
        auto start = juce::Time::getMillisecondCounterHiRes();
        // This call lists in place and gives the full cost, to compare with the push below, which
        // returns while its listing is still running.
        ASSERT_EQ (browser->createFolderModel (big.getFullPathName())->getNumRows(), 10000);
        listing = juce::jmin (listing, juce::Time::getMillisecondCounterHiRes() - start);

        start = juce::Time::getMillisecondCounterHiRes();
        browser->pushFolder (big.getFullPathName());
        opening = juce::jmin (opening, juce::Time::getMillisecondCounterHiRes() - start);
        EXPECT_TRUE (browser->isListing());

        settle (*browser);
        EXPECT_EQ (browser->getCurrentModel().getNumRows(), 10000);
        // Back to the locations, so that each run pushes the folder from the same level.
        browser->goBack();
        settle (*browser);
    }

    // Filling the level with its rows is the other share of the message thread.
    auto model = std::make_unique<Model> (std::vector<Model::Item>(), &processor);
    const auto entries = DirectoryBrowser::listFolder (big.getFullPathName());
    for (int run = 0; run < 3; ++run)
    {
        // The clock covers building the rows as well as handing them over, since both happen on
        // the message thread.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        std::vector<Model::Item> rows;
        rows.reserve (entries.size());
        for (const auto& entry : entries)
        {
            Model::Item row;
            row.path = FilePath (entry.path);
            row.icon = Model::getSystemIcon (entry.folder);
            rows.push_back (std::move (row));
        }
        model->setItems (std::move (rows));
        filling = juce::jmin (filling, juce::Time::getMillisecondCounterHiRes() - start);
    }

    std::cout << "10,000-file folder: listed in " << listing << " ms; opening the level takes " << opening
              << " ms and filling it " << filling << " ms of the message thread" << std::endl;
    // Only the message thread's share is limited; the listing time is just printed. With a factor
    // of 1, filling may take 100 ms for 10,000 rows, or 10 microseconds per row.
    EXPECT_LT (opening, 100.0 * vantor::test::slowBuildFactor);
    EXPECT_LT (filling, 100.0 * vantor::test::slowBuildFactor);
}

TEST_F (BrowserLevels, ScreenshotsOfTheLocationsAndAFolderAtBothScales)
{
    vantor::test::makeTree (folder.get(), { "Drums/Kicks/", "Drums/Snares/", "Drums/kick 1.wav", "Drums/kick 2.wav",
                                            "Drums/snare.wav", "Drums/Kit.vantor", "Drums/hat open.wav" });
    // Written before the browser is built, so that its first level already includes the favourite.
    processor.getSettings().setValue ("favoriteLocations", Model::favoritesToText ({ folder / "Drums/Kicks" }));
    auto browser = open ((folder / "Drums").getFullPathName());
    // Behind the browser: the editor's background.
    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
    } backdrop;
    backdrop.setBounds (browser->getBounds());
    // The backdrop does not own the browser; it is declared later and so goes first.
    backdrop.addAndMakeVisible (*browser);

    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = backdrop.createComponentSnapshot (backdrop.getLocalBounds(), true, scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt (320 * scale));
        vantor::test::writeScreenshot (image, "browser-locations@" + juce::String ((int) scale) + "x.png");
    }

    browser->pushFolder ((folder / "Drums").getFullPathName());
    settle (*browser);
    auto& box = browser->getCurrentListBox();
    // The rows are Kicks, Snares, hat open.wav, kick 1.wav and so on, so row 3 is kick 1.wav. The
    // preview runs on kick 2.wav, one row below, and the picture shows both states side by side.
    box.selectRow (3);
    browser->getCurrentModel().startPreview (SampleSource (FilePath (folder / "Drums/kick 2.wav")));
    // The condition is never met, so this is a plain wait up to the limit, and its result is
    // ignored.
    pumpUntil ([] { return false; }, 100);
    for (float scale : { 1.0f, 2.0f })
        vantor::test::writeScreenshot (backdrop.createComponentSnapshot (backdrop.getLocalBounds(), true, scale),
                                       "browser-folder@" + juce::String ((int) scale) + "x.png");
}

} // namespace
