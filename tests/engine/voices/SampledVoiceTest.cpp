#include "engine/PadPlaybackFixture.h"

#include "support/FakeHostInterface.h"
#include "support/TestEnvironment.h"

using vantor::test::PadPlayback;
namespace ids = StateIdentifiers;

namespace
{
juce::MidiBuffer events (std::initializer_list<std::pair<juce::MidiMessage, int>> list)
{
    juce::MidiBuffer midi;
    for (auto& [message, position] : list)
        midi.addEvent (message, position);
    return midi;
}

int lastNonZero (const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = b.getNumSamples(); --i >= 0;)
        if (b.getSample (channel, i) != 0.0f)
            return i;
    return -1;
}

// Plays a passage through every voice's chain and then mixed in step, each way twice (a voice's
// first note starts from filtered: the second of each follows a note of its own), and gives the
// chain's peak and the worst difference between the two.
template <typename Play>
std::pair<float, float> peakAndWorstAgainstTheChain (Play&& play)
{
    play (false);
    const auto expected = play (false);
    play (true);
    const auto actual = play (true);
    float peak = 0.0f, worst = 0.0f;

    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            peak = std::max (peak, std::abs (expected.getSample (ch, i)));
            worst = std::max (worst, std::abs (actual.getSample (ch, i) - expected.getSample (ch, i)));
        }

    return { peak, worst };
}
} // namespace

TEST_F (PadPlayback, ShortRangeEndsInsideTheBlockAndIsAnnounced)
{
    auto sound = addPad (0, constant (0.5f, 100));
    int ended = 0;
    sound->voiceEnded.connect ([&] { ++ended; });

    auto hit = noteOn (0);
    auto out = render (hit, 512);
    EXPECT_EQ (lastNonZero (out, 0), 99);
    EXPECT_EQ (busyVoicesOf (0), 0);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return ended == 1; }));
}

TEST_F (PadPlayback, VelocityAndVolumeGains)
{
    addPad (0);
    const float centre = 0.476315f;

    const struct
    {
        float velocity, volumeDb, expected;
    } cases[] = { { 0.5f, 0.0f, centre * 0.25f }, { 1.7f, 0.0f, centre }, { 1.0f, -60.0f, 0.0f }, { 1.0f, -59.9f, centre * 0.00101158f } };

    for (auto& c : cases)
    {
        setParameter (0, "volume", c.volumeDb);
        dispatcher().hitPad (0, c.velocity, SampledVoice::TriggerData::mainGrid);
        auto out = render (512);
        EXPECT_NEAR (out.getSample (0, 200), c.expected, 2.0e-6f) << c.velocity << " " << c.volumeDb;
        render (48000);
    }
}

TEST_F (PadPlayback, AuditionRangesAreCutToTheSampleAndMoveThePlayhead)
{
    auto sound = addPad (0, constant (0.5f, 48000));
    dispatcher().auditionPad (0, 47000, 60000);
    auto out = render (2048);
    EXPECT_EQ (lastNonZero (out, 0), 999);

    // Every block of a neutral-1 voice stores where it reads.
    dispatcher().auditionPad (0, 1000, 30000);
    render (512);
    render (512);
    EXPECT_GE (sound->getPlayheadPosition(), 1512);

    // Neutral 2 leaves the playhead alone.
    render (48000);
    const int before = sound->getPlayheadPosition();
    SampledVoice::TriggerData data;
    data.neutral = 2;
    dispatcher().triggerPad (0, 0, 1.0f, data);
    render (512);
    render (512);
    EXPECT_EQ (sound->getPlayheadPosition(), before);
}

TEST_F (PadPlayback, NoteOffsAndAllNotesOffReleaseGatedPadsOnly)
{
    addPad (0); // one-shot
    addPad (1, constant (0.5f, 48000), [] (juce::ValueTree& e) { e.setProperty (ids::playbackMode, "gated", nullptr); });
    addPad (2, constant (0.5f, 48000), [] (juce::ValueTree& e) { e.setProperty (ids::playbackMode, "gated", nullptr); });

    auto on = events ({ { juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0 },
                        { juce::MidiMessage::noteOn (1, 37, (juce::uint8) 100), 0 },
                        { juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 0 } });
    render (on, 512);

    auto offs = events ({ { juce::MidiMessage::noteOff (1, 36), 5 }, { juce::MidiMessage::noteOn (1, 37, (juce::uint8) 0), 5 } });
    render (offs, 512);
    auto isActive = [this] (int pad) {
        for (auto& v : dispatcher().getVoices())
            if (v->isBusy() && v->getSound()->getSlot() == pad)
                return v->isActive();
        return false;
    };
    EXPECT_TRUE (isActive (0));
    EXPECT_FALSE (isActive (1));
    EXPECT_TRUE (isActive (2));

    auto allOff = events ({ { juce::MidiMessage::allNotesOff (3), 0 } });
    render (allOff, 512);
    EXPECT_TRUE (isActive (0));
    EXPECT_FALSE (isActive (2));
}

