/*
 * Follows a pad's "Browse Samples..." menu item from the click to the loaded sound. The fixture
 * adds a sound to a slot, runs the menu action without showing a menu, and clicks through the
 * browser's rows: first the sound's folder, then a file. The choice must land on the slot the pad
 * shows, for the main grid as for a remapped auxiliary cell. Loading and the browser's slide
 * finish later, so each step pumps before the next one.
 */
#include "ui/browser/DirectoryBrowserPresenter.h"
#include "ui/pads/AuxiliaryPadGrid.h"

#include "../pads/PadsFixture.h"
#include "BrowserFixtures.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{

struct PadSampleBrowser : PadsTest
{
    // Stored favourites could add rows to the locations, while enterAndChoose() counts on row 0
    // being the sound's folder.
    PadSampleBrowser() { processor->getSettings().removeValue ("favoriteLocations"); }

    std::shared_ptr<SampledSound> addPadAt (int slot, const juce::File& file)
    {
        auto element = SampledSound::makeSoundTree (slot, juce::URL (file).toString (false));
        element.setProperty (ids::name, file.getFileName(), nullptr);
        sounds().appendChild (element, nullptr);
        auto sound = processor->getVoiceDispatcher().getSound (slot);
        EXPECT_NE (sound, nullptr);
        // Reported with EXPECT and an if, because ASSERT cannot leave a function that returns a
        // value; callers may get null. A file that is not found ends the wait too.
        if (sound != nullptr)
            EXPECT_TRUE (pumpUntil ([&] { return sound->isLoaded() || sound->isMissing(); }));
        return sound;
    }

    // Runs the menu's "Browse Samples..." of a pad; the pad's browser, or null.
    static DirectoryBrowserPresenter* browse (PadComponent& pad)
    {
        const auto menu = pad.buildContextMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        // Only the first menu item is looked at, so moving the entry further down makes this
        // return null.
        if (! it.next() || it.getItem().text != "Browse Samples..." || ! it.getItem().isEnabled)
            return nullptr;
        it.getItem().action();
        // The pad keeps the presenter. The raw pointer holds until the next browse() on the same
        // pad, which replaces it.
        return pad.getBrowserPresenter().get();
    }

    // Enters the locations' first row (the sound's folder) and clicks the row of a file's name.
    static void enterAndChoose (DirectoryBrowser& browser, const juce::File& file)
    {
        browser.getCurrentModel().listBoxItemClicked (0, rowClick (browser.getCurrentListBox(), 0, { 150, 13 }));
        // The rows are usable once the slide and the listing have ended and the history is one
        // folder deep. A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE (pumpUntil ([&] { return ! browser.isSliding() && ! browser.isListing() && browser.getFolderHistory().size() == 1; }));
        // Asked for again after the slide: the current model is now the folder's, no longer that
        // of the locations.
        const auto& items = browser.getCurrentModel().getItems();
        for (int row = 0; row < (int) items.size(); ++row)
            if (items[(size_t) row].path.path == file.getFullPathName())
            {
                browser.getCurrentModel().listBoxItemClicked (row, rowClick (browser.getCurrentListBox(), row, { 150, 13 }));
                // Choosing a file closes the overlay, so the items must not be read again after
                // the click.
                return;
            }
        FAIL() << "no row for " << file.getFullPathName();
    }

    float loudnessOfAHit (int slot)
    {
        processor->getVoiceDispatcher().hitPad (slot, 1.0f, SampledVoice::TriggerData::mainGrid);
        float peak = 0.0f;
        // Eight blocks of 512 samples give the hit 4096 samples to sound. Only channel 0 of the 32
        // is measured.
        for (int b = 0; b < 8; ++b)
        {
            juce::AudioBuffer<float> out (32, 512);
            out.clear();
            juce::MidiBuffer midi;
            processor->processBlock (out, midi);
            peak = juce::jmax (peak, out.getMagnitude (0, 0, 512));
        }
        return peak;
    }

