/*
 * Drives the processor block by block with small MIDI buffers and direct pad hits, then checks the
 * rendered samples, the state of the voices and the MIDI left in the buffer. Voices, pads and
 * parameters live on from one render to the next within a test, so the order and length of the
 * renders are part of what is checked. The expected sample counts rest on 48 kHz, and pad n
 * answers to note 36 + n. Where a lock has to be busy, processBlock runs on a second thread,
 * because the locks are recursive.
 */
#include "engine/PadPlaybackFixture.h"

#include "platform/plugin/PluginEnvironment.h"
#include "support/TestEnvironment.h"

#include <optional>
#include <thread>

using vantor::test::PadPlayback;
using vantor::test::PadPlaybackThreaded;
namespace ids = StateIdentifiers;

namespace
{
// Takes the largest absolute sample over the whole block, so a result of exactly zero proves that
// the channel stayed silent throughout, not just at one spot.
float peakOf (const juce::AudioBuffer<float>& b, int channel)
{
    return b.getMagnitude (channel, 0, b.getNumSamples());
}
} // namespace

TEST_F (PadPlayback, NoteOffsetsClampToTheBlock)
{
    // Blocks of 64 samples make 63 the last valid offset, which is where an event stamped 100 has
    // to land. An event stamped -5 moves up to 0, and 10 stays where it is.
    prepare (64);
    addPad (0);

    const struct
    {
        int position, expectedStart;
    } cases[] = { { 100, 63 }, { -5, 0 }, { 10, 10 } };

    for (auto& c : cases)
    {
        auto midi = noteOn (0, 127, c.position);
        auto out = render (midi, 64);
        EXPECT_EQ (firstNonZero (out, 0), c.expectedStart) << c.position;
        // With the start clamped to 63 only one sample of the 48000 falls into the first block.
        // This render covers the remaining 47999, so the next case starts from silence and
        // firstNonZero can't pick up an old note.
        render (48000); // the note plays out
        render (64);
    }
}

TEST_F (PadPlayback, LevelsFollowVelocityVolumeAndPan)
{
    addPad (0);
    // The other expected levels derive from this one. Velocity acts squared: (64 / 127)^2 is
    // 0.253953. Volume is in decibels: 10^(-6 / 20) is 0.501187. Pan at -50 is fully left, with a
    // gain of 1.1 on that side and nothing on the right.
    const float centre = 0.476315f; // 0.5 through the centre of the pan law

    const struct
    {
        int velocity;
        float volumeDb, pan, left, right;
    } cases[] = {
        { 127, 0.0f, 0.0f, centre, centre },
        { 64, 0.0f, 0.0f, centre * 0.253953f, centre * 0.253953f },
        { 127, -6.0f, 0.0f, centre * 0.501187f, centre * 0.501187f },
        { 127, 0.0f, -50.0f, 0.5f * 1.1f, 0.0f },
    };

    for (auto& c : cases)
    {
        // Parameters keep their values between cases, so both are set each time, even when a case
        // leaves one at zero.
        setParameter (0, "volume", c.volumeDb);
        // Pan travels under the id "reserved0"; the processor has no parameter called "pan".
        setParameter (0, "reserved0", c.pan);
        auto midi = noteOn (0, c.velocity);
        auto out = render (midi, 512);
        // Sample 300 lies well inside the constant tone, so the reading is the gain times 0.5 and
        // doesn't depend on the shape of the note's start or end.
        EXPECT_NEAR (out.getSample (0, 300), c.left, 1.0e-4f) << c.velocity << " " << c.volumeDb << " " << c.pan;
        EXPECT_NEAR (out.getSample (1, 300), c.right, 1.0e-4f);
        render (48000);
        render (512);
    }
}

TEST_F (PadPlayback, TuningAnOctaveUpHalvesTheLength)
{
    addPad (0);
    // Tuning is in cents: 1200 doubles the reading speed, so 48000 source samples last 24000
    // output samples.
    setParameter (0, "tuning", 1200.0f);
    auto midi = noteOn (0);
    int last = -1;

    // The same buffer goes into each block. This works because processing takes the note out of
    // it; a note left behind would trigger again and push the last sound far beyond 24000. The 100
    // blocks span 51200 samples, enough to also expose a note that plays at its original speed.
    for (int block = 0; block < 100; ++block)
    {
        auto out = render (midi, 512);
        for (int i = 0; i < 512; ++i)
            if (out.getSample (0, i) != 0.0f)
                last = block * 512 + i;
    }

    EXPECT_NEAR (last, 24000, 8);
}

