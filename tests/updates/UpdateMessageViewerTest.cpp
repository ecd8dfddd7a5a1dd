/*
 * Tests the panel for update pages and messages: first its link rules as plain functions, then
 * viewers over a fake page, and last one viewer with the real web view. The fixture tests set a
 * viewer up, move it into a dialog in the overlay host and go on through a plain reference, which
 * holds only as long as that dialog. Clicks, page tests and loads finish on the message loop, so
 * the tests pump it: pumpUntil waits for something expected, while pumpFor lets a fixed time pass,
 * for instance before checking that nothing came.
 */
#include <gtest/gtest.h>

#include "LocalHttpServer.h"
#include "UpdateFixtures.h"
#include "support/TestEnvironment.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/OverlayModalDialog.h"
#include "ui/toolkit/TestOverlayHost.h"
#include "ui/toolkit/ToolkitFixtures.h"
#include "updates/FutureMessageDialog.h"
#include "updates/SimpleWebBrowserComponent.h"
#include "updates/UpdateMessageViewer.h"

namespace
{
using Browser = UpdateMessageViewer::SimpleWebBrowserComponent;
using vantor::test::LocalHttpServer;

TEST (UpdateMessageViewer, FollowsOnlyAllowedLinksInThePanel)
{
    const juce::String page = "https://vantor.example/notes/2.1.2";
    const auto patterns = Browser::makePatterns ({ "https://vantor.example/notes/*", "http://cdn.example/?.png" }, page);
    // With no patterns given, the page itself and about:blank remain allowed; its neighbour 2.1.3
    // is refused.
    const auto none = Browser::makePatterns ({}, page);

    const struct
    {
        const juce::StringArray& patterns;
        const char* url;
        bool allowed;
    } cases[] = {
        { patterns, "https://vantor.example/notes/2.1.2", true },
        { patterns, "https://vantor.example/notes/", true },
        { patterns, "https://vantor.example/notes/a/b?c=d", true },
        { patterns, "https://vantor.example/Notes/2.1.2", false },
        { patterns, "https://vantor.example/notes", false },
        { patterns, "https://evil.example/https://vantor.example/notes/", false },
        { patterns, "http://cdn.example/a.png", true },
        { patterns, "http://cdn.example/ab.png", false },
        { patterns, "about:blank", true },
        { none, "https://vantor.example/notes/2.1.2", true },
        { none, "about:blank", true },
        { none, "https://vantor.example/notes/2.1.3", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Browser::isAllowed (c.patterns, c.url), c.allowed) << c.url;

    // Links the panel does not follow reach the system browser only as web addresses.
    vantor::test::RecordingLauncher launcher;
    for (const auto* url : { "https://elsewhere.example/", "HTTP://shout.example/", "file:///etc/passwd", "javascript:alert(1)",
                             "data:text/html,<p>hi</p>", "ftp://old.example/", "http" })
        Browser::openOutside (url);
    EXPECT_EQ (launcher.opened, juce::StringArray ("https://elsewhere.example/", "HTTP://shout.example/"));
}

// Shared setting for viewers over the fake page. Members are destroyed in reverse order, so the
// host and any dialog left in it go before the fake page override and the look and feel they use.
struct ViewerFixture : ::testing::Test
{
    ViewerFixture() { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    // Runs before lf is destroyed, so JUCE's default is not left pointing at a dead object; null
    // brings back JUCE's own default.
    ~ViewerFixture() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // Shows a viewer in the host as the editor would, returning it.
    UpdateMessageViewer& show (std::unique_ptr<UpdateMessageViewer> viewer)
    {
        auto& shown = *viewer;
        // JUCE calls resized by itself only when the size changes, so the layout is asked for
        // here, after the caller has chosen the buttons.
        viewer->resized();
        host.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (viewer)));
        return shown;
    }

    // Gives the button texts as a user reads them across the row. Hidden buttons are left out and
    // the rest are sorted by x, so the result depends on the layout and not on the order of the
    // list; call it after show, which does the layout.
    static std::vector<juce::String> buttonsLeftToRight (UpdateMessageViewer& viewer)
    {
        std::vector<TextButton*> shown;
        for (auto* b : { &viewer.getSkipButton(), &viewer.getCloseButton(), &viewer.getDownloadButton() })
            if (b->isVisible())
                shown.push_back (b);
        std::sort (shown.begin(), shown.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
        std::vector<juce::String> texts;
        for (auto* b : shown)
            texts.push_back (b->getButtonText());
        return texts;
    }

    vantor::test::ScopedFakeDesktop desktop { true };
    LookAndFeel lf;
    vantor::test::ScopedFakePageView pages;
    vantor::test::TestOverlayHost host;
    vantor::test::ScopedTempFolder folder;
    juce::PropertiesFile settings { folder / "Vantor.settings", juce::PropertiesFile::Options() };
};

TEST_F (ViewerFixture, UpdateAndMessagePagesOfferTheirButtons)
{
    const UpdateQuery::Download file { "https://files.example/setup.bin", juce::String::repeatedString ("a", 64), "", "", "" };
    const UpdateQuery::Download noChecksum { "https://files.example/setup.bin", "", "", "", "" };

    const struct
    {
        const char* what;
        bool update;
        UpdateQuery::Download download;
        // Expected texts from left to right. An update gets the skip button and "Remind me later",
        // a message gets "Close" instead. Download needs a checksum: the second case has an
        // address but an empty checksum and offers no file.
        std::vector<juce::String> buttons;
    } cases[] = {
        { "update with a file", true, file, { "Skip this version", "Remind me later", "Download" } },
        { "update without a checksum", true, noChecksum, { "Skip this version", "Remind me later" } },
        { "message with a file", false, file, { "Close", "Download" } },
        { "message without a file", false, {}, { "Close" } },
    };

    for (const auto& c : cases)
    {
        auto viewer = std::make_unique<UpdateMessageViewer> ("https://vantor.example/notes", juce::StringArray ("https://vantor.example/*"));
        if (c.update)
            viewer->setUpdate (131330, &settings);
        viewer->setDownload (c.download);
        auto& shown = show (std::move (viewer));

        EXPECT_EQ (buttonsLeftToRight (shown), c.buttons) << c.what;
        EXPECT_EQ (shown.getBounds().getWidth(), 400);
        EXPECT_EQ (shown.getHeight(), 300);

        // The page fills the panel above the 25 px button row.
        auto* page = dynamic_cast<vantor::test::FakePageView*> (shown.getPageView());
        ASSERT_NE (page, nullptr);
        // The row starts at 300 - 25 = 275, and 10 px stay free above it, which leaves 265 for the
        // page.
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (0, 0, 400, 265)) << c.what;
        EXPECT_EQ (shown.getCloseButton().getBounds().getY(), 275);
        EXPECT_EQ (page->url, "https://vantor.example/notes");
        // The viewer hands on the given patterns first, then adds about:blank and its own page;
        // the comparison is sensitive to that order.
        EXPECT_EQ (page->patterns, juce::StringArray ("https://vantor.example/*", "about:blank", "https://vantor.example/notes"));
        host.dismissModalDialog (true);
    }
}

TEST_F (ViewerFixture, SkipStoresTheVersionAndRemindOnlyCloses)
{
    // The reminder round has to come first: both rounds share one settings file, and a version
    // stored by the skip round would still be there.
    for (const bool skip : { false, true })
    {
        auto viewer = std::make_unique<UpdateMessageViewer> ("https://vantor.example/notes", juce::StringArray());
        viewer->setUpdate (131330, &settings);
        auto& shown = show (std::move (viewer));
        int dismissed = 0;
        host.getModalDialog()->onDismiss = [&] { ++dismissed; };

        (skip ? shown.getSkipButton() : shown.getCloseButton()).triggerClick();
        // triggerClick only posts the click, so it takes effect once the message loop runs.
        vantor::test::pumpFor (20);

        EXPECT_EQ (host.getModalDialog(), nullptr);
        EXPECT_EQ (dismissed, 1);
        EXPECT_EQ (settings.containsKey ("skipUpdateVersion"), skip);
    }
    EXPECT_EQ (settings.getIntValue ("skipUpdateVersion"), 131330);
    EXPECT_EQ (settings.getValue ("skipUpdateVersion"), "131330");

    // A message viewer has no version to skip.
    UpdateMessageViewer message ("https://vantor.example/m/1", {});
    EXPECT_FALSE (message.getSkipButton().isVisible());
}

TEST_F (ViewerFixture, ShowsAViewerOnlyForAPageThatLoadsInAHostThatStillExists)
{
    LocalHttpServer server;
    server.route ("/notes", LocalHttpServer::text ("<html>notes</html>"));
    // The delay of 1500 ms is set against the limit of 1000 ms below: a release that waited for
    // this reply could not stay under it.
    auto slow = LocalHttpServer::text ("<html>late</html>");
    slow.delayMs = 1500;
    server.route ("/slow", slow);

    UpdateQuery::UpdateInfo info;
    info.version = 131330;
    info.releaseNotesUrl = server.url ("/notes");
    // The returned object stands for the running page test; keeping it lets the test go on, and
    // destroying it ends the test.
    auto pending = showUpdateViewer (info, &host, &settings);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return host.getModalDialog() != nullptr; }));
    auto* viewer = dynamic_cast<UpdateMessageViewer*> (host.getModalDialog()->getPanel());
    ASSERT_NE (viewer, nullptr);
    EXPECT_EQ (viewer->getCloseButton().getButtonText(), "Remind me later");
    EXPECT_TRUE (viewer->getSkipButton().isVisible());
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return ! pending->isPending(); })) << "the test is released once it reported";
    host.dismissModalDialog (true);

    // A page that does not answer 200 shows nothing.
    UpdateQuery::Message missing;
    missing.url = server.url ("/gone");
    pending = showMessageViewer (missing, &host);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! pending->isPending(); }));
    vantor::test::pumpFor (50);
    EXPECT_EQ (host.getModalDialog(), nullptr);

    // Released while the page is tested: the test stops at once and no viewer comes later.
    UpdateQuery::Message late;
    late.url = server.url ("/slow");
    pending = showMessageViewer (late, &host);
    // Waits until the server has the request, so that the release below hits a page test that is
    // waiting for its reply.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return server.countRequests ("/slow") == 1; }));
    const auto start = juce::Time::getMillisecondCounter();
    pending.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);

    // A host that goes while its page is tested gets nothing.
    auto shortLived = std::make_unique<vantor::test::TestOverlayHost>();
    pending = showMessageViewer (late, shortLived.get());
    shortLived.reset();
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return ! pending->isPending(); }));
    vantor::test::pumpFor (50);
    EXPECT_EQ (host.getModalDialog(), nullptr);
}

