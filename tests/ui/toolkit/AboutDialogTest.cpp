/*
 * Checks the names given to plugin formats, and the about dialog's texts, layout, credits page and
 * links. Each dialog is built directly on a settings file in a temporary folder, and the plugin
 * format it shows comes from a scoped override of the environment. Buttons are clicked through
 * JUCE's asynchronous trigger, so a test pumps the message loop before it looks at the outcome.
 */
#include "ui/toolkit/AboutDialog.h"
#include "ui/toolkit/IconLoader.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/WrapperTypeName.h"

#include "platform/plugin/PluginEnvironment.h"
#include "ToolkitFixtures.h"
#include "support/RecordingLauncher.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::ScopedFakeDesktop;

// The look-and-feel is installed globally for the length of a test. The destructor body runs
// before the members are destroyed, so the global pointer is cleared while the object it points to
// still exists.
struct About : ::testing::Test
{
    ScopedFakeDesktop desktop { true };
    // Holding a reference keeps the shared loader alive for the whole test, not just while a
    // dialog exists.
    juce::SharedResourcePointer<IconLoader> icons;
    LookAndFeel lf;
    vantor::test::ScopedTempFolder folder;
    // The folder is declared first, because the file's path is built from it, and it also outlives
    // the settings.
    juce::PropertiesFile settings { folder / "Vantor.settings", juce::PropertiesFile::Options() };
    About() { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    ~About() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

TEST (WrapperTypeNames, Table)
{
    using A = juce::AudioProcessor;
    const std::pair<A::WrapperType, const char*> names[] {
        { A::wrapperType_Undefined, "Undefined" }, { A::wrapperType_VST, "VST" }, { A::wrapperType_VST3, "VST v3" },
        { A::wrapperType_AudioUnit, "AudioUnit" }, { A::wrapperType_AudioUnitv3, "AudioUnit v3" }, { A::wrapperType_AAX, "AAX" },
        { A::wrapperType_Standalone, "Standalone" }, { A::wrapperType_Unity, "Unity" }, { A::wrapperType_LV2, "LV2" },
        { (A::WrapperType) 15, "Unknown" }, // the largest value the enumeration can hold
    };
    for (const auto& [type, name] : names)
        EXPECT_EQ (getWrapperTypeName (type), name);
}

TEST_F (About, TextsAndSizes)
{
    for (const auto& [type, text] : { std::pair { juce::AudioProcessor::wrapperType_Standalone, "Plugin Type: Standalone" },
                                      std::pair { juce::AudioProcessor::wrapperType_VST3, "Plugin Type: VST v3" } })
    {
        // The override has to exist before the dialog is built. It ends with the loop body, so the
        // next format starts from the real environment.
        PluginEnvironment::ScopedOverride wrapper ({ type, std::nullopt, std::nullopt });
        AboutDialog about (settings, false);
        EXPECT_EQ (about.getVersionLabel().getText(), "2.1 (Build Number: 2.1.1)");
        EXPECT_EQ (about.getFormatLabel().getText(), text);
        EXPECT_EQ (about.getCreditsButton().getButtonText(), "Acknowledgements...");
        EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
        EXPECT_EQ (about.getInstallIdField(), nullptr);
    }

    // With Alt held: the installation id, empty when none is stored.
    AboutDialog withId (settings, true);
    // The id field adds 35 px at the bottom: 200 becomes 235, while the width stays at 300.
    EXPECT_EQ (withId.getBounds(), juce::Rectangle<int> (0, 0, 300, 235));
    ASSERT_NE (withId.getInstallIdField(), nullptr);
    EXPECT_TRUE (withId.getInstallIdField()->getText().isEmpty());
    EXPECT_TRUE (withId.getInstallIdField()->isReadOnly());

    // The id is stored before the next dialog is built, and that dialog must show it.
    settings.setValue ("UUID", "0f1e2d3c");
    AboutDialog stored (settings, true);
    EXPECT_EQ (stored.getInstallIdField()->getText(), "0f1e2d3c");
}

TEST_F (About, AcknowledgementsReplaceThePage)
{
    AboutDialog about (settings, false);
    about.getCreditsButton().triggerClick();
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return about.showsCredits(); }));
    // The same dialog grows from 300 x 200 to 500 x 300; no second one is opened.
    EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (0, 0, 500, 300));
    EXPECT_FALSE (about.getHomePageLink().isVisible());
    EXPECT_FALSE (about.getContactLink().isVisible());
    EXPECT_FALSE (about.getFormatLabel().isVisible());
    EXPECT_FALSE (about.getNoticeLabel().isVisible());
    EXPECT_FALSE (about.getCreditsButton().isVisible());
    auto& view = about.getCreditsView();
    EXPECT_TRUE (view.isVisible());
    EXPECT_TRUE (view.isReadOnly());
    EXPECT_TRUE (view.getText().startsWith ("Vantor uses the following technologies:"));
    // The text starts below a strip of 50 px and fills the rest: 50 + 250 = 300.
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 50, 500, 250));
}

TEST_F (About, LinksOpenThroughTheLauncher)
{
    // Takes the place of the real launcher during the test, so it must exist before the links are
    // clicked. It records what would have been opened.
    vantor::test::RecordingLauncher launcher;
    AboutDialog about (settings, false);
    about.getHomePageLink().triggerClick();
    about.getContactLink().triggerClick();
    // Both clicks are posted as messages and handled in the order they were posted, which is why
    // the home page is expected at index 0.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return launcher.opened.size() == 2; }));
    EXPECT_EQ (launcher.opened[0], VANTOR_HOME_PAGE);
    EXPECT_EQ (launcher.opened[1], juce::String ("mailto:") + VANTOR_CONTACT_ADDRESS);
}

} // namespace
