#include "platform/registry/Registry.h"
#include "ui/pads/AuxiliaryPadGrid.h"

#include "PadsFixture.h"

#include <sys/resource.h>

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
         + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1e6;
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (VANTOR_BUILD_DIR).getChildFile ("screenshots").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

struct PadGridWindow : ::testing::Test
{
    PadGridWindow() { tolerateXErrors(); }
    // The build's data folder holds the factory kit.
    Registry::ScopedOverride registry { "InstallLocation=" + juce::String (VANTOR_BUILD_DIR) + "/data\n" };
    ScopedFakeDesktop desktop { false };

    static void shoot (AudioProcessorEditor& editor, const juce::String& name)
    {
        for (float scale : { 1.0f, 2.0f })
            writePng (editor.createComponentSnapshot (editor.getLocalBounds(), true, scale), name + (scale > 1.0f ? "@2x" : "") + ".png");
    }
};

TEST_F (PadGridWindow, ScreenshotsOfBothLayoutsWithTheFactoryKit)
{
    AudioProcessor processor (true, false);
    ASSERT_EQ (processor.getKitLabel(), "Verir 808");
    double clock = 100000.0;
    PadComponent::setClockForTests ([&] { return clock; });

    for (const char* layout : { "grid", "row" })
    {
        processor.getSettings().setValue ("desktopLayout", layout);
        processor.getSettings().removeValue ("width");
        AudioProcessorEditor editor (processor);
        auto& grid = editor.getPadGrid();
        const juce::String prefix = juce::String ("pads-") + layout;
        grid.selectPad (2);
        shoot (editor, prefix + "-idle");

        grid.getPad (5)->restartFlash (clock - 20.0);
        shoot (editor, prefix + "-flash");
        grid.getPad (5)->restartFlash (clock - 1000.0);

        // Clicks and parameter changes arrive on the next turns of the message loop.
        processor.getMuteState().toggleMute (3);
        editor.getModeBar().getFirstButton().triggerClick();
        pumpFor (50);
        ASSERT_EQ (grid.getPadMode(), 1);
        shoot (editor, prefix + "-mute");
        processor.getMuteState().toggleSolo (6, false);
        editor.getModeBar().getSecondButton().triggerClick();
        pumpFor (50);
        ASSERT_EQ (grid.getPadMode(), 2);
        shoot (editor, prefix + "-solo");
        processor.getMuteState().toggleSolo (6, false);
        processor.getMuteState().toggleMute (3);
        editor.getModeBar().getSecondButton().triggerClick();
        pumpFor (50);
        ASSERT_EQ (grid.getPadMode(), 0);

        const auto cell = grid.cellBoundsOfPad (9);
        grid.dragMove (grid.getPad (1), { cell.getX() + 4.0f, cell.getCentreY() });
        shoot (editor, prefix + "-drag");
        grid.dragMove (grid.getPad (1), { -100.0f, -100.0f });
        grid.dropPad (grid.getPad (1));

        // The split lays its panes out only on screen.
        editor.addToDesktop (0);
        editor.setVisible (true);
        editor.setAuxiliaryGridVisible (true);
        editor.getSplitLayout().setRatio (0.7);
        editor.resized();
        ASSERT_GT (editor.getAuxiliaryGrid()->getWidth(), 0);
        editor.getAuxiliaryGrid()->getPad (0)->restartFlash (clock - 20.0);
        shoot (editor, prefix + "-auxiliary");
        editor.setAuxiliaryGridVisible (false);
        editor.removeFromDesktop();
    }
    PadComponent::setClockForTests ({});
    processor.getSettings().removeValue ("desktopLayout");
}

// Figures with the editor on the (virtual) screen: the share of a core the message thread takes
// while all 16 pads are hit on every 16th note at 120 BPM, and what a single flash repaints.
TEST_F (PadGridWindow, FiguresOfHitFlashes)
{
    AudioProcessor processor (true, false);
    processor.getSettings().setValue ("desktopLayout", "grid");
    processor.getSettings().removeValue ("width");
    AudioProcessorEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);
    auto& grid = editor.getPadGrid();
    // Until the kit has loaded and analysed, the pads repaint with their sounds.
    const auto paints = [&grid] {
        int n = 0;
        for (int i = 0; i < 16; ++i)
            n += grid.getPad (i)->getPaintCount();
        return n;
    };
    pumpFor (1500);
    for (int settled = paints(), tries = 0; tries < 20; ++tries)
    {
        pumpFor (500);
        if (paints() == settled)
            break;
        settled = paints();
    }
    const auto shareOver = [] (int ms) {
        const auto cpu = cpuSeconds();
        const auto wall = juce::Time::getMillisecondCounterHiRes();
        pumpFor (ms);
        return (cpuSeconds() - cpu) / ((juce::Time::getMillisecondCounterHiRes() - wall) / 1000.0);
    };
    const double idle = shareOver (5000);

    // One hit of pad 5 from MIDI: only pad 5 paints, lit and cleared. Other windows on the shared
    // display may expose ours meanwhile and repaint everything: such a try is taken again.
    std::array<int, 16> before {};
    int otherPaints = 0, flashPaints = 0;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // The window's first repaint after it settled covers more than it asked for: warm it up.
        grid.getPad (5)->repaint();
        pumpFor (300);
        for (int i = 0; i < 16; ++i)
            before[(size_t) i] = grid.getPad (i)->getPaintCount();
        grid.flashPad (5, 0);
        pumpFor (600);
        otherPaints = 0;
        for (int i = 0; i < 16; ++i)
            if (i != 5)
                otherPaints += grid.getPad (i)->getPaintCount() - before[(size_t) i];
        flashPaints = grid.getPad (5)->getPaintCount() - before[5];
        if (otherPaints == 0)
            break;
    }
    const auto padArea = grid.getPad (5)->getWidth() * grid.getPad (5)->getHeight();
    EXPECT_EQ (otherPaints, 0);
    EXPECT_GE (flashPaints, 2);
    EXPECT_LE (flashPaints, 3);
    EXPECT_FALSE (grid.isTimerRunning()); // an idle grid does not tick

    // 16 pads on every 16th note at 120 BPM: a hit of each every 125 ms for 10 s.
    const auto cpuBefore = cpuSeconds();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    int hits = 0;
    struct Sequencer : juce::Timer
    {
        std::function<void()> step;
        void timerCallback() override { step(); }
    } sequencer;
    sequencer.step = [&] {
        for (int i = 0; i < 16; ++i)
            grid.flashPad (i, 0);
        ++hits;
    };
    sequencer.startTimer (125);
    pumpFor (10000);
    sequencer.stopTimer();
    const double share = (cpuSeconds() - cpuBefore) / ((juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0);
    std::cout << "[figure] message thread share with 16 pads hit every 125 ms: " << share * 100.0 << " % (" << hits << " steps; idle editor "
              << idle * 100.0 << " %)\n"
              << "[figure] one flash repaints pad 5 only: " << flashPaints << " paints of " << padArea << " px (other pads: " << otherPaints << ")\n";
    editor.removeFromDesktop();
}
} // namespace
