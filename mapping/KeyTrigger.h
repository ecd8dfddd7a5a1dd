#pragma once

#include <bitset>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

class AudioProcessorEditor;

// Plays the pads from the computer keyboard and turns a few keys into editor shortcuts. It reads
// the held keys from the asynchronous key state, so a pad key fires once however long it is held
// and several held keys are tracked apart. It only emits; the editor acts. Message thread.
class KeyTrigger : public juce::KeyListener, public Object
{
public:
    // The held-key test and the modifiers, replaceable for tests.
    struct KeyState
    {
        std::function<bool (int keyCode)> isKeyDown;
        std::function<juce::ModifierKeys()> modifiers;
    };

    explicit KeyTrigger (AudioProcessorEditor* editor);

    juce::String getTypeName() const override { return "KeyTrigger"; }

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;

    void setKeyState (KeyState state);

    // The keys of each layout; a key's position is the pad it plays.
    static const juce::String& gridKeys();
    static const juce::String& rowKeys();
    const juce::String& currentKeys() const;

    Nano::Signal<void (int)> padKeyPressed;
    Nano::Signal<void()> spacePressed;
    Nano::Signal<void()> leftPressed;
    Nano::Signal<void()> rightPressed;
    Nano::Signal<void()> upPressed;
    Nano::Signal<void()> downPressed;
    Nano::Signal<void()> learnTogglePressed;
    Nano::Signal<void()> copyPressed;
    Nano::Signal<void()> pastePressed;
    Nano::Signal<void()> deletePressed;

private:
    static int keyCodeFor (juce::juce_wchar character);

    AudioProcessorEditor* editor;
    KeyState keys;
    std::bitset<16> keyStates;
    bool spaceDown = false;
};
