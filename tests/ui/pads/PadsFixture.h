/*
 * Gives pad tests a prepared processor, an editor opened on demand and pads that play generated
 * WAV files. A pad is made the way a document makes it: a sound element is appended to the state
 * tree, and the voice dispatcher then holds the loaded sound for that slot. The processor is
 * prepared before a test body runs, and the editor has to be closed through the processor before
 * either is destroyed.
 */
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "engine/AudioProcessor.h"
#include "engine/pads/MuteState.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "state/document/StateIdentifiers.h"
#include "ui/editor/AudioProcessorEditor.h"
#include "ui/pads/PadComponent.h"
#include "ui/pads/PadGrid.h"

#include "../toolkit/ToolkitFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

namespace vantor::test
{

// A mouse event on a component, as the framework would deliver it from the main mouse.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 juce::Point<int> downAt = { -1, -1 })
{
    const auto down = downAt.x < 0 ? p : downAt;
    return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
             down.toFloat(), juce::Time::getCurrentTime(), 1, down != p };
}

// A processor at 44.1 kHz and its editor, whose pads play WAV files written for the test.
class PadsTest : public ::testing::Test
{
protected:
    static constexpr double rate = 44100.0;

    void SetUp() override
    {
        tolerateXErrors();
        processor->setRateAndBufferSizeDetails (rate, 512);
        processor->prepareToPlay (rate, 512);
    }

    void TearDown() override
    {
        closeEditor();
        // The clock is static, so one set by a test would otherwise carry over into the next.
        PadComponent::setClockForTests ({});
    }

    // Creates the editor on the first call and returns the same one afterwards. The fixture owns
    // it from then on.
    AudioProcessorEditor& openEditor()
    {
        if (editor == nullptr)
            editor.reset (dynamic_cast<AudioProcessorEditor*> (processor->createEditorIfNeeded()));
        return *editor;
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        // JUCE expects the processor to be told before its editor is deleted, so that it drops its
        // pointer to it. This has to come before the reset.
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    PadGrid& grid() { return openEditor().getPadGrid(); }
    juce::ValueTree sounds() { return processor->getState().getOrCreateChildWithName (StateIdentifiers::sounds, nullptr); }

    juce::File writeSample (const juce::String& name, int frames = 4410, juce::int64 seed = 1)
    {
        const auto file = folder / name;
        EXPECT_TRUE (WavFixtures::write (file, WavFixtures::noiseBursts (1, frames, { 0 }, frames / 4, 0.7f, seed), rate, 24));
        return file;
    }

    // Returns once the sound is loaded or its file is found missing, so the caller may hold a
    // sound without audio. The result is null, with a test failure recorded, when the dispatcher
    // has no sound for the slot.
    std::shared_ptr<SampledSound> addPad (int slot, const juce::String& name = "Pad", bool played = false)
    {
        // The seed differs by slot, so two pads do not play the same noise.
        const auto file = writeSample ("pad" + juce::String (slot) + ".wav", 4410, slot + 1);
        auto element = SampledSound::makeSoundTree (slot, juce::URL (file).toString (false));
        element.setProperty (StateIdentifiers::name, name, nullptr);
        if (played)
            element.setProperty (StateIdentifiers::wasTriggered, true, nullptr);
        // The properties are set before this point, so listeners to the tree see a complete
        // element when it is added.
        sounds().appendChild (element, nullptr);
        auto sound = processor->getVoiceDispatcher().getSound (slot);
        EXPECT_NE (sound, nullptr);
        if (sound != nullptr)
            EXPECT_TRUE (pumpUntil ([&] { return sound->isLoaded() || sound->isMissing(); }));
        pumpFor (10);
        return sound;
    }

    // The first element with the name wins; -1 means that none has it.
    int slotOf (const juce::String& name)
    {
        for (const auto& s : sounds())
            if (s.getProperty (StateIdentifiers::name).toString() == name)
                return s.getProperty (StateIdentifiers::slot);
        return -1;
    }

    // Members are destroyed in reverse order: the editor, the processor, the folder with the
    // samples it plays, and the desktop last.
    ScopedFakeDesktop desktop { false };
    ScopedTempFolder folder;
    std::unique_ptr<AudioProcessor> processor = std::make_unique<AudioProcessor> (false, false);
    std::unique_ptr<AudioProcessorEditor> editor;
};

} // namespace vantor::test
