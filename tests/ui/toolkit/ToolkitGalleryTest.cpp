/*
 * Renders the toolkit's widgets and overlays to PNG files, in the dark and the light scheme, so
 * that they can be judged by eye. The first test lays out one panel of widgets, switches the
 * scheme on its look-and-feel, and saves snapshots at single and double scale after checking their
 * width and background. The second switches the scheme through the fake desktop and saves a banner
 * over an alert, then the about box. In both, the look-and-feel has to outlive the components that
 * draw with it.
 */
#include "ui/toolkit/ColourStripButton.h"
#include "ui/toolkit/ComboBox.h"
#include "ui/toolkit/DrawableButton.h"
#include "ui/toolkit/DrawableWaitAnimation.h"
#include "ui/toolkit/IconLoader.h"
#include "ui/toolkit/Label.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/ProgressBar.h"
#include "ui/toolkit/TextButton.h"

#include "ToolkitFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

// Every toolkit widget in one panel, for a reviewer to look at in both schemes.
class Gallery final : public juce::Component
{
public:
    // Keeps a reference, so the look-and-feel must outlive the panel. The members are already
    // built when the body runs, so the look-and-feel change it sets off can reach the editor.
    explicit Gallery (LookAndFeel& laf) : lf (laf)
    {
        setLookAndFeel (&lf);

        plain.setButtonText ("Save Kit");
        toggledOn.setButtonText ("Toggled");
        toggledOn.setToggleState (true, juce::dontSendNotification);
        disabled.setButtonText ("Disabled");
        disabled.setEnabled (false);
        left.setButtonText ("Left");
        // The two buttons share the edge at x = 400, so each is told which side is joined.
        left.setConnectedEdges (juce::Button::ConnectedOnRight);
        right.setButtonText ("Right");
        right.setConnectedEdges (juce::Button::ConnectedOnLeft);

        tick.setToggleState (true, juce::dontSendNotification);
        radioA.setRadioGroupId (1);
        // Sharing a non-zero group id makes sibling buttons exclusive, so only one of the two can
        // be on.
        radioB.setRadioGroupId (1);
        radioA.setToggleState (true, juce::dontSendNotification);

        editor.setText ("Kit name");
        box.addItem ("Verir 808", 1);
        box.addItem ("Other", 2);
        box.setSelectedId (1, juce::dontSendNotification);
        label.setText ("A label", juce::dontSendNotification);

        mute.setButtonText ("Mute");
        mute.setLit (true);
        solo.setButtonText ("Solo");
        solo.setToggleState (true, juce::dontSendNotification);
        mode.setButtonText ("Mode");

        determinate.setProgress (0.6);
        determinate.setTextToDisplay ("Exporting");
        // Lies outside the range 0 to 1, for the bar that has no known progress to show.
        indeterminate.setProgress (-1.0);

        // Puts a soft hyphen (U+00AD) inside the word, for a name drawn in a knob only 60 pixels
        // wide. It is built from its code because the character is normally invisible in source
        // text.
        const juce::String compression = juce::String ("Com") + juce::String::charToString ((juce::juce_wchar) 0xad) + "pression";
        setUpKnob (wide, "Volume", 0.7);
        setUpKnob (square, "Tuning", 0.5);
        square.getProperties().set ("BipolarPoint", 0.5);
        // Replaces the 0.5 given by setUpKnob, so that the value differs from the BipolarPoint
        // property.
        square.setValue (0.8);
        setUpKnob (narrowName, compression, 0.3);
        setUpKnob (small, "Pan", 0.4);
        setUpKnob (disabledKnob, "Tone", 0.6);
        disabledKnob.setEnabled (false);
        linear.setSliderStyle (juce::Slider::LinearHorizontal);
        linear.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // No range is set here, so 4.0 falls within the slider's default of 0 to 10.
        linear.setValue (4.0);

        // The last argument hands the new component to the tabs, which delete it.
        tabs.addTab ("Pads", juce::Colour (0xff3a3a3a), new juce::Component(), true);
        tabs.addTab ("Browser", juce::Colour (0xff2a2a2a), new juce::Component(), true);

        icon.setIconName ("Mute.svg");
        icon.setTinted();
        iconOn.setIconName ("Solo.svg");
        iconOn.setTinted();
        iconOn.setToggleState (true, juce::dontSendNotification);
        options.setIconName ("EllipsisVertical.svg");
        options.setTinted();
        options.setDropDown();
        // Has to come before setImages below, because the button keeps its own copy of the
        // drawable it is given.
        wait.replaceColour (juce::Colours::black, juce::Colours::grey);

        // The type is spelled out because the widgets have different classes and a braced list of
        // their addresses would have no common type to deduce. The panel does not own them; they
        // are its members.
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &plain, &toggledOn, &disabled, &left, &right, &tick, &untick, &radioA, &radioB, &editor, &box, &label,
                 &mute, &solo, &mode, &determinate, &indeterminate, &wide, &square, &narrowName, &small, &disabledKnob,
                 &linear, &tabs, &icon, &iconOn, &options })
            addAndMakeVisible (c);
        addAndMakeVisible (waitHolder);
        waitHolder.setImages (&wait);

        // Comes last because it triggers resized, which places all the children. The test relies
        // on the width of 560.
        setSize (560, 430);
    }

    // Detaches the look-and-feel before the base class and the members are destroyed, since the
    // framework expects none to be in use when it is deleted.
    ~Gallery() override { setLookAndFeel (nullptr); }

    // Runs on each scheme change, through sendLookAndFeelChange in the test.
    void lookAndFeelChanged() override
    {
        // The framework editor keeps the colour its text had when it was typed.
        editor.applyColourToAllText (findColour (juce::TextEditor::textColourId));
    }

    // A fixed layout in rows. The children end at y = 300, which leaves the strip below free for
    // the menu and tooltip that paint draws directly.
    void resized() override
    {
        plain.setBounds (10, 10, 100, 30);
        toggledOn.setBounds (120, 10, 100, 30);
        disabled.setBounds (230, 10, 100, 30);
        left.setBounds (340, 10, 60, 30);
        right.setBounds (400, 10, 60, 30);

        tick.setBounds (10, 50, 140, 24);
        untick.setBounds (150, 50, 110, 24);
        radioA.setBounds (270, 50, 80, 24);
        radioB.setBounds (350, 50, 80, 24);

        editor.setBounds (10, 84, 150, 24);
        box.setBounds (170, 84, 150, 24);
        label.setBounds (330, 84, 100, 24);

        mute.setBounds (10, 118, 60, 24);
        solo.setBounds (80, 118, 60, 24);
        mode.setBounds (150, 118, 60, 24);
        determinate.setBounds (220, 118, 160, 24);
        indeterminate.setBounds (390, 118, 160, 24);

        // The knobs differ in shape on purpose: wide, square, narrow and only 20 pixels across, so
        // that each proportion can be seen.
        wide.setBounds (10, 152, 200, 40);
        square.setBounds (220, 152, 80, 80);
        narrowName.setBounds (310, 152, 60, 80);
        small.setBounds (380, 152, 20, 20);
        disabledKnob.setBounds (410, 152, 80, 80);
        linear.setBounds (10, 200, 200, 24);

        tabs.setBounds (10, 240, 250, 60);
        icon.setBounds (270, 240, 30, 30);
        iconOn.setBounds (310, 240, 30, 30);
        options.setBounds (350, 240, 40, 30);
        waitHolder.setBounds (400, 240, 30, 30);
    }

    // Calls the look-and-feel's menu and tooltip methods directly, so both appear in the snapshot
    // without opening windows of their own.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));

        // A popup menu, drawn item by item as the menu window does.
        const juce::Rectangle<int> menu (10, 310, 200, 110);
        g.setColour (findColour (juce::PopupMenu::backgroundColourId));
        g.fillRect (menu);
        lf.drawPopupMenuSectionHeader (g, { menu.getX(), menu.getY() + 2, menu.getWidth(), 22 }, "Kits");
        // The flags are separator, active, highlighted, ticked and sub-menu, in that order, so
        // this row is active, highlighted and ticked.
        lf.drawPopupMenuItem (g, { menu.getX(), menu.getY() + 24, menu.getWidth(), 20 }, false, true, true, true, false, "Highlighted", "Ctrl+S", nullptr, nullptr);
        lf.drawPopupMenuItem (g, { menu.getX(), menu.getY() + 44, menu.getWidth(), 20 }, false, true, false, false, true, "Sub-menu", {}, nullptr, nullptr);
        // A separator only 8 pixels high. The rows stack without gaps: this one runs from 64 to 72
        // below the menu's top, and the next starts at 72.
        lf.drawPopupMenuItem (g, { menu.getX(), menu.getY() + 64, menu.getWidth(), 8 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        lf.drawPopupMenuItem (g, { menu.getX(), menu.getY() + 72, menu.getWidth(), 20 }, false, false, false, true, false, "Inactive", {}, nullptr, nullptr);

        // A tooltip.
        const juce::Rectangle<int> tip (230, 310, 180, 40);
        // Undoes the clip and the origin below when paint returns.
        juce::Graphics::ScopedSaveState state (g);
        // The clip must be set before the origin moves, since tip is given in the panel's
        // coordinates.
        g.reduceClipRegion (tip);
        // The tooltip is drawn from (0, 0) with only a width and height, so the origin has to move
        // to its corner.
        g.setOrigin (tip.getPosition());
        lf.drawTooltip (g, "Reload Vantor in a stereo channel to use pan", tip.getWidth(), tip.getHeight());
    }

private:
    // The range is set before the value, because a slider limits its value to the range in force.
    void setUpKnob (juce::Slider& s, const juce::String& name, double value)
    {
        s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.setRange (0.0, 1.0);
        s.setValue (value);
        s.setNumDecimalPlacesToDisplay (2);
        s.setName (name);
    }

    LookAndFeel& lf;
    TextButton plain, toggledOn, disabled, left, right;
    juce::ToggleButton tick { "Collect samples" }, untick { "Show alerts" }, radioA { "Grid" }, radioB { "Row" };
    juce::TextEditor editor;
    ComboBox box { "Kits" };
    Label label;
    ColourStripButton mute, solo, mode;
    ProgressBar determinate, indeterminate;
    juce::Slider wide, square, narrowName, small, disabledKnob;
    juce::Slider linear { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    DrawableButton icon { "Mute" }, iconOn { "Solo" }, options { "Options" };
    DrawableWaitAnimation wait;
    juce::DrawableButton waitHolder { "Wait", juce::DrawableButton::ImageFitted };
};

TEST (ToolkitGallery, RendersEveryWidgetInBothSchemes)
{
    vantor::test::ScopedFakeDesktop desktop (true);
    // Keeps the shared icon loader alive for the whole test, rather than only while some widget
    // holds it.
    juce::SharedResourcePointer<IconLoader> icons;
    LookAndFeel lf;
    // Declared after the look-and-feel, so it is destroyed first.
    Gallery gallery (lf);

    for (const bool dark : { true, false })
    {
        lf.setColourScheme (dark);
        // Tells the whole tree of components to take up the new colours; changing the scheme does
        // not by itself go through the panel.
        gallery.sendLookAndFeelChange();
        // The progress bars show their values once their own timer has run.
        vantor::test::pumpFor (200);

        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, scale);
            // At double scale the image is 1120 pixels wide. A fatal check, so that no pixel is
            // read from an image of the wrong size.
            ASSERT_EQ (image.getWidth(), juce::roundToInt (560 * scale));

            // The background is the scheme's window colour.
            EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), dark ? 0xff1c1c1eu : 0xffe0e0e0u);

            const auto name = juce::String ("toolkit-gallery-") + (dark ? "dark" : "light") + (scale > 1.0f ? "@2x" : "") + ".png";
            const auto file = juce::File (VANTOR_BUILD_DIR).getChildFile (name);
            // An output stream on an existing file writes at its end, so a picture from an earlier
            // run has to go first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
    }
}

} // namespace

