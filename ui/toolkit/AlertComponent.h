#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "platform/messagebox/ExtendedMessageBoxOptions.h"
#include "ui/toolkit/Label.h"
#include "ui/toolkit/OverlayHost.h"
#include "ui/toolkit/TextButton.h"

class OverlayModalDialog;

// The panel of every question and notice shown in a modal overlay: a bold title, a message,
// optional rows (a text field, a check box) and a row of buttons ending with the dismiss button.
class AlertComponent : public juce::Component, private juce::ComponentListener, public Object
{
public:
    static constexpr int panelWidth = 300;
    static constexpr int spacing = 10;
    static constexpr int buttonHeight = 24;
    static constexpr int textFieldHeight = 30;

    AlertComponent (const juce::String& title, const juce::String& message);
    ~AlertComponent() override;

    juce::String getTypeName() const override { return "AlertComponent"; }

    void setDismissButtonText (const juce::String& text);
    void addButton (const juce::String& text, std::function<void()> callback);
    void addCustomComponent (std::shared_ptr<juce::Component> component, int height);
    std::shared_ptr<juce::TextEditor> addTextEditor (const juce::String& text, const juce::String& description);
    void setOnDismiss (std::function<void()> callback);
    void layout();

    // In display order; the dismiss button is last.
    const std::vector<std::unique_ptr<TextButton>>& getButtons() const noexcept { return buttons; }
    std::shared_ptr<juce::TextEditor> inputField;

    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    OverlayModalDialog* findDialog() const;
    void dismissClicked();

    struct CustomRow
    {
        std::shared_ptr<juce::Component> component;
        int height;
    };

    Label titleLabel, messageLabel;
    std::vector<CustomRow> customComponents;
    std::vector<std::unique_ptr<TextButton>> buttons;
    std::function<void()> onDismiss;
};

// Shows the question as an alert in the host's modal slot. The answer is posted and arrives
// after the click, once the overlay has gone; it is dropped when the host is gone by then.
void showOverlayMessageBox (OverlayHost& host, const ExtendedMessageBoxOptions& options,
                            std::function<void (int, bool)> callback);
