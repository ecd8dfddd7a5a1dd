/*
 * Drives a key trigger from a simulated keyboard and logs each signal it emits as a word in a
 * list. A test changes the held keys or modifiers and then reports a key state change; the trigger
 * asks back through two callbacks for what is down. Shortcuts take the other route, keyPressed,
 * whose return value tells whether the key was consumed. The log is shared by both routes, so
 * tests clear it between steps.
 */
#include "engine/AudioProcessor.h"
#include "mapping/KeyTrigger.h"
#include "ui/editor/AudioProcessorEditor.h"

#include "../ui/toolkit/ToolkitFixtures.h"

#include <set>

#include <gtest/gtest.h>

namespace
{

// Keys held on a pretend keyboard, and what the trigger emitted, in order.
struct KeyTriggerTest : ::testing::Test
{
    // Members are built in this order and lean on the earlier ones: the desktop is in place before
    // the editor is created, the editor comes from the processor, and the trigger takes the
    // editor.
    vantor::test::ScopedFakeDesktop desktop { true };
    AudioProcessor processor { false, false };
    std::unique_ptr<AudioProcessorEditor> editor { dynamic_cast<AudioProcessorEditor*> (processor.createEditorIfNeeded()) };
    KeyTrigger trigger { editor.get() };
    std::set<int> held;
    juce::ModifierKeys mods;
    juce::StringArray events;

    KeyTriggerTest()
    {
        // Both callbacks read the fixture's fields at the time of the call, so a test has to
        // change held or mods before it reports the change.
        trigger.setKeyState ({ [this] (int code) { return held.count (code) > 0; }, [this] { return mods; } });
        trigger.padKeyPressed.connect ([this] (int i) { events.add ("pad " + juce::String (i)); });
        trigger.spacePressed.connect ([this] { events.add ("space"); });
        trigger.leftPressed.connect ([this] { events.add ("left"); });
        trigger.rightPressed.connect ([this] { events.add ("right"); });
        trigger.upPressed.connect ([this] { events.add ("up"); });
        trigger.downPressed.connect ([this] { events.add ("down"); });
        trigger.learnTogglePressed.connect ([this] { events.add ("learn"); });
        trigger.copyPressed.connect ([this] { events.add ("copy"); });
        trigger.pastePressed.connect ([this] { events.add ("paste"); });
        trigger.deletePressed.connect ([this] { events.add ("delete"); });
    }

    ~KeyTriggerTest() override
    {
        // A JUCE processor keeps a pointer to its active editor and has to be told before that
        // editor is deleted. Doing it in the destructor body ensures that the processor still
        // exists.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // One key going down or up, reported as the framework does: one call per change.
    void press (int code) { held.insert (code); trigger.keyStateChanged (true, nullptr); }
    // The key leaves the set first, so the trigger already finds it up during the call.
    void release (int code) { held.erase (code); trigger.keyStateChanged (false, nullptr); }
};

TEST_F (KeyTriggerTest, PadKeysFireOncePerPressInBothLayouts)
{
    editor->setLayoutMode (0);
    press ('Z');
    trigger.keyStateChanged (true, nullptr); // auto-repeat while held
    release ('Z');
    press ('Z');
    EXPECT_EQ (events, juce::StringArray ({ "pad 0", "pad 0" }));
    release ('Z');

    events.clear();
    // Q is still held when 1 goes down, so the second call sees both keys and must report only the
    // new one.
    press ('Q');
    press ('1');
    EXPECT_EQ (events, juce::StringArray ({ "pad 8", "pad 12" }));
    release ('Q');
    release ('1');

    events.clear();
    // With shift down, a pad key emits nothing. The modifier is cleared only after the release, so
    // X is not seen held without shift.
    mods = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    press ('X');
    EXPECT_TRUE (events.isEmpty());
    release ('X');
    mods = {};

    // The other layout moves the pads to different keys: L is pad 8 here, and Z, pad 0 before,
    // plays nothing. keyPressed follows the layout too, consuming l but letting z through.
    editor->setLayoutMode (1);
    events.clear();
    press ('L');
    release ('L');
    press ('\\');
    release ('\\');
    press ('\'');
    release ('\'');
    press ('Z');
    release ('Z');
    EXPECT_EQ (events, juce::StringArray ({ "pad 8", "pad 11", "pad 10" }));
    EXPECT_FALSE (trigger.keyPressed (juce::KeyPress ('z', {}, 'z'), nullptr));
    EXPECT_TRUE (trigger.keyPressed (juce::KeyPress ('l', {}, 'l'), nullptr));
}

TEST_F (KeyTriggerTest, SpaceFiresOnceWhenItGoesDownDuringAnotherKeysRelease)
{
    press ('Z');
    // z comes up and the space bar goes down together: the space bar's event sees z's release
    // first, and z's own event, which reports a key going up, sees the space bar.
    held.erase ('Z');
    held.insert (juce::KeyPress::spaceKey);
    trigger.keyStateChanged (true, nullptr);
    trigger.keyStateChanged (false, nullptr);
    trigger.keyStateChanged (true, nullptr); // the space bar's auto-repeat
    release (juce::KeyPress::spaceKey);
    press (juce::KeyPress::spaceKey);
    // The five calls after the pad press yield two spaces: one for the joint change, none for the
    // repeat or the release, and one for the new press.
    EXPECT_EQ (events, juce::StringArray ({ "pad 0", "space", "space" }));
}

TEST_F (KeyTriggerTest, Shortcuts)
{
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys ctrlShift (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    // Signals are joined with spaces, so "copy delete" means that one key fired both, copy first.
    // The space and z rows are consumed without a signal, because those signals come from
    // keyStateChanged, which this test does not call.
    const struct
    {
        juce::KeyPress key;
        bool consumed;
        const char* emitted;
    } cases[] = {
        { juce::KeyPress (juce::KeyPress::leftKey), true, "left" },
        { juce::KeyPress (juce::KeyPress::rightKey), true, "right" },
        { juce::KeyPress (juce::KeyPress::upKey), true, "up" },
        { juce::KeyPress (juce::KeyPress::downKey), true, "down" },
        { juce::KeyPress ('M', ctrl, 0), true, "learn" },
        { juce::KeyPress ('c', ctrl, 0), true, "copy" },
        { juce::KeyPress ('V', ctrl, 0), true, "paste" },
        { juce::KeyPress ('X', ctrl, 0), true, "copy delete" },
        { juce::KeyPress (juce::KeyPress::backspaceKey), true, "delete" },
        { juce::KeyPress (juce::KeyPress::deleteKey), true, "delete" },
        { juce::KeyPress ('C', ctrlShift, 0), false, "" },
        { juce::KeyPress ('p', {}, 'p'), false, "" },
        { juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '), true, "" },
        { juce::KeyPress ('z', {}, 'z'), true, "" },
    };
    for (const auto& c : cases)
    {
        events.clear();
        EXPECT_EQ (trigger.keyPressed (c.key, nullptr), c.consumed) << c.key.getTextDescription();
        EXPECT_EQ (events.joinIntoString (" "), c.emitted) << c.key.getTextDescription();
    }
}

} // namespace
