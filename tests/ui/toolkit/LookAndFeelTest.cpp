/*
 * Holds LookAndFeel to a colour table written out by hand, and checks its sizes, host rules and
 * sharing. expectScheme compares one instance with the dark or the light column of schemeColours,
 * and the tests call it after construction, after a switch of the fake desktop and under an
 * overridden plugin host. The instance picks its scheme from the host or the desktop while it is
 * being constructed, so the fakes have to be in place before it. Being declared first, they also
 * outlive it, which lets the tests see whether its listener was taken off the desktop.
 */
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/LookAndFeel.h"

#include "platform/plugin/PluginEnvironment.h"
#include "ToolkitFixtures.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::ScopedFakeDesktop;

// One expected colour. The id is a bare number instead of the enumerator, so an enumerator that
// changes its value makes a lookup miss or return another colour.
struct SchemeColour
{
    const char* name;
    int id;
    // Packed as alpha, red, green and blue, the form getARGB() returns: 0x5f000000 is black with
    // alpha 95 out of 255.
    juce::uint32 dark, light;
};

// Both schemes, as written down for the program's colours and the framework's ones they set.
const SchemeColour schemeColours[] {
    { "MappingHighlight", 0x900f001, 0xff40e0d0, 0xff40e0d0 },
    { "SelectedPadMappingHighlight", 0x900f002, 0xffb9e040, 0xffb9e040 },
    { "OSDPopupMenuButtonBezel", 0x900fa00, 0xff4c4c4c, 0xff4c4c4c },
    { "OSDPopupMenuButtonHighlightText", 0x900fa01, 0xffffca00, 0xffffca00 },
    { "OverlayAlertBackground", 0x900fb00, 0xff0089ff, 0xff0089ff },
    { "OverlayAlertText", 0x900fb01, 0xffffffff, 0xffffffff },
    { "OverlayModalOverlay", 0x900fb10, 0x5f000000, 0x5f000000 },
    { "CarouselActivePage", 0x900fc00, 0xffffffff, 0xffffffff },
    { "CarouselInactivePage", 0x900fc01, 0x66ffffff, 0x66ffffff },
    { "RotarySliderInactiveFill", 0x900fd00, 0xff0c0c0c, 0xff332800 },
    { "RotarySliderInnerOutline", 0x900fd01, 0xffb2b2b2, 0xffb2b2b2 },
    { "RotarySliderInnerOutlineDisabled", 0x900fd02, 0x80b2b2b2, 0xffb2b2b2 },
    { "PadNormalInactiveInner", 0x900fe00, 0xff777583, 0xfffcfcfc },
    { "PadNormalInactiveOuter", 0x900fe01, 0xff6d6b7a, 0xfff2f2f2 },
    { "PadNormalTriggeredInner", 0x900fe02, 0xfffffbea, 0xfffffbea },
    { "PadNormalTriggeredOuter", 0x900fe03, 0xffbaad79, 0xffffeba0 },
    { "PadMuteInactiveInner", 0x900fe04, 0xfff2857d, 0xffffd3d0 },
    { "PadMuteInactiveOuter", 0x900fe05, 0xffb2645d, 0xffeeb1ac },
    { "PadMuteTriggeredInner", 0x900fe06, 0xffffbdb7, 0xffffbdb7 },
    { "PadMuteTriggeredOuter", 0x900fe07, 0xffff958c, 0xffff958c },
    { "PadSoloSelectedInactiveInner", 0x900fe08, 0xfff4e2ca, 0xfff4e2ca },
    { "PadSoloSelectedInactiveOuter", 0x900fe09, 0xfff3d4a7, 0xfff3d4a7 },
    { "PadSoloSelectedTriggeredInner", 0x900fe0a, 0xfffffbea, 0xfffffbea },
    { "PadSoloSelectedTriggeredOuter", 0x900fe0b, 0xfffbe48b, 0xffffeba0 },
    { "PadSoloUnselectedInactiveInner", 0x900fe0c, 0xff8f8e96, 0xfffcfcfc },
    { "PadSoloUnselectedInactiveOuter", 0x900fe0d, 0xff6d6b7a, 0xfff2f2f2 },
    { "PadSoloUnselectedTriggeredInner", 0x900fe0e, 0xffbdbec2, 0xffe6e6e6 },
    { "PadSoloUnselectedTriggeredOuter", 0x900fe0f, 0xff97989e, 0xffd6d6d6 },
    { "PadLabelSlotNumber", 0x900fe10, 0x6e000000, 0x3a000000 },
    { "PadLabelNoteName", 0x900fe11, 0xff35364a, 0xff808080 },
    { "PadOutline", 0x900fe12, 0xffcecece, 0xff000000 },
    { "PadUnderlay", 0x900fe13, 0xff3c3c42, 0xffcecece },
    { "PadKeyLabelWhiteBg", 0x900fe14, 0xffadadad, 0xffffffff },
    { "PadKeyLabelBlackBg", 0x900fe15, 0xff0f0f0f, 0xff000000 },
    { "PadKeyLabelWhiteText", 0x900fe16, 0xff000000, 0xff000000 },
    { "PadKeyLabelBlackText", 0x900fe17, 0xffc7c7c7, 0xffffffff },
    { "DirectoryBrowserSeperator", 0x900fea0, 0xff646262, 0xffd3d3d3 },
    { "DirectoryBrowserTouchItem", 0x900fea1, 0xff2d2c2e, 0xffffffff },
    { "DirectoryBrowserPath", 0x900fea2, 0xff7d7d7d, 0xff595959 },
    { "IOSAction", 0x900ff00, 0xff0079ff, 0xff0079ff },
    { "IOSDestructiveAction", 0x900ff01, 0xffea5544, 0xffea5544 },
    { "IOSListBoxBackground", 0x900ff02, 0xff1c1c1e, 0xfff2f2f6 },
    { "IOSListSeperator", 0x900ff03, 0xff38373b, 0xffe1e1e5 },
    { "SplitViewHandle", 0x9010000, 0x80ffffff, 0x4c000000 },
    { "SplitViewHandleActive", 0x9010001, 0xb2ffffff, 0x80000000 },
    { "PadTriggerModeOneShot", 0xa00fe00, 0xb20089ff, 0xb20089ff },
    { "PadTriggerModeGated", 0xa00fe01, 0xb2ffca00, 0xb2ffca00 },

    { "TextButton::button", 0x1000100, 0xff222222, 0xffd9d9d9 },
    { "TextButton::buttonOn", 0x1000101, 0xff0e0e0e, 0xff9b9b9b },
    { "TextButton::textOff", 0x1000102, 0xffcccccc, 0xff000000 },
    { "TextButton::textOn", 0x1000103, 0xffffffff, 0xff000000 },
    { "TextEditor::background", 0x1000200, 0xff1c1c1c, 0xffffffff },
    { "TextEditor::text", 0x1000201, 0xffffffff, 0xff000000 },
    { "CaretComponent::caret", 0x1000204, 0xff0089ff, 0xff000000 },
    { "TextEditor::outline", 0x1000205, 0x4c000000, 0x4c000000 },
    { "TextEditor::focusedOutline", 0x1000206, 0x4ccac5c5, 0x4c000000 },
    { "Label::text", 0x1000281, 0xffcccccc, 0xff000000 },
    { "PopupMenu::text", 0x1000600, 0xffdddddd, 0xff000000 },
    { "PopupMenu::headerText", 0x1000601, 0xff808080, 0xff808080 },
    { "PopupMenu::background", 0x1000700, 0xff29292b, 0xfff7f7f7 },
    { "PopupMenu::highlightedText", 0x1000800, 0xff000000, 0xff000000 },
    { "ComboBox::text", 0x1000a00, 0xffcccccc, 0xff000000 },
    { "ComboBox::background", 0x1000b00, 0xff222222, 0xffd9d9d9 },
    { "ComboBox::arrow", 0x1000e00, 0xffc8c8c8, 0xff3c3c3c },
    { "Slider::rotarySliderFill", 0x1001311, 0xffffca00, 0xffffca00 },
    { "Slider::rotarySliderOutline", 0x1001312, 0xff525252, 0xff333333 },
    { "Slider::textBoxText", 0x1001400, 0xff000000, 0xff000000 },
    { "Slider::textBoxBackground", 0x1001500, 0xffe8e8e8, 0xffe8e8e8 },
    { "AlertWindow::background", 0x1001800, 0xff212121, 0xfffafafa },
    { "ProgressBar::background", 0x1001900, 0xff1c1c1c, 0xffffffff },
    { "TooltipWindow::background", 0x1001b00, 0xff303030, 0xffd6d6d6 },
    { "TooltipWindow::text", 0x1001c00, 0xffdedede, 0xff060606 },
    { "TooltipWindow::outline", 0x1001c10, 0xff404040, 0xffcdcdcd },
    { "HyperlinkButton::text", 0x1001f00, 0xff0089ff, 0xff0000ff },
    { "ListBox::background", 0x1002800, 0xff1c1c1c, 0xffffffff },
    { "ListBox::outline", 0x1002810, 0xff555555, 0xff555555 },
    { "ListBox::text", 0x1002820, 0xffffffff, 0xff000000 },
    { "ResizableWindow::background", 0x1005700, 0xff1c1c1e, 0xffe0e0e0 },
    { "SidePanel::background", 0x100f001, 0xff3a3a3a, 0xfffafafa },
};