TEST_F (PadPlayback, ReleaseInTheStartingBlockTakesEffectInTheNext)
{
    addPad (1, constant (0.5f, 48000), [] (juce::ValueTree& e) { e.setProperty (ids::playbackMode, "gated", nullptr); });
    auto both = events ({ { juce::MidiMessage::noteOn (1, 37, (juce::uint8) 127), 10 }, { juce::MidiMessage::noteOff (1, 37), 20 } });
    auto first = render (both, 512);
    EXPECT_EQ (firstNonZero (first, 0), 10);
    EXPECT_NEAR (first.getSample (0, 511), 0.476315f, 1.0e-4f);

    auto second = render (512);
    EXPECT_NEAR (second.getSample (0, 19), 0.476315f, 1.0e-4f);
    EXPECT_LT (second.getSample (0, 20 + 200), 0.1f);
}

TEST_F (PadPlayback, SlicedSoundsFadeOutBeforeTheirSliceEnd)
{
    addPad (0, constant (0.5f, 48000), [] (juce::ValueTree& e) {
        e.setProperty (ids::sliced, true, nullptr);
        e.setProperty (ids::sampleEnd, 10000, nullptr);
    });
    auto hit = noteOn (0);
    auto out = render (hit, 12000);
    const int playable = 10000 - 720;
    EXPECT_NEAR (lastNonZero (out, 0), playable - 1, 1);
    EXPECT_NEAR (out.getSample (0, playable - 300), 0.476315f, 1.0e-4f);
    EXPECT_LT (out.getSample (0, playable - 20), 0.01f);
    EXPECT_GT (out.getSample (0, playable - 200), out.getSample (0, playable - 100));
}

namespace
{
} // namespace

TEST_F (PadPlayback, HostNoteNamesComeFromTheLowerPadOfANote)
{
    auto host = std::make_shared<vantor::test::FakeHostInterface>();
    processor.setHostInterface (host);

    addPad (2, constant (0.5f, 100), [] (juce::ValueTree& e) { e.setProperty (ids::name, "Snare", nullptr); });
    addPad (5, constant (0.5f, 100), [] (juce::ValueTree& e) { e.setProperty (ids::name, "Clap", nullptr); });
    // Pad 5 plays note 38 too.
    auto map = processor.getState().getChildWithName (ids::mapping).getChildWithName (ids::triggerMap);
    for (auto item : map)
        if ((int) item.getProperty (ids::slot) == 5)
            item.setProperty (ids::midiNote, 38, nullptr);

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return processor.getEventMapper().getNoteTable() != nullptr
                                                        && processor.getEventMapper().getNoteTable()->getNoteForSlot (5) == 38; }));
    dispatcher().updateHostNoteNames();
    EXPECT_EQ (host->noteNames[38], "Snare");
    EXPECT_EQ (host->noteNames[41], "");
    EXPECT_EQ (host->noteNames[100], "");
    processor.setHostInterface (nullptr);
}

