#include <gtest/gtest.h>

#include <iostream>

#include "host/HostStressFixture.h"

#if defined(VANTOR_VST3_MODULE) && defined(VANTOR_VST_MODULE)

namespace
{
using namespace vantor::test;
using namespace vantor::test::hosting;

// The host's three threads at once: its audio thread plays the instance, another thread of
// the host calls it, and the test's thread runs the host's message loop.
class HostStressThreaded : public HostedInstanceTest
{
protected:
    void SetUp() override
    {
        HostedInstanceTest::SetUp();
        if (HasFatalFailure())
            return;
        instance->prepareToPlay (rate, 1024);
        Player first (*instance, 1024);
        ASSERT_TRUE (first.waitForKit());
    }

    int scaledMs (int ms) const { return (int) (ms * (slowBuildFactor > 1.0 ? 3.0 : 1.0)); }

    static constexpr double rate = 96000.0;
};

// Random automation of every automatable pad parameter from a thread of the host's, while the
// audio thread plays note storms in blocks of changing lengths.
TEST_P (HostStressThreaded, AutomationFromAnotherThreadWhilePlaying)
{
    std::vector<juce::AudioProcessorParameter*> automatable;
    // The pads' parameters; VST3 hosting adds the wrapper's bypass after them.
    for (int i = 0; i < 192; ++i)
        if (auto* parameter = instance->getParameters()[i]; parameter->isAutomatable())
            automatable.push_back (parameter);
    ASSERT_EQ (automatable.size(), 16u * 6u);

    std::atomic<bool> stopping { false };
    std::atomic<int> changes { 0 };
    AudioThread audio (*instance, 1024, 6, 96);
    std::thread automation ([&] {
        juce::Random random (42);
        while (! stopping.load())
        {
            auto* parameter = automatable[(size_t) random.nextInt ((int) automatable.size())];
            parameter->beginChangeGesture();
            for (int step = 0; step < 8; ++step)
                parameter->setValueNotifyingHost (random.nextFloat());
            parameter->endChangeGesture();
            changes.fetch_add (8);
            if (random.nextInt (4) == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    pumpFor (scaledMs (2500));
    stopping = true;
    automation.join();
    EXPECT_TRUE (audio.waitForBlocks (10));
    audio.stop();
    pumpFor (100);

    const auto& player = audio.player;
    std::cout << nameOf (GetParam().format) << (GetParam().editorOpen ? ", editor open" : "") << ": " << changes.load()
              << " parameter changes over " << player.blocks << " blocks at " << rate << " Hz; longest block "
              << player.longestMs << " ms (" << player.longestBlock << " samples, "
              << player.longestBlock * 1000.0 / rate << " ms of audio)" << std::endl;
    EXPECT_GT (changes.load(), 1000);
    EXPECT_GT (player.blocks, 100);
    EXPECT_EQ (player.wrongSamples, 0);
    EXPECT_GT (player.loudest, 0.1f);
}

// States saved and restored by a thread of the host that is not the plug-in's message thread,
// while the audio thread plays: the last one restored is the one saved back once its pads loaded.
TEST_P (HostStressThreaded, StateRestoredFromAnotherThreadWhilePlaying)
{
    // Each state as the program writes it after a restore, its pads loaded; every pad played
    // before, as playing marks a pad in the state.
    {
        Player player (*instance, 1024);
        player.renderEveryPad (512);
        pumpFor (200);
    }
    std::vector<juce::MemoryBlock> states;
    juce::Random random (7);
    for (int i = 0; i < 3; ++i)
    {
        const auto& parameters = instance->getParameters();
        for (int p = 0; p < 192; ++p)
            if (p % 12 < 4 || p % 12 == 6 || p % 12 == 7)
                parameters[p]->setValue (random.nextFloat());
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        // The pads load and analyse again: the state once it no longer changes, however slow the machine.
        states.emplace_back();
        juce::MemoryBlock later;
        ASSERT_TRUE (pumpUntil ([&] {
            pumpFor (500);
            instance->getStateInformation (later);
            const bool same = later == states.back();
            states.back() = later;
            return same;
        }, 30000)) << i;
    }

    // With the editor open each restore from another thread waits out its bound (a second).
    const int restores = GetParam().editorOpen ? 3 : 12;
    std::atomic<bool> done { false };
    AudioThread audio (*instance, 1024, 4, 11);
    juce::MemoryBlock last;
    int savedOtherwise = 0;
    std::thread host ([&] {
        juce::Random pick (5);
        for (int i = 0; i < restores; ++i)
        {
            last = states[(size_t) (i + pick.nextInt (2)) % states.size()];
            instance->setStateInformation (last.getData(), (int) last.getSize());
            // Saved at once, before the pads analysed their samples again.
            juce::MemoryBlock between;
            instance->getStateInformation (between);
            savedOtherwise += between == last ? 0 : 1;
        }
        done = true;
    });
    const bool finished = pumpUntil ([&] { return done.load(); }, 60000);
    host.join();
    ASSERT_TRUE (finished);

    juce::MemoryBlock savedBack;
    const bool identical = pumpUntil ([&] {
        instance->getStateInformation (savedBack);
        return savedBack == last;
    }, 30000);
    EXPECT_TRUE (audio.waitForBlocks (10));
    audio.stop();

    EXPECT_TRUE (identical) << savedBack.getSize() << " bytes saved back, " << last.getSize() << " restored";
    // With the editor open the restores land after their bound; the saves meanwhile give the pending ones.
    EXPECT_EQ (savedOtherwise, 0);
    EXPECT_EQ (audio.player.wrongSamples, 0);
}

// The host's user opens and closes the editor while the audio thread plays.
class HostEditorThreaded : public testing::TestWithParam<Format>
{
};

TEST_P (HostEditorThreaded, EditorOpenedAndClosedWhilePlaying)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 1024);
    AudioThread audio (*instance, 1024, 6, 3);

    for (int i = 0; i < 8; ++i)
    {
        OpenEditor open (*instance);
        ASSERT_NE (open.editor, nullptr) << i;
        EXPECT_TRUE (audio.waitForBlocks (5)) << i;
    }
    pumpFor (100);
    audio.stop();
    instance->releaseResources();
    EXPECT_EQ (audio.player.wrongSamples, 0);
    EXPECT_GT (audio.player.loudest, 0.1f);
}

INSTANTIATE_TEST_SUITE_P (Modules, HostEditorThreaded, testing::Values (Format::vst3, Format::vst2),
                          [] (const testing::TestParamInfo<Format>& format) { return format.param == Format::vst3 ? "Vst3" : "Vst2"; });

INSTANTIATE_TEST_SUITE_P (Modules, HostStressThreaded, testing::ValuesIn (allSettings), settingName);
} // namespace

#endif
