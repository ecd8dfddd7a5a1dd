/*
 * Renders the options menu, the MIDI map presets submenu and the preset manager dialog to PNG
 * files at 1x and 2x scale. The one test saves presets and a setting first, so the pictures have
 * content, then opens, captures and dismisses each menu in turn before showing the dialog. Pumping
 * the message loop between the steps lets asynchronous changes take effect before the next
 * snapshot.
 */
#include "OptionsFixture.h"

#include "mapping/BuiltInMappings.h"
#include "mapping/presets/CustomMappingPresetManagerDialog.h"
#include "ui/toolkit/OverlayModalDialog.h"
#include "support/ScreenshotFile.h"

using vantor::test::writePng;

namespace
{
using namespace vantor::test;

struct OptionsScreenshots : OptionsFixture
{
    OptionsScreenshots() { tolerateXErrors(); }

    // The editor inside a host component that also holds the menus it shows.
    struct Host final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    };
};

TEST_F (OptionsScreenshots, OptionsMenuAndPresetManager)
{
    open();
    for (const auto* name : { "Drums: Live", "Kit 2", "Kit 10" })
        editor->getMappingPresetActions().getPresets().savePreset (makeChromaticMapping(), name);
    settings().setValue ("PadVelocitySensitivity", "Radial");

    Host host;
    host.setSize (1000, 820);
    host.addAndMakeVisible (*editor);
    editor->setTopLeftPosition (0, 0);

    // The scale is cut to an int for the name, so "options-menu" gives options-menu-1x.png and
    // options-menu-2x.png.
    const auto shoot = [&host] (const juce::String& name) {
        for (const float scale : { 1.0f, 2.0f })
            writePng (host.createComponentSnapshot (host.getLocalBounds(), true, scale),
                      name + "-" + juce::String ((int) scale) + "x.png");
    };

    const auto showAt = [&] (juce::PopupMenu menu, juce::Rectangle<int> target) {
        // With host as parent the menu becomes a child component instead of a desktop window,
        // which is what puts it into the host's snapshot.
        menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&host).withTargetScreenArea (target));
        pumpFor (30);
    };

    const auto button = host.getLocalArea (&editor->getOptionsButton(), editor->getOptionsButton().getLocalBounds());
    showAt (build (true), button);
    shoot ("options-menu");
    juce::PopupMenu::dismissAllActiveMenus();
    pumpFor (30);

    showAt (subMenu (build(), "MIDI Map Presets"), button.translated (0, 60));
    shoot ("options-presets-menu");
    juce::PopupMenu::dismissAllActiveMenus();
    pumpFor (30);

    editor->getMappingPresetActions().showMappingPresetManager();
    // The cast gives null for a panel of another type, and the assertion then ends the test before
    // the list is touched.
    auto* dialog = dynamic_cast<CustomMappingPresetManagerDialog*> (editor->getModalDialog()->getPanel());
    ASSERT_NE (dialog, nullptr);
    dialog->getList().selectRow (1);
    pumpFor (30);
    for (const float scale : { 1.0f, 2.0f })
        writePng (editor->createComponentSnapshot (editor->getLocalBounds(), true, scale),
                  "options-preset-manager-" + juce::String ((int) scale) + "x.png");
    // The fixture owns the editor and host is a local that only parents it, so the two are
    // separated before host is destroyed.
    host.removeChildComponent (editor.get());
}

} // namespace