// A mono sample is rendered once up to the pan; it must sound as the same sample with two
// alike channels, which goes through every stage channel by channel.
TEST_F (PadPlayback, MonoSampleSoundsAsItsStereoCopyWithEveryEffect)
{
    juce::Random random (7);
    auto mono = std::make_shared<juce::AudioBuffer<float>> (1, 24000);
    for (int i = 0; i < mono->getNumSamples(); ++i)
        mono->setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 6000.0f));

    auto stereo = std::make_shared<juce::AudioBuffer<float>> (2, mono->getNumSamples());
    stereo->copyFrom (0, 0, *mono, 0, 0, mono->getNumSamples());
    stereo->copyFrom (1, 0, *mono, 0, 0, mono->getNumSamples());

    std::vector<std::shared_ptr<SampledSound>> sounds { addPad (0, mono), addPad (1, stereo) };
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return sounds[0]->isAnalysed (false) && sounds[1]->isAnalysed (false); }));

    const auto play = [this] (int pad) {
        setParameter (pad, "shape", 0.3f);
        setParameter (pad, "compression", 0.8f);
        setParameter (pad, "tuning", -130.0f);
        setParameter (pad, "volume", -2.0f);
        juce::AudioBuffer<float> result (2, 64 * 200);
        auto midi = noteOn (pad, 110, 5);

        for (int block = 0; block < 200; ++block)
        {
            // Tone and pan move while it plays.
            setParameter (pad, "reserved1", 0.5f + 0.4f * std::sin ((float) block * 0.05f));
            setParameter (pad, "reserved0", 45.0f * std::sin ((float) block * 0.08f));
            auto out = render (midi, 64);
            midi.clear();
            for (int c = 0; c < 2; ++c)
                result.copyFrom (c, block * 64, out, c, 0, 64);
        }

        render (48000); // plays out
        return result;
    };

    const auto a = play (0);
    const auto b = play (1);
    float peak = 0.0f, worst = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            peak = std::max (peak, std::abs (b.getSample (c, i)));
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        }

    EXPECT_GT (peak, 0.05f);
    EXPECT_LT (worst, 1.0e-6f * peak + 1.0e-9f);
}

// Frames in step with the output go from the sample straight into the mix where every stage
// after the source is a plain gain; voices that render every block through the chain must
// sound the same, across the switches between both ways (shape curves, the slice's end fade,
// a release, pan, volume and tuning moves, note offsets, odd block sizes).
TEST_F (PadPlayback, InStepMixingSoundsAsTheChain)
{
    juce::Random random (11);
    auto noise = [&random] (int channels) {
        auto b = std::make_shared<juce::AudioBuffer<float>> (channels, 9000);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < b->getNumSamples(); ++i)
                b->setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        return b;
    };

    auto mono = addPad (0, noise (1));
    auto stereo = addPad (1, noise (2));
    auto sliced = addPad (2, noise (1), [] (juce::ValueTree& e) {
        e.setProperty (ids::sliced, true, nullptr);
        e.setProperty (ids::sampleEnd, 6000, nullptr);
    });
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return mono->isAnalysed (false) && stereo->isAnalysed (false) && sliced->isAnalysed (false); }));

    const struct
    {
        int pad, blockSize;
        float shape, velocity;
        bool release, moves, tunes;
    } cases[] = {
        { 0, 64, 0.5f, 1.0f, false, false, false }, { 0, 7, 0.3f, 0.6f, false, true, false }, { 1, 32, 0.5f, 0.8f, true, true, false },
        { 1, 512, 0.8f, 1.0f, false, false, false }, { 2, 1, 0.5f, 0.9f, false, false, false }, { 2, 100, 0.5f, 0.5f, true, true, false },
        { 0, 64, 0.5f, 1.0f, false, false, true }, { 1, 3, 0.5f, 0.7f, false, true, true },
    };

    for (const auto& c : cases)
    {
        const auto play = [&] (bool inStep) {
            for (auto& voice : dispatcher().getVoices())
                voice->setMixesInStep (inStep);

            prepare (c.blockSize);
            setParameter (c.pad, "shape", c.shape);
            setParameter (c.pad, "volume", 0.0f);
            setParameter (c.pad, "reserved0", 0.0f);
            setParameter (c.pad, "tuning", 0.0f);
            juce::AudioBuffer<float> result (2, 10000);
            result.clear();
            auto midi = noteOn (c.pad, (int) (127 * c.velocity), c.blockSize / 3);

            for (int at = 0; at + c.blockSize <= result.getNumSamples(); at += c.blockSize)
            {
                if (c.moves && at >= 2000 && at < 2000 + c.blockSize)
                    setParameter (c.pad, "reserved0", -30.0f);
                if (c.moves && at >= 3500 && at < 3500 + c.blockSize)
                    setParameter (c.pad, "volume", -6.0f);
                // Out of step and back: the resampler takes over from the mix.
                if (c.tunes && at >= 2600 && at < 2600 + c.blockSize)
                    setParameter (c.pad, "tuning", 30.0f);
                if (c.tunes && at >= 2900 && at < 2900 + c.blockSize)
                    setParameter (c.pad, "tuning", 0.0f);
                if (c.release && at >= 5000 && at < 5000 + c.blockSize)
                    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

                auto out = render (midi, c.blockSize);
                midi.clear();
                for (int ch = 0; ch < 2; ++ch)
                    result.copyFrom (ch, at, out, ch, 0, c.blockSize);
            }

            render (48000); // plays out
            return result;
        };

        const auto [peak, worst] = peakAndWorstAgainstTheChain (play);
        EXPECT_GT (peak, 0.1f) << "pad " << c.pad << ", block " << c.blockSize;
        EXPECT_LT (worst, 1.0e-6f * peak) << "pad " << c.pad << ", block " << c.blockSize;
    }
}

