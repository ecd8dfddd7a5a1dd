#include "engine/AudioProcessor.h"
#include "platform/registry/Registry.h"
#include "ui/editor/AudioProcessorEditor.h"

#include "../toolkit/ToolkitFixtures.h"
#include "support/TestEnvironment.h"

#include <sys/resource.h>

#include <gtest/gtest.h>
#include "support/ScreenshotFile.h"

using vantor::test::writePng;

namespace
{

using vantor::test::pumpFor;
using vantor::test::pumpUntil;

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
         + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1e6;
}

// The editor with its paints counted: when each finished and which area it covered.
struct ProbedEditor final : AudioProcessorEditor
{
    using AudioProcessorEditor::AudioProcessorEditor;

    void paint (juce::Graphics& g) override
    {
        AudioProcessorEditor::paint (g);
        lastClip = g.getClipBounds();
        ++paints;
        if (firstPaint == 0.0)
            firstPaint = juce::Time::getMillisecondCounterHiRes();
    }

    int paints = 0;
    double firstPaint = 0.0;
    juce::Rectangle<int> lastClip;
};

struct EditorWindow : ::testing::Test
{
    EditorWindow() { vantor::test::tolerateXErrors(); }
    // The build's data folder holds the factory kit.
    Registry::ScopedOverride registry { "InstallLocation=" + juce::String (VANTOR_BUILD_DIR) + "/data\n" };
};

// The share of a core the process takes while the message loop runs idle.
double idleShare (int milliseconds)
{
    const auto cpuBefore = cpuSeconds();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    pumpFor (milliseconds);
    return (cpuSeconds() - cpuBefore) / ((juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0);
}

TEST_F (EditorWindow, ScreenshotsOfBothLayoutsWithTheFactoryKit)
{
    AudioProcessor processor (true, false);
    ASSERT_EQ (processor.getKitLabel(), "Verir 808");
    for (int mode : { 0, 1 })
    for (bool dark : { false, true })
    {
        vantor::test::ScopedFakeDesktop desktop { dark };
        processor.getSettings().setValue ("desktopLayout", mode == 1 ? "row" : "grid");
        processor.getSettings().removeValue ("width");
        ProbedEditor editor (processor);
        editor.getPadGrid().selectPad (0);
        for (float scale : { 1.0f, 2.0f })
        {
            auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
            EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) editor.getWidth() * scale));
            writePng (image, juce::String ("editor-") + (mode == 1 ? "row" : "grid") + (dark ? "-dark" : "") + (scale > 1.0f ? "@2x" : "") + ".png");
        }
    }
}

// Figures of an editor on the (virtual) screen: the time to its first paint, what an idle
// editor costs, and what a new kit title repaints.
TEST_F (EditorWindow, FiguresOnScreen)
{
    AudioProcessor processor (true, false);
    processor.getSettings().setValue ("desktopLayout", "grid");
    processor.getSettings().removeValue ("width");
    pumpFor (1000);
    const auto withoutEditor = idleShare (10000);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    ProbedEditor editor (processor);
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor.paints > 0; }, 5000));
    const auto firstPaintMs = editor.firstPaint - start;

    pumpFor (1000);
    const int paintsBefore = editor.paints;
    const auto share = idleShare (10000);
    // Nothing repaints on a timer; other tests' windows on the shared screen may expose ours once.
    const int idlePaints = editor.paints - paintsBefore;
    EXPECT_LE (idlePaints, 2);

    // The smallest of a few tries, so that an expose by another window does not count.
    juce::Rectangle<int> clip = editor.getLocalBounds();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const int paints = editor.paints;
        processor.setKitLabel ("Another Kit " + juce::String (attempt));
        editor.updateKitEditedState (false);
        ASSERT_TRUE (pumpUntil ([&] { return editor.paints > paints; }, 2000));
        pumpFor (50);
        if (editor.lastClip.getWidth() * editor.lastClip.getHeight() < clip.getWidth() * clip.getHeight())
            clip = editor.lastClip;
    }
    EXPECT_LE (clip.getWidth() * clip.getHeight(), 693 * 24 + 2 * (693 + 24) + 4);

    std::cout << "first paint after " << firstPaintMs << " ms; idle share of a core " << share * 100.0
              << " % (without the editor " << withoutEditor * 100.0 << " %), " << idlePaints << " paints while idle"
              << "; title repaint " << clip.toString() << " = " << clip.getWidth() * clip.getHeight() << " px" << std::endl;
    editor.removeFromDesktop();
}

} // namespace
