/*
 * Draws buttons, menus, combo boxes, knobs and tooltips in a dark or a light scheme. applyScheme
 * writes a table of colours into the look-and-feel, and the drawing methods read them back at
 * paint time, many of them through the component so that its own colours win. The constructor
 * picks the scheme by host or by the desktop's setting, and later desktop changes arrive through
 * darkModeSettingChanged. getKnobLayout is the shared source of knob geometry for both slider
 * layout and painting, which keeps the value box and the drawn text in step.
 */
#include "ui/toolkit/LookAndFeel.h"

#include "platform/appearance/DesktopAppearance.h"
#include "platform/plugin/PluginEnvironment.h"
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/SliderLabelListener.h"

#include <algorithm>
#include <cmath>

namespace
{
// Marks where a knob's name may be cut; fitKnobName removes it from the text that is shown.
constexpr juce::uint32 softHyphen = 0xad;

// Two light values read back from the look-and-feel while the table is applied.
constexpr juce::uint32 lightWindowBackgroundBrighter = 0;
// Both values are markers rather than colours, and count as such only where lightIsDerived is set.
constexpr juce::uint32 lightComboBoxOutline = 1;

// One colour id with its value for each scheme, as 0xAARRGGBB. With lightIsDerived set, light
// holds a marker and applyScheme works out the colour; dark is a literal colour in either case.
struct SchemeEntry
{
    int id;
    juce::uint32 dark, light;
    bool lightIsDerived = false;
};

// Every id except the two trigger-mode colours, which are the same in both schemes. The window
// background comes before the slider text box, whose light value derives from it.
const SchemeEntry schemeTable[] {
    { MappingHighlightColourId, 0xff40e0d0, 0xff40e0d0 },
    { SelectedPadMappingHighlightColourId, 0xffb9e040, 0xffb9e040 },
    { OSDPopupMenuButtonBezelColourId, 0xff4c4c4c, 0xff4c4c4c },
    { OSDPopupMenuButtonHighlightTextColourId, 0xffffca00, 0xffffca00 },
    { OverlayAlertBackgroundColourId, 0xff0089ff, 0xff0089ff },
    { OverlayAlertTextColourId, 0xffffffff, 0xffffffff },
    { OverlayModalOverlayColourId, 0x5f000000, 0x5f000000 },
    { CarouselActivePageColourId, 0xffffffff, 0xffffffff },
    { CarouselInactivePageColourId, 0x66ffffff, 0x66ffffff },
    { RotarySliderInactiveFillColourId, 0xff0c0c0c, 0xff332800 },
    { RotarySliderInnerOutlineColourId, 0xffb2b2b2, 0xffb2b2b2 },
    { RotarySliderInnerOutlineDisabledColourId, 0x80b2b2b2, 0xffb2b2b2 },
    { PadNormalInactiveInnerColourId, 0xff777583, 0xfffcfcfc },
    { PadNormalInactiveOuterColourId, 0xff6d6b7a, 0xfff2f2f2 },
    { PadNormalTriggeredInnerColourId, 0xfffffbea, 0xfffffbea },
    { PadNormalTriggeredOuterColourId, 0xffbaad79, 0xffffeba0 },
    { PadMuteInactiveInnerColourId, 0xfff2857d, 0xffffd3d0 },
    { PadMuteInactiveOuterColourId, 0xffb2645d, 0xffeeb1ac },
    { PadMuteTriggeredInnerColourId, 0xffffbdb7, 0xffffbdb7 },
    { PadMuteTriggeredOuterColourId, 0xffff958c, 0xffff958c },
    { PadSoloSelectedInactiveInnerColourId, 0xfff4e2ca, 0xfff4e2ca },
    { PadSoloSelectedInactiveOuterColourId, 0xfff3d4a7, 0xfff3d4a7 },
    { PadSoloSelectedTriggeredInnerColourId, 0xfffffbea, 0xfffffbea },
    { PadSoloSelectedTriggeredOuterColourId, 0xfffbe48b, 0xffffeba0 },
    { PadSoloUnselectedInactiveInnerColourId, 0xff8f8e96, 0xfffcfcfc },
    { PadSoloUnselectedInactiveOuterColourId, 0xff6d6b7a, 0xfff2f2f2 },
    { PadSoloUnselectedTriggeredInnerColourId, 0xffbdbec2, 0xffe6e6e6 },
    { PadSoloUnselectedTriggeredOuterColourId, 0xff97989e, 0xffd6d6d6 },
    { PadLabelSlotNumberColourId, 0x6e000000, 0x3a000000 },
    { PadLabelNoteNameColourId, 0xff35364a, 0xff808080 },
    { PadOutlineColourId, 0xffcecece, 0xff000000 },
    { PadUnderlayColourId, 0xff3c3c42, 0xffcecece },
    { PadKeyLabelWhiteBgColourId, 0xffadadad, 0xffffffff },
    { PadKeyLabelBlackBgColourId, 0xff0f0f0f, 0xff000000 },
    { PadKeyLabelWhiteTextColourId, 0xff000000, 0xff000000 },
    { PadKeyLabelBlackTextColourId, 0xffc7c7c7, 0xffffffff },
    { DirectoryBrowserSeperatorColourId, 0xff646262, 0xffd3d3d3 },
    { DirectoryBrowserTouchItemColourId, 0xff2d2c2e, 0xffffffff },
    { DirectoryBrowserPathColourId, 0xff7d7d7d, 0xff595959 },
    { IOSActionColourId, 0xff0079ff, 0xff0079ff },
    { IOSDestructiveActionColourId, 0xffea5544, 0xffea5544 },
    { IOSListBoxBackgroundColourId, 0xff1c1c1e, 0xfff2f2f6 },
    { IOSListSeperatorColourId, 0xff38373b, 0xffe1e1e5 },
    { SplitViewHandleColourId, 0x80ffffff, 0x4c000000 },
    { SplitViewHandleActiveColourId, 0xb2ffffff, 0x80000000 },

    { juce::ResizableWindow::backgroundColourId, 0xff1c1c1e, 0xffe0e0e0 },
    { juce::TextButton::buttonColourId, 0xff222222, 0xffd9d9d9 },
    { juce::TextButton::buttonOnColourId, 0xff0e0e0e, 0xff9b9b9b },
    { juce::TextButton::textColourOffId, 0xffcccccc, 0xff000000 },
    { juce::TextButton::textColourOnId, 0xffffffff, 0xff000000 },
    { juce::TextEditor::backgroundColourId, 0xff1c1c1c, 0xffffffff },
    { juce::TextEditor::textColourId, 0xffffffff, 0xff000000 },
    { juce::CaretComponent::caretColourId, 0xff0089ff, 0xff000000 },
    { juce::TextEditor::outlineColourId, 0x4c000000, 0x4c000000 },
    { juce::TextEditor::focusedOutlineColourId, 0x4ccac5c5, 0x4c000000 },
    { juce::Label::textColourId, 0xffcccccc, 0xff000000 },
    { juce::PopupMenu::textColourId, 0xffdddddd, 0xff000000 },
    { juce::PopupMenu::headerTextColourId, 0xff808080, 0xff808080 },
    { juce::PopupMenu::backgroundColourId, 0xff29292b, 0xfff7f7f7 },
    { juce::PopupMenu::highlightedTextColourId, 0xff000000, 0xff000000 },
    { juce::ComboBox::textColourId, 0xffcccccc, 0xff000000 },
    { juce::ComboBox::backgroundColourId, 0xff222222, 0xffd9d9d9 },
    { juce::ComboBox::arrowColourId, 0xffc8c8c8, 0xff3c3c3c },
    { juce::Slider::rotarySliderFillColourId, 0xffffca00, 0xffffca00 },
    { juce::Slider::rotarySliderOutlineColourId, 0xff525252, 0xff333333 },
    { juce::Slider::textBoxTextColourId, 0xff000000, 0xff000000 },
    { juce::Slider::textBoxBackgroundColourId, 0xffe8e8e8, lightWindowBackgroundBrighter, true },
    { juce::AlertWindow::backgroundColourId, 0xff212121, 0xfffafafa },
    { juce::ProgressBar::backgroundColourId, 0xff1c1c1c, 0xffffffff },
    { juce::TooltipWindow::backgroundColourId, 0xff303030, 0xffd6d6d6 },
    { juce::TooltipWindow::textColourId, 0xffdedede, 0xff060606 },
    { juce::TooltipWindow::outlineColourId, 0xff404040, 0xffcdcdcd },
    { juce::HyperlinkButton::textColourId, 0xff0089ff, 0xff0000ff },
    { juce::ListBox::backgroundColourId, 0xff1c1c1c, 0xffffffff },
    { juce::ListBox::outlineColourId, 0xff555555, lightComboBoxOutline, true },
    { juce::ListBox::textColourId, 0xffffffff, 0xff000000 },
    { juce::SidePanel::backgroundColour, 0xff3a3a3a, 0xfffafafa },
};

// Stops the build when an entry is lost or added by accident; change the count together with the
// table.
static_assert (std::size (schemeTable) == 77);

// Angles run clockwise from twelve o'clock, as in the framework's arcs, hence the quarter turn
// taken off. Angle 0 gives (cx, cy - radius) and halfPi gives (cx + radius, cy).
juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::cos (angle - juce::MathConstants<float>::halfPi),
             cy + radius * std::sin (angle - juce::MathConstants<float>::halfPi) };
}

