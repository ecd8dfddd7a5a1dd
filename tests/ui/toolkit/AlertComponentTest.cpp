/*
 * Checks the alert panel's layout and the route of an answer from a button, key or click outside
 * back to the caller. A panel sits inside a modal dialog that an overlay host shows; closing the
 * dialog takes it off the host, and a message box reports its answer on a later turn of the
 * message loop. Tests therefore check the host at once but pump messages before they read an
 * answer. The host must still exist when the answer is due, or the callback is not run.
 */
#include "ui/toolkit/AlertComponent.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/OverlayModalDialog.h"

#include "TestOverlayHost.h"
#include "ToolkitFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

using vantor::test::MouseWindow;
using vantor::test::ScopedFakeDesktop;
using vantor::test::TestOverlayHost;

// Panels take their fonts and colours from the default look-and-feel, so it is set before a test
// builds one and cleared before the member is destroyed.
struct Alerts : ::testing::Test
{
    ScopedFakeDesktop desktop { true };
    LookAndFeel lf;
    Alerts() { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    ~Alerts() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

// Measures the text rather than assuming a height, since font metrics differ between machines. The
// width of 300 is the panel's own, so lines wrap at the same places; the huge maximum height means
// no limit.
float messageHeight (const juce::String& message)
{
    juce::AttributedString text;
    text.append (message, juce::Font (15.0f));
    juce::TextLayout layout;
    layout.createLayout (text, 300.0f, 10000000.0f);
    return layout.getHeight();
}

TEST_F (Alerts, PanelSizes)
{
    AlertComponent titleOnly ("Saving Failed", {});
    // 15 px for the title plus one button row of 34 px make 49. The row is a gap of 10 and a
    // button of 24, which puts the button at y = 25.
    EXPECT_EQ (titleOnly.getBounds(), juce::Rectangle<int> (0, 0, 300, 49));
    ASSERT_EQ (titleOnly.getButtons().size(), 1u);
    EXPECT_EQ (titleOnly.getButtons()[0]->getButtonText(), "Ok");
    EXPECT_EQ (titleOnly.getButtons()[0]->getBounds(), juce::Rectangle<int> (0, 25, 300, 24));

    AlertComponent named ("Add to user kits", "Name your kit:");
    named.addTextEditor ("My Kit", "Kit name");
    named.addButton ("Add", {});
    named.setDismissButtonText ("Cancel");
    EXPECT_EQ (named.getWidth(), 300);
    // The parts are the title, the message, a gap, the text field of 30 px, another gap and one
    // button row. The sum is rounded once, at the end, because only the text height is fractional.
    EXPECT_EQ (named.getHeight(), juce::roundToInt (15.0f + messageHeight ("Name your kit:") + 10 + 30 + 10 + 34));
    const auto& buttons = named.getButtons();
    ASSERT_EQ (buttons.size(), 2u);
    EXPECT_EQ (buttons[0]->getButtonText(), "Add");
    EXPECT_EQ (buttons[1]->getButtonText(), "Cancel");
    // Two buttons share one row: 145 + 10 + 145 = 300. Both end at the panel's lower edge.
    EXPECT_EQ (buttons[0]->getBounds(), juce::Rectangle<int> (0, named.getHeight() - 24, 145, 24));
    EXPECT_EQ (buttons[1]->getBounds(), juce::Rectangle<int> (155, named.getHeight() - 24, 145, 24));
    EXPECT_EQ (named.inputField->getText(), "My Kit");

    // Three buttons stack at full width, 34 px each, the dismiss button last.
    AlertComponent three ("Unsaved changes", {});
    three.addButton ("Save", {});
    three.addButton ("Discard", {});
    EXPECT_EQ (three.getHeight(), 15 + 3 * 34);
    EXPECT_EQ (three.getButtons()[2]->getName(), "dismissButton");
    // The third button starts at 15 + 10 + 68 = 93 and ends at 117, the full height of the panel.
    EXPECT_EQ (three.getButtons()[2]->getBounds(), juce::Rectangle<int> (0, 15 + 10 + 2 * 34, 300, 24));
}

// A button of -1 means that no answer has come. The callbacks rebuild the whole struct and carry
// the count forward, so a second answer shows as 2 calls instead of just overwriting the first.
struct Answer
{
    int button = -1;
    bool checked = false;
    int calls = 0;
};

ExtendedMessageBoxOptions updateQuestion (bool toggleState)
{
    return ExtendedMessageBoxOptions (juce::MessageBoxOptions()
                                          .withTitle ("Sample changed")
                                          .withMessage ("Update the pad?")
                                          .withButton ("Update")
                                          .withButton ("Later"))
        .withShowToggle (true)
        .withToggleText ("Apply for all samples")
        .withToggleState (toggleState);
}

// Takes each way of closing the box in turn. Escape and a click outside the panel give the same
// answer as the last button, index 1. The check box is never touched, so the state it was opened
// with must come back, whichever way the box is closed.
TEST_F (Alerts, OverlayMessageBoxAnswers)
{
    enum class Act { update, later, escape, dimmedArea };
    struct Case
    {
        const char* what;
        Act act;
        bool toggle;
        int button;
    };
    const Case cases[] {
        { "Update", Act::update, true, 0 },
        { "Later", Act::later, false, 1 },
        { "Escape", Act::escape, true, 1 },
        { "dimmed area", Act::dimmedArea, false, 1 },
    };

    for (const auto& c : cases)
    {
        MouseWindow window (752, 450);
        TestOverlayHost host;
        window.add (host, { 0, 0, 752, 450 });
        Answer answer;
        showOverlayMessageBox (host, updateQuestion (c.toggle), [&] (int b, bool checked) {
            answer = { b, checked, answer.calls + 1 };
        });

        auto* dialog = host.getModalDialog();
        ASSERT_NE (dialog, nullptr) << c.what;
        auto* panel = dynamic_cast<AlertComponent*> (dialog->getPanel());
        ASSERT_NE (panel, nullptr);
        const auto& buttons = panel->getButtons();
        ASSERT_EQ (buttons.size(), 2u);
        EXPECT_EQ (buttons[0]->getButtonText(), "Update");
        EXPECT_EQ (buttons[1]->getButtonText(), "Later");

        // Turns a button's centre into coordinates of the window's content, which is where the
        // clicks are sent.
        const auto at = [&] (juce::Component& b) { return window.content().getLocalArea (&b, b.getLocalBounds()).getCentre(); };
        // The panel and its buttons belong to the dialog, which is gone after this switch, so they
        // are not used again below it.
        switch (c.act)
        {
            case Act::update: window.click (at (*buttons[0])); break;
            case Act::later: window.click (at (*buttons[1])); break;
            case Act::escape: dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); break;
            case Act::dimmedArea: window.click ({ 5, 5 }); break;
        }

        // The overlay has gone; the answer comes on the next turn of the message loop.
        EXPECT_EQ (host.getModalDialog(), nullptr) << c.what;
        EXPECT_EQ (answer.calls, 0) << c.what;
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return answer.calls > 0; })) << c.what;
        EXPECT_EQ (answer.button, c.button) << c.what;
        EXPECT_EQ (answer.checked, c.toggle) << c.what;
        // Further messages are run to catch a late second answer, for example one from the
        // dismissal following the one from the button.
        vantor::test::pumpFor (20);
        EXPECT_EQ (answer.calls, 1) << c.what;
    }
}

