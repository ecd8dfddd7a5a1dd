/*
 * Checks the list model behind the directory browser: how a row is divided, what a click in each
 * area does, which component a row gets, how favourites are stored and what is painted. The
 * fixture makes a small folder on disk and a five-row model over it, shown in a ListBox. Some
 * tests call the model directly with a made-up mouse event, others click in a window so that the
 * press travels through the ListBox. Previews are checked by rendering blocks from the processor,
 * and favourites are kept in its settings, which are cleared of them before each of the fixture's
 * tests.
 */
#include "ui/browser/BrowserHoverComponent.h"
#include "ui/browser/BrowserPreviewComponent.h"
#include "ui/browser/DirectoryBrowserListModel.h"
#include "ui/toolkit/ColourIds.h"

#include "BrowserFixtures.h"
#include "engine/PadPlaybackFixture.h"

#include <gtest/gtest.h>

namespace
{

using Model = DirectoryBrowserListModel;
using vantor::test::rowClick;

TEST (DirectoryBrowserRowLayout, SplitsARowIntoPreviewTextAndActionAreas)
{
    struct Case
    {
        // The action area is as high as the font and centred in the row: (35 - 14) / 2 gives 10,
        // rounded down.
        int w, h, font;
        juce::Rectangle<int> action, preview;
        juce::Rectangle<float> text;
    };
    // In the two wide rows the preview starts at x 4 and is h - 3 wide; the action area is h - 9
    // wide and ends 4 px before the right edge. The text runs from 3 px after the one to 6 px
    // before the other: at height 26 from 4 + 23 + 3 = 30 to 279 - 6 = 273, which is 243 wide.
    const Case cases[] = {
        { 300, 26, 14, { 279, 6, 17, 14 }, { 4, 1, 23, 24 }, { 30.0f, 0.0f, 243.0f, 26.0f } },
        { 300, 35, 14, { 270, 10, 26, 14 }, { 4, 1, 32, 33 }, { 39.0f, 0.0f, 225.0f, 35.0f } },
        // Narrower than high: the action square takes the whole width.
        { 20, 26, 14, { 4, 6, 12, 14 }, { 0, 1, 0, 24 }, { 0.0f, 0.0f, 0.0f, 26.0f } },
    };

    for (const auto& c : cases)
    {
        const auto layout = Model::getRowLayout (c.w, c.h, c.font);
        EXPECT_EQ (layout.bounds, juce::Rectangle<int> (0, 0, c.w, c.h));
        EXPECT_EQ (layout.actionArea, c.action) << c.w << " x " << c.h;
        EXPECT_EQ (layout.previewArea, c.preview) << c.w << " x " << c.h;
        EXPECT_EQ (layout.textArea, c.text) << c.w << " x " << c.h;
    }

    // The program's popup-menu font is 14 high: its layout of (300, 26) is the first case.
    vantor::test::ScopedBrowserLook look;
    // No font height is passed here, so it comes from the look-and-feel, which must be set before
    // the call.
    EXPECT_EQ (Model::getRowLayout (300, 26).actionArea, cases[0].action);
}

// A processor with the program's look and a model of folder, sample, favourite and header rows.
class BrowserRows : public vantor::test::PadPlayback
{
protected:
    void SetUp() override
    {
        PadPlayback::SetUp();
        vantor::test::makeTree (folder.get(), { "Kicks/", "Kit.vantor", "a.wav", "b.wav" });
        // Favourites left over from an earlier test would show up in the stored XML and in the
        // lists compared below.
        processor.getSettings().removeValue ("favoriteLocations");
    }