// The fill of button and combo-box backgrounds: brighter at the top.
juce::ColourGradient topGradient (juce::Colour colour, float amount, int height)
{
    // The gradient ends 20 px below the shape, so the bottom edge does not reach the plain colour:
    // at a height of 20 it is only half way there.
    return juce::ColourGradient::vertical (colour.brighter (amount), 0.0f, colour, (float) (height + 20));
}
} // namespace

bool LookAndFeel::isForcedDarkHost (juce::PluginHostType::HostType type)
{
    // By enumerator: the framework renumbered its host types.
    using H = juce::PluginHostType::HostType;
    static constexpr H forcedDark[] {
        H::AppleGarageBand, H::AppleLogic, H::AppleMainStage, H::CakewalkSonar8, H::CakewalkSonarGeneric,
        H::CakewalkByBandlab, H::FinalCut, H::FruityLoops, H::SteinbergCubase4, H::SteinbergCubase5,
        H::SteinbergCubase5Bridged, H::SteinbergCubase6, H::SteinbergCubase7, H::SteinbergCubase8,
        H::SteinbergCubase8_5, H::SteinbergCubase9, H::SteinbergCubase9_5, H::SteinbergCubase10,
        H::SteinbergCubase10_5, H::SteinbergCubaseGeneric, H::StudioOne,
    };
    // The match is exact: a generic entry does not stand in for a host version that has an
    // enumerator of its own.
    return std::find (std::begin (forcedDark), std::end (forcedDark), type) != std::end (forcedDark);
}