TEST_F (Alerts, ButtonCountsAndNoCheckBox)
{
    // An Ok button is added after the caller's own, so 0 requested buttons give 1 and 1 gives 2.
    for (const int count : { 0, 1 })
    {
        TestOverlayHost host;
        juce::MessageBoxOptions options = juce::MessageBoxOptions().withTitle ("Notice");
        if (count == 1)
            options = options.withButton ("Retry");
        Answer answer;
        showOverlayMessageBox (host, ExtendedMessageBoxOptions (options), [&] (int b, bool checked) {
            answer = { b, checked, answer.calls + 1 };
        });
        auto* panel = dynamic_cast<AlertComponent*> (host.getModalDialog()->getPanel());
        ASSERT_EQ (panel->getButtons().size(), (size_t) count + 1);
        EXPECT_EQ (panel->getButtons().back()->getButtonText(), "Ok");
        // Return answers the first button.
        panel->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (vantor::test::pumpUntil ([&] { return answer.calls > 0; }));
        // With Retry present, Return picks it and answers 0. With Ok alone, Return picks Ok, yet
        // the answer is 1 and not 0, so a caller can tell that no button of its own was chosen.
        EXPECT_EQ (answer.button, count == 1 ? 0 : 1);
        EXPECT_FALSE (answer.checked);
    }
}

