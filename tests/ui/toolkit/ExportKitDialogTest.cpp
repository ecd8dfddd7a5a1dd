/*
 * Builds export dialogs on a fake desktop and checks what they show, store and send out. The
 * fixture holds the settings file, state tree and sample path, and each test constructs dialogs
 * from them. A dialog is then driven through its editors and buttons, or by calling onExport() and
 * onCancel() directly. Results are read back from the emitted options, the "meta" child of the
 * tree, the "KitCreator" setting and the overlay host. The last test leaves the dialog aside and
 * records how a file list paints its rows.
 */
#include "ui/toolkit/ExportKitDialog.h"
#include "ui/toolkit/FileListModel.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/OverlayModalDialog.h"

#include "RecordingContext.h"
#include "TestOverlayHost.h"
#include "ToolkitFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::ScopedFakeDesktop;
using vantor::test::TestOverlayHost;

// Member order matters here. The desktop is built first and destroyed last, so it outlives the
// look-and-feel, and the folder must precede the settings and the sample, whose initialisers use
// it.
struct ExportPanel : ::testing::Test
{
    ScopedFakeDesktop desktop { true };
    LookAndFeel lf;
    vantor::test::ScopedTempFolder folder;
    juce::PropertiesFile settings { folder / "Vantor.settings", juce::PropertiesFile::Options() };
    juce::ValueTree state { "state" };
    juce::File sample = folder / "Kick.wav";

    ExportPanel()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lf);
        // Four characters are enough, since the cases below turn on whether a file exists at this
        // path and not on audio inside it.
        sample.replaceWithText ("RIFF");
    }
    // The default look-and-feel is a global that does not own lf. The destructor body runs before
    // the members go, so the global is cleared while lf still exists.
    ~ExportPanel() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

TEST_F (ExportPanel, CreatorComesFromTheKitOrTheRememberedSetting)
{
    // With no "meta" child in the tree, the creator has to come from this setting. The inner block
    // ends that dialog before the tree is changed.
    settings.setValue ("KitCreator", "Remembered");
    {
        ExportKitDialog panel (state, settings, {});
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 350, 195));
        EXPECT_EQ (panel.getCreatorEditor().getText(), "Remembered");
        EXPECT_TRUE (panel.getDescriptionEditor().getText().isEmpty());
        EXPECT_FALSE (state.getChildWithName ("meta").isValid()) << "reading creates nothing";
    }

    // The setting still says "Remembered", so reading "Kit Maker" below proves that the kit's own
    // creator wins over it.
    juce::ValueTree meta ("meta");
    meta.setProperty ("creator", "Kit Maker", nullptr);
    meta.setProperty ("description", "Dry drums", nullptr);
    state.appendChild (meta, nullptr);
    ExportKitDialog panel (state, settings, {});
    EXPECT_EQ (panel.getCreatorEditor().getText(), "Kit Maker");
    EXPECT_EQ (panel.getDescriptionEditor().getText(), "Dry drums");
    EXPECT_TRUE (panel.getBundleOption().getToggleState());
    EXPECT_EQ (panel.getBundleOption().getButtonText(), "Bundle all samples in your \".vantor\" kit file.");
}

TEST_F (ExportPanel, RelativeLocationsNeedEverySampleOnDisk)
{
    struct Case
    {
        const char* what;
        juce::StringArray paths;
        bool enabled;
    };
    // A single empty or missing path is enough to disable the option, even after a good one as in
    // the second case. The first case repeats one path, so duplicates must not count against it.
    const Case cases[] {
        { "all on disk", { sample.getFullPathName(), sample.getFullPathName() }, true },
        { "one inside the archive", { sample.getFullPathName(), "" }, false },
        { "one deleted", { (folder / "Gone.wav").getFullPathName() }, false },
        { "a path from another machine", { "C:\\Samples\\Kick.wav" }, false },
    };
    for (const auto& c : cases)
    {
        ExportKitDialog panel (state, settings, c.paths);
        EXPECT_EQ (panel.getRelativeOption().isEnabled(), c.enabled) << c.what;
        // The bundle option stays chosen in every case, so a disabled relative option never leaves
        // the dialog without a selection.
        EXPECT_TRUE (panel.getBundleOption().getToggleState()) << c.what;
    }
}