LookAndFeel::LookAndFeel()
{
    if (isForcedDarkHost (PluginEnvironment::getHostType()))
    {
        // Returning before the registration keeps the scheme fixed: desktop changes do not reach
        // this object, and the destructor has no listener to remove.
        LookAndFeel::applyScheme (true);
        return;
    }

    auto& desktop = DesktopAppearance::current();
    desktop.addDarkModeListener (*this);
    // Lets the destructor undo exactly what was done here without asking for the host again.
    registeredForDarkMode = true;
    LookAndFeel::applyScheme (desktop.isDarkModeActive());
}

LookAndFeel::~LookAndFeel()
{
    if (registeredForDarkMode)
        DesktopAppearance::current().removeDarkModeListener (*this);
}

void LookAndFeel::darkModeSettingChanged()
{
    setColourScheme (DesktopAppearance::current().isDarkModeActive());
}

void LookAndFeel::setColourScheme (bool dark)
{
    applyScheme (dark);
}

// Can be called again at any time to switch schemes, since each call writes every table colour
// anew. Colours set by hand on this look-and-feel for an id in the table are overwritten.
void LookAndFeel::applyScheme (bool dark)
{
    setColour (PadTriggerModeGatedColourId, juce::Colour (0xb2ffca00));
    setColour (PadTriggerModeOneShotColourId, juce::Colour (0xb20089ff));

    // The framework's brighter (a) moves each channel towards white by a / (1 + a) of the
    // distance: about 7 % for 0.07 and 29 % for 0.4. Light surfaces need the larger amount because
    // they are close to white already.
    gradientAmount = dark ? 0.07f : 0.4f;

    for (const auto& entry : schemeTable)
    {
        juce::Colour colour (dark ? entry.dark : entry.light);
        // The light window background 0xe0 brightened by 0.4 gives 0xe8, the same grey the dark
        // column states outright. The combo-box outline has no entry in the table, so the list
        // outline takes whatever value is in force at this moment.
        if (! dark && entry.lightIsDerived)
            colour = entry.light == lightWindowBackgroundBrighter
                         ? findColour (juce::ResizableWindow::backgroundColourId).brighter (0.4f)
                         : findColour (juce::ComboBox::outlineColourId);
        setColour (entry.id, colour);
    }

    // Comes last, so that whatever reacts to it finds the complete new scheme.
    colourSchemeChanged();
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    const auto shape = makeButtonShape ((float) button.getWidth(), (float) button.getHeight(),
                                        (float) getCornerRadius (button), button.getConnectedEdgeFlags());

    auto colour = button.findColour (juce::TextButton::buttonColourId);
    // A button that is on keeps its on colour even when pressed or disabled; only the off state is
    // dimmed or darkened. The background colour passed in by the framework is not used.
    if (button.getToggleState())
        colour = button.findColour (juce::TextButton::buttonOnColourId);
    else
    {
        // A fully transparent colour is left alone, since alpha 0x99 would make an invisible
        // background appear. 0x99 is 153 of 255, or 60 %.
        if (! button.isEnabled() && ! colour.isTransparent())
            colour = colour.withAlpha ((juce::uint8) 0x99);
        if (down)
            colour = colour.darker (0.4f);
    }

    g.setGradientFill (topGradient (colour, gradientAmount, button.getHeight()));
    g.fillPath (shape);

    g.setColour (button.findColour (outlineColourId));
    // Hovering thickens the outline only on an enabled button, so a disabled one shows no reaction
    // to the mouse.
    g.strokePath (shape, juce::PathStrokeType (highlighted && button.isEnabled() ? 1.0f : 0.7f));
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The box keeps its 14 px size and its place at the top left however large the button is.
    drawTickBox (g, button, 2.0f, 2.0f, 14.0f, 14.0f, button.getToggleState(), button.isEnabled(), highlighted, down);

    auto colour = button.findColour (juce::TextButton::textColourOnId);
    if (! button.isEnabled())
        colour = colour.withAlpha ((juce::uint8) 0x99);
    g.setColour (colour);

    // The baseline stays at 13 whatever the button's height.
    const auto w = button.getWidth();
    // The box takes a column of 22 px and the text starts 2 px after it. A button 200 px wide
    // leaves 200 - 22 - 4 = 174 px for the text, which wraps at that width; at 26 px or less
    // nothing is left, and the clamp keeps the width from going negative.
    const auto boxSpace = juce::jmin (w, 22);
    g.drawMultiLineText (button.getButtonText(), boxSpace + 2, 13, juce::jmax (w - boxSpace - 4, 0),
                         juce::Justification::left, 0.0f);
}

void LookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                               bool ticked, bool enabled, bool highlighted, bool)
{
    auto colour = component.findColour (juce::TextButton::buttonColourId);
    if (! enabled)
        colour = colour.withAlpha ((juce::uint8) 0x99);
    const auto top = colour.brighter (0.4f);
    // The bottom is the lighter end.
    const juce::ColourGradient gradient (top, x, y, top.brighter (0.4f), x, y + h + 20.0f, false);
    const juce::PathStrokeType outline (highlighted && enabled ? 1.0f : 0.7f);
    const auto markColour = component.findColour (juce::TextButton::textColourOnId);

    // Group 0 means no radio group. Toggle buttons in a group get a circle with a dot, while other
    // toggle buttons and other kinds of component get the square box with a tick.
    if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&component); toggle != nullptr && toggle->getRadioGroupId() != 0)
    {
        juce::Path circle;
        circle.addEllipse (x, y, w, h);
        g.setGradientFill (gradient);
        g.fillPath (circle);
        g.setColour (component.findColour (outlineColourId));
        g.strokePath (circle, outline);

        if (ticked)
        {
            g.setColour (markColour);
            // The dot stays 6 px wide in a box of any size. For the 14 px box at x 2 it starts at
            // (14 - 6) / 2 + 2 = 6.
            g.fillEllipse ((w - 6.0f) * 0.5f + x, (h - 6.0f) * 0.5f + y, 6.0f, 6.0f);
        }
        return;
    }

    const auto radius = (float) getCornerRadius (component);
    juce::Path box;
    // The inset of half a pixel puts the outline on pixel centres when x and y are whole numbers,
    // so the thin line is not smeared over two pixels.
    box.addRoundedRectangle (0.5f, 0.5f, (float) juce::roundToInt (w) - 1.0f, (float) juce::roundToInt (h) - 1.0f, radius);
    box.applyTransform (juce::AffineTransform::translation (x, y));
    g.setGradientFill (gradient);
    g.fillPath (box);
    g.setColour (component.findColour (outlineColourId));
    g.strokePath (box, outline);

    if (ticked)
    {
        // The tick goes from the middle of the left side down to the bottom at three eighths of
        // the width, then up to the top right corner. For the 14 px box at (2, 2) the inner square
        // is 6 px wide and the points are (6, 9), (8.25, 12) and (12, 6).
        const juce::Rectangle<float> inner (x + 4.0f, y + 4.0f, juce::jmax (w - 8.0f, 0.0f), juce::jmax (h - 8.0f, 0.0f));
        juce::Path mark;
        mark.startNewSubPath (inner.getX(), inner.getY() + inner.getHeight() * 0.5f);
        mark.lineTo (inner.getX() + inner.getWidth() * 0.375f, inner.getBottom());
        mark.lineTo (inner.getRight(), inner.getY());
        g.setColour (markColour);
        g.strokePath (mark, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child of the editor.
    const bool focused = editor.hasKeyboardFocus (true);
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

//==============================================================================
void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Separators and inactive items get no highlight. It is painted before the base class draws,
    // so the text lies on top of it, and it reaches 5 px further out on each side than the area
    // handed on below.
    if (isHighlighted && isActive && ! isSeparator)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (juce::Rectangle<int> (area.getX() + 5, area.getY(), area.getWidth() - 10, area.getHeight()).toFloat(), 2.0f);
    }

    // The content area is 10 px narrower on each side; the extra width added in
    // getIdealPopupMenuItemSizeWithOptions makes room for that.
    ZarnLookAndFeel::drawPopupMenuItem (g, { area.getX() + 10, area.getY(), area.getWidth() - 20, area.getHeight() },
                                        isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                        shortcutKeyText, icon, textColour);
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont().boldened());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text sits on the bottom of the upper four fifths: in a header 20 px high it ends at 16.
    // It starts 12 px from the left and stops 4 px before the right edge.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);

    g.setColour (juce::Colour (0xffd3d3d3));
    // The line stops 1 px short of both ends, so an area of 2 px or less has no room for it.
    if (area.getWidth() > 2)
        g.drawHorizontalLine (area.getY(), (float) area.getX() + 1.0f, (float) (area.getX() + area.getWidth() - 1));
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return juce::Font (14.0f, juce::Font::plain);
}

void LookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                        int standardMenuItemHeight, int& idealWidth,
                                                        int& idealHeight, const juce::PopupMenu::Options&)
{
    if (isSeparator)
        idealWidth = 50;
    else
    {
        auto font = getPopupMenuFont();
        // A standard height of zero or less means that none is set. The font then decides: 14 *
        // 1.3 = 18.2, rounded to 18.
        const auto h = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
        // The font may take at most the height divided by 1.3. For 18 that is about 13.8, so even
        // the fallback height shrinks the 14 px font a little before the text is measured.
        if (font.getHeight() > (float) h / 1.3f)
            font.setHeight ((float) h / 1.3f);
        // One item height is added on each side of the text. A text of 60.2 px with h 18 gives 61
        // + 36 = 97, and 137 after the 40 added below; a separator ends at 90.
        idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * h;
    }

    // Every item is 20 high and every separator 8, whatever the standard height.
    idealWidth += 40;
    idealHeight = isSeparator ? 8 : 20;
}

juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // The options alone decide. Without a parent component in them this is null, and the menu
    // opens as a window of its own.
    return options.getParentComponent();
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                int buttonW, int buttonH, juce::ComboBox& box)
{
    auto colour = box.findColour (juce::ComboBox::backgroundColourId);
    // Dimming and darkening can both apply here, unlike the hover outline below, which needs an
    // enabled box.
    if (! box.isEnabled())
        colour = colour.withAlpha ((juce::uint8) 0x99);
    if (isButtonDown)
        colour = colour.darker (0.4f);

    const auto shape = makeButtonShape ((float) width, (float) height, (float) getDefaultCornerRadius(), 0);
    g.setGradientFill (topGradient (colour, gradientAmount, height));
    g.fillPath (shape);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.strokePath (shape, juce::PathStrokeType (box.isMouseOverOrDragging() && box.isEnabled() ? 1.0f : 0.7f));

    drawComboBoxArrows (g, juce::Rectangle<int> (buttonX, buttonY, buttonW, buttonH).toFloat(),
                        box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
}

// The combo box takes ownership of the returned label. With no border of its own, the label's text
// position is left to positionComboBoxText.
juce::Label* LookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    auto* label = new juce::Label ({}, {});
    label->setBorderSize (juce::BorderSize<int> (0));
    return label;
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setFont (getComboBoxFont (box));
    const auto fh = juce::roundToInt (label.getFont().getHeight());
    const auto w = box.getWidth();
    // For a box of 100 x 24 and a font 15 px high this gives x 6, y 2, width 100 - 10 - 10 - 2 =
    // 78 and height 20, which leaves 16 px on the right for the arrow. The width reaches 0 at a
    // box width of 22, and the clamp holds it there for narrower boxes.
    label.setBounds (6, (box.getHeight() - fh - 5) / 2, juce::jmax (w - 10 - juce::jmin (w - 10, 10) - 2, 0),
                     juce::jmax (fh + 5, 0));
}