// The update page, a download in progress, and a message, at scale 1 and 2.
TEST_F (ViewerFixture, Screenshots)
{
    auto viewer = std::make_unique<UpdateMessageViewer> ("https://vantor.example/notes", juce::StringArray());
    viewer->setUpdate (131330, &settings);
    viewer->setDownload ({ "https://files.example/setup.bin", juce::String::repeatedString ("a", 64), "", "", "" });
    auto& shown = show (std::move (viewer));

    auto shoot = [&] (const juce::String& name) {
        host.sendLookAndFeelChange();
        vantor::test::pumpFor (100);
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = host.createComponentSnapshot (host.getLocalBounds(), true, scale);
            EXPECT_EQ (image.getWidth(), juce::roundToInt (752 * scale));
            const auto file = juce::File (VANTOR_BUILD_DIR).getChildFile ("updates-" + name + (scale > 1.0f ? "@2x" : "") + ".png");
            // FileOutputStream appends to a file that exists, so an older picture must go first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
    };

    shoot ("update-page");

    shown.getProgressBar().setProgress (0.4);
    shown.getProgressBar().setVisible (true);
    shown.getSkipButton().setVisible (false);
    shown.getDownloadButton().setVisible (false);
    shown.getPageView()->setVisible (false);
    shown.getLabel().setText ("Downloading", juce::dontSendNotification);
    shown.getLabel().setVisible (true);
    shown.getCloseButton().setButtonText ("Cancel");
    shown.setSize (400, UpdateMessageViewer::downloadingHeight);
    shown.resized();
    shoot ("downloading");
    EXPECT_EQ (shown.getProgressBar().getBounds(), juce::Rectangle<int> (0, 25, 400, 25));

    shown.showMessageWithClose ("Download checksums don't match");
    shoot ("message");
    // The call shrinks the panel by itself: 15 px of label, a gap of 10 and a button of 25 make
    // 50.
    EXPECT_EQ (shown.getHeight(), 50);
    EXPECT_EQ (shown.getLabel().getBounds(), juce::Rectangle<int> (0, 0, 400, 15));
    EXPECT_EQ (shown.getCloseButton().getBounds(), juce::Rectangle<int> (0, 25, 400, 25));

    // The programs to close, as the helper's answer 1 shows them.
    (folder / "Vantor.desktop").create();
    (folder / "Vantor Standalone.desktop").create();
    (folder / "Vantor.settings").deleteFile();
    // The settings file lies in the same folder and is removed first, so the two created entries
    // are what the list finds. The folder also has to be set before the height is worked out from
    // the list.
    shown.getInstanceList().setFolder (folder.get());
    shown.getInstanceList().setVisible (true);
    shown.getLabel().setText ("Please close the following applications to complete the installation", juce::dontSendNotification);
    shown.getCloseButton().setButtonText ("Ok");
    shown.setSize (400, 15 + 40 + 25 + shown.getInstanceList().getPreferredHeight());
    shown.resized();
    shoot ("programs-to-close");
    EXPECT_EQ (shown.getInstanceList().getNumRows(), 2);
}

} // namespace