// Blocks that only go on with the runs of the block before repeat its sum; whatever one voice
// does (a new note, a voice taken again, a release, a move of its volume, a mute) must sound as
// it does with every voice through its chain.
TEST_F (PadPlayback, RepeatedRunSumsSoundAsTheChain)
{
    juce::Random random (5);
    std::vector<std::shared_ptr<SampledSound>> pads;
    for (int pad = 0; pad < 3; ++pad)
    {
        auto b = std::make_shared<juce::AudioBuffer<float>> (pad == 1 ? 2 : 1, 9000);
        for (int c = 0; c < b->getNumChannels(); ++c)
            for (int i = 0; i < b->getNumSamples(); ++i)
                b->setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        pads.push_back (addPad (pad, b));
    }
    ASSERT_TRUE (vantor::test::pumpUntil ([&] {
        return std::all_of (pads.begin(), pads.end(), [] (auto& p) { return p->isAnalysed (false); });
    }));

    const auto play = [&] (bool inStep) {
        for (auto& voice : dispatcher().getVoices())
            voice->setMixesInStep (inStep);

        prepare (64);
        for (int pad = 0; pad < 3; ++pad)
            for (auto [id, value] : { std::pair { "shape", 0.5f }, { "volume", 0.0f }, { "reserved0", 0.0f }, { "tuning", 0.0f } })
                setParameter (pad, id, value);
        juce::AudioBuffer<float> result (2, 64 * 300);

        for (int block = 0; block < 300; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi = noteOn (0, 100, 5);
            if (block == 20)
                midi = noteOn (1, 90, 0);
            if (block == 70)
                midi = noteOn (0, 120, 17); // pad 0 again, over its first voice
            if (block == 120)
                setParameter (1, "volume", -9.0f);
            if (block == 150)
                midi = noteOn (2, 80, 63);
            if (block == 180 || block == 220)
            {
                processor.getMuteState().toggleMute (2);
                processor.getMuteState().handleUpdateNowIfNeeded();
            }
            if (block == 200)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 30);

            auto out = render (midi, 64);
            for (int c = 0; c < 2; ++c)
                result.copyFrom (c, block * 64, out, c, 0, 64);
        }

        render (48000); // plays out
        return result;
    };

    const auto [peak, worst] = peakAndWorstAgainstTheChain (play);
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (worst, 1.0e-6f * peak);
}

// Views read a voice's progress while its blocks run: it moves with every block, also with the
// blocks that only repeat the sum of the block before.
TEST_F (PadPlayback, ProgressFollowsEveryBlock)
{
    prepare (64);
    auto sound = addPad (0, constant (0.5f, 48000));
    auto midi = noteOn (0);
    render (midi, 64);

    auto* voice = dispatcher().findNewestVoiceFor (sound);
    ASSERT_NE (voice, nullptr);

    for (int blocks = 1; blocks <= 400; ++blocks)
    {
        if (blocks % 100 == 0)
        {
            EXPECT_NEAR (voice->getPosition(), 64.0f * (float) blocks / 48000.0f, 1.0e-4f) << blocks;
        }
        render (64);
    }

    render (48000);
    EXPECT_EQ (voice->getPosition(), 0.0f);
}

// A sound moved to another pad while it plays takes that pad's volume and mute at once, also
// between blocks that go from the sample straight into the mix.
TEST_F (PadPlayback, PlayingSoundFollowsItsNewPad)
{
    prepare (64);
    auto sound = addPad (0, constant (0.5f, 48000));
    setParameter (3, "volume", -12.0f);
    auto midi = noteOn (0);
    render (midi, 64);
    for (int block = 0; block < 20; ++block)
        render (64);

    const float before = render (64).getSample (0, 63);
    EXPECT_GT (before, 0.1f);

    for (auto element : sounds())
        if ((int) element.getProperty (StateIdentifiers::slot) == 0)
            element.setProperty (StateIdentifiers::slot, 3, nullptr);
    ASSERT_EQ (sound->getSlot(), 3);

    for (int block = 0; block < 20; ++block)
        render (64);

    EXPECT_NEAR (render (64).getSample (0, 63), before * juce::Decibels::decibelsToGain (-12.0f), 1.0e-4f);

    processor.getMuteState().toggleMute (3);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { render (64); return std::abs (render (64).getSample (0, 63)) < 1.0e-6f; }));
}