//==============================================================================
LookAndFeel::KnobLayout LookAndFeel::getKnobLayout (int W, int H)
{
    KnobLayout layout;

    // 19 is the name row of 16 px plus a gap of 3, so the width is compared with the height left
    // for the knob. A slider of 120 x 60 gives 120 / 41, about 2.9, and takes the side-by-side
    // layout; one of 60 x 79 gives 1.0 and is stacked.
    if ((double) W / (double) (H - 19) > 2.4)
    {
        // Name and value in two rows right of a square knob.
        const int side = juce::jmax (H, 0);
        const int c = juce::jmin (W, side + 6);
        layout.knob = { 3, 0, side, side };
        // 35 is two rows of 16 px with 3 between them, centred as a block. For 120 x 60 the knob
        // is 60 px wide at x 3, the rows start at x 66 with a width of 54, and their tops are at
        // 12 and 31.
        layout.nameRow = { c, (H - 35) / 2, W - c, 16 };
        layout.valueBox = { c, (H - 35) / 2 + 19, W - c, 16 };
        return layout;
    }

    // Stacked layout, with the knob under the name. e is the knob's width, and t is what remains
    // above a centred knob once the name row is taken off. If t is negative, the knob loses that
    // much height: for 60 x 79, e is 58, t is 10 - 19 = -9 and f is 49.
    const int e = juce::jmin (H, W) - 2;
    const int kx = (W - e) / 2;
    const int t = (H - e) / 2 - 19;
    const int f = t < 0 ? e + t : e;

    layout.nameRow = { 0, 0, W, 16 };
    layout.knob = { kx, 19, e, f };

    const int g = layout.nameRow.getUnion (layout.knob).getHeight();
    // Moves name and knob together to the middle of any height left over. For 60 x 79 they reach
    // down to 19 + 49 = 68, so both move down by (79 - 68) / 2 = 5.
    if (g < H)
    {
        const int dy = (H - g) / 2;
        layout.nameRow.translate (0, dy);
        layout.knob.translate (0, dy);
    }

    // The value box lies over the knob's middle and is 26 px narrower than the knob, but at least
    // 55 wide: e 100 gives 74, while e 58 gives 55. On a knob narrower than 55 it sticks out on
    // both sides. It must be placed after the move above, because it is positioned from the knob.
    const int bw = juce::jmax (juce::jmax (e - 18, 0) - 8, 55);
    layout.valueBox = { layout.knob.getX() + (e - bw) / 2, layout.knob.getY() + (f - 16) / 2, bw, 16 };
    return layout;
}

juce::Slider::SliderLayout LookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto layout = getKnobLayout (slider.getWidth(), slider.getHeight());
    juce::Slider::SliderLayout result;
    // The framework passes the size of these bounds to drawRotarySlider as its width and height.
    result.sliderBounds = layout.knob;
    result.textBoxBounds = layout.valueBox;
    return result;
}

// Shows the name without its soft hyphens if it fits the row, else the part before the first one
// with a dot. "Reso", a soft hyphen and "nance" show as "Resonance" or "Reso.". A name without a
// soft hyphen, or with one only at its start, is not shortened, and the short form is not measured
// again.
juce::String LookAndFeel::fitKnobName (const juce::String& name, const juce::Font& font, int rowWidth)
{
    const juce::String hyphen = juce::String::charToString ((juce::juce_wchar) softHyphen);
    auto shown = name.removeCharacters (hyphen);
    const auto firstHyphen = name.indexOfChar ((juce::juce_wchar) softHyphen);

    if ((float) rowWidth < std::ceil (font.getStringWidthFloat (shown)) && firstHyphen > 0)
        shown = name.substring (0, firstHyphen).removeCharacters (hyphen) + ".";

    return shown;
}

