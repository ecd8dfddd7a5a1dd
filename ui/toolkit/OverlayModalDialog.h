#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "ui/toolkit/OverlayHost.h"

// A modal dialog inside the host view: dims everything below it and shows one panel centred on
// a rounded card. Escape and a click beside the panel dismiss it through the host's modal slot.
class OverlayModalDialog : public juce::Component, private juce::ComponentListener, public Object
{
public:
    explicit OverlayModalDialog (std::unique_ptr<juce::Component> panel);
    ~OverlayModalDialog() override;

    juce::String getTypeName() const override { return "OverlayModalDialog"; }

    // Called once by the host after it put the overlay into its modal slot.
    void attachTo (OverlayHost& host);
    void updateLayout();

    juce::Component* getPanel() const noexcept { return panel.get(); }
    // The host this overlay is attached to, while it exists.
    OverlayHost* getHost() const;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::function<void()> onDismiss;

    static constexpr int cardMargin = 10;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void dismissThroughHost();

    std::unique_ptr<juce::Component> panel;
    juce::Component::SafePointer<juce::Component> hostComponent;
};
