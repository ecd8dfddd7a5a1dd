/*
 * Drives the toolkit's widgets with synthetic mouse events and direct calls, and checks which
 * signals they send, in what order, and what they paint. The shared fixture sets up a fake desktop
 * and makes a toolkit LookAndFeel the default before a test builds its widgets. Handlers connected
 * to the signals count calls or append to a list, which the test compares with the expected
 * sequence. Painting is captured as recorded operations rather than pixels. Where a result arrives
 * through the message loop, the test pumps that loop before it looks.
 */
#include "ui/toolkit/ColourIds.h"
#include "ui/toolkit/ColourStripButton.h"
#include "ui/toolkit/ComboBox.h"
#include "ui/toolkit/DismissListener.h"
#include "ui/toolkit/Label.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/ProgressBar.h"
#include "ui/toolkit/SliderLabelListener.h"
#include "ui/toolkit/TextButton.h"
#include "ui/toolkit/ValueSignaler.h"

#include "RecordingContext.h"
#include "ToolkitFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::MouseWindow;
using vantor::test::RecordingContext;
using vantor::test::ScopedFakeDesktop;

struct Widgets : ::testing::Test
{
    ScopedFakeDesktop desktop { true };
    LookAndFeel lf;
    Widgets() { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    // The body runs before the members are destroyed, so JUCE drops its pointer to lf while lf
    // still exists.
    ~Widgets() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

TEST_F (Widgets, ClassNames)
{
    Label label;
    TextButton button;
    ComboBox box;
    ColourStripButton strip;
    ProgressBar bar;
    ValueSignaler signaler;
    // Declared after label, so it is destroyed before the component it was given.
    DismissListener dismiss (label, 0);
    EXPECT_EQ (label.getTypeName(), "Label");
    EXPECT_EQ (button.getTypeName(), "TextButton");
    EXPECT_EQ (box.getTypeName(), "ComboBox");
    EXPECT_EQ (strip.getTypeName(), "ColourStripButton");
    EXPECT_EQ (bar.getTypeName(), "ProgressBar");
    EXPECT_EQ (signaler.getTypeName(), "ValueSignaler");
    EXPECT_EQ (dismiss.getTypeName(), "DismissListener");
    EXPECT_EQ (label.getBorderSize(), juce::BorderSize<int> (0));
    EXPECT_EQ (bar.getProgress(), 0.0);
}

TEST_F (Widgets, LabelTextClickedOnlyOnTheText)
{
    MouseWindow window;
    Label label ("Kick");
    label.setJustificationType (juce::Justification::centredRight);
    window.add (label, { 0, 0, 100, 20 });

    // The text rectangle sits at the right, as wide as the text in the label's font.
    const int textWidth = label.getTextWidth();
    // The width is rounded up to whole pixels, so a text of 20.3 px counts as 21 and its last
    // partial column still belongs to it.
    EXPECT_EQ (textWidth, (int) std::ceil (juce::Font (12.0f).getStringWidthFloat ("Kick")));
    ASSERT_GT (textWidth, 5);

    int clicks = 0, presses = 0;
    label.textClicked.connect ([&] { ++clicks; });
    label.pressed.connect ([&] { ++presses; });

    // The label has no border, so right-aligned text starts at 100 minus its width. With a width
    // of 22 the loop tries 77 (just left of the text), 78 (its first column) and 99 (the label's
    // last column).
    const int firstOnText = 100 - textWidth;
    for (const int x : { firstOnText - 1, firstOnText, 99 })
    {
        clicks = 0;
        window.click ({ x, 10 });
        EXPECT_EQ (clicks, x >= firstOnText ? 1 : 0) << x;
    }
    // Unlike clicks, presses is not reset in the loop: the click beside the text counts as a press
    // too.
    EXPECT_EQ (presses, 3);

    // An empty label never reports a text click, but still a press.
    label.setText ({}, juce::dontSendNotification);
    clicks = presses = 0;
    window.click ({ 50, 10 });
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (presses, 1);
}

TEST_F (Widgets, SingleClickEditableLabel)
{
    MouseWindow window;
    Label label ("Snare");
    label.setJustificationType (juce::Justification::centredLeft);
    // Editing starts on a single click, not on a double click.
    label.setEditable (true, false);
    window.add (label, { 0, 0, 100, 20 });

    int clicks = 0, presses = 0, hidden = 0;
    juce::StringArray texts;
    label.textClicked.connect ([&] { ++clicks; });
    label.pressed.connect ([&] { ++presses; });
    label.editorHidden.connect ([&] { ++hidden; });
    label.textChanged.connect ([&] (juce::String t) { texts.add (t); });

    window.move ({ 5, 10 });
    // Down and up are sent apart to show the timing: nothing is reported on the press, and the
    // text click and the editor both come with the release.
    window.down ({ 5, 10 });
    EXPECT_EQ (presses, 0);
    EXPECT_EQ (clicks, 0);
    window.up ({ 5, 10 });
    EXPECT_EQ (clicks, 1);
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);

    // The editor changes without a notification of its own, so the one entry in texts must come
    // from hideEditor, where false means keep what was typed.
    label.getCurrentTextEditor()->setText ("Rim", false);
    label.hideEditor (false);
    EXPECT_EQ (hidden, 1);
    EXPECT_EQ (texts, juce::StringArray { "Rim" });
}

TEST_F (Widgets, ComboBoxSignalOrder)
{
    ComboBox box ("Kits");
    // The ids 5 and 9 differ from the indices 0 and 1, so a signal that mixed the two up would
    // show.
    box.addItem ("One", 5);
    box.addItem ("Two", 9);

    std::vector<juce::String> order;
    box.textChanged.connect ([&] (juce::String t) { order.push_back ("text " + t); });
    box.changed.connect ([&] { order.push_back ("changed"); });
    box.selectedIndexChanged.connect ([&] (int i) { order.push_back ("index " + juce::String (i)); });
    box.selectedIdChanged.connect ([&] (int id) { order.push_back ("id " + juce::String (id)); });

    // Synchronous notification runs the handlers inside the call, so order is complete on the next
    // line without pumping messages.
    box.setSelectedId (9, juce::sendNotificationSync);
    EXPECT_EQ (order, (std::vector<juce::String> { "text Two", "changed", "index 1", "id 9" }));

    order.clear();
    // The text matches no item, so there is no new selection to report and the index and id
    // signals stay silent.
    box.setText ("Custom", juce::sendNotificationSync);
    EXPECT_EQ (order, (std::vector<juce::String> { "text Custom", "changed" }));
}

TEST_F (Widgets, ButtonDeletedByItsClickHandler)
{
    MouseWindow window;
    // A raw pointer because the click handler deletes the button; a smart pointer here would
    // delete it a second time.
    auto* button = new TextButton ("Delete", {});
    // Toggling is on so that a toggled signal would be due after clicked; it must not be sent once
    // the button is gone.
    button->setClickingTogglesState (true);
    window.add (*button, { 10, 10, 80, 24 });

    int toggles = 0;
    bool deleted = false;
    button->toggled.connect ([&] (bool) { ++toggles; });
    button->clicked.connect ([&] {
        // Set before the delete, since the button and its signals no longer exist afterwards.
        deleted = true;
        delete button;
    });

    window.click ({ 20, 20 });
    EXPECT_TRUE (deleted);
    EXPECT_EQ (toggles, 0);

    // A surviving toggle button reports its new state after the click.
    TextButton keeper ("Keep", {});
    keeper.setClickingTogglesState (true);
    window.add (keeper, { 10, 40, 80, 24 });
    std::vector<juce::String> order;
    keeper.clicked.connect ([&] { order.push_back ("clicked"); });
    keeper.toggled.connect ([&] (bool on) { order.push_back (on ? "on" : "off"); });
    int entered = 0, exited = 0;
    keeper.onMouseEnter = [&] { ++entered; };
    keeper.onMouseExit = [&] { ++exited; };
    window.click ({ 20, 50 });
    // The point lies outside the button, which spans x 10 to 90 and y 40 to 64, so this move
    // causes the one exit.
    window.move ({ 200, 150 });
    EXPECT_EQ (order, (std::vector<juce::String> { "clicked", "on" }));
    EXPECT_EQ (entered, 1);
    EXPECT_EQ (exited, 1);
}

TEST_F (Widgets, ColourStripButtonPainting)
{
    ColourStripButton button;
    button.setButtonText ("Mute");
    // A height of 2 is less than the 3 px strip expected at full size further down, so the strip
    // has to shrink to fit.
    button.setSize (60, 2);
    button.setEnabled (false);

    RecordingContext context;
    juce::Graphics g (context);
    button.paintButton (g, false, false);
    auto rects = context.ofKind (RecordingContext::Kind::rect);
    ASSERT_EQ (rects.size(), 1u);
    // The strip covers the whole 2 px.
    EXPECT_EQ (rects[0].bounds, juce::Rectangle<float> (0, 0, 60, 2));
    EXPECT_EQ (rects[0].colour().getARGB(), 0xff222222u);
    const auto glyphs = context.ofKind (RecordingContext::Kind::glyph);
    ASSERT_FALSE (glyphs.empty());
    EXPECT_EQ (glyphs[0].colour().getARGB(), 0x99ccccccu);

    button.setSize (60, 24);
    button.setLit (true);
    button.setToggleState (true, juce::dontSendNotification);
    // Without this the rectangle of the first paint would still be in the list and the count would
    // be 2.
    context.ops.clear();
    button.paintButton (g, false, false);
    rects = context.ofKind (RecordingContext::Kind::rect);
    ASSERT_EQ (rects.size(), 1u);
    // The strip sits at the bottom edge: 24 - 3 = 21.
    EXPECT_EQ (rects[0].bounds, juce::Rectangle<float> (0, 21, 60, 3));
    EXPECT_EQ (rects[0].colour().getARGB(), 0xff0e0e0eu);
    // The button is still disabled, yet a lit and toggled one is expected to draw opaque, bold
    // text instead of the translucent text above.
    EXPECT_EQ (context.ofKind (RecordingContext::Kind::glyph)[0].colour().getARGB(), 0xff0079ffu);
    EXPECT_TRUE (context.ofKind (RecordingContext::Kind::glyph)[0].font.isBold());
}

// Stands in for the modal overlay, recognised by its class name.
struct FakeModalDialog : juce::Component, Object
{
    juce::String getTypeName() const override { return "OverlayModalDialog"; }
};

TEST_F (Widgets, DismissListenerModes)
{
    MouseWindow window (400, 300);
    juce::Component overlay, overlayChild, sibling;
    FakeModalDialog dialog;
    juce::TextButton inDialog;
    window.add (overlay, { 0, 0, 100, 50 });
    overlay.addAndMakeVisible (overlayChild);
    overlayChild.setBounds (10, 10, 20, 20);
    window.add (sibling, { 0, 60, 100, 50 });
    // The dialog starts at x 150, which puts its button at x 200 to 280 and y 50 to 74 in the
    // window. The point (210, 60) below therefore hits the button, and (300, 250) the bare dialog.
    window.add (dialog, { 150, 0, 250, 300 });
    dialog.addAndMakeVisible (inDialog);
    inDialog.setBounds (50, 50, 80, 24);

    for (const int mode : { 0, 1 })
    {
        DismissListener listener (overlay, mode);
        int dismissed = 0;
        listener.dismissed.connect ([&] { ++dismissed; });
        // With true the listener also hears clicks on nested children, including those in the
        // overlay, so it has to sort them out itself.
        window.content().addMouseListener (&listener, true);

        const auto clickCounts = [&] (juce::Point<int> p)
        {
            // Reset for each click, so the result is the count for that click alone.
            dismissed = 0;
            window.click (p);
            return dismissed;
        };
        EXPECT_EQ (clickCounts ({ 50, 40 }), 0) << "on the overlay, mode " << mode;
        EXPECT_EQ (clickCounts ({ 15, 15 }), 0) << "inside the overlay, mode " << mode;
        EXPECT_EQ (clickCounts ({ 50, 80 }), 1) << "on a sibling, mode " << mode;
        // The one place where the modes differ: mode 1 spares a click on something inside a
        // dialog, mode 0 dismisses for it as well.
        EXPECT_EQ (clickCounts ({ 210, 60 }), mode == 1 ? 0 : 1) << "in a dialog, mode " << mode;
        // The dialog's own dimmed area has no dialog ancestor.
        EXPECT_EQ (clickCounts ({ 300, 250 }), 1) << "the dialog itself, mode " << mode;

        // The listener dies at the end of this round, and the component keeps a plain pointer to
        // it.
        window.content().removeMouseListener (&listener);
    }
}

TEST_F (Widgets, ValueSignalerReportsChanges)
{
    juce::Value value (1);
    ValueSignaler signaler;
    value.addListener (&signaler);
    int changes = 0;
    signaler.changed.connect ([&] { ++changes; });
    value = 2;
    // juce::Value tells its listeners asynchronously, so the count stays 0 until messages are
    // pumped.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return changes == 1; }));
    // signaler is destroyed before value, which must not keep a pointer to it.
    value.removeListener (&signaler);
}

TEST_F (Widgets, SliderTextBoxGoesAfterEditing)
{
    auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider->setSize (80, 80);
    auto* textBox = dynamic_cast<juce::Label*> (slider->getChildComponent (0));
    ASSERT_NE (textBox, nullptr);

    textBox->showEditor();
    // True discards the text, so the edit ends without changing the value; the box must go all the
    // same.
    textBox->hideEditor (true);
    // Still in place right after the edit: the removal comes later through the message loop, not
    // from inside the label's own callback.
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return slider->getTextBoxPosition() == juce::Slider::NoTextBox; }, 2000));
    // Only the position and size change; the box keeps its editable setting.
    EXPECT_TRUE (slider->isTextBoxEditable());
    EXPECT_EQ (slider->getTextBoxWidth(), 0);

    // A slider gone before the delayed call: nothing happens.
    auto other = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    auto* otherBox = dynamic_cast<juce::Label*> (other->getChildComponent (0));
    ASSERT_NE (otherBox, nullptr);
    otherBox->showEditor();
    otherBox->hideEditor (true);
    // Destroys the slider while the removal is still pending; the pumping that follows gives the
    // late call a chance to run.
    other.reset();
    vantor::test::pumpFor (50);
}

} // namespace
