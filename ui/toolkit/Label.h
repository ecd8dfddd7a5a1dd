#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// The framework label with its events as signals. Its font comes from the look-and-feel until
// setFont gives it one of its own.
class Label : public juce::Label, public Object
{
public:
    explicit Label (const juce::String& text = {});
    ~Label() override;

    juce::String getTypeName() const override { return "Label"; }

    void setFont (const juce::Font& newFont);

    // The current text's width in the font the look-and-feel gives this label, rounded up.
    int getTextWidth();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    Nano::Signal<void (juce::String)> textChanged;
    Nano::Signal<void()> editorHidden;
    Nano::Signal<void()> pressed;
    // A release on the text itself, not on the empty part of the label.
    Nano::Signal<void()> textClicked;

    bool usesLookAndFeelFont = true;

private:
    // The framework's label listener, kept apart because its callback names are our signals'.
    struct Events final : juce::Label::Listener
    {
        explicit Events (Label& l) : owner (l) {}
        void labelTextChanged (juce::Label*) override;
        void editorHidden (juce::Label*, juce::TextEditor&) override;
        Label& owner;
    };

    Events events { *this };
};