TEST_F (PadPlayback, ReleaseFadesOverFiveMilliseconds)
{
    // The callback edits the pad's state tree. Gated playback is what makes the note-off below end
    // the note.
    addPad (0, constant (0.5f, 48000), [] (juce::ValueTree& e) { e.setProperty (ids::playbackMode, "gated", nullptr); });
    auto on = noteOn (0);
    render (on, 512);

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 36), 100);
    auto out = render (off, 512);

    // The note-off sits at sample 100, so 99 is still at full level. Five milliseconds are 240
    // samples: 238 samples into the fade something is left, and at 241 the output is exactly zero.
    EXPECT_NEAR (out.getSample (0, 99), 0.476315f, 1.0e-4f);
    EXPECT_GT (out.getSample (0, 100 + 238), 0.0f);
    EXPECT_EQ (out.getSample (0, 100 + 241), 0.0f);
    // The voice runs on silently for at most 10 ms of source samples.
    render (512);
    EXPECT_EQ (busyVoicesOf (0), 0);
}

TEST_F (PadPlayback, TriggerGroupsReachOneLevel)
{
    // Pad 0 triggers 1 and 2, and pad 1 would trigger 3 if it were hit itself. A hit passed on by
    // a group isn't passed on again, so pad 3 stays idle and groups that name each other can't
    // keep triggering in a circle.
    addPad (0, constant (0.5f, 48000), [] (juce::ValueTree& e) { addGroup (e, ids::triggerGroup, { 1, 2 }); });
    addPad (1, constant (0.5f, 48000), [] (juce::ValueTree& e) { addGroup (e, ids::triggerGroup, { 3 }); });
    addPad (2);
    addPad (3);

    auto midi = noteOn (0);
    render (midi, 512);

    EXPECT_EQ (busyVoicesOf (0), 1);
    EXPECT_EQ (busyVoicesOf (1), 1);
    EXPECT_EQ (busyVoicesOf (2), 1);
    EXPECT_EQ (busyVoicesOf (3), 0);
}

TEST_F (PadPlayback, ChokeReleasesTheNewestVoiceOfEachChokedPad)
{
    addPad (4, constant (0.5f, 48000), [] (juce::ValueTree& e) { addGroup (e, ids::chokeGroup, { 5 }); });
    auto five = addPad (5);

    // Hits on the same pad overlap instead of replacing each other: the three blocks cover 1536
    // samples of a 48000-sample note, so three voices sound together.
    for (int i = 0; i < 3; ++i)
    {
        auto midi = noteOn (5);
        render (midi, 512);
    }

    ASSERT_EQ (busyVoicesOf (5), 3);
    // The voice has to be looked up before the choke, since afterwards the newest voice can no
    // longer be told from the two older ones.
    const SampledVoice* newest = dispatcher().findNewestVoiceFor (five);
    ASSERT_NE (newest, nullptr);

    auto midi = noteOn (4);
    render (midi, 512);
    EXPECT_FALSE (newest->isActive());
    int stillActive = 0;
    // Counts by sound as well as by activity, because pad 4 now has an active voice of its own.
    // Two remaining voices show that one choking hit releases one voice, not the whole pad.
    for (auto& v : dispatcher().getVoices())
        if (v->getSound() == five && v->isActive())
            ++stillActive;
    EXPECT_EQ (stillActive, 2);

    // A pad choking itself releases its previous voice at the new hit.
    addPad (7, constant (0.5f, 48000), [] (juce::ValueTree& e) { addGroup (e, ids::chokeGroup, { 7 }); });
    auto seven = dispatcher().getSound (7);
    auto first = noteOn (7);
    render (first, 512);
    auto* firstVoice = dispatcher().findNewestVoiceFor (seven);
    // The second hit comes at sample 20 of its block. The release must reach the voice that was
    // already there and leave the new one alone, which is why the newest voice has to be a
    // different object afterwards.
    auto second = noteOn (7, 127, 20);
    render (second, 512);
    EXPECT_FALSE (firstVoice->isActive());
    EXPECT_NE (dispatcher().findNewestVoiceFor (seven), firstVoice);
}