    // Rows are 0 the header, 1 Kicks, 2 Kit.vantor, 3 a.wav and 4 b.wav, and the tests use these
    // numbers directly. The box gets a plain pointer, so the caller must keep the returned model
    // for as long as it uses the box.
    std::unique_ptr<Model> makeModel()
    {
        std::vector<Model::Item> rows;
        Model::addHeaderItem (rows, "FAVORITES");
        Model::addLocationItem (rows, (folder / "Kicks").getFullPathName());
        Model::addLocationItem (rows, (folder / "Kit.vantor").getFullPathName());
        Model::addLocationItem (rows, (folder / "a.wav").getFullPathName());
        Model::addLocationItem (rows, (folder / "b.wav").getFullPathName());
        auto model = std::make_unique<Model> (std::move (rows), &processor);
        box.setModel (model.get());
        box.setRowHeight (26);
        // Five rows of 26 px take 130 of the 200 px, so nothing scrolls and row n starts at y = n
        // * 26.
        box.setBounds (0, 0, 300, 200);
        box.updateContent();
        return model;
    }

    // Declared before the box and so destroyed after it: the default look-and-feel has to outlast
    // the components that use it.
    vantor::test::ScopedBrowserLook look;
    vantor::test::ScopedTempFolder folder;
    juce::ListBox box;
};

TEST_F (BrowserRows, ClicksChooseLocationsAndSamplesOrPreview)
{
    auto model = makeModel();
    juce::StringArray locations;
    std::vector<SampleSource> chosen;
    model->locationChosen.connect ([&] (const juce::String& path) { locations.add (path); });
    model->sampleChosen.connect ([&] (const SampleSource& source) { chosen.push_back (source); });

    // In a 300 x 26 row the text spans x 30 to 273 and the preview square 4 to 27, so 150 and 10
    // lie well inside them.
    const juce::Point<int> inText { 150, 13 }, inPreview { 10, 13 };
    model->listBoxItemClicked (1, rowClick (box, 1, inText));
    // A location has nothing to preview, so a press on its square chooses it as its text would.
    // The .vantor file counts as a location, not as a sample.
    model->listBoxItemClicked (2, rowClick (box, 2, inPreview));
    EXPECT_EQ (locations, juce::StringArray (juce::StringArray { (folder / "Kicks").getFullPathName(), (folder / "Kit.vantor").getFullPathName() }));

    model->listBoxItemClicked (3, rowClick (box, 3, inText));
    ASSERT_EQ (chosen.size(), 1u);
    EXPECT_EQ (chosen[0], SampleSource (FilePath (folder / "a.wav")));
    EXPECT_EQ (model->getCurrentPreview(), nullptr);

    // A sample pressed on its square starts a preview and is not chosen, so the count stays at 1.
    model->listBoxItemClicked (4, rowClick (box, 4, inPreview));
    EXPECT_EQ (chosen.size(), 1u);
    ASSERT_NE (model->getCurrentPreview(), nullptr);
    EXPECT_EQ (model->getCurrentPreview()->getSource(), SampleSource (FilePath (folder / "b.wav")));

    // Headers and rows past the end do nothing; a click without a list box chooses.
    model->listBoxItemClicked (0, rowClick (box, 0, inText));
    model->listBoxItemClicked (9, rowClick (box, 9, inText));
    EXPECT_EQ (chosen.size(), 1u);
    const auto now = juce::Time::getCurrentTime();
    juce::Component loose;
    // At x 10 a click in the list would start a preview. With no list box to measure the row by,
    // it counts as a choice and the count goes from 1 to 2.
    model->listBoxItemClicked (3, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 13.0f }, {}, 1.0f, 0.0f,
                                                    0.0f, 0.0f, 0.0f, &loose, &loose, now, {}, now, 1, false));
    EXPECT_EQ (chosen.size(), 2u);
}