// 47 ids of the program and 32 of the framework. A row added or lost stops the build until this
// number is changed with it; a duplicated id in place of another would still pass.
static_assert (std::size (schemeColours) == 79);

// Looks the ids up in lf itself, not through a component, so only colours set on this object
// count. EXPECT keeps going after a mismatch, and the row's name in the message tells which
// colours are wrong in one run.
void expectScheme (LookAndFeel& lf, bool dark)
{
    for (const auto& c : schemeColours)
        EXPECT_EQ (lf.findColour (c.id).getARGB(), dark ? c.dark : c.light)
            << c.name << (dark ? " dark" : " light");
}

TEST (LookAndFeelSchemes, EveryIdHasThePartValueInBothSchemes)
{
    for (const bool dark : { true, false })
    {
        ScopedFakeDesktop desktop (dark);
        LookAndFeel lf;
        expectScheme (lf, dark);
        // gradientAmount is a float member rather than a colour id, so the table cannot cover it.
        EXPECT_FLOAT_EQ (lf.gradientAmount, dark ? 0.07f : 0.4f);
    }
}

// Goes dark, light and dark again on one object. If a scheme left out an id, a fresh object could
// still match through the base's default, but after a switch the other scheme's value would show.
TEST (LookAndFeelSchemes, SwitchingAtRunTimeLeavesNothingOfTheOtherScheme)
{
    ScopedFakeDesktop desktop (true);
    LookAndFeel lf;
    desktop.desktop.switchTo (false);
    expectScheme (lf, false);
    EXPECT_FLOAT_EQ (lf.gradientAmount, 0.4f);
    desktop.desktop.switchTo (true);
    expectScheme (lf, true);
    EXPECT_FLOAT_EQ (lf.gradientAmount, 0.07f);
}

