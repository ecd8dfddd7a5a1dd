/*
 * Builds the alert panel and connects it to the OverlayModalDialog that holds it. Adding a button
 * or a row calls layout, which works out the height, and resized then places everything in a grid.
 * The dialog is looked up through the parents when needed, so a dismiss callback set earlier is
 * stored and handed over in parentHierarchyChanged. showOverlayMessageBox assembles such a panel
 * from options and turns each answer into a posted call with the button's index and the toggle's
 * state.
 */
#include "ui/toolkit/AlertComponent.h"

#include "engine/core/TrackedPointer.h"
#include "ui/toolkit/OverlayModalDialog.h"

namespace
{
// Identifies the dismiss button whatever its text; addButton and setDismissButtonText search for
// this name.
const juce::String dismissButtonName = "dismissButton";
} // namespace

AlertComponent::AlertComponent (const juce::String& title, const juce::String& message)
{
    titleLabel.setText (title, juce::dontSendNotification);
    messageLabel.setText (message, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setJustificationType (juce::Justification::centred);
    // Fixed: the title no longer follows the look-and-feel's label font.
    titleLabel.setFont (juce::Label().getFont().boldened());

    auto dismiss = std::make_unique<TextButton> (dismissButtonName, juce::String());
    dismiss->setButtonText (TRANS ("Ok"));
    dismiss->clicked.connect (this, [this] { dismissClicked(); });

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);
    addAndMakeVisible (*dismiss);
    buttons.push_back (std::move (dismiss));
    layout();
}

AlertComponent::~AlertComponent()
{
    // Only the first custom component was given this listener. The components are shared and may
    // outlive the panel, so it must be taken off here.
    if (! customComponents.empty())
        customComponents.front().component->removeComponentListener (this);
    removeAllChildren();
}

OverlayModalDialog* AlertComponent::findDialog() const
{
    return findParentComponentOfClass<OverlayModalDialog>();
}

void AlertComponent::setDismissButtonText (const juce::String& text)
{
    for (auto& b : buttons)
        if (b->getName() == dismissButtonName)
        {
            b->setButtonText (text);
            return;
        }
}

void AlertComponent::addButton (const juce::String& text, std::function<void()> callback)
{
    auto button = std::make_unique<TextButton>();
    button->setButtonText (text);
    addAndMakeVisible (*button);

    button->clicked.connect (this, [this, callback = std::move (callback)]
    {
        // The callback may destroy this panel. self is then null, and no member may be touched
        // after that.
        TrackedPointer<AlertComponent> self (this);
        if (callback)
            callback();
        if (self == nullptr)
            return;

        // A callback that put up another overlay has had this one replaced already.
        if (auto* dialog = findDialog())
            if (auto* host = dialog->getHost(); host != nullptr && host->getModalDialog() == dialog)
                host->removeModalDialog (*dialog);
    });

    // Inserting before the dismiss button keeps it last: adding A and then B gives A, B, dismiss.
    auto position = std::find_if (buttons.begin(), buttons.end(), [] (auto& b) { return b->getName() == dismissButtonName; });
    buttons.insert (position, std::move (button));
    layout();
}

void AlertComponent::dismissClicked()
{
    // Does nothing outside a dialog with a host. onDismiss is not called here, as the dialog holds
    // its own copy.
    if (auto* dialog = findDialog())
        if (auto* host = dialog->getHost(); host != nullptr && host->getModalDialog() != nullptr)
            host->dismissModalDialog (false);
}

void AlertComponent::addCustomComponent (std::shared_ptr<juce::Component> component, int height)
{
    if (component == nullptr)
        return;

    if (customComponents.empty())
    {
        setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
        component->addComponentListener (this);
        if (auto* editor = dynamic_cast<juce::TextEditor*> (component.get()))
        {
            editor->setSelectAllWhenFocused (true);
            // Escape and Return travel on to the panel and the overlay.
            editor->setEscapeAndReturnKeysConsumed (false);
        }
    }

    // The listener already hears this change for a first component, but customComponents is still
    // empty, so componentParentHierarchyChanged ignores it. Focus is taken later, when the panel
    // itself gets a showing parent.
    addAndMakeVisible (*component);
    customComponents.push_back ({ std::move (component), height });
    layout();
}

std::shared_ptr<juce::TextEditor> AlertComponent::addTextEditor (const juce::String& text, const juce::String& description)
{
    auto editor = std::make_shared<juce::TextEditor> (juce::String());
    editor->setText (text, true);
    editor->setDescription (description);
    editor->setJustification (juce::Justification::centredLeft);
    editor->setBorder (juce::BorderSize<int> (0));
    editor->setIndents (4, 0);
    addCustomComponent (editor, textFieldHeight);
    // A second call makes inputField point to the newer editor, while the older one keeps its row.
    inputField = editor;
    return editor;
}

void AlertComponent::setOnDismiss (std::function<void()> callback)
{
    onDismiss = std::move (callback);
    if (auto* dialog = findDialog())
        dialog->onDismiss = onDismiss;
}

void AlertComponent::componentParentHierarchyChanged (juce::Component& c)
{
    if (! customComponents.empty() && &c == customComponents.front().component.get() && c.isShowing())
        c.grabKeyboardFocus();
}

