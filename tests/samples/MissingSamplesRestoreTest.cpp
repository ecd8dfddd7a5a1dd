/*
 * Checks what a processor does about missing samples after a restore or a requested check: whether
 * it searches, who asks the user, and whether the pads play again. The first test goes the whole
 * way: it saves a project, moves the sample folder, restores into a second processor, answers one
 * question and plays a note. The others vary the wrapper and host, or restore a project that lacks
 * nothing.
 */
#include "samples/MissingFilesController.h"

#include <iostream>

#include "platform/plugin/PluginEnvironment.h"
#include "samples/MissingSamplesFixture.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
float peakAfterNote (AudioProcessor& p, int pad)
{
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (32, 512);
    juce::MidiBuffer midi;
    // Pad 0 is played by note 36, pad 1 by note 37.
    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) 127), 0);
    float peak = 0.0f;
    for (int block = 0; block < 4; ++block)
    {
        p.processBlock (buffer, midi);
        // The note belongs to the first block alone; left in the buffer it would be sent again
        // with the next one.
        midi.clear();
        // Measures the first channel over four blocks of 512, which is 2048 samples or about 43
        // ms.
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, 512));
    }
    return peak;
}
} // namespace

// A saved project whose sample folder moved, restored into a plug-in: the search finds the
// samples under the user's home through the real index, one "Update" for all relinks them.
TEST (MissingSamplesRestore, MovedSamplesAreFoundAskedAboutAndPlayAgain)
{
    PluginEnvironment::ScopedOverride vst3 { { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::UnknownHost, {} } };
    const auto home = TestEnvironment::home();
    const auto old = home.getChildFile ("Music/Old Drums");
    const auto moved = home.getChildFile ("Backup/Music/Old Drums");

    juce::MemoryBlock document;
    {
        AudioProcessor original (false, false);
        auto sounds = original.getState().getChildWithName (ids::sounds);
        for (int pad = 0; pad < 2; ++pad)
        {
            // 200 and 400 Hz, so the two files have different digests.
            const auto file = writeSample (old.getChildFile ("pad" + juce::String (pad) + ".wav"), 200.0 * (pad + 1));
            sounds.appendChild (SampledSound::makeSoundTree (pad, urlOf (file)), nullptr);
        }
        ASSERT_TRUE (pumpUntil ([&] { return original.getVoiceDispatcher().getSound (1) != nullptr && original.getVoiceDispatcher().getSound (1)->isLoaded(); }));
        // The digest is waited for separately from loading. Saved too early, the document would
        // lack it, and a pad without a digest is not searched for after the restore.
        ASSERT_TRUE (pumpUntil ([&] { return soundTree (original, 0).hasProperty (ids::md5) && soundTree (original, 1).hasProperty (ids::md5); }));
        original.getStateInformation (document);
    }
    // The target's parent must exist before the folder can be moved into it.
    moved.getParentDirectory().createDirectory();
    ASSERT_TRUE (old.moveFileTo (moved));

    // Created before the processor, so the restore cannot reach a real message box.
    ScriptedQuestions questions;
    // Update with the toggle ticked. It has to cover both pads, since a second question would find
    // the script empty.
    questions.script = { { 0, true } };
    AudioProcessor restored (false, false);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    restored.setStateInformation (document.getData(), (int) document.getSize());

    // The long limit allows for the real index, which has to search the home folder.
    ASSERT_TRUE (pumpUntil ([&] { return ! questions.asked.empty(); }, 30000));
    std::cout << "restore to first question: " << (questions.firstAskedAt - start) << " ms" << std::endl;

    ASSERT_EQ (questions.asked.size(), 1u);
    EXPECT_TRUE (questions.asked[0].message().contains (moved.getChildFile ("pad0.wav").getFullPathName()));
    EXPECT_TRUE (questions.asked[0].options.getShowToggle());

    // A pad may have no sound for a moment while it is relinked, so null counts as not ready.
    ASSERT_TRUE (pumpUntil ([&] {
        for (int pad = 0; pad < 2; ++pad)
            if (auto s = restored.getVoiceDispatcher().getSound (pad); s == nullptr || ! s->isLoaded())
                return false;
        return true;
    }, 10000));
    EXPECT_EQ (soundTree (restored, 0).getProperty (ids::location).toString(), urlOf (moved.getChildFile ("pad0.wav")));
    EXPECT_EQ (soundTree (restored, 1).getProperty (ids::location).toString(), urlOf (moved.getChildFile ("pad1.wav")));
    EXPECT_GT (peakAfterNote (restored, 0), 0.01f);
    // Time for an unwanted second question to appear before they are counted again.
    pumpFor (100);
    EXPECT_EQ (questions.asked.size(), 1u);
}

