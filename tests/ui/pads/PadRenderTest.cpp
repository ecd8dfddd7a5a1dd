/*
 * Clicks pads with synthetic mouse events and checks the audio and the host notifications that
 * follow. The click goes to the pad component, the processor then renders blocks of 512 samples,
 * and the first two output channels are compared with a hit sent straight to the voice dispatcher,
 * or measured for silence. A test renders from one processor throughout, so a voice that is still
 * sounding would mix into the next capture; extra blocks are run between hits for that reason.
 */
#include "ui/pads/AuxiliaryPadGrid.h"

#include "PadsFixture.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
// What reaches a host: parameter changes and gestures by parameter index.
struct HostRecorder : juce::AudioProcessorListener
{
    // The value is dropped: the test compares which parameter was reported and how often, so one
    // entry in a vector means exactly one event.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.push_back (index); }
    std::vector<int> changes, begins, ends;
};

struct PadRenderTest : PadsTest
{
    static constexpr int channels = 32;

    // Joins the first two channels of successive blocks end to end: the default 4 blocks give 2048
    // samples, the last block starting at 1536. The block length equals the one the fixture
    // prepares the processor with. Playback state carries over, so the next call continues where
    // this one stopped.
    juce::AudioBuffer<float> render (AudioProcessor& p, int blocks = 4)
    {
        juce::AudioBuffer<float> all (2, 512 * blocks);
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> out (channels, 512);
            out.clear();
            juce::MidiBuffer midi;
            p.processBlock (out, midi);
            for (int c = 0; c < 2; ++c)
                all.copyFrom (c, b * 512, out, c, 0, 512);
        }
        return all;
    }

    // Runs over the length of a, so b must be at least as long. The callers pass renders of the
    // default length.
    static bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (std::abs (a.getSample (c, i) - b.getSample (c, i)) > 1.0e-6f)
                    return false;
        return true;
    }

    // The pad hit directly through the dispatcher, as the plain path of a click.
    juce::AudioBuffer<float> directHit (int slot, float velocity)
    {
        processor->getVoiceDispatcher().hitPad (slot, velocity, SampledVoice::TriggerData::mainGrid);
        const auto out = render (*processor);
        // 20 blocks are 10240 samples, against 4410 frames in the pad's file.
        render (*processor, 20); // the voice ends
        return out;
    }
};

TEST_F (PadRenderTest, AClickSoundsWithItsVelocity)
{
    auto sound = addPad (0, "Kick");
    // Analysis changes the sound's gains: both paths play the analysed sound.
    ASSERT_TRUE (pumpUntil ([&] { return sound->isAnalysed (false); }, 10000));
    auto& grid = this->grid();
    grid.setVelocityMode (1);
    auto* pad = grid.getPad (0);
    const auto centre = pad->getLocalBounds().getCentre();
    // The first note after preparing plays its gains in; compare notes after it.
    directHit (0, 0.7f);

    // In this velocity mode the place of the click sets the velocity: 0.9 at the centre and 0.5 in
    // the corner.
    for (auto [at, velocity] : { std::pair { centre, 0.9f }, std::pair { juce::Point<int> (0, 0), 0.5f } })
    {
        pad->mouseDown (mouseAt (*pad, at));
        pad->mouseUp (mouseAt (*pad, at, {}));
        const auto clicked = render (*processor);
        render (*processor, 20);
        EXPECT_GT (clicked.getMagnitude (0, 0, clicked.getNumSamples()), 0.01f);
        EXPECT_TRUE (sameAudio (clicked, directHit (0, velocity))) << velocity;
        // The subtraction gives the other velocity of the pair, 1.4 - 0.9 = 0.5, so this shows
        // that the comparison can tell the two apart.
        EXPECT_FALSE (sameAudio (clicked, directHit (0, 1.4f - velocity))) << velocity;
    }
}

TEST_F (PadRenderTest, MuteModeFlipsTheParameterInOneGesture)
{
    addPad (3);
    HostRecorder host;
    // Registered once the pad exists, so that only the click is recorded, and removed again
    // because the processor outlives this local recorder.
    processor->addListener (&host);
    auto& grid = this->grid();
    grid.setPadMode (1);
    auto* pad = grid.getPad (3);
    pad->mouseDown (mouseAt (*pad, { 10, 10 }));
    pad->mouseUp (mouseAt (*pad, { 10, 10 }, {}));
    processor->removeListener (&host);

    auto* mute = processor->getParameterState().getParameter (makePadParameterId (3, ids::mute));
    const int index = mute->getParameterIndex();
    EXPECT_GT (mute->getValue(), 0.5f);
    // Comparing whole vectors also fails on a second gesture or a repeated change, not only on a
    // wrong index.
    EXPECT_EQ (host.begins, std::vector<int> { index });
    EXPECT_EQ (host.ends, std::vector<int> { index });
    EXPECT_EQ (host.changes, std::vector<int> { index });

    // A muted pad's click plays nothing in mute mode, and the pad is silent in play mode.
    render (*processor);
    grid.setPadMode (0);
    pad->mouseDown (mouseAt (*pad, { 10, 10 }));
    const auto out = render (*processor);
    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
}

TEST_F (PadRenderTest, AnAuxiliaryCellPlaysTheSlotItShows)
{
    addPad (9, "Nine");
    auto& editor = openEditor();
    editor.setAuxiliaryGridVisible (true);
    auto& aux = *editor.getAuxiliaryGrid();
    // Cell 3 now stands for slot 9, so a cell that played its own index would be caught by the
    // slot number reported below.
    aux.setCellMapping (3, 9);
    aux.refresh();

    std::vector<std::pair<int, int>> reports;
    processor->getVoiceDispatcher().padTriggered.connect ([&] (int slot, SampledVoice::TriggerData::Origin origin) { reports.push_back ({ slot, (int) origin }); });
    auto* cell = aux.getPad (3);
    cell->mouseDown (mouseAt (*cell, { 5, 5 }));
    const auto out = render (*processor);
    pumpFor (50);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.01f);
    // The first number is the slot, the second the origin cast to int.
    EXPECT_EQ (reports, (std::vector<std::pair<int, int>> { { 9, 3 } }));

    // The report of a grid hit flashes no cell; a MIDI note of slot 9 does.
    aux.updateFlashes (PadComponent::now() + 1000.0);
    EXPECT_FALSE (cell->isFlashActive());
    aux.flashSlot (9, 0);
    aux.updateFlashes (PadComponent::now());
    EXPECT_TRUE (cell->isFlashActive());
}
} // namespace
