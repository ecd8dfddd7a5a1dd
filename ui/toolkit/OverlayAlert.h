#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "ui/toolkit/DismissListener.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/TextButton.h"

// A non-modal notice across the top of a view: a message, a dismiss button and optional
// further components. A click on the dismiss button or a mouse-down anywhere else in the view
// reports the dismissal; whoever holds the banner deletes it.
class OverlayAlert : public juce::Component, private juce::ComponentListener, public Object
{
public:
    // The banner's buttons: outlined in their text colour, which stays light in both schemes.
    class OALookAndFeel : public LookAndFeel
    {
    public:
        OALookAndFeel();
        void setColourScheme (bool dark) override;
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;

    private:
        void applyButtonColours();
    };

    static constexpr int wideMinimumWidth = 520;
    static constexpr int wideHeight = 37;
    static constexpr int narrowHeight = 77;

    OverlayAlert (const juce::String& message, juce::Component& parent);
    ~OverlayAlert() override;

    juce::String getTypeName() const override { return "OverlayAlert"; }

    TextButton& getDismissButton() { return dismissButton; }
    void setOnDismiss (std::function<void()> callback);
    void addComponent (std::shared_ptr<juce::Component> component);
    void setButtonColumn (juce::Grid::TrackInfo track);
    void show();

    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }
    const juce::String& getMessage() const noexcept { return messageText; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void updateBounds();
    void dismiss();

    juce::Grid::TrackInfo buttonColumn { juce::Grid::Px (50) };
    juce::Component::SafePointer<juce::Component> parent;
    juce::DropShadower shadower { juce::DropShadow (juce::Colour (0x90000000), 4, { 0, 0 }) };
    DismissListener dismissListener { *this, DismissListener::plain };
    OALookAndFeel lookAndFeel;
    juce::String messageText;
    juce::AttributedString message;
    TextButton dismissButton;
    std::vector<std::shared_ptr<juce::Component>> components;
    juce::Rectangle<float> textArea;
    std::function<void()> onDismiss;
};