    void showEditor()
    {
        auto& e = openEditor();
        e.addToDesktop (0);
        e.setVisible (true);
    }
};

TEST_F (PadSampleBrowser, BrowseOpensAtTheSoundsFolderAndTheChoiceLoadsAndPlaysOnThatPad)
{
    makeTree (folder.get(), { "S/Drums/kick.wav", "S/Drums/snare.wav", "S/Drums/Toms/" });
    showEditor();
    addPadAt (3, folder / "S/Drums/kick.wav");
    // The same file on a second pad shows whether the choice changes only the pad that was
    // browsed.
    addPadAt (4, folder / "S/Drums/kick.wav");
    auto& pad = *grid().getPad (3);

    auto* presenter = browse (pad);
    ASSERT_NE (presenter, nullptr);
    auto& browser = presenter->getOverlay()->getBrowser();
    const auto& locations = browser.getCurrentModel().getItems();
    ASSERT_FALSE (locations.empty());
    EXPECT_EQ (locations[0].path.path, (folder / "S/Drums").getFullPathName());
    EXPECT_EQ (locations[1].path.path, (folder / "S").getFullPathName());

    enterAndChoose (browser, folder / "S/Drums/snare.wav");
    ASSERT_TRUE (pumpUntil ([&] {
        // The sound is looked up afresh on each try, as the slot may hold another object, or none,
        // while the new file loads.
        auto s = processor->getVoiceDispatcher().getSound (3);
        return s != nullptr && s->getEffectiveSource().path.endsWith ("snare.wav") && s->isLoaded();
    }));
    EXPECT_EQ (pad.getBrowserPresenter()->getOverlay(), nullptr);
    EXPECT_EQ (slotOf ("snare"), 3);
    EXPECT_TRUE (processor->getVoiceDispatcher().getSound (4)->getEffectiveSource().path.endsWith ("kick.wav"));
    EXPECT_GT (loudnessOfAHit (3), 0.01f);

    // Browsing again keeps only the newest browser.
    auto* first = browse (pad);
    // A SafePointer turns null when its component is deleted, so the old overlay can be checked
    // after it is gone.
    juce::Component::SafePointer<juce::Component> firstOverlay (first->getOverlay());
    auto* second = browse (pad);
    EXPECT_NE (second, nullptr);
    EXPECT_EQ (firstOverlay.getComponent(), nullptr);
    EXPECT_EQ (pad.getBrowserPresenter().get(), second);
}

TEST_F (PadSampleBrowser, AnAuxiliaryCellBrowsesForTheSlotItShows)
{
    makeTree (folder.get(), { "S/Drums/kick.wav", "S/Drums/snare.wav" });
    showEditor();
    addPadAt (9, folder / "S/Drums/kick.wav");
    auto& e = openEditor();
    e.setAuxiliaryGridVisible (true);
    auto& aux = *e.getAuxiliaryGrid();
    // Cell 1 shows slot 9, so a mix-up of cell index and slot number would come out below.
    aux.setCellMapping (1, 9);
    // Gives the last loop a cell that is mapped to nothing, with -1 as its slot.
    aux.removeCellMapping (0);
    aux.refresh();
    ASSERT_EQ (aux.getCellSlot (1), 9);

    auto* presenter = browse (*aux.getPad (1));
    ASSERT_NE (presenter, nullptr);
    enterAndChoose (presenter->getOverlay()->getBrowser(), folder / "S/Drums/snare.wav");
    ASSERT_TRUE (pumpUntil ([&] { return slotOf ("snare") == 9; }));
    // The sample went to slot 9, and the slot with the cell's own number is still empty.
    EXPECT_EQ (processor->getVoiceDispatcher().getSound (1), nullptr);

    // An empty cell mapped to nothing has nothing to load into.
    aux.refresh();
    for (int cell = 0; cell < 4; ++cell)
        if (aux.getCellSlot (cell) == -1)
            EXPECT_EQ (browse (*aux.getPad (cell)), nullptr) << cell;
}

} // namespace