// Who asks after a check: the processor natively in plug-in hosts, the editor in the standalone
// program and in GarageBand or Logic; nobody under AUv3, where the findings are still written.
TEST (MissingSamplesRestore, TheQuestionsGoWhereTheHostNeedsThem)
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    using Host = juce::PluginHostType::HostType;
    // The field native expects an alert and one question from the processor; editor expects the
    // findings to stay pending. The last case expects neither.
    const struct { Wrapper wrapper; Host host; bool native; bool editor; } cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::UnknownHost, true, false },
        { juce::AudioProcessor::wrapperType_VST, juce::PluginHostType::Reaper, true, false },
        { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::AppleGarageBand, false, true },
        { juce::AudioProcessor::wrapperType_VST, juce::PluginHostType::AppleLogic, false, true },
        { juce::AudioProcessor::wrapperType_Standalone, juce::PluginHostType::UnknownHost, false, true },
        { juce::AudioProcessor::wrapperType_AudioUnitv3, juce::PluginHostType::UnknownHost, false, false },
    };

    for (const auto& c : cases)
    {
        // Set up anew in each round before the processor, and taken down after it.
        PluginEnvironment::ScopedOverride environment { { c.wrapper, c.host, {} } };
        ScopedTempFolder temp;
        FakeFileIndex index;
        ScriptedQuestions questions;
        AudioProcessor processor (false, false);
        const auto copy = writeSample (temp / "new/kick.wav", 100.0);
        index.add (copy);
        addMissingPad (processor, 0, temp / "old/kick.wav", copy);
        ASSERT_TRUE (waitForPads (processor));

        processor.locateMissingFiles();
        // Waits for the candidates, not for the alert, because four of the six cases get no alert
        // although the findings are written.
        ASSERT_TRUE (pumpUntil ([&] { return candidatesOf (processor, 0).size() == 1; }));
        // A question may follow the findings a little later, so the counts are taken after a
        // pause.
        pumpFor (50);
        EXPECT_EQ (processor.getMissingFilesAlert() != nullptr, c.native) << (int) c.wrapper << " " << (int) c.host;
        EXPECT_EQ (questions.asked.size(), c.native ? 1u : 0u);
        EXPECT_EQ (processor.isMissingFilesPending(), c.editor);
    }
}

TEST (MissingSamplesRestore, ARestoreWithEveryPadLoadedStartsNoCheck)
{
    PluginEnvironment::ScopedOverride vst3 { { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::UnknownHost, {} } };
    ScopedTempFolder temp;
    juce::MemoryBlock document;
    {
        AudioProcessor original (false, false);
        original.getState().getChildWithName (ids::sounds).appendChild (SampledSound::makeSoundTree (0, urlOf (writeSample (temp / "kick.wav", 100.0))), nullptr);
        ASSERT_TRUE (waitForPads (original));
        original.getStateInformation (document);
    }
    AudioProcessor restored (false, false);
    restored.setStateInformation (document.getData(), (int) document.getSize());
    ASSERT_TRUE (pumpUntil ([&] { auto s = restored.getVoiceDispatcher().getSound (0); return s != nullptr && s->isLoaded(); }));
    // A check would start after loading; the pause gives it time, so that the null controller
    // below shows that none was begun.
    pumpFor (100);
    EXPECT_EQ (restored.getMissingFilesController(), nullptr);
}
