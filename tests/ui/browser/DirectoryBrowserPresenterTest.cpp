/*
 * Lays a directory browser over an editor's content through a presenter and checks what is
 * signalled, when, and what is left of the overlay. A typical test opens the editor, presents a
 * start folder and ends the session by a chosen row, a close, a dismissal or the death of the
 * editor or presenter. A recorder keeps the signals in order while the message loop is pumped,
 * since fades and reports need it. Row clicks go straight to the list model, but clicks meant for
 * the dismiss listener pass through the window's peer.
 */
#include "engine/AudioProcessor.h"
#include "ui/browser/DirectoryBrowserPresenter.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/editor/EditorLayout.h"
#include "ui/toolkit/OverlayModalDialog.h"

#include "BrowserFixtures.h"
#include "support/ScreenshotFile.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::pumpFor;
using vantor::test::pumpUntil;

// What a presenter said, in order: "shown", "hidden" or "chosen".
struct Recorder
{
    // Both handlers capture this recorder, so it must stay at one address for as long as the
    // presenter can signal.
    explicit Recorder (DirectoryBrowserPresenter& p) : presenter (p)
    {
        p.visibilityChanged.connect ([this] (bool shown) { events.add (shown ? "shown" : "hidden"); });
        p.sampleChosen.connect ([this] (const SampleSource& s) {
            events.add ("chosen");
            chosen.push_back (s);
            // Read inside the handler, because a look after pumping could not tell whether the
            // overlay went before or after the report.
            overlayGoneWhenChosen = presenter.getOverlay() == nullptr;
            chosenAt = juce::Time::getMillisecondCounterHiRes();
        });
    }

    int count (const juce::String& what) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e == what ? 1 : 0;
        return n;
    }

    DirectoryBrowserPresenter& presenter;
    juce::StringArray events;
    std::vector<SampleSource> chosen;
    bool overlayGoneWhenChosen = false;
    double chosenAt = 0.0;
};

class BrowserPresenter : public ::testing::Test
{
protected:
    BrowserPresenter()
    {
        // The settings are reset before an editor exists, so neither the locations rows nor the
        // editor's layout and width depend on what they held before.
        vantor::test::tolerateXErrors();
        processor->getSettings().removeValue ("favoriteLocations");
        processor->getSettings().setValue ("desktopLayout", "grid");
        processor->getSettings().removeValue ("width");
        vantor::test::makeTree (folder.get(), { "S/Drums/kick.wav", "S/Drums/snare.wav", "S/Drums/Toms/" });
    }

    // Destroying the members alone would delete the editor without telling the processor, so the
    // shared close path runs first.
    ~BrowserPresenter() override { closeEditor(); }

