#include "mapping/KeyTrigger.h"

#include "ui/editor/AudioProcessorEditor.h"
#include "ui/editor/EditorLayout.h"

KeyTrigger::KeyTrigger (AudioProcessorEditor* e) : editor (e)
{
    keys.isKeyDown = [] (int code) { return juce::KeyPress::isKeyCurrentlyDown (code); };
    keys.modifiers = [] { return juce::ModifierKeys::currentModifiers; };
}

void KeyTrigger::setKeyState (KeyState state)
{
    if (state.isKeyDown)
        keys.isKeyDown = std::move (state.isKeyDown);
    if (state.modifiers)
        keys.modifiers = std::move (state.modifiers);
}

const juce::String& KeyTrigger::gridKeys()
{
    static const juce::String keys ("zxcvasdfqwer1234");
    return keys;
}

const juce::String& KeyTrigger::rowKeys()
{
    static const juce::String keys ("asdfghjkl;'\\");
    return keys;
}

const juce::String& KeyTrigger::currentKeys() const
{
    if (editor != nullptr && editor->getLayout().getMode() == EditorLayout::rowMode)
        return rowKeys();
    return gridKeys();
}

// Letters are tested by their upper-case key codes; digits and punctuation by the key that types them.
int KeyTrigger::keyCodeFor (juce::juce_wchar character)
{
    return (int) juce::CharacterFunctions::toUpperCase (character);
}

bool KeyTrigger::keyStateChanged (bool, juce::Component*)
{
    const auto mods = keys.modifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const auto& layout = currentKeys();
    for (int i = 0; i < layout.length(); ++i)
    {
        const bool held = keys.isKeyDown (keyCodeFor (layout[i]));
        if (held == keyStates[(size_t) i])
            continue;
        keyStates[(size_t) i] = held;
        if (held)
            padKeyPressed.fire (i);
        return true;
    }

    // The state stored is the one tested: a space bar that went down while another key's
    // release was being reported still fires once, on this call, and not again on its own.
    const bool spaceHeld = keys.isKeyDown (juce::KeyPress::spaceKey);
    if (spaceHeld == spaceDown)
        return false;
    spaceDown = spaceHeld;
    if (spaceHeld)
        spacePressed.fire();
    return true;
}

bool KeyTrigger::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key == juce::KeyPress::leftKey)
        return leftPressed.fire(), true;
    if (key == juce::KeyPress::rightKey)
        return rightPressed.fire(), true;
    if (key == juce::KeyPress::upKey)
        return upPressed.fire(), true;
    if (key == juce::KeyPress::downKey)
        return downPressed.fire(), true;

    if (key.getModifiers().withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::ctrlModifier))
    {
        switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()))
        {
            case 'M': learnTogglePressed.fire(); return true;
            case 'C': copyPressed.fire(); return true;
            case 'V': pastePressed.fire(); return true;
            case 'X': copyPressed.fire(); deletePressed.fire(); return true;
            default: break;
        }
    }

    if (key == juce::KeyPress::backspaceKey || key == juce::KeyPress::deleteKey)
        return deletePressed.fire(), true;

    // Pad keys and the space bar trigger through the key state; they go no further.
    const auto c = key.getTextCharacter();
    return c == ' ' || (c > 0 && c < 128 && currentKeys().containsChar (c));
}