// Paints the knob together with its name and value. The x and y passed in are ignored, since the
// position comes from getKnobLayout in the slider's own coordinates; width and height only set the
// diameter.
void LookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                    float startAngle, float endAngle, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    auto track = slider.findColour (RotarySliderInactiveFillColourId);
    if (! enabled)
    {
        // Without saturation both colours turn grey, so a disabled knob loses its accent whatever
        // colours were set.
        fill = fill.withSaturation (0.0f).darker (0.4f);
        track = track.withSaturation (0.0f).contrasting (0.2f);
    }

    const auto layout = getKnobLayout (slider.getWidth(), slider.getHeight());
    const auto& k = layout.knob;

    // d is the diameter of the ring's outer circle, L its radius and ri the radius of the knob's
    // body. ri is half the body's span, but at least 8 and at least 0.7 of L. With d 56, L is 28
    // and half the span is 19, below 19.6, so ri becomes 19.6; with d 80 it stays at 31 of 40.
    const int d = juce::jmin (width, height) - 2;
    const float L = (float) d * 0.5f;
    const float bodySpan = (float) juce::jmax (d - 18, 0);
    float ri = juce::jmax (8.0f, bodySpan * 0.5f);
    if (ri / L < 0.7f)
        ri = L * 0.7f;

    // d follows the shorter side, so the circle is centred along the longer one. A knob area of 58
    // x 49 gives d 47 and moves the circle 5 px to the right and 1 px down.
    const int ax = k.getX() + (k.getWidth() - d) / 2;
    const int ay = k.getY() + (k.getHeight() - d) / 2;
    const float cx = (float) ax + L, cy = (float) ay + L;
    const float lx = (float) (k.getX() + k.getWidth() / 2), ly = (float) (k.getY() + k.getHeight() / 2);

    const float range = endAngle - startAngle;
    // A position below 0 is clamped, which leaves the value arc empty instead of letting it run
    // backwards from the start.
    float valueStart = startAngle, valueEnd = startAngle + juce::jmax (sliderPos, 0.0f) * range;
    // With this property the filled part spans from its value to the current one, the lower of the
    // two first. A point half way along and a slider at 0.2 fill the range from 0.2 to 0.5.
    if (const auto* bipolar = slider.getProperties().getVarPointer ("BipolarPoint"))
    {
        const auto p = (float) slider.valueToProportionOfLength ((double) *bipolar);
        valueStart = startAngle + juce::jmin (sliderPos, p) * range;
        valueEnd = startAngle + juce::jmax (sliderPos, p) * range;
    }

    if (L < 12.0f)
    {
        // Small knobs show only the two arcs.
        if (L - 2.0f > 0.0f)
        {
            juce::Path arc;
            // The radius is 2 px smaller so that the value arc's stroke, 1.5 px to each side,
            // stays inside the circle of radius L.
            arc.addCentredArc (cx, cy, L - 2.0f, L - 2.0f, 0.0f, startAngle, endAngle, true);
            g.setColour (track);
            g.strokePath (arc, juce::PathStrokeType (2.0f));

            juce::Path value;
            value.addCentredArc (cx, cy, L - 2.0f, L - 2.0f, 0.0f, valueStart, valueEnd, true);
            g.setColour (fill);
            g.strokePath (value, juce::PathStrokeType (3.0f));
        }
    }
    else
    {
        juce::Path trackShape;
        trackShape.addCentredArc (cx, cy, L, L, 0.0f, startAngle, endAngle, true);
        trackShape.lineTo (pointOnCircle (lx, ly, ri, endAngle));
        trackShape.addCentredArc (cx, cy, ri, ri, 0.0f, endAngle, endAngle + juce::MathConstants<float>::twoPi / range, false);
        trackShape.lineTo (pointOnCircle (lx, ly, L, startAngle));
        trackShape.closeSubPath();
        g.setColour (track);
        g.fillPath (trackShape);

        // The filled ring segment: along the inner circle to the end angle, out to the outer
        // circle, back along it and in again. The second arc is added with false so that it
        // continues the outline instead of starting a new one.
        juce::Path sector;
        sector.addCentredArc (cx, cy, ri, ri, 0.0f, valueStart, valueEnd, true);
        sector.lineTo (pointOnCircle (cx, cy, L, valueEnd));
        sector.addCentredArc (cx, cy, L, L, 0.0f, valueEnd, valueStart, false);
        sector.lineTo (pointOnCircle (cx, cy, ri, valueStart));
        g.setColour (fill);
        g.fillPath (sector);

        // 9 px on each side make up the 18 taken off for bodySpan. The span sets the body's centre
        // and its gradient, while the circle is drawn with ri, which can be larger than half the
        // span.
        const float bodyX = (float) ax + 9.0f, bodyY = (float) ay + 9.0f;
        const float bodyCx = bodyX + bodySpan * 0.5f - 0.5f, bodyCy = bodyY + bodySpan * 0.5f - 0.5f;
        const auto buttonColour = slider.findColour (juce::TextButton::buttonColourId);
        juce::Path body;
        body.addEllipse (bodyCx - ri, bodyCy - ri, 2.0f * ri, 2.0f * ri);
        g.setGradientFill (juce::ColourGradient::vertical (buttonColour.brighter (gradientAmount), bodyY, buttonColour, bodyY + bodySpan));
        g.fillPath (body);

        g.setColour (slider.findColour (enabled ? RotarySliderInnerOutlineColourId : RotarySliderInnerOutlineDisabledColourId));
        g.strokePath (body, juce::PathStrokeType (1.0f));

        const auto pointerAngle = startAngle + sliderPos * range;
        // A mark of 5 px at the body's rim, in the outline colour set just above, shows the
        // current position.
        g.drawLine ({ pointOnCircle (lx, ly, ri - 5.0f, pointerAngle), pointOnCircle (lx, ly, ri, pointerAngle) }, 1.0f);

        g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
        // Stroked after the value and the body, so that neither covers the ring's outline.
        g.strokePath (trackShape, juce::PathStrokeType (slider.isMouseOverOrDragging() && enabled ? 1.0f : 0.7f));
    }

    auto font = g.getCurrentFont();
    font.setHeight (12.0f);
    g.setFont (font);
    // Only the side-by-side layout has its value box beyond the knob's right edge (63 against 66
    // for 120 x 60), so only there are the texts left-aligned.
    const auto justification = k.getRight() < layout.valueBox.getX() ? juce::Justification::centredLeft
                                                                      : juce::Justification::centred;

    g.setColour (juce::Colour (0xff808080));
    g.drawText (slider.getTextFromValue (slider.getValue()), layout.valueBox, justification, true);

    // Read from the look-and-feel and not from the slider, so a label colour set on one slider
    // does not change its name.
    g.setColour (findColour (juce::Label::textColourId));
    // The last argument turns the framework's ellipsis off, because fitKnobName has already
    // shortened the name.
    g.drawText (fitKnobName (slider.getName(), font, layout.nameRow.getWidth()), layout.nameRow, justification, false);
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Names the framework's V2 version directly, passing over whatever a class in between
    // provides. The slider takes ownership of the returned label.
    auto* label = juce::LookAndFeel_V2::createSliderTextBox (slider);
    SliderLabelListener::attach (slider, *label);
    return label;
}

//==============================================================================
juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (tipText, juce::Font (13.0f, juce::Font::bold), juce::Colours::black);
    juce::TextLayout layout;
    // Balancing avoids a long line followed by a very short one; no line gets wider than 400 px.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);

    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);
    // The tip opens towards the middle of the area. In one from 0 to 1000, a pointer at x 800 puts
    // a tip of 100 px at 688, left of it, and a pointer at 200 puts it at 224. The final
    // constrainedWithin moves a tip that would still cross an edge back inside.
    const auto x = parentArea.getCentreX() < screenPos.x ? screenPos.x - w - 12 : screenPos.x + 24;
    const auto y = parentArea.getCentreY() < screenPos.y ? screenPos.y - h - 6 : screenPos.y + 6;
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (1, 1, width - 2, height - 2, 1);

    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, juce::Font(), findColour (juce::TooltipWindow::textColourId));
    juce::TextLayout layout;
    // The wrapping width matches the margins of 3 px per side used for drawing below.
    layout.createLayout (s, (float) (width - 6));
    layout.draw (g, juce::Rectangle<int> (3, 3, width - 6, height - 6).toFloat());
}