void AlertComponent::parentHierarchyChanged()
{
    // Also runs when the panel is taken out of its dialog; there is then nothing to announce or
    // hand over.
    auto* dialog = findDialog();
    if (dialog == nullptr)
        return;

    auto announcement = titleLabel.getText();
    if (messageLabel.getText().isNotEmpty())
        announcement << " - " << messageLabel.getText();
    juce::AccessibilityHandler::postAnnouncement (announcement, juce::AccessibilityHandler::AnnouncementPriority::high);

    if (isShowing())
        grabKeyboardFocus();
    // An empty callback is not copied, so it cannot wipe one the dialog already has.
    if (onDismiss)
        dialog->onDismiss = onDismiss;
}

bool AlertComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey && ! buttons.empty())
    {
        // The front button is the first one added, or the dismiss button when there is no other.
        buttons.front()->triggerClick();
        return true;
    }
    return false;
}

void AlertComponent::layout()
{
    const auto titleHeight = titleLabel.getFont().getHeight();
    // With a title 18 high, no message, one row of 24 and two buttons, the height is 18 + 34 + 34
    // = 86. A third button stacks them all: 18 + 34 + 102 = 154.
    double h = titleHeight;

    if (messageLabel.getText().isNotEmpty())
    {
        juce::AttributedString text;
        text.append (messageLabel.getText(), messageLabel.getFont());
        juce::TextLayout measured;
        measured.createLayout (text, (float) panelWidth, 10000000.0f);
        h += measured.getHeight() + spacing;
    }

    for (const auto& row : customComponents)
        h += row.height + spacing;

    const auto n = (int) buttons.size();
    h += (n > 2 ? n : 1) * (buttonHeight + spacing);

    setSize (panelWidth, juce::roundToInt (h));
    // setSize does not lay out when the size is unchanged, as when a second button joins the first
    // in the same row.
    resized();
}

void AlertComponent::resized()
{
    using Fr = juce::Grid::Fr;
    using Px = juce::Grid::Px;
    using Track = juce::Grid::TrackInfo;

    const auto n = (int) buttons.size();
    // One or two buttons stand side by side; three or more get a row each.
    const int columns = (n == 1 || n == 2) ? n : 1;

    juce::Grid grid;
    grid.columnGap = Px (spacing);
    grid.rowGap = Px (spacing);
    for (int i = 0; i < columns; ++i)
        grid.templateColumns.add (Track (Fr (1)));

    int row = 1;
    const auto spanning = [&] (juce::Component& c)
    {
        // The end lines are exclusive: in two columns the title's area is 1, 1, 2, 3.
        grid.items.add (juce::GridItem (c).withArea (row, 1, row + 1, columns + 1));
        ++row;
    };

    grid.templateRows.add (Track (Px ((int) titleLabel.getFont().getHeight())));
    spanning (titleLabel);

    if (messageLabel.getText().isNotEmpty())
    {
        // The only flexible row, so it takes up what rounding leaves over.
        grid.templateRows.add (Track (Fr (1)));
        spanning (messageLabel);
    }
    else
        messageLabel.setBounds ({});

    for (auto& r : customComponents)
    {
        grid.templateRows.add (Track (Px (r.height)));
        spanning (*r.component);
    }

    if (n > 0)
        for (int i = 0; i < (n > 2 ? n : 1); ++i)
            grid.templateRows.add (Track (Px (buttonHeight)));
    // Without an area of their own, the buttons fill the cells left after the spanning rows, in
    // vector order.
    for (auto& b : buttons)
        grid.items.add (juce::GridItem (*b));

    grid.performLayout (getLocalBounds());
}

void showOverlayMessageBox (OverlayHost& host, const ExtendedMessageBoxOptions& options,
                            std::function<void (int, bool)> callback)
{
    const auto framework = options.getOptions();
    auto panel = std::make_unique<AlertComponent> (framework.getTitle(), framework.getMessage());
    // Made even when not shown, so an answer can read its state, which is then off. Sharing it
    // keeps it alive after the panel has gone.
    auto toggle = std::make_shared<juce::ToggleButton>();

    if (options.getShowToggle())
    {
        toggle->setButtonText (options.getToggleText());
        toggle->setToggleState (options.getToggleState(), juce::dontSendNotification);
        panel->addCustomComponent (toggle, AlertComponent::buttonHeight);
    }

    // Each answer is posted and dropped when the host has gone by the time it runs.
    juce::Component::SafePointer<juce::Component> asker (&host.getHostComponent());
    const auto answer = [asker, toggle, callback] (int index)
    {
        return [asker, toggle, callback, index]
        {
            juce::MessageManager::callAsync ([asker, toggle, callback, index]
            {
                if (asker != nullptr && callback)
                    callback (index, toggle->getToggleState());
            });
        };
    };

    // Index 1 belongs to the dismiss button, so a dismissal answers 1. For "Yes", "No", "Cancel"
    // the panel shows Yes, Cancel, No, answering 0, 2 and 1.
    panel->setOnDismiss (answer (1));
    for (int i = 0; i < framework.getNumButtons(); ++i)
    {
        if (i == 1)
            panel->setDismissButtonText (framework.getButtonText (i));
        else
            panel->addButton (framework.getButtonText (i), answer (i));
    }

    host.showModalDialog (std::make_unique<OverlayModalDialog> (std::move (panel)));
}