TEST (LookAndFeelSchemes, DerivedLightValuesAreReadBackWhileApplying)
{
    // The light list-box outline is whatever the combo-box outline holds at that moment.
    ScopedFakeDesktop desktop (true);
    LookAndFeel lf;
    // This id has no row in schemeColours, and the base gives it 0xff555555, which is why that
    // table expects 0xff555555 for ListBox::outline. Setting another value before setColourScheme
    // shows that the light scheme copies it: 0xff123456 comes out at the list box.
    lf.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff123456));
    lf.setColourScheme (false);
    EXPECT_EQ (lf.findColour (juce::ListBox::outlineColourId).getARGB(), 0xff123456u);
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxBackgroundColourId).getARGB(), 0xffe8e8e8u);
}

TEST (LookAndFeelSchemes, ColourSchemeChangedFiresOncePerCall)
{
    ScopedFakeDesktop desktop (false);
    LookAndFeel lf;
    int emitted = 0;
    // Connected after construction, so the count starts with the first explicit call.
    lf.colourSchemeChanged.connect ([&] { ++emitted; });

    lf.setColourScheme (true);
    EXPECT_EQ (emitted, 1);
    // The scheme is already dark; the signal reports the call, not a change of scheme.
    lf.setColourScheme (true);
    EXPECT_EQ (emitted, 2);
    // The fake desktop has been light from the start, yet switchTo still notifies its listeners,
    // and the notice ends in one more setColourScheme call.
    desktop.desktop.switchTo (false);
    EXPECT_EQ (emitted, 3);
}