// A lane outlives its voices: a voice built on one that held another voice's run (its sample
// pointers possibly gone) must not let the next block take that run.
TEST (VoiceLane, ANewVoiceStartsWithAnEmptyLane)
{
    static const float frames[64] {};
    std::atomic<std::uint32_t> count { 0 };
    VoiceLane lane;
    lane.run.stop = 1000;
    lane.run.data[0] = lane.run.data[1] = frames;
    lane.run.count = &count;
    lane.startOffset = 3;
    lane.mixesInStep = false;

    SampledVoice voice (2, &lane);
    EXPECT_EQ (lane.run.frames(), 0);
    EXPECT_EQ (lane.startOffset, -1);
    EXPECT_EQ (lane.releaseOffset, -1);
    EXPECT_TRUE (lane.mixesInStep);
    EXPECT_FALSE (lane.takes (64, 2));
    EXPECT_FALSE (voice.isBusy());
}

// A voice whose run uses up its frames on the last sample of a block must go on from there: at
// one note offset in every block size the run's length is a whole number of blocks. The same
// hit at every offset of a block sounds as long and as loud, one-shot and decaying alike.
TEST_F (PadPlayback, OneShotSoundsAlikeAtEveryOffsetOfTheBlock)
{
    juce::Random random (21);
    auto hit = std::make_shared<juce::AudioBuffer<float>> (2, 4099);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < hit->getNumSamples(); ++i)
            hit->setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * (1.0f - (float) i / 4099.0f) + 0.05f);
    auto sound = addPad (0, hit);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return sound->isAnalysed (false); }));

    // Every voice plays a note first: a voice's first note starts from the tone filters.
    juce::MidiBuffer all;
    for (int v = 0; v < VoiceDispatcher::numVoices; ++v)
        all.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 0);
    render (all, 512);
    render (48000);
    ASSERT_EQ (busyVoicesOf (0), 0);

    const struct
    {
        int blockSize;
        float shape;
    } cases[] = { { 256, 0.5f }, { 64, 0.5f }, { 256, 0.3f }, { 64, 0.3f } };

    for (const auto& c : cases)
    {
        prepare (c.blockSize);
        setParameter (0, "shape", c.shape);
        std::vector<int> lengths;
        std::vector<double> energies;

        for (int offset = 0; offset < c.blockSize; ++offset)
        {
            auto midi = noteOn (0, 127, offset);
            int last = -1;
            double energy = 0.0;

            // Until the voice is free, for at most a second.
            for (int block = 0; block == 0 || (busyVoicesOf (0) > 0 && block * c.blockSize < 48000); ++block)
            {
                const auto out = render (midi, c.blockSize);
                midi.clear();
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < c.blockSize; ++i)
                        if (const float v = out.getSample (ch, i); v != 0.0f)
                        {
                            last = std::max (last, block * c.blockSize + i);
                            energy += (double) v * v;
                        }
            }

            EXPECT_EQ (busyVoicesOf (0), 0) << "block " << c.blockSize << ", shape " << c.shape << ", offset " << offset;
            lengths.push_back (last - offset + 1);
            energies.push_back (energy);
        }

        // Against the median: a fault shows at a few offsets only.
        auto sortedLengths = lengths;
        auto sortedEnergies = energies;
        std::sort (sortedLengths.begin(), sortedLengths.end());
        std::sort (sortedEnergies.begin(), sortedEnergies.end());
        const int length = sortedLengths[sortedLengths.size() / 2];
        const double energy = sortedEnergies[sortedEnergies.size() / 2];
        ASSERT_GT (energy, 1.0);

        for (int offset = 0; offset < c.blockSize; ++offset)
        {
            EXPECT_NEAR (lengths[(size_t) offset], length, 1) << "block " << c.blockSize << ", shape " << c.shape << ", offset " << offset;
            EXPECT_NEAR (energies[(size_t) offset], energy, 1.0e-3 * energy) << "block " << c.blockSize << ", shape " << c.shape << ", offset " << offset;
        }
    }
}