TEST_F (PadPlayback, SixteenBusyVoicesAreStolenOldestFirst)
{
    for (int pad = 1; pad <= 4; ++pad)
        addPad (pad);
    addPad (9);

    // Sixteen hits spread over four pads give each pad four voices. They take 1024 samples in
    // total, far less than a note's length, so no voice ends and the next hit finds none free.
    for (int i = 0; i < 16; ++i)
    {
        auto midi = noteOn (1 + i % 4);
        render (midi, 64);
    }

    for (auto& v : dispatcher().getVoices())
        ASSERT_TRUE (v->isBusy());

    // A lower triggerCounter means an earlier start. The sound is read without a null check, which
    // relies on the assertion above that each voice is busy.
    auto oldestOf = [this] (int pad) {
        const SampledVoice* oldest = nullptr;
        for (auto& v : dispatcher().getVoices())
            if (v->getSound()->getSlot() == pad && (oldest == nullptr || v->triggerCounter < oldest->triggerCounter))
                oldest = v.get();
        return oldest;
    };
    auto oldestOverall = [this] {
        const SampledVoice* oldest = nullptr;
        for (auto& v : dispatcher().getVoices())
            if (oldest == nullptr || v->triggerCounter < oldest->triggerCounter)
                oldest = v.get();
        return oldest;
    };

    // The first hit in the loop went to pad 1, so the oldest voice overall belongs there. A hit on
    // pad 2 still takes pad 2's own oldest voice: a pad that already has voices reuses one of them
    // first.
    const auto* reused = oldestOf (2);
    auto hit2 = noteOn (2);
    render (hit2, 64);
    EXPECT_EQ (reused->getSound()->getSlot(), 2);
    // The sixteen hits before used the numbers 1 to 16. Reuse gives the voice a fresh number,
    // which makes it the newest, while pad 2 still has four voices.
    EXPECT_EQ (reused->triggerCounter, 17u);
    EXPECT_EQ (busyVoicesOf (2), 4);

    const auto* stolen = oldestOverall();
    // Read before the hit, because stealing gives this voice another sound. Pad 9 has no voice of
    // its own, so it takes the oldest one overall and pad 1 drops from four voices to three.
    const int victimPad = stolen->getSound()->getSlot();
    auto hit9 = noteOn (9);
    render (hit9, 64);
    EXPECT_EQ (stolen->getSound()->getSlot(), 9);
    EXPECT_EQ (busyVoicesOf (victimPad), 3);
}

TEST_F (PadPlayback, EditorHitsEchoAndReleases)
{
    addPad (0, constant (0.5f, 48000), [] (juce::ValueTree& e) { e.setProperty (ids::playbackMode, "gated", nullptr); });

    const struct
    {
        float velocity;
        // Velocity is limited to 1, so 1.7 echoes as 127 just like 1.0. At the low end 0.003 * 127
        // is about 0.38 and rounds to 0, which turns the hit into a note-off.
        int status, data2;
    } cases[] = { { 1.0f, 0x90, 127 }, { 1.7f, 0x90, 127 }, { 0.003f, 0x80, 0 } };

    for (auto& c : cases)
    {
        // The hit is only queued here. The next block carries it out and adds the echo to the
        // empty MIDI buffer it was given.
        dispatcher().hitPad (0, c.velocity, SampledVoice::TriggerData::mainGrid);
        juce::MidiBuffer midi;
        render (midi, 64);
        ASSERT_EQ (midi.getNumEvents(), 1) << c.velocity;
        const auto echo = (*midi.begin()).getMessage();
        EXPECT_EQ (echo.getRawData()[0], c.status) << c.velocity;
        EXPECT_EQ (echo.getRawData()[1], 36);
        EXPECT_EQ (echo.getRawData()[2], c.data2);
    }

    // Both earlier hits left a gated voice, and the single release ends them both. The block is
    // shorter than the 240-sample fade, so a voice counts as inactive once its release begins, not
    // when it has faded out.
    for (auto& v : dispatcher().getVoices()) // the low velocity released the gated voices
        EXPECT_FALSE (v->isActive());
}

TEST_F (PadPlayback, BadPadIndicesAreDropped)
{
    addPad (0);
    // Valid pads are 0 to 15. Hits, auditions and releases outside that range leave not even an
    // echo, and looking up such a pad gives null instead of reading past the end.
    dispatcher().hitPad (16, 1.0f, SampledVoice::TriggerData::midi);
    dispatcher().hitPad (-1, 1.0f, SampledVoice::TriggerData::midi);
    dispatcher().auditionPad (99, 0, 100);
    dispatcher().releasePad (16, SampledVoice::TriggerData::midi);
    juce::MidiBuffer midi;
    render (midi, 64);
    EXPECT_EQ (midi.getNumEvents(), 0);
    EXPECT_EQ (dispatcher().getSound (16), nullptr);
    EXPECT_EQ (dispatcher().getSound (-3), nullptr);

    juce::ValueTree stray (ids::sound);
    stray.setProperty (ids::slot, 20, nullptr);
    sounds().appendChild (stray, nullptr);
    EXPECT_TRUE (sounds().getChildWithProperty (ids::slot, 20).isValid()); // kept, but not played
    // Starts at 1 because pad 0 was added above. Slot 20 must not wrap round or be clamped onto a
    // real pad; 20 modulo 16, for instance, would be 4.
    for (int pad = 1; pad < 16; ++pad)
        EXPECT_EQ (dispatcher().getSound (pad), nullptr);
}

