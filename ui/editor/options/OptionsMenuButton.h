#pragma once

#include "ui/toolkit/DrawableButton.h"

// The editor's options button: a press and the next release, wherever it happens, ask for the
// options menu once; the Alt key at the release asks for its extended form.
class OptionsMenuButton : public DrawableButton
{
public:
    explicit OptionsMenuButton (const juce::String& name = {});
    ~OptionsMenuButton() override;

    juce::String getTypeName() const override { return "OptionsMenuButton"; }

    // The editor's look: the "EllipsisCircle.svg" icon alone, tinted, with its description.
    void setUpForEditor();

    bool isHeld() const noexcept { return pressed; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // altHeld
    Nano::Signal<void (bool)> menuRequested;

private:
    bool pressed = false;
};