TEST (LookAndFeelSchemes, SizesAndBaseDefaults)
{
    // An empty subclass gives an instance of the base with no scheme applied over it.
    struct PlainZarn : ZarnLookAndFeel
    {
    } zarn;
    EXPECT_EQ (zarn.getDefaultCornerRadius(), 0);
    EXPECT_FLOAT_EQ (zarn.labelFont.getHeight(), 12.0f);
    EXPECT_EQ (zarn.getPopupMenuFont().getHeight(), 12.0f);

    // Values before a scheme overwrites some of them: 0x1000100 is 0xffd5d5d5 here, but 0xff222222
    // or 0xffd9d9d9 in schemeColours.
    const std::pair<int, juce::uint32> zarnDefaults[] {
        { 0x1000900, 0xffffca00 }, { 0x1000800, 0xff000000 }, { 0x1001600, 0xffffca00 }, { 0x1001700, 0xff555555 },
        { 0x1001310, 0xff000000 }, { 0x1001311, 0xffffca00 }, { 0x1001312, 0xff000000 }, { 0x1000202, 0xffffca00 },
        { 0x1000206, 0xff000000 }, { 0x1000100, 0xffd5d5d5 }, { 0x1000101, 0xffffca00 }, { 0x1000103, 0xff000000 },
        { 0x1000b00, 0xffd5d5d5 }, { 0x1000d00, 0xff000000 }, { 0x1000c00, 0xff555555 }, { 0x1005400, 0xffa0a0a0 },
        { 0x1001a00, 0xffffca00 }, { 0x900e403, 0xff555555 },
    };
    for (const auto& [id, argb] : zarnDefaults)
        EXPECT_EQ (zarn.findColour (id).getARGB(), argb) << std::hex << id;

    ScopedFakeDesktop desktop;
    LookAndFeel lf;
    EXPECT_EQ (lf.getDefaultCornerRadius(), 3);
    EXPECT_EQ (lf.getDefaultScrollbarWidth(), 5);
    EXPECT_EQ (lf.getTypeName(), "LookAndFeel");
    // Ids outside both schemes keep the base's values.
    EXPECT_EQ (lf.findColour (juce::ComboBox::buttonColourId).getARGB(), 0xff000000u);
    EXPECT_EQ (lf.findColour (ZarnLookAndFeel::outlineColourId).getARGB(), 0xff555555u);
    // This id is 0x1001a00, for which zarnDefaults lists 0xffffca00, so AccentYellow has to stay
    // equal to that value.
    EXPECT_EQ (lf.findColour (juce::ProgressBar::foregroundColourId), AccentYellow);
}

TEST (LookAndFeelHosts, ForcedDarkHostsByName)
{
    using H = juce::PluginHostType::HostType;
    const H forced[] { H::AppleGarageBand, H::AppleLogic, H::AppleMainStage, H::CakewalkSonar8, H::CakewalkSonarGeneric,
                       H::CakewalkByBandlab, H::FinalCut, H::FruityLoops, H::SteinbergCubase4, H::SteinbergCubase5,
                       H::SteinbergCubase5Bridged, H::SteinbergCubase6, H::SteinbergCubase7, H::SteinbergCubase8,
                       H::SteinbergCubase8_5, H::SteinbergCubase9, H::SteinbergCubase9_5, H::SteinbergCubase10,
                       H::SteinbergCubase10_5, H::SteinbergCubaseGeneric, H::StudioOne };
    for (auto type : forced)
        EXPECT_TRUE (LookAndFeel::isForcedDarkHost (type)) << (int) type;

    // Nuendo and Wavelab share the Steinberg prefix with the Cubase types above but are not
    // forced, so the rule goes by single types and not by maker. An unknown host is not forced
    // either.
    for (auto type : { H::UnknownHost, H::Reaper, H::BitwigStudio, H::Ardour, H::AbletonLiveGeneric,
                       H::SteinbergNuendoGeneric, H::SteinbergWavelabGeneric, H::JUCEPluginHost })
        EXPECT_FALSE (LookAndFeel::isForcedDarkHost (type)) << (int) type;
}