TEST_F (PadPlaybackThreaded, BusySoundsLockPassesMidiThroughAndQueuesHits)
{
    addPad (0);
    addPad (1);
    dispatcher().hitPad (1, 1.0f, SampledVoice::TriggerData::mainGrid);

    auto midi = noteOn (0, 100, 5);
    {
        const juce::ScopedLock held (dispatcher().getSoundsLock());
        juce::AudioBuffer<float> out (numOutputChannels, 64);
        // The lock is recursive: take it on another thread so the block's try fails.
        std::atomic<bool> done { false };
        juce::MidiBuffer threadMidi = midi;
        std::thread audio ([&] {
            processor.processBlock (out, threadMidi);
            done = true;
        });
        // Joining while the lock is still held is part of the check: a block that waited for the
        // sounds lock would never finish here.
        audio.join();
        ASSERT_TRUE (done);
        ASSERT_EQ (threadMidi.getNumEvents(), 1);
        const auto passed = *threadMidi.begin();
        EXPECT_EQ (passed.samplePosition, 5);
        EXPECT_EQ (passed.getMessage().getNoteNumber(), 36);
        EXPECT_EQ (passed.getMessage().getVelocity(), 100);
        EXPECT_EQ (peakOf (out, 0), 0.0f);
        // The hit on pad 1 was queued before the block but hasn't been used up. It has to survive
        // the failed attempt and start with the next block.
        EXPECT_EQ (busyVoicesOf (1), 0);
    }

    juce::MidiBuffer next;
    auto out = render (next, 64);
    EXPECT_EQ (busyVoicesOf (1), 1);
    EXPECT_GT (peakOf (out, 0), 0.0f);
    // The note for pad 0 isn't held back in the same way: it left with the blocked buffer, so the
    // next block adds one event and not two.
    EXPECT_EQ (next.getNumEvents(), 1); // the queued hit's echo
}

// However the trigger step's try-locks went, the block leaves both locks free, and a voice that
// plays renders: with the sounds lock busy it still renders under the voices lock it got.
TEST_F (PadPlaybackThreaded, BlocksLeaveBothLocksWhateverTheTriesGot)
{
    addPad (0, constant (0.5f, 48000));
    auto first = noteOn (0);
    render (first, 64);
    ASSERT_EQ (busyVoicesOf (0), 1);

    // Tries the locks from a new thread, since a thread that still held one could enter it again
    // and hide the leftover. Both tries run before they are combined, and each lock is given back
    // only if it was obtained.
    const auto othersCanTakeBoth = [this] {
        bool both = false;
        std::thread other ([&] {
            const bool sounds = dispatcher().getSoundsLock().tryEnter();
            const bool voices = dispatcher().getVoicesLock().tryEnter();
            both = sounds && voices;
            if (voices)
                dispatcher().getVoicesLock().exit();
            if (sounds)
                dispatcher().getSoundsLock().exit();
        });
        other.join();
        return both;
    };

    enum class Busy { none, sounds, voices };

    for (auto busy : { Busy::none, Busy::sounds, Busy::voices })
    {
        juce::AudioBuffer<float> out (numOutputChannels, 64);
        juce::MidiBuffer midi;
        std::atomic<bool> done { false };
        {
            // Optional, so that the voices lock can be released early. That case has to let go
            // before the join, or the two threads would wait for each other for good.
            std::optional<juce::ScopedLock> held;
            if (busy == Busy::sounds)
                held.emplace (dispatcher().getSoundsLock());
            if (busy == Busy::voices)
                held.emplace (dispatcher().getVoicesLock());

            std::thread audio ([&] {
                processor.processBlock (out, midi);
                done = true;
            });

            if (busy == Busy::voices)
            {
                // Rendering waits for the voices lock.
                std::this_thread::sleep_for (std::chrono::milliseconds (30));
                // A slowly starting thread can't break this check, as done stays false in that
                // case too.
                EXPECT_FALSE (done);
                held.reset();
            }

            // In the sounds case the lock is held until after this join, so the block has to
            // finish and render without it.
            audio.join();
        }

        EXPECT_TRUE (done);
        EXPECT_GT (peakOf (out, 0), 0.0f) << (int) busy;
        EXPECT_TRUE (othersCanTakeBoth()) << (int) busy;
    }
}