    // The flag counts only on the call that creates the editor; later calls return the existing
    // one as it is. An editor opened with false has no peer, so clickEditorAt cannot be used with
    // it.
    AudioProcessorEditor& openEditor (bool onScreen)
    {
        if (editor == nullptr)
        {
            // The caller owns what createEditorIfNeeded returns, and the fixture's pointer takes
            // it over here.
            editor.reset (dynamic_cast<AudioProcessorEditor*> (processor->createEditorIfNeeded()));
            if (onScreen)
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
        }
        return *editor;
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        // The processor remembers its active editor, and this call makes it forget. It has to come
        // before the reset, or the next createEditorIfNeeded would hand back a deleted editor.
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::String drums() const { return (folder / "S/Drums").getFullPathName(); }

    // Enters the start folder (row 0 of the locations) and waits for its listing.
    static void enterStartFolder (DirectoryBrowser& browser)
    {
        // Ordinary rows are 26 pixels high, so y = 13 is the middle of the row. The history size
        // is part of the wait because it is 0 at the locations level and 1 once the folder is
        // entered. A failed ASSERT leaves only this helper, and the calling test goes on.
        browser.getCurrentModel().listBoxItemClicked (0, vantor::test::rowClick (browser.getCurrentListBox(), 0, { 150, 13 }));
        ASSERT_TRUE (pumpUntil ([&] { return ! browser.isSliding() && ! browser.isListing() && browser.getFolderHistory().size() == 1; }));
    }

    // A click on the name in a file's row, which chooses it.
    static void choose (DirectoryBrowser& browser, const juce::File& file)
    {
        // The row is looked up by full path because folders are listed before files: in S/Drums,
        // Toms takes row 0, so kick.wav is row 1 and snare.wav row 2. The items are held by
        // reference, and the loop returns straight after the click without reading them again.
        const auto& items = browser.getCurrentModel().getItems();
        for (int row = 0; row < (int) items.size(); ++row)
            if (items[(size_t) row].path.path == file.getFullPathName())
            {
                browser.getCurrentModel().listBoxItemClicked (row, vantor::test::rowClick (browser.getCurrentListBox(), row, { 150, 13 }));
                return;
            }
        FAIL() << "no row for " << file.getFullPathName();
    }

    juce::File kick() const { return folder / "S/Drums/kick.wav"; }
    juce::File snare() const { return folder / "S/Drums/snare.wav"; }

    // A press and release on the editor's window at a point of the editor, through its peer.
    void clickEditorAt (juce::Point<int> p)
    {
        // Needs an editor that is on the desktop. The editor is then the window itself, so its own
        // coordinates serve as the peer's.
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto local = p.toFloat();
        // The real pointer is moved as well, so code that asks the desktop for the mouse position
        // gets the same point as the event.
        juce::Desktop::setMousePosition (editor->localPointToGlobal (p));
        // A full second between presses keeps two calls from being taken for a double click; the
        // release follows 10 ms later.
        time += 1000;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local,
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
        time += 10;
        // Empty modifiers mean that no button is down any more, which is what makes this event the
        // release.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local, {}, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
    }

    // The centre of a child of the content component, in the editor's coordinates.
    juce::Point<int> centreOf (juce::Component& c) { return editor->getLocalPoint (&c, c.getLocalBounds().getCentre()); }

    vantor::test::ScopedBrowserLook look;
    vantor::test::ScopedTempFolder folder;
    // Declared before the editor so that it is destroyed after it.
    std::unique_ptr<AudioProcessor> processor = std::make_unique<AudioProcessor> (false, false);
    std::unique_ptr<AudioProcessorEditor> editor;
    juce::int64 time = juce::Time::currentTimeMillis();
};

TEST_F (BrowserPresenter, AChosenRowIsReportedOnceAfterTheFadeWithTheOverlayGone)
{
    auto& e = openEditor (true);
    DirectoryBrowserPresenter presenter;
    Recorder heard (presenter);

    presenter.present (e, drums(), nullptr);
    EXPECT_EQ (heard.events, juce::StringArray ({ "shown" }));
    auto* overlay = presenter.getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), &e.getContentComponent());
    EXPECT_TRUE (presenter.isShowingBrowser());

    enterStartFolder (overlay->getBrowser());
    // Taken before the click, so the measured delay covers the whole way from the click to the
    // report.
    const auto clickedAt = juce::Time::getMillisecondCounterHiRes();
    choose (overlay->getBrowser(), kick());

    // At once: one notice that it closes, the overlay fading and nothing chosen yet.
    EXPECT_EQ (heard.events, juce::StringArray ({ "shown", "hidden" }));
    EXPECT_TRUE (presenter.isFadingOut());
    EXPECT_NE (presenter.getOverlay(), nullptr);
    EXPECT_FALSE (presenter.isShowingBrowser());

    ASSERT_TRUE (pumpUntil ([&] { return ! heard.chosen.empty(); }));
    // The first report has already arrived; the extra time would let a second one show up in the
    // count.
    pumpFor (150);
    ASSERT_EQ (heard.chosen.size(), 1u);
    EXPECT_EQ (heard.chosen[0], SampleSource (FilePath (folder / "S/Drums/kick.wav")));
    EXPECT_TRUE (heard.overlayGoneWhenChosen);
    EXPECT_EQ (presenter.getOverlay(), nullptr);
    EXPECT_EQ (heard.events.indexOf ("chosen"), heard.events.size() - 1);
    const auto delay = heard.chosenAt - clickedAt;
    // The bound is 80 percent of the fade time, which leaves room for timer jitter but fails a
    // report that did not wait for the fade.
    EXPECT_GE (delay, 0.8 * DirectoryBrowserPresenter::fadeOutMs);
    RecordProperty ("reportDelayMs", juce::String (delay, 1).toStdString());
}