namespace
{
// The real web view under Xvfb: the page comes from the local server, asked for as HTML, and a
// link away from the allowed pages goes to the system browser instead of loading in the panel.
TEST (UpdateMessageViewerWebView, ShowsALocalPageInTheRealWebView)
{
    // The framework runs the web view in a forked copy of this test binary; instrumented, that copy
    // hangs inside the toolkit's libraries when several tests run at once (6 of 8 here), so the page
    // is checked in the plain build only.
    if (vantor::test::slowBuildFactor > 1.0)
        GTEST_SKIP() << "the instrumented copy of the test binary cannot host the web view reliably";
    vantor::test::tolerateXErrors();
    LocalHttpServer server;
    // The script leaves for /outside 300 ms after it runs, which stands for a link that the panel
    // must not follow.
    auto page = LocalHttpServer::text ("<html><body><h1>Vantor 2.1.2</h1>"
                                       "<script>setTimeout(function(){location.href='" + server.url ("/outside") + "';},300);</script>"
                                       "</body></html>");
    page.contentType = "text/html";
    server.route ("/notes", page);

    // Must exist before the page loads, or its link would go to the real system browser.
    vantor::test::RecordingLauncher launcher;

    vantor::test::TestOverlayHost host;
    // The overlay keeps its host on top; set before the window exists, it makes no new window
    // under the embedded web view.
    host.setAlwaysOnTop (true);
    host.addToDesktop (0);
    host.setVisible (true);

    auto viewer = std::make_unique<UpdateMessageViewer> (server.url ("/notes"), juce::StringArray());
    auto* view = dynamic_cast<Browser*> (viewer->getPageView());
    ASSERT_NE (view, nullptr);
    juce::StringArray loaded;
    view->pageLoaded.connect ([&] (juce::String url) { loaded.add (url); });
    viewer->resized();
    host.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (viewer)));

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return loaded.contains (server.url ("/notes")); }, 20000))
        << server.requests().size() << " requests, loaded " << loaded.joinIntoString (" ");
    const auto requests = server.requests();
    ASSERT_FALSE (requests.empty());
    EXPECT_EQ (requests[0].path, "/notes");
    EXPECT_TRUE (requests[0].headers["Accept"].contains ("text/html"));

    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return launcher.opened.contains (server.url ("/outside")); }, 10000));
    vantor::test::pumpFor (300);
    EXPECT_EQ (server.countRequests ("/outside"), 0) << "the panel keeps its page";

    // Done while loaded still exists: it is destroyed before host, and the view's callback writes
    // to it.
    host.dismissModalDialog (true);
    vantor::test::pumpFor (50);
    host.removeFromDesktop();
}
} // namespace