// A voice that came to its end and starts again sounds in every block of its new note, next to
// one that never stopped.
TEST_F (PadPlayback, RestartedVoiceSoundsBesideOneStillPlaying)
{
    addPad (2, constant (0.5f, 100));
    addPad (3, constant (0.5f, 48000));
    // Separate outputs make the two pads measurable on their own: pad 2 plays on channels 4 and 5,
    // pad 3 on 6 and 7.
    sounds().setProperty (ids::multiOut, true, nullptr);

    juce::MidiBuffer both;
    both.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 127), 0);
    both.addEvent (juce::MidiMessage::noteOn (1, 39, (juce::uint8) 127), 0);
    render (both, 64);
    for (int b = 0; b < 8; ++b)
        render (64);
    ASSERT_EQ (busyVoicesOf (2), 0);
    ASSERT_EQ (busyVoicesOf (3), 1);

    // Starting at 10, the 100-sample note fills samples 10 to 63 of the first block and 0 to 45 of
    // the second, so both blocks must contain sound. The level at centre pan is about 0.476, just
    // above the limit of 0.4.
    auto again = noteOn (2, 127, 10);
    for (int b = 0; b < 2; ++b)
    {
        auto out = b == 0 ? render (again, 64) : render (64);
        EXPECT_GT (peakOf (out, 4), 0.4f) << b;
        EXPECT_GT (peakOf (out, 6), 0.4f) << b;
    }
}

TEST_F (PadPlayback, MultiOutRoutesPadsToTheirBuses)
{
    addPad (3);
    sounds().setProperty (ids::multiOut, true, nullptr);

    auto midi = noteOn (3);
    auto out = render (midi, 512);
    EXPECT_EQ (peakOf (out, 0), 0.0f);
    EXPECT_GT (peakOf (out, 6), 0.4f);
    EXPECT_GT (peakOf (out, 7), 0.4f);
    // Lets the note end first, so what is heard after the layout change comes from the new hit
    // alone.
    render (48000);

    // With bus 3 disabled the pad falls back to the main bus.
    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (3) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    prepare (512);
    // The disabled bus takes two channels away, so the fixture's fixed channel count no longer
    // fits and the buffer is sized from the processor.
    const int channels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> narrow (channels, 512);
    narrow.clear();
    auto again = noteOn (3);
    processor.processBlock (narrow, again);
    EXPECT_GT (peakOf (narrow, 0), 0.4f);
    EXPECT_GT (peakOf (narrow, 1), 0.4f);
    // The buses after the disabled one move down by two channels, so channels 6 and 7 now belong
    // to the next bus. A pad still writing to its old channel numbers would be caught here.
    for (int c = 2; c < channels; ++c)
        EXPECT_EQ (peakOf (narrow, c), 0.0f) << c;
}

TEST_F (PadPlayback, StandaloneChannelMaskDropsNotesOnClearedChannels)
{
    PluginEnvironment::ScopedOverride standalone ({ juce::AudioProcessor::wrapperType_Standalone, {}, {} });
    addPad (0);
    // Bit 0 stands for channel 1, so this mask lets channel 1 through and drops the note on
    // channel 2.
    processor.setTriggerChannelMask (0x0001);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 36, (juce::uint8) 127), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 1);
    juce::AudioBuffer<float> out (numOutputChannels, 64);
    out.clear();
    processor.processBlock (out, midi);
    EXPECT_EQ (busyVoicesOf (0), 0);

    juce::MidiBuffer channelOne;
    channelOne.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 0);
    processor.processBlock (out, channelOne);
    EXPECT_EQ (busyVoicesOf (0), 1);
}

