/*
 * Test base with a processor whose pads play from real WAV files in a temporary folder. loadPad
 * writes a file, puts a sound element into the processor's state, fetches the sound that the voice
 * dispatcher made from it, and waits until its audio is loaded. The other helpers set parameters,
 * inject onsets and build test signals; giveOnsets needs a sound whose resource is loaded, so
 * loadPad comes first.
 */
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AudioProcessor.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "samples/SampleResource.h"
#include "samples/SliceHints.h"
#include "state/document/StateIdentifiers.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

namespace vantor::test
{
// A processor whose pads load real WAV files written for the test, so sounds have resources.
class OverviewFixture : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;

    juce::ValueTree sounds() { return processor.getState().getChildWithName (StateIdentifiers::sounds); }
    juce::ValueTree viewState()
    {
        auto v = processor.getState().getChildWithName (StateIdentifiers::viewState);
        if (! v.isValid())
        {
            // Appended to the processor's state, so the caller edits the live tree and the next
            // call finds the same node.
            v = juce::ValueTree (StateIdentifiers::viewState);
            processor.getState().appendChild (v, nullptr);
        }
        return v;
    }

    // Writes the buffer as a 24-bit WAV and loads it onto the pad.
    std::shared_ptr<SampledSound> loadPad (int pad, const juce::AudioBuffer<float>& audio, int start = 0, int end = -1,
                                          double fileRate = rate)
    {
        // The counter gives each load its own file, such as pad3-1.wav and then pad3-2.wav, so
        // reloading a pad does not overwrite a file that may still be in use.
        auto file = folder / ("pad" + juce::String (pad) + "-" + juce::String (++written) + ".wav");
        EXPECT_TRUE (WavFixtures::write (file, audio, fileRate, 24));
        auto element = SampledSound::makeSoundTree (pad, juce::URL (file).toString (false));
        element.setProperty (StateIdentifiers::sampleStart, start, nullptr);
        // A negative end selects the whole buffer: 4800 frames give 4800.
        element.setProperty (StateIdentifiers::sampleEnd, end < 0 ? audio.getNumSamples() : end, nullptr);
        // The old element goes first, so that no two children claim the same slot.
        if (auto old = sounds().getChildWithProperty (StateIdentifiers::slot, pad); old.isValid())
            sounds().removeChild (old, nullptr);
        sounds().appendChild (element, nullptr);
        auto sound = processor.getVoiceDispatcher().getSound (pad);
        EXPECT_NE (sound, nullptr);
        // EXPECT_NE records the failure but carries on, and a fatal ASSERT cannot be used in a
        // function that returns a value.
        if (sound == nullptr)
            return nullptr;
        // The sound object exists right after the append, but its audio arrives later. On a
        // timeout the failure is recorded and the sound is still returned.
        EXPECT_TRUE (pumpUntil ([&] { return sound->isLoaded() && sound->getResource() != nullptr
                                             && sound->getResource()->isLoaded(); }));
        return sound;
    }

    // A pad parameter set as the host sets it, in its own units.
    void setParameter (int pad, const juce::String& id, float value)
    {
        auto* p = processor.getParameterState().getParameter (makePadParameterId (pad, id));
        ASSERT_NE (p, nullptr);
        // The host interface takes values from 0 to 1, so the parameter's own range does the
        // conversion.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    static std::shared_ptr<SliceHints> giveOnsets (const std::shared_ptr<SampledSound>& sound, std::vector<int> onsets)
    {
        auto hints = sound->getResource()->getSliceHints (nullptr);
        hints->setOnsets (std::move (onsets), sound->getLength());
        return hints;
    }

    // Alternating blocks of +0.5 and -0.5, so sign changes sit at every multiple of period.
    static juce::AudioBuffer<float> square (int frames, int period)
    {
        juce::AudioBuffer<float> b (1, frames);
        // With period 100, frames 0 to 99 are +0.5 and 100 to 199 are -0.5, so the first sign
        // change is at 100. The period must not be zero.
        for (int i = 0; i < frames; ++i)
            b.setSample (0, i, (i / period) % 2 == 0 ? 0.5f : -0.5f);
        return b;
    }

    // Declared before the processor and so destroyed after it, which keeps the files in place as
    // long as sounds may use them.
    ScopedTempFolder folder;
    int written = 0;
    AudioProcessor processor { false, false };
};
} // namespace vantor::test