#include "ui/toolkit/AboutDialog.h"
#include "ui/toolkit/AlertComponent.h"
#include "ui/toolkit/OverlayAlert.h"
#include "ui/toolkit/OverlayModalDialog.h"

#include "TestOverlayHost.h"
#include "support/ScreenshotFile.h"

using vantor::test::writePng;

namespace
{

// A banner over an alert, and the about box, in a host the size of the editor's grid layout.
TEST (ToolkitGallery, RendersBannerAlertAndAboutBoxInBothSchemes)
{
    // Declared before the look-and-feel, so the fake desktop is in place when that is built and
    // still there when it is destroyed.
    vantor::test::ScopedFakeDesktop desktop (true);
    juce::SharedResourcePointer<IconLoader> icons;
    LookAndFeel lf;
    // The hosts are given no look-and-feel of their own, so they and the overlays inside them find
    // this one as the default.
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);
    vantor::test::ScopedTempFolder folder;
    juce::PropertiesFile settings (folder / "Vantor.settings", juce::PropertiesFile::Options());

    for (const bool dark : { true, false })
    {
        // Changes the scheme by notifying the desktop's listeners, not by calling setColourScheme
        // as the first test does.
        desktop.desktop.switchTo (dark);
        const juce::String scheme = dark ? "dark" : "light";

        {
            vantor::test::TestOverlayHost host;
            // Text field and buttons are added first, because ownership then moves into the dialog
            // and on to the host, leaving this pointer empty.
            auto alert = std::make_unique<AlertComponent> ("Add to user kits", "Name your kit:");
            alert->addTextEditor ("Verir 808", "Kit name");
            alert->addButton ("Add", {});
            alert->setDismissButtonText ("Cancel");
            host.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (alert)));

            // Holds on to the host it is shown in, so it is declared after it and destroyed before
            // it.
            OverlayAlert banner ("The kit was saved to your user kits.", host);
            banner.addComponent (std::make_shared<juce::TextButton> ("Undo"));
            banner.show();
            // Sent once the dialog and banner are in the tree, so that they are reached too.
            host.sendLookAndFeelChange();

            for (const float scale : { 1.0f, 2.0f })
                writePng (host.createComponentSnapshot (host.getLocalBounds(), true, scale),
                          "toolkit-alert-" + scheme + (scale > 1.0f ? "@2x" : "") + ".png");
        }
        {
            // A fresh host in its own scope, so nothing of the alert or banner can show behind the
            // about box.
            vantor::test::TestOverlayHost host;
            host.showModalDialog (std::make_unique<OverlayModalDialog> (std::make_unique<AboutDialog> (settings, true)));
            host.sendLookAndFeelChange();
            writePng (host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f), "toolkit-about-" + scheme + ".png");
        }
        // Both hosts are gone by now; this gives work they left pending time to run before the
        // scheme changes again.
        vantor::test::pumpFor (20);
    }
    // The default must be cleared while the look-and-feel still exists, since it is a local of
    // this test.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

} // namespace