// Only the low sixteen bits name channels: a mask with all of them set lets every note through.
TEST_F (PadPlayback, StandaloneChannelMaskReadsOnlyTheSixteenChannelBits)
{
    PluginEnvironment::ScopedOverride standalone ({ juce::AudioProcessor::wrapperType_Standalone, {}, {} });
    addPad (0);
    juce::AudioBuffer<float> out (numOutputChannels, 64);

    const struct
    {
        int mask;
        // Channel 16 is bit 15. The mask 0x17fff has a higher bit set but bit 15 clear, so the
        // note is dropped; 0x1ffff has both and lets it through.
        bool channelSixteenTriggers;
    } cases[] = { { 0xffff, true }, { 0x1ffff, true }, { 0x17fff, false }, { 0x8000, true }, { 0x7fff, false } };

    // The notes outlast the test, so the voices add up over the cases: 1, 2, 2, 3, 3.
    int expectedVoices = 0;
    for (const auto& c : cases)
    {
        processor.setTriggerChannelMask (c.mask);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (16, 36, (juce::uint8) 127), 0);
        out.clear();
        processor.processBlock (out, midi);
        expectedVoices += c.channelSixteenTriggers ? 1 : 0;
        EXPECT_EQ (busyVoicesOf (0), expectedVoices) << juce::String::toHexString (c.mask);
    }
}

TEST_F (PadPlayback, AuditionedRangeDoesNotReachTriggerGroupMembers)
{
    addPad (0, constant (0.5f, 48000), [] (juce::ValueTree& e) { addGroup (e, ids::triggerGroup, { 1 }); });
    addPad (1);
    dispatcher().auditionPad (0, 1000, 2000);
    render (64);

    for (auto& v : dispatcher().getVoices())
    {
        if (! v->isBusy())
            continue;
        // The pad that was auditioned gets the range from 1000 to 2000. The member it triggers
        // gets an empty range, with start and end equal.
        if (v->getSound()->getSlot() == 0)
            EXPECT_EQ (v->getTrigger().rangeStart, 1000);
        else
            EXPECT_EQ (v->getTrigger().rangeStart, v->getTrigger().rangeEnd);
    }
    // Without this the loop would also pass if the group had never triggered pad 1.
    EXPECT_EQ (busyVoicesOf (1), 1);
}

TEST_F (PadPlayback, VoiceOfAnUnloadedSoundIsFreed)
{
    for (int pad = 0; pad < 15; ++pad)
        addPad (pad);
    juce::ValueTree unloaded (ids::sound);
    unloaded.setProperty (ids::slot, 15, nullptr);
    sounds().appendChild (unloaded, nullptr);
    // A slot in range has a sound object even when no sample is loaded, so a note can reach it and
    // go as far as taking a voice.
    ASSERT_NE (dispatcher().getSound (15), nullptr);
    ASSERT_FALSE (dispatcher().getSound (15)->isLoaded());

    for (int i = 0; i < 16; ++i)
    {
        // Pad 0 is hit twice, at 0 and at 15, which makes sixteen busy voices from fifteen loaded
        // pads.
        auto midi = noteOn (i % 15);
        render (midi, 64);
    }

    const SampledVoice* oldest = nullptr;
    for (auto& v : dispatcher().getVoices())
    {
        ASSERT_TRUE (v->isBusy());
        if (oldest == nullptr || v->triggerCounter < oldest->triggerCounter)
            oldest = v.get();
    }

    // The oldest voice is stolen for a sound that cannot play: it stops at once and is free.
    auto midi = noteOn (15);
    auto out = render (midi, 64);
    EXPECT_FALSE (oldest->isBusy());
    int busy = 0;
    for (auto& v : dispatcher().getVoices())
        busy += v->isBusy() ? 1 : 0;
    EXPECT_EQ (busy, 15);
}

// The audio thread hands each block's time to the message thread, which registers it; a reset
// drops the times still on their way, as they belong to the previous settings.
TEST_F (PadPlayback, BlockTimesReachTheLoadMeasurerFromTheMessageThread)
{
    prepare (64);
    addPad (0);
    auto midi = noteOn (0);
    render (midi, 64);
    for (int block = 0; block < 20; ++block)
        render (64);

    const auto& measurer = processor.getLoadMeasurer();
    EXPECT_EQ (measurer.getLoadAsProportion(), 0.0) << "registered before the message thread ran";
    // Times are registered only while the message thread runs its queue, and this test is that
    // thread, so it has to pump for the load to rise above zero.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return measurer.getLoadAsProportion() > 0.0; }, 2000));

    prepare (64);
    // Nothing is pumped between these blocks and the next prepare, so their times are still
    // waiting when the reset comes. The pumping afterwards gives them a chance to arrive, which
    // they must not.
    for (int block = 0; block < 20; ++block)
        render (64);
    prepare (64);
    vantor::test::pumpFor (100);
    EXPECT_EQ (measurer.getLoadAsProportion(), 0.0) << "times from before the reset were registered";
}