TEST_F (BrowserPresenter, AChoiceWhileTheBrowserIsNotShowingComesOnTheNextTurn)
{
    auto& e = openEditor (false); // no window: nothing is showing, so nothing fades
    DirectoryBrowserPresenter presenter;
    Recorder heard (presenter);
    presenter.present (e, drums(), nullptr);
    enterStartFolder (presenter.getOverlay()->getBrowser());

    choose (presenter.getOverlay()->getBrowser(), snare());
    EXPECT_FALSE (presenter.isFadingOut());
    // Even without a fade the report is not made inside the click: it needs a turn of the message
    // loop, and by then the overlay with the clicked list is gone.
    EXPECT_TRUE (heard.chosen.empty());
    pumpFor (20);
    ASSERT_EQ (heard.chosen.size(), 1u);
    EXPECT_EQ (heard.chosen[0], SampleSource (FilePath (folder / "S/Drums/snare.wav")));
    EXPECT_TRUE (heard.overlayGoneWhenChosen);

    // A second choice arriving from the same click reports nothing more.
    presenter.dismiss (SampleSource());
    pumpFor (20);
    EXPECT_EQ (heard.chosen.size(), 1u);
}

TEST_F (BrowserPresenter, ClosingWithoutAChoiceReportsNothing)
{
    auto& e = openEditor (true);
    e.setSize (e.getWidth(), e.getHeight());
    pumpFor (20);

    // Each way of closing is a function run against a fresh presenter. The second one ignores its
    // argument, because it works through the editor's window and not through the browser.
    struct Case
    {
        const char* name;
        std::function<void (DirectoryBrowserPresenter&)> close;
    };
    const std::vector<Case> cases {
        { "close button", [] (DirectoryBrowserPresenter& p) { p.getOverlay()->getBrowser().getCloseButton().triggerClick(); } },
        { "click beside the browser", [this] (DirectoryBrowserPresenter&) {
             // The layout gives areas in the content component's coordinates, while the click
             // helper expects the editor's, hence the conversion.
             const auto panel = editor->getLayout().getArea (EditorLayout::overviewArea);
             clickEditorAt (editor->getLocalPoint (&editor->getContentComponent(), panel.getCentre()));
         } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DirectoryBrowserPresenter presenter;
        Recorder heard (presenter);
        presenter.present (e, drums(), nullptr);
        // The listener for outside clicks may not be in place when present returns; a click sent
        // before that would go unnoticed and prove nothing.
        ASSERT_TRUE (pumpUntil ([&] { return presenter.getOverlay()->isDismissListenerInstalled(); }));

        // A click inside the browser keeps it open.
        clickEditorAt (centreOf (presenter.getOverlay()->getBrowser().getTitleLabel()));
        pumpFor (20);
        EXPECT_TRUE (presenter.isShowingBrowser());

        c.close (presenter);
        ASSERT_TRUE (pumpUntil ([&] { return presenter.getOverlay() == nullptr; }));
        // The overlay has gone by now, and a report that was merely deferred would still come in
        // during this time.
        pumpFor (50);
        EXPECT_TRUE (heard.chosen.empty());
        EXPECT_GE (heard.count ("hidden"), 1);
        EXPECT_EQ (heard.count ("shown"), 1);
    }
}

TEST_F (BrowserPresenter, AClickInsideAModalDialogLeavesTheBrowserOpen)
{
    auto& e = openEditor (true);
    DirectoryBrowserPresenter presenter;
    Recorder heard (presenter);
    presenter.present (e, drums(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return presenter.getOverlay()->isDismissListenerInstalled(); }));

    auto panel = std::make_unique<juce::Component>();
    panel->setSize (200, 100);
    // Ownership moves into showDialog, so a plain pointer is kept to find the panel's centre
    // afterwards.
    auto* inside = panel.get();
    e.showDialog (std::move (panel));
    ASSERT_NE (e.getModalDialog(), nullptr);
    // The dialog is no part of the browser, so a listener that only asked whether the click fell
    // inside the browser would close it here.
    clickEditorAt (centreOf (*inside));
    pumpFor (20);
    EXPECT_TRUE (presenter.isShowingBrowser());
    EXPECT_EQ (heard.count ("hidden"), 0);
}

