/*
 * Plays pads with pretend key presses through a real editor and processor, and checks the
 * shortcuts that act on the selected pad or toggle learn mode. The key trigger asks a callback
 * which keys are down, and the fixture answers from its own set. Playing tests tap, render an
 * audio block, run the message loop until a hit is recorded, and then read the slot and origin.
 */
#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "platform/registry/Registry.h"
#include "ui/editor/AudioProcessorEditor.h"

#include "../toolkit/ToolkitFixtures.h"
#include "samples/MissingSamplesFixture.h"
#include "support/InMemoryClipboard.h"
#include "support/TestEnvironment.h"

#include <set>

#include <gtest/gtest.h>

namespace
{

using vantor::test::pumpFor;
using vantor::test::pumpUntil;

// The factory kit's pads played from a pretend keyboard through the editor.
struct EditorKeys : ::testing::Test
{
    // The replacements for desktop, registry and clipboard are declared before the processor, so
    // they are in place when it is built and outlive it, as members are destroyed in reverse
    // order.
    vantor::test::ScopedFakeDesktop desktop { true };
    Registry::ScopedOverride registry { "InstallLocation=" + juce::String (VANTOR_BUILD_DIR) + "/data\n" };
    vantor::test::InMemoryClipboard clipboard;
    AudioProcessor processor { true, false };
    std::unique_ptr<AudioProcessorEditor> editor;
    std::set<int> held;
    std::vector<std::pair<int, SampledVoice::TriggerData::Origin>> triggered;

    void SetUp() override
    {
        ASSERT_TRUE (vantor::test::waitForPads (processor));
        processor.prepareToPlay (44100.0, 512);
        // The caller owns the editor that JUCE creates here, so the unique_ptr takes it over and
        // TearDown deletes it.
        editor.reset (dynamic_cast<AudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->attachKeyTrigger();
        editor->getKeyTrigger().setKeyState ({ [this] (int code) { return held.count (code) > 0; },
                                               [] { return juce::ModifierKeys(); } });
        processor.getVoiceDispatcher().padTriggered.connect ([this] (int slot, SampledVoice::TriggerData::Origin origin) {
            triggered.emplace_back (slot, origin);
        });
    }

    void TearDown() override
    {
        // The processor remembers its active editor, so it has to be told before the editor is
        // deleted.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        processor.releaseResources();
    }

    void render()
    {
        // One block of 512 samples, the size announced in prepareToPlay.
        juce::AudioBuffer<float> out (processor.getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        processor.processBlock (out, midi);
    }

    void tap (int code)
    {
        // keyStateChanged carries no key code, so the set must change before each call: first the
        // key is down, then it is up.
        held.insert (code);
        editor->getKeyTrigger().keyStateChanged (true, nullptr);
        held.erase (code);
        editor->getKeyTrigger().keyStateChanged (false, nullptr);
    }
};

TEST_F (EditorKeys, PadKeysPlayTheirPadsAsOutsideTriggers)
{
    tap ('Z');
    tap ('Q');
    render();
    ASSERT_TRUE (pumpUntil ([&] { return triggered.size() >= 2; }, 2000));
    EXPECT_EQ (triggered[0].first, 0);
    // Slots count from 0, so Z plays the first pad and Q the ninth.
    EXPECT_EQ (triggered[1].first, 8);
    EXPECT_EQ (triggered[0].second, SampledVoice::TriggerData::midi);

    // The space bar plays the selected pad as a hit in the editor.
    editor->getPadGrid().selectPad (5);
    // Dropping the Z and Q hits makes index 0 below the space bar's own hit.
    triggered.clear();
    tap (juce::KeyPress::spaceKey);
    render();
    ASSERT_TRUE (pumpUntil ([&] { return ! triggered.empty(); }, 2000));
    EXPECT_EQ (triggered[0].first, 5);
    EXPECT_EQ (triggered[0].second, SampledVoice::TriggerData::mainGrid);
}

TEST_F (EditorKeys, CutCopiesThenClearsTheSelectedPad)
{
    // If slot 2 were empty from the start, finding it empty after the cut would prove nothing.
    ASSERT_NE (processor.getVoiceDispatcher().getSound (2), nullptr);
    editor->getPadGrid().selectPad (2);
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    EXPECT_TRUE (editor->getKeyTrigger().keyPressed (juce::KeyPress ('X', ctrl, 0), nullptr));
    EXPECT_TRUE (clipboard.text.contains ("fragment"));
    EXPECT_EQ (vantor::test::soundTree (processor, 2).isValid(), false);

    // Nothing selected: the shortcuts act on no pad.
    editor->getPadGrid().deselect();
    // Counting writes also catches a copy that puts the same text on the clipboard again.
    const auto before = clipboard.writes;
    editor->getKeyTrigger().keyPressed (juce::KeyPress ('C', ctrl, 0), nullptr);
    EXPECT_EQ (clipboard.writes, before);
}

TEST_F (EditorKeys, LearnToggles)
{
    // The first press uses "M" and the second "m": both cases must reach the same toggle.
    editor->getKeyTrigger().keyPressed (juce::KeyPress ('M', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 0), nullptr);
    EXPECT_TRUE (editor->getAssignmentDispatcher()->isLearnModeEnabled());
    editor->getKeyTrigger().keyPressed (juce::KeyPress ('m', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 0), nullptr);
    EXPECT_FALSE (editor->getAssignmentDispatcher()->isLearnModeEnabled());
}

} // namespace
