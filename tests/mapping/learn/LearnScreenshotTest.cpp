/*
 * Writes PNG pictures of learn mode for people to look at, with few checks of its own. One test
 * snapshots a single learnt slider at two scales. The other builds a whole editor for each layout
 * and scale, puts the mapping page where the overview display goes and learns two triggers, so
 * that the picture shows real assignments. In that test the order of setup and teardown matters,
 * because processor, editor, dispatcher and page refer to one another.
 */
#include <gtest/gtest.h>

#include "LearnFixtures.h"
#include "engine/AudioProcessor.h"
#include "mapping/EventMapper.h"
#include "mapping/learn/OverviewAssignmentViewer.h"
#include "platform/registry/Registry.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/toolkit/LookAndFeel.h"

#include "../../ui/toolkit/ToolkitFixtures.h"
#include "support/TestEnvironment.h"
#include "support/ScreenshotFile.h"

using vantor::test::writePng;

using namespace vantor::test;
using Event = AssignmentDispatcher::Event;

namespace
{
// Where the overview display will stand: its dark plate.
struct StandInOverviewDisplay : juce::Component, Object
{
    // Gives the page a parent that reports the type name "OverviewDisplay" and has a dark surface.
    juce::String getTypeName() const override { return "OverviewDisplay"; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff020202)); }
};

// A slider-sized learn target over a plain face.
struct SliderFace : TargetView
{
    using TargetView::TargetView;
    // The face is painted first and the base class adds the overlay on top; the other way round,
    // `fillAll` would wipe the overlay out.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff3a3a3a));
        g.setColour (juce::Colours::lightgrey);
        g.drawEllipse (getLocalBounds().toFloat().reduced (6.0f).withSizeKeepingCentre (28.0f, 28.0f), 2.0f);
        TargetView::paint (g);
    }
};
} // namespace

TEST (LearnScreenshots, TargetInLearnMode)
{
    juce::SharedResourcePointer<LookAndFeel> lookAndFeel;
    BareLearnState f;
    auto slider = f.slider<SliderFace> (2, "volume");
    slider->setLookAndFeel (&lookAndFeel.get());
    f.learnInBothScopes (*slider, Event::forController (1, 7), Event::forController (1, 8));
    slider->setSize (100, 40);

    for (float scale : { 1.0f, 2.0f })
    {
        // The component stays at 100 x 40 and only the snapshot is scaled, so scale 2 gives an
        // image 200 pixels wide.
        const auto image = slider->createComponentSnapshot (slider->getLocalBounds(), true, scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt (100 * scale));
        writePng (image, "learn-target-scale" + juce::String ((int) scale) + ".png");
    }
    // A component must not keep pointing at a look and feel that may be destroyed, so the slider
    // drops it before the shared pointer goes.
    slider->setLookAndFeel (nullptr);
}

struct LearnPageScreenshots : ::testing::Test
{
    LearnPageScreenshots() { tolerateXErrors(); }
    // Both members are in place before a test builds its processor and editor, and they outlive
    // both.
    ScopedFakeDesktop desktop { true };
    Registry::ScopedOverride registry { "InstallLocation=" + juce::String (VANTOR_BUILD_DIR) + "/data\n" };
};

TEST_F (LearnPageScreenshots, MappingOverviewInBothLayouts)
{
    for (int mode : { EditorLayout::gridMode, EditorLayout::rowMode })
        for (float scale : { 1.0f, 2.0f })
        {
            AudioProcessor processor (false, false);
            // The layout is chosen before the editor is created, and each round has a processor of
            // its own, so nothing carries over from the previous picture.
            processor.getSettings().setValue ("desktopLayout", mode == EditorLayout::rowMode ? "row" : "grid");
            // The cast gives null for any other editor type, which the assertion below catches.
            // Declared after the processor, the editor is destroyed before it.
            std::unique_ptr<AudioProcessorEditor> editor (dynamic_cast<AudioProcessorEditor*> (processor.createEditorIfNeeded()));
            ASSERT_NE (editor, nullptr);
            const auto [w, h] = editor->getLayout().getDefaultSize();
            // Here the editor itself grows with the scale, which is why the snapshot further down
            // is taken at 1.0.
            editor->setSize (juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale));

            auto dispatcher = editor->getAssignmentDispatcher();
            processor.getEventMapper().setAssignmentDispatcher (dispatcher);
            dispatcher->setLearnMode (true);

            StandInOverviewDisplay display;
            display.setBounds (editor->getLayout().getArea (EditorLayout::overviewArea));
            editor->getContentComponent().addAndMakeVisible (display);
            {
                // The inner block ends the page's life before the dispatcher is detached and the
                // editor goes.
                OverviewAssignmentViewer page (dispatcher, 0);
                display.addAndMakeVisible (page);
                page.setBounds (display.getLocalBounds());

                const auto kit = processor.getKitManager().getDefaultKit();
                ASSERT_NE (kit, nullptr);
                // Assigning the kit makes slot 0 the active target, so program change 4 lands
                // there. The sample placeholder has to be made active before the controller is
                // assigned, or the slot would receive that as well.
                page.assignKitToSlot (0, kit->getFile());
                dispatcher->assign (Event::forProgramChange (4));
                page.getNextSamplePlaceholder().setActive();
                dispatcher->assign (Event::forController (1, 21));

                const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
                writePng (image, juce::String ("learn-page-") + (mode == EditorLayout::rowMode ? "row" : "grid") + "-scale"
                                     + juce::String ((int) scale) + ".png");
            }
            processor.getEventMapper().setAssignmentDispatcher ({});
            // JUCE expects the processor to be told before its editor is deleted, so that it no
            // longer holds a pointer to it. The `unique_ptr` deletes the editor right after this.
            processor.editorBeingDeleted (editor.get());
        }
}