TEST_F (BrowserPresenter, TheOverlayCoversTheBrowserAreaInBothLayoutsAndFollowsResizes)
{
    auto& e = openEditor (true);
    DirectoryBrowserPresenter presenter;
    presenter.present (e, drums(), nullptr);
    auto* overlay = presenter.getOverlay();

    // Grid comes twice so that the same overlay is taken through the switch in both directions.
    for (int mode : { EditorLayout::gridMode, EditorLayout::rowMode, EditorLayout::gridMode })
    {
        SCOPED_TRACE (mode);
        e.setLayoutMode (mode);
        const auto area = e.getLayout().getArea (EditorLayout::browserArea);
        EXPECT_FALSE (area.isEmpty());
        EXPECT_EQ (overlay->getBounds(), area);
        EXPECT_EQ (overlay->getBrowser().getBounds(), overlay->getLocalBounds());

        // Integer growth by half: a width of 800 would ask for 1200. The area is read again
        // afterwards, because the one fetched above belongs to the old size.
        e.setSize (e.getWidth() * 3 / 2, e.getHeight() * 3 / 2);
        EXPECT_EQ (overlay->getBounds(), e.getLayout().getArea (EditorLayout::browserArea));
        // It lies on top of the pads, scaled with the rest of the content.
        EXPECT_EQ (e.getContentComponent().getChildren().getLast(), overlay);
    }

    // Outside any editor, it never attaches.
    DirectoryBrowserOverlayComponent loose (drums(), processor.get(), nullptr);
    juce::Component parent;
    parent.addAndMakeVisible (loose);
    EXPECT_EQ (loose.getEditor(), nullptr);
}

TEST_F (BrowserPresenter, PresentingAgainReplacesTheFirstBrowserWithoutASignal)
{
    auto& e = openEditor (true);
    DirectoryBrowserPresenter presenter;
    Recorder heard (presenter);
    presenter.present (e, drums(), nullptr);
    // A SafePointer turns null when its component is deleted, so the check below shows that the
    // first overlay is destroyed within the second present, with no pumping.
    juce::Component::SafePointer<juce::Component> first (presenter.getOverlay());
    presenter.present (e, {}, nullptr);
    EXPECT_EQ (first.getComponent(), nullptr);
    // Two notices of showing with no hidden between them: a replacement does not count as closing.
    EXPECT_EQ (heard.events, juce::StringArray ({ "shown", "shown" }));
    EXPECT_EQ (presenter.getOverlay()->getBrowser().getTitle(), "Browse Sample");

    // A present during a fade keeps the new browser up, and the fading choice still arrives once.
    enterStartFolder (presenter.getOverlay()->getBrowser());
    // Dismissed directly with a source, which starts the same fade as a chosen row. The presented
    // path was empty, so the folder entered above is not the one holding kick.wav.
    presenter.dismiss (SampleSource (FilePath (folder / "S/Drums/kick.wav")));
    ASSERT_TRUE (presenter.isFadingOut());
    presenter.present (e, drums(), nullptr);
    pumpFor (250);
    ASSERT_NE (presenter.getOverlay(), nullptr);
    EXPECT_TRUE (presenter.isShowingBrowser());
    EXPECT_EQ (heard.chosen.size(), 1u);
    // The new browser has already announced itself when the old choice arrives, so a listener must
    // not take a report to mean that no browser is up.
    EXPECT_EQ (heard.events[heard.events.size() - 1], "chosen");
}

TEST_F (BrowserPresenter, DestroyingThePresenterWhileItFadesReportsNothing)
{
    auto& e = openEditor (true);
    // Declared outside the block because the handler refers to it and a leaked report would run
    // after the presenter is gone.
    bool chosen = false;
    {
        DirectoryBrowserPresenter presenter;
        presenter.sampleChosen.connect ([&] (const SampleSource&) { chosen = true; });
        presenter.present (e, drums(), nullptr);
        presenter.dismiss (SampleSource (FilePath (folder / "S/Drums/kick.wav")));
        ASSERT_TRUE (presenter.isFadingOut());
    }
    // Gives a leftover fade or deferred report the time to fire before the flag is read.
    pumpFor (250);
    EXPECT_FALSE (chosen);
    // The presenter must also take its overlay out of the editor, which lives on here.
    for (auto* child : e.getContentComponent().getChildren())
        EXPECT_EQ (dynamic_cast<DirectoryBrowserOverlayComponent*> (child), nullptr);
}

