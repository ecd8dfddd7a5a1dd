#pragma once

#include <memory>

#include <juce_events/juce_events.h>

#include "engine/core/Object.h"
#include "platform/messagebox/ExtendedMessageBoxOptions.h"

// The native question box of Linux: a top-level alert window with the warning icon, one button
// per button text and an optional check box. Escape and the window's close button do not close
// it; only a button does. It owns itself and goes once its answer has been delivered.
class NativeMessageBox : public juce::AsyncUpdater, public Object
{
public:
    // Returns at once. The answer (button index, check box ticked) arrives once on the message
    // thread; a lone OK (no button texts) answers 0; a box that cannot be shown answers (1, false).
    static void show (const ExtendedMessageBoxOptions& options, MessageBoxAnswer answer);

    ~NativeMessageBox() override;

    juce::String getTypeName() const override { return "NativeMessageBox"; }

    void handleAsyncUpdate() override;

private:
    class Window;

    NativeMessageBox (const ExtendedMessageBoxOptions& options, MessageBoxAnswer answer);
    void finish (int button, bool checked);

    ExtendedMessageBoxOptions options;
    MessageBoxAnswer answer;
    std::unique_ptr<Window> window;
    bool answered = false;
};