TEST_F (BrowserRows, MousePressesOnRowsReachTheModelAtTheirPlace)
{
    auto model = makeModel();
    // Clicks go through a window here, so the row and the position that the ListBox works out are
    // tested too.
    vantor::test::MouseWindow window (300, 200);
    window.add (box, { 0, 0, 300, 200 });
    box.updateContent();
    std::vector<SampleSource> chosen;
    model->sampleChosen.connect ([&] (const SampleSource& s) { chosen.push_back (s); });

    // Row 3 lies at y 78 to 104: its text chooses, its preview square plays.
    window.click ({ 150, 3 * 26 + 13 });
    ASSERT_EQ (chosen.size(), 1u);
    EXPECT_EQ (chosen[0], SampleSource (FilePath (folder / "a.wav")));
    EXPECT_TRUE (box.isRowSelected (3));

    window.click ({ 10, 4 * 26 + 13 });
    EXPECT_EQ (chosen.size(), 1u);
    ASSERT_NE (model->getCurrentPreview(), nullptr);
    EXPECT_EQ (model->getCurrentPreview()->getSource(), SampleSource (FilePath (folder / "b.wav")));

    // The playing row shows its ring; a press on the ring stops the preview.
    auto* previewRow = dynamic_cast<BrowserPreviewComponent*> (box.getComponentForRowNumber (4));
    // Starting the preview has already swapped this row's component, without a call to
    // updateContent in the test. The next press lands on the new one.
    ASSERT_NE (previewRow, nullptr);
    window.click ({ 10, 4 * 26 + 13 });
    // Each turn of the wait renders a block, because a preview that is stopping moves on with the
    // audio.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { render (512); return ! model->getCurrentPreview()->isPlaying(); }));
    EXPECT_EQ (chosen.size(), 1u);
}

TEST_F (BrowserRows, APreviewPlaysAtPreviewGainAndTheNextFadesIt)
{
    const auto loud = folder / "loud.wav", quiet = folder / "quiet.wav";
    // A constant 1.0 makes each output sample equal to the gain at that moment, so gain and fade
    // can be read off directly.
    juce::AudioBuffer<float> ones (2, 48000), zeros (2, 48000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 48000);
    // A new AudioBuffer has undefined contents, so silence must be written.
    zeros.clear();
    ASSERT_TRUE (vantor::test::WavFixtures::write (loud, ones, rate, 24));
    ASSERT_TRUE (vantor::test::WavFixtures::write (quiet, zeros, rate, 24));

    std::vector<Model::Item> rows;
    Model::addLocationItem (rows, loud.getFullPathName());
    Model::addLocationItem (rows, quiet.getFullPathName());
    Model model (std::move (rows), &processor);
    box.setModel (&model);
    box.setBounds (0, 0, 300, 200);
    box.updateContent();

    model.listBoxItemClicked (0, rowClick (box, 0, { 10, 13 }));
    juce::Thread::sleep (250); // the preview reader fills its buffer
    auto out = render (512);
    // 0.5012 is 10^(-6 / 20), a gain of -6 dB.
    EXPECT_NEAR (out.getSample (0, 100), 0.5012f, 2.0e-3f);
    EXPECT_NEAR (out.getSample (1, 100), 0.5012f, 2.0e-3f);

    // Taken before the next click, since getCurrentPreview gives the new preview after it.
    const auto first = model.getCurrentPreview();
    model.listBoxItemClicked (1, rowClick (box, 1, { 10, 13 }));
    juce::Thread::sleep (250);
    // The second file adds only zeros, so whatever sounds in this block is the end of the first
    // preview.
    out = render (512);
    // 5 ms at 48 kHz is 240 samples.
    EXPECT_GT (out.getSample (0, 10), 0.3f);
    // The fade is nearly over at sample 235 of 240, and past its end the output must be exactly
    // zero.
    EXPECT_LT (out.getSample (0, 235), 0.01f);
    EXPECT_EQ (out.getSample (0, 300), 0.0f);
    // The first preview is expected to report its end only after one more block.
    render (512);
    EXPECT_FALSE (first->isPlaying());
    EXPECT_TRUE (model.getCurrentPreview()->isPlaying());
}

