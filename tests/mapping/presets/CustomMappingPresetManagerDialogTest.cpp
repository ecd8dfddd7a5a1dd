/*
 * Runs the preset dialog on a manager with two temporary folders, one for installed presets and
 * one for the user's, and checks its bounds and what removing a row does. Presets are put in place
 * before the dialog is built; after that, a removal is followed both in the rows and in the files
 * on disk.
 */
#include <gtest/gtest.h>

#include "mapping/BuiltInMappings.h"
#include "mapping/presets/CustomMappingPresetManagerDialog.h"
#include "ui/toolkit/IconLoader.h"
#include "ui/toolkit/LookAndFeel.h"

#include "../../ui/toolkit/ToolkitFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
using R = juce::Rectangle<int>;

struct PresetDialog : ::testing::Test
{
    vantor::test::ScopedFakeDesktop desktop { true };
    juce::SharedResourcePointer<IconLoader> icons;
    LookAndFeel lf;
    vantor::test::ScopedTempFolder temp;
    juce::File install = temp / "install";
    juce::File user = temp / "user";
    // Takes both folders, which in turn come from temp, so these members have to keep their order.
    CustomMappingPresetManager manager { install, user };

    PresetDialog() { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    // The default is a plain global pointer. This body runs before the members are destroyed, so
    // the pointer is cleared while lf still exists.
    ~PresetDialog() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

TEST_F (PresetDialog, LayoutAndSizes)
{
    CustomMappingPresetManagerDialog dialog (manager);
    EXPECT_EQ (dialog.getBounds(), R (0, 0, 300, 250));
    EXPECT_EQ (dialog.getList().getBounds(), R (10, 10, 280, 195));
    // Sits 10 px from the right and bottom edges: 300 - 10 - 25 = 265 and 250 - 10 - 25 = 215. The
    // list ends at 205, 10 px above it.
    EXPECT_EQ (dialog.getRemoveButton().getBounds(), R (265, 215, 25, 25));
    EXPECT_EQ (dialog.getRemoveButton().getIconName(), "Minus.svg");
    EXPECT_TRUE (dialog.getRemoveButton().isTinted());

    // Narrower than its margins: laid out in an empty area, nothing negative.
    dialog.setSize (20, 15);
    EXPECT_GE (dialog.getList().getWidth(), 0);
    EXPECT_GE (dialog.getList().getHeight(), 0);
}

TEST_F (PresetDialog, RemovingKeepsTheRowNumberAndSparesInstalledPresets)
{
    for (const auto* name : { "A", "B", "C" })
        manager.savePreset (makeChromaticMapping(), name);
    install.createDirectory();
    // Written by hand, because savePreset() puts its files in the user folder. It makes the fourth
    // row, after A, B and C.
    install.getChildFile ("Factory.vantorMapping")
        .replaceWithText (CustomMappingPresetManager::createPresetText (makeWhiteKeysMapping(), "Factory"));

    CustomMappingPresetManagerDialog dialog (manager);
    ASSERT_EQ (dialog.getNumRows(), 4);
    EXPECT_FALSE (dialog.getRemoveButton().isEnabled());

    // Nothing selected: only a log line.
    dialog.removeSelectedItem();
    EXPECT_EQ (dialog.getNumRows(), 4);

    dialog.getList().selectRow (1); // "B"
    EXPECT_TRUE (dialog.getRemoveButton().isEnabled());
    dialog.removeSelectedItem();
    ASSERT_EQ (dialog.getNumRows(), 3);
    EXPECT_FALSE (user.getChildFile ("B.vantorMapping").exists());
    // The rows are now A, C and Factory, so the kept row number points at C.
    EXPECT_EQ (dialog.getList().getSelectedRow(), 1);
    EXPECT_EQ (dialog.getPresets()[1].getName(), "C");
    EXPECT_TRUE (dialog.getRemoveButton().isEnabled());

    // The installed preset can be selected, not removed.
    dialog.getList().selectRow (2);
    EXPECT_EQ (dialog.getPresets()[2].getName(), "Factory");
    EXPECT_FALSE (dialog.getRemoveButton().isEnabled());
    dialog.removeSelectedItem();
    EXPECT_TRUE (install.getChildFile ("Factory.vantorMapping").existsAsFile());
    EXPECT_EQ (dialog.getNumRows(), 3);

    // The last row removed: no row is left selected there.
    dialog.getList().selectRow (1);
    // Row 1 is C here and goes. Row 1 is then Factory, so the second call removes nothing and two
    // rows stay, A and Factory.
    dialog.removeSelectedItem();
    dialog.getList().selectRow (1);
    dialog.removeSelectedItem();
    EXPECT_EQ (dialog.getNumRows(), 2);
    EXPECT_FALSE (dialog.getRemoveButton().isEnabled());
}

} // namespace