TEST_F (Alerts, AnswersForAGoneHostAreDropped)
{
    Answer answer;
    {
        TestOverlayHost host;
        showOverlayMessageBox (host, updateQuestion (true), [&] (int b, bool checked) {
            answer = { b, checked, answer.calls + 1 };
        });
        // The dialog is dismissed while the host exists, but no messages run before the host is
        // destroyed at the end of the scope. An answer still pending at that moment must not reach
        // the callback.
        host.dismissModalDialog (false);
    }
    vantor::test::pumpFor (50);
    EXPECT_EQ (answer.calls, 0);
}

TEST_F (Alerts, ReturnFromTheFocusedTextFieldClicksTheFirstButton)
{
    MouseWindow window (752, 450);
    TestOverlayHost host;
    window.add (host, { 0, 0, 752, 450 });

    auto panel = std::make_unique<AlertComponent> ("Add to user kits", "Name your kit:");
    auto field = panel->addTextEditor ("My Kit", "Kit name");
    int added = 0;
    panel->addButton ("Add", [&] { ++added; });
    panel->setDismissButtonText ("Cancel");
    host.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (panel)));

    field->grabKeyboardFocus();
    // The peer sends keys to the focused component first, so without focus the key would not start
    // at the text field and the test would prove nothing.
    ASSERT_TRUE (field->hasKeyboardFocus (false));
    auto* peer = window.content().getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    // The click is triggered asynchronously, as if the button had been pressed.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return added == 1; }));
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return host.getModalDialog() == nullptr; }));
    // The text is read after the dialog has gone, so what addTextEditor returns has to remain
    // valid beyond the panel's life.
    EXPECT_EQ (field->getText(), "My Kit");
}

TEST_F (Alerts, EscapeFromTheFocusedTextFieldDismisses)
{
    MouseWindow window (752, 450);
    TestOverlayHost host;
    window.add (host, { 0, 0, 752, 450 });
    auto panel = std::make_unique<AlertComponent> ("Rename", juce::String());
    auto field = panel->addTextEditor ("Kick", "Name");
    int dismissed = 0;
    panel->setOnDismiss ([&] { ++dismissed; });
    host.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (panel)));
    field->grabKeyboardFocus();
    window.content().getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    // No messages are pumped here: unlike Return, Escape dismisses the dialog within the key press
    // itself.
    EXPECT_EQ (dismissed, 1);
    EXPECT_EQ (host.getModalDialog(), nullptr);
}

// The button's action replaces the dialog that the button sits in. The first dialog must then be
// dismissed exactly once, and the closing that follows a click must not take the new one with it.
TEST_F (Alerts, ButtonWhoseActionShowsAnotherDialogLeavesIt)
{
    TestOverlayHost host;
    auto panel = std::make_unique<AlertComponent> ("Unsaved changes", juce::String());
    // Ownership moves to the dialog below; this pointer is good only until the click has been
    // handled.
    auto* raw = panel.get();
    int firstDismissed = 0;
    panel->addButton ("Change Kit", [&] {
        host.showModalDialog (std::make_unique<OverlayModalDialog> (std::make_unique<AlertComponent> ("Loading Kit Failed", "Bad file")));
    });
    panel->setOnDismiss ([&] { ++firstDismissed; });
    host.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (panel)));

    raw->getButtons()[0]->triggerClick();
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return firstDismissed == 1; }));
    ASSERT_NE (host.getModalDialog(), nullptr);
    auto* shown = dynamic_cast<AlertComponent*> (host.getModalDialog()->getPanel());
    ASSERT_NE (shown, nullptr);
    // The count tells the dialogs apart: the first has its own button and the dismiss button, the
    // new one just the dismiss button.
    EXPECT_EQ (shown->getButtons().size(), 1u);
    vantor::test::pumpFor (20);
    EXPECT_EQ (firstDismissed, 1);
}

} // namespace