TEST_F (BrowserRows, RowComponentsFollowTheRowAndThePreview)
{
    auto model = makeModel();
    // Rows are changed by copying the list, editing the copy and handing it back through setItems.
    model->setItems ([&] {
        auto rows = model->getItems();
        rows[1].favourite = true;
        return rows;
    }());

    // The ownership rule is that of juce::ListBoxModel: the caller owns what is returned, and a
    // component passed in is either given back or deleted by the model. That is why header is
    // released when it is passed on below.
    std::unique_ptr<juce::Component> header (model->refreshComponentForRow (0, false, nullptr));
    ASSERT_NE (dynamic_cast<Model::HeaderComponent*> (header.get()), nullptr);
    EXPECT_EQ (static_cast<Model::HeaderComponent*> (header.get())->getText(), "FAVORITES");

    std::unique_ptr<juce::Component> favourite (model->refreshComponentForRow (1, false, nullptr));
    EXPECT_NE (dynamic_cast<Model::FavoriteLocationComponent*> (favourite.get()), nullptr);

    // One of another class is replaced, one of the right class reused for its new row.
    auto* hover = model->refreshComponentForRow (3, false, header.release());
    ASSERT_NE (dynamic_cast<BrowserHoverComponent*> (hover), nullptr);
    EXPECT_EQ (model->refreshComponentForRow (4, false, hover), hover);
    EXPECT_EQ (static_cast<BrowserHoverComponent*> (hover)->getRow(), 4);

    model->startPreview (SampleSource (FilePath (folder / "b.wav")));
    // Row 4 is b.wav, the source of the preview, so its hover component is replaced. The hover
    // pointer must not be used after this call.
    std::unique_ptr<juce::Component> previewing (model->refreshComponentForRow (4, false, hover));
    auto* preview = dynamic_cast<BrowserPreviewComponent*> (previewing.get());
    ASSERT_NE (preview, nullptr);
    EXPECT_FALSE (preview->showsFailure());
    // The same component comes back, so previewing keeps it and is not released.
    EXPECT_EQ (model->refreshComponentForRow (4, false, previewing.get()), previewing.get());

    // A preview that cannot play keeps its row with the failed mark.
    model->startPreview (SampleSource (FilePath (folder / "missing.wav")));
    // missing.wav is never created, so its preview has nothing to open. Added at the end of rows 0
    // to 4, it becomes row 5.
    auto rows = model->getItems();
    Model::addLocationItem (rows, (folder / "missing.wav").getFullPathName());
    model->setItems (rows);
    std::unique_ptr<juce::Component> failed (model->refreshComponentForRow (5, false, nullptr));
    ASSERT_NE (dynamic_cast<BrowserPreviewComponent*> (failed.get()), nullptr);
    EXPECT_TRUE (static_cast<BrowserPreviewComponent*> (failed.get())->showsFailure());

    // Action rows and rows past the end get no component.
    EXPECT_EQ (model->refreshComponentForRow (99, false, nullptr), nullptr);
}