TEST_F (ExportPanel, ExportWritesMetaAndSettingAndEmitsTheOptions)
{
    // Both rounds share the fixture's tree and settings, so the second one exports over the "meta"
    // values and the setting left by the first.
    for (const bool relative : { false, true })
    {
        TestOverlayHost host;
        auto panel = std::make_unique<ExportKitDialog> (state, settings, juce::StringArray { sample.getFullPathName() });
        // Ownership moves into the overlay below, so this plain pointer is valid only until the
        // dialog is dismissed.
        auto* raw = panel.get();
        std::vector<Kit::SaveOptions> emitted;
        raw->exportRequested.connect ([&] (Kit::SaveOptions o) { emitted.push_back (o); });
        host.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (panel)));

        raw->getCreatorEditor().setText ("Me");
        raw->getDescriptionEditor().setText ("Big room");
        if (relative)
            raw->getRelativeOption().setToggleState (true, juce::sendNotificationSync);
        // triggerClick() posts a message instead of clicking at once, so the loop has to be pumped
        // until the signal arrives.
        raw->getExportButton().triggerClick();
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! emitted.empty(); }));

        ASSERT_EQ (emitted.size(), 1u);
        EXPECT_EQ (emitted[0].useRelativeLocations, relative);
        EXPECT_TRUE (emitted[0].stripOrigins);
        EXPECT_TRUE (emitted[0].addToRecentlyUsed);
        EXPECT_EQ (state.getChildWithName ("meta").getProperty ("creator").toString(), "Me");
        EXPECT_EQ (state.getChildWithName ("meta").getProperty ("description").toString(), "Big room");
        EXPECT_EQ (settings.getValue ("KitCreator"), "Me");
        // A changed properties file reports that it needs saving until it is written, so false
        // means the creator has already reached the disk.
        EXPECT_FALSE (settings.needsToBeSaved());
        // Exporting has closed the dialog by now, so raw must not be used from here on.
        EXPECT_EQ (host.getModalDialog(), nullptr);
        vantor::test::pumpFor (20);
    }
}

TEST_F (ExportPanel, AHandlerThatShowsAnotherDialogKeepsIt)
{
    TestOverlayHost host;
    auto panel = std::make_unique<ExportKitDialog> (state, settings, juce::StringArray());
    auto* raw = panel.get();
    // The handler runs while onExport() is still on the stack, so the export's own closing step
    // must not take down the overlay shown here.
    raw->exportRequested.connect ([&] (Kit::SaveOptions) {
        auto other = std::make_unique<juce::Component>();
        other->setSize (100, 50);
        host.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (other)));
    });
    host.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (panel)));
    raw->onExport();
    ASSERT_NE (host.getModalDialog(), nullptr);
    // The replacement holds a plain component, so a null cast tells it apart from an export dialog
    // that stayed open.
    EXPECT_EQ (dynamic_cast<ExportKitDialog*> (host.getModalDialog()->getPanel()), nullptr);

    // Cancel closes its own overlay and writes nothing.
    TestOverlayHost second;
    auto cancelled = std::make_unique<ExportKitDialog> (state, settings, juce::StringArray());
    auto* cancelledRaw = cancelled.get();
    second.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (cancelled)));
    cancelledRaw->getCreatorEditor().setText ("Nobody");
    cancelledRaw->onCancel();
    EXPECT_EQ (second.getModalDialog(), nullptr);
    // The export in the first half has already run with the same settings, so the check is for the
    // absence of the cancelled text and not for an empty setting.
    EXPECT_NE (settings.getValue ("KitCreator"), "Nobody");
    vantor::test::pumpFor (20);
}

TEST_F (ExportPanel, FileListDrawsNamesInTheSchemeTextColour)
{
    FileListModel model;
    model.addFile (sample);
    EXPECT_EQ (model.getNumRows(), 1);

    // Each pair is a scheme and its text colour: white on dark, black on light. The same model is
    // painted twice, so the colour has to be looked up at paint time.
    for (const auto& [dark, colour] : { std::pair { true, 0xffffffffu }, std::pair { false, 0xff000000u } })
    {
        lf.setColourScheme (dark);
        vantor::test::RecordingContext context;
        juce::Graphics g (context);
        model.paintListBoxItem (0, g, 200, 20, false);
        const auto glyphs = context.ofKind (vantor::test::RecordingContext::Kind::glyph);
        // One glyph for each of the eight characters of "Kick.wav" means that the folder part of
        // the path is not drawn.
        ASSERT_EQ (glyphs.size(), (size_t) juce::String ("Kick.wav").length());
        EXPECT_EQ (glyphs[0].colour().getARGB(), colour);
        EXPECT_FLOAT_EQ (glyphs[0].font.getHeight(), 12.0f);

        context.ops.clear();
        // The list has one row, so row 1 is past its end and must paint nothing. The clear before
        // it keeps the glyphs of row 0 out of the check.
        model.paintListBoxItem (1, g, 200, 20, false);
        EXPECT_TRUE (context.ops.empty());
    }
}

} // namespace