TEST_F (BrowserPresenter, TheEditorGoingAwayWhileTheOverlayLivesDoesNotCrash)
{
    struct Case
    {
        const char* name;
        bool fading;
    };
    for (const auto& c : { Case { "shown", false }, Case { "fading", true } })
    {
        SCOPED_TRACE (c.name);
        auto& e = openEditor (true);
        DirectoryBrowserPresenter presenter;
        Recorder heard (presenter);
        presenter.present (e, drums(), nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return presenter.getOverlay()->isDismissListenerInstalled(); }));
        enterStartFolder (presenter.getOverlay()->getBrowser());
        if (c.fading)
            choose (presenter.getOverlay()->getBrowser(), kick());

        // From here on e refers to a deleted editor and must not be used; the next round gets a
        // new one from openEditor.
        closeEditor();
        // Either outcome is accepted: the presenter has dropped the overlay, or the overlay
        // survives but has let go of its editor.
        EXPECT_EQ (presenter.getOverlay() == nullptr || presenter.getOverlay()->getEditor() == nullptr, true);
        pumpFor (200);

        // In the shown case nothing has been chosen yet, so an overlay that survives must still
        // pass on a choice. In the fading case the earlier click on kick.wav supplies the report.
        // Both end with exactly one.
        if (presenter.getOverlay() != nullptr)
            choose (presenter.getOverlay()->getBrowser(), snare());
        pumpFor (50);
        EXPECT_EQ (presenter.getOverlay(), nullptr);
        EXPECT_EQ (heard.chosen.size(), 1u);
    }
}

TEST_F (BrowserPresenter, ASamplesOwnPathOpensAtItsFolder)
{
    const auto drumsPath = drums();
    // An existing file gives its parent folder and an existing folder gives itself. A path that
    // leads nowhere comes back unchanged, not shortened to a parent, and an empty one stays empty.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { kick().getFullPathName(), drumsPath },
        { drumsPath, drumsPath },
        { (folder / "S/Gone/x.wav").getFullPathName(), (folder / "S/Gone/x.wav").getFullPathName() },
        { {}, {} },
    };
    for (const auto& [given, opened] : cases)
        EXPECT_EQ (DirectoryBrowserPresenter::folderToOpen (given), opened) << given;
}

TEST_F (BrowserPresenter, ScreenshotsOfTheBrowserOverTheEditor)
{
    vantor::test::makeTree (folder.get(), { "S/Drums/hat open.wav", "S/Drums/Kit.vantor", "S/Drums/clap 10.wav", "S/Drums/clap 9.wav" });
    for (int mode : { EditorLayout::gridMode, EditorLayout::rowMode })
    {
        // Set before the editor is opened, and the editor is closed at the end of each round;
        // otherwise openEditor would return the one built for the previous layout.
        processor->getSettings().setValue ("desktopLayout", mode == EditorLayout::rowMode ? "row" : "grid");
        auto& e = openEditor (true);
        DirectoryBrowserPresenter presenter;
        presenter.present (e, drums(), nullptr);
        auto& browser = presenter.getOverlay()->getBrowser();
        const juce::String layoutName = mode == EditorLayout::rowMode ? "row" : "grid";

        // The order matters: the browser starts at its locations, and entering the folder is not
        // undone.
        for (const char* level : { "locations", "folder" })
        {
            if (juce::String (level) == "folder")
                enterStartFolder (browser);
            for (float scale : { 1.0f, 2.0f })
            {
                auto image = e.createComponentSnapshot (e.getLocalBounds(), true, scale);
                EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) e.getWidth() * scale));
                vantor::test::writePng (image, "browser-overlay-" + layoutName + "-" + level + (scale > 1.0f ? "@2x" : "") + ".png");
            }
        }
        // The presenter is still alive here and goes after the editor, at the end of the round.
        closeEditor();
    }
}

} // namespace