TEST (LookAndFeelHosts, ForcedDarkHostIgnoresTheDesktop)
{
    // Has to exist before lf is built, since the constructor decides by host type whether to
    // follow the desktop. The other two fields stay empty.
    PluginEnvironment::ScopedOverride host ({ std::nullopt, juce::PluginHostType::StudioOne, std::nullopt });
    ScopedFakeDesktop desktop (false);
    {
        LookAndFeel lf;
        expectScheme (lf, true);
        // Under a forced host the instance does not register with the desktop, so the switch below
        // has no listener to reach.
        EXPECT_EQ (desktop.desktop.adds, 0);

        desktop.desktop.switchTo (false);
        expectScheme (lf, true);
    }
    // Destruction leaves the desktop's listeners alone.
    EXPECT_EQ (desktop.desktop.removes, 0);
}

TEST (LookAndFeelHosts, OtherHostsFollowTheDesktopWhileAlive)
{
    PluginEnvironment::ScopedOverride host ({ std::nullopt, juce::PluginHostType::Reaper, std::nullopt });
    ScopedFakeDesktop desktop (false);
    {
        LookAndFeel lf;
        expectScheme (lf, false);
        ASSERT_EQ (desktop.desktop.listeners.size(), 1u);
        desktop.desktop.switchTo (true);
        expectScheme (lf, true);
    }
    // The destructor has to remove the listener: the desktop lives on here and would otherwise
    // call a dead object at the next switch.
    EXPECT_TRUE (desktop.desktop.listeners.empty());
}

TEST (LookAndFeelHosts, DerivedSchemeReplacementRunsAloneAfterConstruction)
{
    struct OwnScheme : LookAndFeel
    {
        // Does not call the base version, so once it is in charge the colours of schemeColours are
        // no longer touched.
        void setColourScheme (bool dark) override
        {
            calls.push_back (dark);
            setColour (OverviewBackgroundColourId, juce::Colour (dark ? 0xff020202 : 0xff333333));
        }
        std::vector<bool> calls;
    };

    ScopedFakeDesktop desktop (true);
    // While the base constructor runs, a virtual call still resolves to LookAndFeel's own version,
    // and the calls vector does not exist yet.
    OwnScheme lf;
    // The constructor applied the base's own dark scheme, not the override.
    EXPECT_TRUE (lf.calls.empty());
    desktop.desktop.switchTo (false);
    EXPECT_EQ (lf.calls, std::vector<bool> { false });
    EXPECT_EQ (lf.findColour (OverviewBackgroundColourId).getARGB(), 0xff333333u);
    // Still dark after the switch to light, as the override sets one id that the table does not
    // hold.
    expectScheme (lf, true);
}

TEST (LookAndFeelShared, OneInstancePerProcessCountedByItsHolders)
{
    ScopedFakeDesktop desktop;
    // Taken from the object but readable after its end; it turns false when the object dies. An
    // address would not tell, as a new instance may get the same memory.
    Object::LivenessToken firstAlive;
    {
        juce::SharedResourcePointer<LookAndFeel> first;
        juce::SharedResourcePointer<LookAndFeel> second;
        EXPECT_EQ (&first.getObject(), &second.getObject());
        EXPECT_EQ (first.getReferenceCount(), 2);
        firstAlive = first->getLivenessToken();
        {
            juce::SharedResourcePointer<LookAndFeel> third;
            EXPECT_EQ (third.getReferenceCount(), 3);
        }
        EXPECT_EQ (first.getReferenceCount(), 2);
        EXPECT_TRUE (firstAlive->load());
    }
    // The last holder deleted it; the next one builds a fresh instance.
    EXPECT_FALSE (firstAlive->load());
    juce::SharedResourcePointer<LookAndFeel> again;
    EXPECT_EQ (again.getReferenceCount(), 1);
    EXPECT_TRUE (again->getLivenessToken()->load());
}

} // namespace
