/*
 * Leaves folder listings unfinished, by going back or by destroying the browser, and checks that
 * their late rows reach nobody. The fixture supplies a folder of 2,000 files, whose listing takes
 * time, and one with a single file. Both tests act before pumping any message, then pump to let
 * the late results arrive.
 */
#include "engine/AudioProcessor.h"
#include "ui/browser/DirectoryBrowser.h"

#include "BrowserFixtures.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::pumpUntil;

struct BrowserListingThreaded : ::testing::Test
{
    BrowserListingThreaded()
    {
        for (int i = 0; i < 2000; ++i)
            (folder / "Big").getChildFile ("s" + juce::String (i) + ".wav").create();
        vantor::test::makeTree (folder.get(), { "Small/only.wav" });
    }

    std::unique_ptr<DirectoryBrowser> open()
    {
        auto browser = std::make_unique<DirectoryBrowser> (folder.get().getFullPathName(), &processor, nullptr);
        browser->setBounds (0, 0, 320, 300);
        return browser;
    }

    vantor::test::ScopedBrowserLook look;
    AudioProcessor processor { false, false };
    vantor::test::ScopedTempFolder folder;
};

TEST_F (BrowserListingThreaded, ALevelLeftBeforeItsRowsArriveKeepsNoneOfThem)
{
    auto browser = open();
    browser->pushFolder ((folder / "Big").getFullPathName());
    browser->goBack();
    browser->pushFolder ((folder / "Small").getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return ! browser->isListing() && ! browser->isSliding(); }));
    // The abandoned listing of Big may still end after Small has settled; its 2,000 rows would
    // then spoil the count of one.
    vantor::test::pumpFor (200);

    const auto rows = browser->getCurrentModel().getItems();
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].path.path, (folder / "Small/only.wav").getFullPathName());
}

TEST_F (BrowserListingThreaded, ABrowserClosedWhileListingIsNotReachedByTheRows)
{
    for (int round = 0; round < 5; ++round)
    {
        auto browser = open();
        browser->pushFolder ((folder / "Big").getFullPathName());
        // Still true because no message has been pumped since the push.
        EXPECT_TRUE (browser->isListing());
        browser.reset();
        vantor::test::pumpFor (20);
    }
    // The listings end on the pool and their messages find nobody.
    vantor::test::pumpFor (500);
}

} // namespace
