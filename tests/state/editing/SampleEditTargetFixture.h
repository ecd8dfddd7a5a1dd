#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AudioProcessor.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "host/ApplicationCommands.h"
#include "platform/filechooser/FileChooserService.h"
#include "platform/launcher/SystemLauncher.h"
#include "state/document/StateIdentifiers.h"
#include "state/editing/PadGridHost.h"
#include "state/editing/SampleEditTarget.h"
#include "support/GroupTrees.h"
#include "support/InMemoryClipboard.h"
#include "support/RecordingLauncher.h"
#include "support/TestEnvironment.h"
#include "support/VoiceRender.h"
#include "support/WavFixtures.h"

namespace vantor::test
{

// Keeps each save request and its answer for the test to give.
class ScriptedFileChooser : public FileChooserService
{
public:
    void chooseFileToSave (const SaveRequest& request, Answer answer) override
    {
        requests.push_back (request);
        answers.push_back (std::move (answer));
    }

    void chooseFolder (const FolderRequest&, Answer answer) override { answer ({}); }

    void answer (const juce::File& file)
    {
        ASSERT_FALSE (answers.empty());
        auto next = std::move (answers.front());
        answers.erase (answers.begin());
        next (file);
    }

    std::vector<SaveRequest> requests;
    std::vector<Answer> answers;

private:
    ScopedOverride installed { *this };
};

// Flags as the shared command manager reports them for the target.
struct Flags
{
    bool enabled = false;
    bool ticked = false;
};

inline Flags flagsOf (SampleEditTarget& target, int commandId)
{
    juce::ApplicationCommandInfo info (commandId);
    target.getCommandInfo (commandId, info);
    return { (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, (info.flags & juce::ApplicationCommandInfo::isTicked) != 0 };
}

// A pad cell stand-in: a component that is the pad's command target, inside an editor that shows pads.
struct TestPad : public juce::Component, public SampleEditTarget
{
    TestPad (AudioProcessor& p, int slot) : SampleEditTarget (p, slot) {}
};

// An editor whose main grid shows the first `pads` pads and keeps what its pads asked of it.
struct TestEditor : public juce::AudioProcessorEditor, public PadGridHost
{
    explicit TestEditor (AudioProcessor& p) : juce::AudioProcessorEditor (p) {}

    bool hasMainGridPad (int slot) const override { return slot < pads; }
    void chooseSampleForPad (int slot) override { chosen.push_back (slot); }
    void pasteFromClipboard (int slot) override { pasted.push_back (slot); }

    int pads = 16;
    std::vector<int> chosen, pasted;
};

// A processor at 44.1 kHz whose pads play WAV files written for the test, with the clipboard,
// launcher and file chooser replaced.
class SampleEditTargetTest : public ::testing::Test
{
protected:
    static constexpr double rate = 44100.0;

    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (rate, 512);
        processor.prepareToPlay (rate, 512);
    }

    juce::ValueTree sounds() { return processor.getState().getChildWithName (StateIdentifiers::sounds); }

    juce::File writeSample (const juce::String& name, const juce::AudioBuffer<float>& audio, int bits = 24)
    {
        const auto file = folder / name;
        EXPECT_TRUE (WavFixtures::write (file, audio, rate, bits));
        return file;
    }

    // A pad playing the file, once its sample has loaded.
    std::shared_ptr<SampledSound> addPad (AudioProcessor& owner, int slot, const juce::File& file, const juce::String& name,
                                          std::function<void (juce::ValueTree&)> configure = {})
    {
        auto element = SampledSound::makeSoundTree (slot, juce::URL (file).toString (false));
        element.setProperty (StateIdentifiers::name, name, nullptr);
        if (configure)
            configure (element);
        owner.getState().getOrCreateChildWithName (StateIdentifiers::sounds, nullptr).appendChild (element, nullptr);
        auto sound = owner.getVoiceDispatcher().getSound (slot);
        EXPECT_NE (sound, nullptr);
        if (sound != nullptr)
            EXPECT_TRUE (pumpUntil ([&] { return sound->isLoaded() || sound->isMissing(); }));
        return sound;
    }

    std::shared_ptr<SampledSound> addPad (int slot, const juce::String& name = "Pad", int frames = 4410,
                                          std::function<void (juce::ValueTree&)> configure = {})
    {
        const auto audio = WavFixtures::noiseBursts (1, frames, { 0, frames / 2 }, juce::jmax (1, frames / 5), 0.7f, slot + 1);
        return addPad (processor, slot, writeSample ("pad" + juce::String (slot) + ".wav", audio), name, std::move (configure));
    }

    // The sound played once by a voice of its own, as the pads play it.
    static juce::AudioBuffer<float> renderSound (const std::shared_ptr<SampledSound>& sound)
    {
        return VoiceRender { .rate = rate, .block = 256 }.play (sound);
    }

    static std::vector<int> indicesOf (const juce::ValueTree& g)
    {
        std::vector<int> indices;
        for (const auto& item : g)
            indices.push_back (item.getProperty (StateIdentifiers::index));
        return indices;
    }

    ScopedTempFolder folder;
    InMemoryClipboard clipboard;
    RecordingLauncher launcher;
    ScriptedFileChooser chooser;
    AudioProcessor processor { false, false };
};
} // namespace vantor::test