TEST_F (BrowserRows, FavouritesAreStoredAsXmlAndRemovedFromTheirSquare)
{
    auto model = makeModel();
    const auto a = folder / "Kicks", b = folder.get();
    model->addFavoriteLocation (a);
    model->addFavoriteLocation (b);
    model->addFavoriteLocation (a);
    model->addFavoriteLocation (juce::File());
    // Entries keep the order in which they were added, a folder added twice is stored twice, and
    // the empty File is left out. The whole string is compared, so an XML declaration or line
    // breaks would fail the test.
    EXPECT_EQ (processor.getSettings().getValue ("favoriteLocations"),
               "<locations><location>" + a.getFullPathName() + "</location><location>" + b.getFullPathName()
                   + "</location><location>" + a.getFullPathName() + "</location></locations>");
    EXPECT_EQ (model->getFavoriteLocations(), juce::Array<juce::File> ({ a, b, a }));

    // A favourite row's action square removes the first stored entry and the row.
    std::vector<Model::Item> rows;
    // addLocationItem returns a reference to the new item. It is used at once, as adding another
    // row may move the items of the vector.
    Model::addLocationItem (rows, a.getFullPathName()).favourite = true;
    Model::addLocationItem (rows, "/not/stored").favourite = true;
    model->setItems (rows);
    int changes = 0;
    model->contentChanged.connect ([&] (Model&) { ++changes; });
    // The action area is placed from the right edge, so the width must be the one the box really
    // gives its rows.
    const auto action = Model::getRowLayout (box.getVisibleRowWidth(), 26).actionArea.getCentre();
    model->listBoxItemClicked (0, rowClick (box, 0, action));
    // Of the stored a, b, a only the first a goes.
    EXPECT_EQ (model->getFavoriteLocations(), juce::Array<juce::File> ({ b, a }));
    ASSERT_EQ (model->getNumRows(), 1);
    // The former row 1 has moved up to row 0. Its path is not stored, so the row goes while the
    // setting stays the same; contentChanged is sent all the same, which makes 2.
    model->listBoxItemClicked (0, rowClick (box, 0, action));
    EXPECT_EQ (model->getNumRows(), 0);
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (model->getFavoriteLocations(), juce::Array<juce::File> ({ b, a }));

    // Values that are not a list of locations give none.
    for (const juce::String stored : { "", "not xml", "<locations><other>/x</other><location>relative</location></locations>" })
    {
        // The last value is well-formed XML but still gives nothing: one child has another tag and
        // the other holds a relative path.
        processor.getSettings().setValue ("favoriteLocations", stored);
        EXPECT_TRUE (model->getFavoriteLocations().isEmpty()) << stored;
    }
}

TEST_F (BrowserRows, HeaderRowsPaintOnlyTheBackgroundAndIconsKeepTheirOpacity)
{
    auto model = makeModel();
    juce::Image image (juce::Image::ARGB, 300, 26, true);
    {
        // The braces end the Graphics, and with it the drawing, before pixels are read.
        juce::Graphics g (image);
        // Painted as selected, to show that a header gets no highlight either.
        model->paintListBoxItem (0, g, 300, 26, true);
    }
    const auto background = look.lf.findColour (DirectoryBrowserTouchItemColourId);
    for (int y = 0; y < 26; y += 5)
        for (int x = 0; x < 300; x += 7)
            ASSERT_EQ (image.getPixelAt (x, y), background) << x << ", " << y;

    // A sample row draws its name: something other than the background in the text area.
    juce::Image row (juce::Image::ARGB, 300, 26, true);
    {
        juce::Graphics g (row);
        model->paintListBoxItem (3, g, 300, 26, false);
    }
    bool drawn = false;
    // Looks along the middle of the row from x 30, where the text area begins; one pixel that
    // differs is enough.
    for (int x = 30; x < 120 && ! drawn; ++x)
        drawn = row.getPixelAt (x, 13) != background;
    EXPECT_TRUE (drawn);

    // A favourite's remove button is drawn before the icon; the icon stays as bright as elsewhere.
    auto rows = model->getItems();
    // Copied before the flag is set, so rows 1 and 2 show the same folder and differ only in being
    // a favourite.
    rows[2] = rows[1];
    rows[1].favourite = true;
    model->setItems (rows);
    juce::Image plain (juce::Image::ARGB, 300, 26, true), favourite (juce::Image::ARGB, 300, 26, true);
    {
        juce::Graphics g (plain);
        model->paintListBoxItem (2, g, 300, 26, false);
    }
    {
        juce::Graphics g (favourite);
        model->paintListBoxItem (1, g, 300, 26, false);
    }
    const auto preview = Model::getRowLayout (300, 26).previewArea;
    // Compares every third pixel of the square that holds the icon. An opacity left set after
    // drawing the remove button would make the favourite's icon fainter than the plain one.
    for (int y = preview.getY(); y < preview.getBottom(); y += 3)
        for (int x = preview.getX(); x < preview.getRight(); x += 3)
            ASSERT_EQ (favourite.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << ", " << y;
}

} // namespace
