#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include "host/HostStressFixture.h"

#if defined(VANTOR_VST3_MODULE) && defined(VANTOR_VST_MODULE)

namespace
{
using namespace vantor::test;
using namespace vantor::test::hosting;

class HostStress : public HostedInstanceTest
{
protected:
    void prepare (double rate, int block)
    {
        instance->releaseResources();
        instance->setRateAndBufferSizeDetails (rate, block);
        instance->prepareToPlay (rate, block);
    }

    int scaled (int count) const { return juce::jmax (4, (int) (count / slowBuildFactor)); }
};

TEST_P (HostStress, PlaysAtEveryRateWithTheBlockLengthChangingEveryBlock)
{
    juce::Random random (381);
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        prepare (rate, 1024);
        Player player (*instance, 1024);
        ASSERT_TRUE (player.waitForKit()) << rate;

        for (int i = 0; i < scaled (400); ++i)
        {
            player.renderStorm (randomBlockLength (random), random, random.nextInt (6));
            if (i % 50 == 0)
                pumpFor (1);
        }

        EXPECT_EQ (player.wrongSamples, 0) << rate;
        EXPECT_GT (player.loudest, 0.1f) << rate;
        // Without multi-output every pad plays into the first bus.
        EXPECT_LT (player.loudestChannel, 2) << rate;
    }
}

// Every pad at once, many hits per block on the same pads, at the same samples, across pads
// that choke each other, choke themselves, start each other, or play only while held.
TEST_P (HostStress, NoteStormsOverGroupsAndChokesStayBounded)
{
    prepare (48000.0, 512);
    Player player (*instance, 512);
    ASSERT_TRUE (player.waitForKit());

    const auto xml = juce::parseXML (documentText (*instance, GetParam().format));
    ASSERT_NE (xml, nullptr);
    auto* state = xml->getChildByName ("state");
    auto* sounds = state != nullptr ? state->getChildByName ("sounds") : nullptr;
    ASSERT_NE (sounds, nullptr) << xml->toString();
    int grouped = 0;
    for (auto* sound : sounds->getChildWithTagNameIterator ("sound"))
    {
        const int slot = sound->getIntAttribute ("slot");
        auto* choke = sound->createNewChildElement ("chokeGroup");
        auto* trigger = sound->createNewChildElement ("triggerGroup");
        // Pads 0 to 3 choke each other and themselves; each pad starts its neighbour; every
        // third pad plays while its note is held.
        if (slot < 4)
            for (int other = 0; other < 4; ++other)
                choke->createNewChildElement ("item")->setAttribute ("index", other);
        if (slot + 1 < numPads)
            trigger->createNewChildElement ("item")->setAttribute ("index", slot + 1);
        if (slot % 3 == 0)
            sound->setAttribute ("playbackMode", "gated");
        ++grouped;
    }
    ASSERT_GE (grouped, 12);
    setDocumentText (*instance, GetParam().format, xml->toString());
    pumpFor (100);
    const auto restored = documentText (*instance, GetParam().format);
    ASSERT_TRUE (restored.contains ("chokeGroup")) << restored;
    ASSERT_TRUE (player.waitForKit());

    juce::Random random (3817);
    for (int i = 0; i < scaled (600); ++i)
    {
        const int length = randomBlockLength (random, 512);
        juce::MidiBuffer midi;
        // Every fourth block hits every pad at its first sample, on top of the storm.
        if (i % 4 == 0)
            for (int pad = 0; pad < numPads; ++pad)
                midi.addEvent (juce::MidiMessage::noteOn (1, firstPadNote + pad, (juce::uint8) 127), 0);
        addNoteStorm (midi, random, length, random.nextInt (40));
        player.render (length, midi);
    }

    EXPECT_EQ (player.wrongSamples, 0);
    EXPECT_GT (player.loudest, 0.1f);
}

// Plays each pad until it sounds, as the factory kit loads its samples in the background.
bool waitForEveryPad (Player& player, int blockLength)
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        const bool sounded = pumpUntil ([&] {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, firstPadNote + pad, (juce::uint8) 100), 0);
            float loudest = 0.0f;
            for (int block = 0; block < 16; ++block)
            {
                player.render (blockLength, midi);
                loudest = juce::jmax (loudest, player.buffer.getMagnitude (0, blockLength));
                midi.clear();
            }
            return loudest > 0.0f;
        }, 10000);
        if (! sounded)
            return false;
    }
    return true;
}

// Notes off, then blocks until a second of output was silent: every voice has ended, and the
// next note takes the same voice in every instance.
bool playUntilSilent (Player& player, int blockLength)
{
    juce::MidiBuffer midi;
    for (int channel = 1; channel <= 16; ++channel)
        midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
    const int silentBlocksWanted = 48000 / blockLength + 1;
    int silentBlocks = 0;
    for (int block = 0; block < 60 * 48000 / blockLength && silentBlocks < silentBlocksWanted; ++block)
    {
        player.render (blockLength, midi);
        midi.clear();
        silentBlocks = player.buffer.getMagnitude (0, blockLength) == 0.0f ? silentBlocks + 1 : 0;
    }
    return silentBlocks >= silentBlocksWanted;
}

// Plays the same notes on two instances in the same blocks: whether every sample agrees.
bool playAlike (Player& a, Player& b, int blockLength, int blocks, juce::MidiBuffer notes)
{
    bool alike = true;
    for (int block = 0; block < blocks; ++block)
    {
        juce::MidiBuffer forA, forB;
        forA.addEvents (notes, block * blockLength, blockLength, -block * blockLength);
        forB.addEvents (notes, block * blockLength, blockLength, -block * blockLength);
        a.render (blockLength, forA);
        b.render (blockLength, forB);
        for (int channel = 0; channel < a.buffer.getNumChannels() && alike; ++channel)
            alike = std::memcmp (a.buffer.getReadPointer (channel), b.buffer.getReadPointer (channel), sizeof (float) * (size_t) blockLength) == 0;
    }
    return alike;
}

// Two instances brought to the same state, silent: a pad's analyses (its make-up curves, its
// tone) land a while after its sample sounds, in each instance on its own time, and change how
// it plays. Hits on every pad, at every velocity range, played on both in the same blocks until
// they agree twice in a row.
bool settleAlike (Player& a, Player& b, int blockLength)
{
    juce::MidiBuffer probe;
    for (int pad = 0; pad < numPads; ++pad)
        for (int hit = 0; hit < 4; ++hit)
            probe.addEvent (juce::MidiMessage::noteOn (1, firstPadNote + pad, (juce::uint8) (1 + 42 * hit)), 4800 * hit + 37 * pad);

    int agreeing = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) (20000 * slowBuildFactor);
    while (agreeing < 2 && juce::Time::getMillisecondCounter() < deadline)
    {
        pumpFor (100);
        if (! playUntilSilent (a, blockLength) || ! playUntilSilent (b, blockLength))
            return false;
        agreeing = playAlike (a, b, blockLength, 4 * 48000 / blockLength, probe) ? agreeing + 1 : 0;
    }
    return agreeing >= 2 && playUntilSilent (a, blockLength) && playUntilSilent (b, blockLength);
}

// A host that sends more samples than it prepared for: the instance plays them all. VST3
// forbids it (a block holds at most the prepared samples) and the framework's wrapper renders
// into buffers of the prepared length: the VST3 module's own entry plays such a block in pieces
// of the prepared length (targets/Vst3Entry.cpp). VST 2.4 hosts do send them, and the engine
// plays them in one.
TEST_P (HostStress, BlocksLargerThanPreparedPlay)
{
    prepare (48000.0, 64);
    Player player (*instance, 64);
    ASSERT_TRUE (player.waitForKit (64));

    juce::Random random (2);
    for (const int length : { 65, 128, 1000, 4096, 64, 8192, 32 })
    {
        const int before = player.wrongSamples;
        for (int i = 0; i < 4; ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, firstPadNote, (juce::uint8) 127), 0);
            addNoteStorm (midi, random, length, 8);
            player.render (length, midi);
        }
        EXPECT_EQ (player.wrongSamples, before) << length;
        // The kick plays through the whole block, its end included.
        EXPECT_GT (player.buffer.getMagnitude (0, length - juce::jmin (length, 32), juce::jmin (length, 32)), 0.0f) << length;
    }

    // The VST3 module plays a long block as blocks of the prepared length, so it sounds sample
    // for sample as a second instance given the same notes in blocks of the prepared length.
    // (The engine's output depends on where blocks begin, so the VST 2.4 module, which plays
    // the long block in one, sounds close to but not as the same notes in shorter blocks.)
    if (GetParam().format != Format::vst3)
        return;

    auto reference = load (GetParam().format);
    ASSERT_NE (reference, nullptr);
    juce::Random differential (GetParam().editorOpen ? 4711 : 815);
    for (const int prepared : { 64, 173 })
    {
        SCOPED_TRACE ("prepared for " + std::to_string (prepared));
        prepare (48000.0, prepared);
        reference->releaseResources();
        reference->setRateAndBufferSizeDetails (48000.0, prepared);
        reference->prepareToPlay (48000.0, prepared);

        Player played (*instance, 16384), expected (*reference, prepared);
        ASSERT_TRUE (waitForEveryPad (played, prepared));
        ASSERT_TRUE (waitForEveryPad (expected, prepared));
        ASSERT_TRUE (settleAlike (played, expected, prepared));
        played.wrongSamples = expected.wrongSamples = 0;

        // Random lengths of 2 to 41 pieces, notes anywhere: in later pieces, on both sides of a
        // piece's edge, in the last piece and at the block's last sample.
        int compared = 0, differing = 0, samples = 0, sounding = 0;
        float largestDifference = 0.0f;
        juce::String firstDifference;
        for (int round = 0; round < scaled (24); ++round)
        {
            const int pieces = 2 + differential.nextInt (40);
            // Whole pieces, or a shorter last one.
            const int length = prepared * (pieces - 1) + (differential.nextInt (4) == 0 ? prepared : 1 + differential.nextInt (prepared));
            const int lastPiece = (length - 1) / prepared * prepared;

            juce::MidiBuffer notes;
            const auto hit = [&] (int position) {
                const int pad = differential.nextInt (numPads);
                const auto velocity = (juce::uint8) (1 + differential.nextInt (127));
                notes.addEvent (juce::MidiMessage::noteOn (1 + differential.nextInt (16), firstPadNote + pad, velocity), juce::jlimit (0, length - 1, position));
            };
            for (int i = differential.nextInt (10); --i >= 0;)
                hit (differential.nextInt (length));
            const int edge = prepared * (1 + differential.nextInt (pieces - 1));
            hit (edge);
            hit (edge - 1);
            hit (lastPiece + differential.nextInt (length - lastPiece));
            hit (length - 1);
            if (differential.nextBool())
                notes.addEvent (juce::MidiMessage::noteOff (1, firstPadNote + differential.nextInt (numPads)), differential.nextInt (length));
            if (differential.nextInt (8) == 0)
                notes.addEvent (juce::MidiMessage::allNotesOff (1), lastPiece + differential.nextInt (length - lastPiece));

            juce::MidiBuffer whole (notes);
            played.render (length, whole);

            for (int start = 0; start < length; start += prepared)
            {
                const int numSamples = juce::jmin (prepared, length - start);
                juce::MidiBuffer part;
                part.addEvents (notes, start, numSamples, -start);
                expected.render (numSamples, part);

                ASSERT_EQ (played.buffer.getNumChannels(), expected.buffer.getNumChannels());
                samples += numSamples;
                for (int i = 0; i < numSamples; ++i)
                    if (expected.buffer.getSample (0, i) != 0.0f)
                        ++sounding;
                for (int channel = 0; channel < expected.buffer.getNumChannels(); ++channel)
                    for (int i = 0; i < numSamples; ++i)
                    {
                        const float got = played.buffer.getSample (channel, start + i), want = expected.buffer.getSample (channel, i);
                        ++compared;
                        largestDifference = juce::jmax (largestDifference, std::abs (got - want));
                        if (got != want && differing++ == 0)
                            firstDifference << "block " << round << " of " << length << " samples, channel " << channel << ", sample " << start + i
                                            << ": " << juce::String (got, 9) << " instead of " << juce::String (want, 9);
                    }
            }
        }

        EXPECT_EQ (played.wrongSamples, 0);
        EXPECT_EQ (expected.wrongSamples, 0);
        EXPECT_EQ (differing, 0) << differing << " of " << compared << " samples differ, by up to " << largestDifference << "; first at "
                                 << firstDifference;
        // Most of the main output sounds: silence would agree anyway.
        EXPECT_GT (sounding, samples / 2) << sounding << " of " << samples;
    }
    reference->releaseResources();
}

// Layouts a host may pick, from all 16 stereo outputs to none, with multi-output off and on:
// the instance accepts those it supports, refuses the others, and plays what it accepted.
TEST_P (HostStress, BusLayoutsEnabledAndDisabled)
{
    struct Case
    {
        const char* name;
        std::vector<int> enabled; // stereo buses; the rest disabled
        bool supported;
    };
    const Case cases[] = {
        { "all", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, true },
        { "main only", { 0 }, true },
        { "main, 4 and 8", { 0, 3, 7 }, true },
        { "none", {}, true },
        { "second without main", { 1 }, false },
        { "all", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, true },
    };

    // VST 2.4 has pins, not buses: its hosting offers one layout only, all pins on.
    const bool vst2 = GetParam().format == Format::vst2;

    const auto baseline = documentText (*instance, GetParam().format);
    juce::Random random (16);
    for (const bool multiOut : { false, true })
    {
        if (multiOut)
        {
            auto xml = juce::parseXML (baseline);
            ASSERT_NE (xml, nullptr);
            auto* sounds = xml->getChildByName ("state")->getChildByName ("sounds");
            ASSERT_NE (sounds, nullptr);
            sounds->setAttribute ("multiOut", 1);
            setDocumentText (*instance, GetParam().format, xml->toString());
            pumpFor (100);
        }

        // The pads load in the background, at first and after the restore: played only once they sound.
        prepare (48000.0, 512);
        {
            Player first (*instance, 512);
            ASSERT_TRUE (first.waitForKit()) << (multiOut ? "multi-output" : "main only");
        }

        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (multiOut ? ", multi-output" : ""));
            instance->releaseResources();
            auto layout = instance->getBusesLayout();
            for (int bus = 0; bus < layout.outputBuses.size(); ++bus)
                layout.outputBuses.getReference (bus) = std::find (c.enabled.begin(), c.enabled.end(), bus) != c.enabled.end()
                                                            ? juce::AudioChannelSet::stereo()
                                                            : juce::AudioChannelSet::disabled();
            const int channelsBefore = instance->getTotalNumOutputChannels();
            const bool accepted = instance->setBusesLayout (layout);
            // A VST3 host may switch buses on and off as it likes, past what the instance supports.
            if (! vst2)
            {
                if (c.supported)
                {
                    EXPECT_TRUE (accepted);
                }
                EXPECT_EQ (instance->getTotalNumOutputChannels(), accepted ? 2 * (int) c.enabled.size() : channelsBefore);
            }

            instance->prepareToPlay (48000.0, 512);
            Player player (*instance, 512);
            for (int i = 0; i < scaled (60); ++i)
            {
                juce::MidiBuffer midi;
                for (int pad = 0; pad < numPads; ++pad)
                    if (i % 8 == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, firstPadNote + pad, (juce::uint8) 100), pad);
                addNoteStorm (midi, random, 512, random.nextInt (4));
                player.render (512, midi);
                if (i % 10 == 0)
                    pumpFor (5);
            }
            EXPECT_EQ (player.wrongSamples, 0);
            // Pads play into the first bus, or with multi-output into their own when it is on.
            if (instance->getChannelCountOfBus (false, 0) > 0 || (multiOut && instance->getTotalNumOutputChannels() > 0))
            {
                EXPECT_GT (player.loudest, 0.1f);
            }
        }
    }

    instance->releaseResources();
    setDocumentText (*instance, GetParam().format, baseline);
}

// Pad parameters set to random values, switches flipped; the reserved ones (not stored) off.
void scramble (juce::AudioPluginInstance& instance, juce::Random& random)
{
    const auto& parameters = instance.getParameters();
    for (int i = 0; i < juce::jmin (192, parameters.size()); ++i)
    {
        const int kind = i % 12;
        if (kind >= 8)
            parameters[i]->setValue (0.0f);
        else if (kind == 4 || kind == 5)
            parameters[i]->setValue (random.nextInt (5) == 0 ? 1.0f : 0.0f);
        else
            parameters[i]->setValue (random.nextFloat());
    }
}

// The first line where two states' documents differ, for the failure message.
juce::String firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b, Format format)
{
    auto text = [format] (const juce::MemoryBlock& block) {
        if (format == Format::vst2)
            return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 160, (int) block.getSize() - 160);
        const auto head = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        juce::MemoryBlock component;
        if (head != nullptr && head->getChildByName ("IComponent") != nullptr)
            component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
        return component.toString();
    };
    juce::StringArray left, right;
    left.addLines (text (a));
    right.addLines (text (b));
    for (int i = 0; i < juce::jmax (left.size(), right.size()); ++i)
        if (left[i] != right[i])
            return "line " + juce::String (i + 1) + ":\n  " + left[i] + "\n  " + right[i];
    return "documents equal";
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

// The state once it no longer changes: pads restored just before write their settings from their
// own analyses only once these have run again, and write none for an amount changed meanwhile.
juce::MemoryBlock settledStateOf (juce::AudioPluginInstance& instance)
{
    auto state = stateOf (instance);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) (5000 * slowBuildFactor);
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pumpFor (250);
        auto later = stateOf (instance);
        if (later == state)
            break;
        state = std::move (later);
    }
    return state;
}

std::vector<float> padParameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (int i = 0; i < 192; ++i)
        values.push_back (instance.getParameters()[i]->getValue());
    return values;
}

// A saved state, restored over other values, saves as the same bytes: restored on the host's
// main thread and from a thread of its own, while the host's main thread runs its loop. The
// parameters are back when the restore returns, and a save at once gives back the document,
// the pads' settings derived from their samples included, before the pads analysed them again.
TEST_P (HostStress, StateRestoreGivesBackTheIdenticalState)
{
    // The host's main thread plays first, as an offline render does, then stops: it is no
    // audio thread afterwards, and its restores are waited for. Playing while restoring is the
    // threaded tests' part.
    prepare (48000.0, 512);
    {
        Player player (*instance, 512);
        ASSERT_TRUE (player.waitForKit());
        for (int i = 0; i < 20; ++i)
            player.renderEveryPad (512);
    }
    pumpFor (1500);

    // The first restore writes the document as the program writes it, not as the kit's file had it.
    {
        const auto first = stateOf (*instance);
        instance->setStateInformation (first.getData(), (int) first.getSize());
        pumpFor (1000);
    }

    juce::Random random (38);
    // With the editor open the host's main thread is the module's message thread, and the
    // hosting holds it across a restore from another thread: such a restore waits out its
    // bound, a second, and lands when the main thread runs again.
    const int rounds = GetParam().editorOpen ? 4 : 8;
    for (int round = 0; round < rounds; ++round)
    {
        const bool fromWorker = round % 2 == 1;
        SCOPED_TRACE (std::string ("round ") + std::to_string (round) + (fromWorker ? " from a worker" : " on the host's thread"));
        scramble (*instance, random);
        pumpFor (50);
        const auto values = padParameterValues (*instance);
        const auto saved = settledStateOf (*instance);
        ASSERT_GT (saved.getSize(), 0u);

        scramble (*instance, random);
        std::vector<float> restoredValues;
        juce::MemoryBlock atOnce;
        if (fromWorker)
        {
            std::atomic<bool> done { false };
            std::thread worker ([&] {
                instance->setStateInformation (saved.getData(), (int) saved.getSize());
                restoredValues = padParameterValues (*instance);
                atOnce = stateOf (*instance);
                done = true;
            });
            pumpUntil ([&] { return done.load(); }, 10000);
            worker.join();
        }
        else
        {
            instance->setStateInformation (saved.getData(), (int) saved.getSize());
            restoredValues = padParameterValues (*instance);
            atOnce = stateOf (*instance);
        }

        if (! (fromWorker && GetParam().editorOpen))
        {
            // The document keeps pan in whole steps of 100.
            for (int i = 0; i < 192; ++i)
                EXPECT_NEAR (restoredValues[(size_t) i], values[(size_t) i], 0.006f) << i;
            EXPECT_TRUE (atOnce == saved) << "saved at once " << atOnce.getSize() << " bytes of " << saved.getSize()
                                          << ", " << firstDifference (saved, atOnce, GetParam().format);
        }

        juce::MemoryBlock again;
        const bool identical = pumpUntil ([&] {
            again = stateOf (*instance);
            return again == saved;
        }, 5000);
        EXPECT_TRUE (identical) << "saved " << saved.getSize() << " bytes, gave back " << again.getSize() << ", "
                                << firstDifference (saved, again, GetParam().format);
        if (! identical)
            break;
    }
}

// Hosts create and destroy many instances: opening a project, undoing, scanning. Some go
// while their factory kit still loads, some after playing, some with their editor open.
TEST_P (HostStress, HundredInstancesCreatedAndDestroyed)
{
    editor.reset();
    instance.reset();

    // A hundred over the four settings.
    const int count = juce::jmax (4, (int) (25 / slowBuildFactor));
    int played = 0, wrong = 0;
    juce::Random random (100);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < count; ++i)
    {
        auto another = load (GetParam().format, 48000.0, 256);
        ASSERT_NE (another, nullptr) << i;
        std::unique_ptr<OpenEditor> open;
        if (GetParam().editorOpen && i % 10 == 0)
            open = std::make_unique<OpenEditor> (*another);

        switch (i % 4)
        {
            case 0:
                break; // gone at once: its kit still loads
            case 1:
                pumpFor (random.nextInt (30));
                break;
            default:
            {
                another->prepareToPlay (48000.0, 256);
                Player player (*another, 256);
                for (int b = 0; b < 8; ++b)
                    player.renderStorm (256, random, 4);
                if (i % 20 == 2 && player.waitForKit (256))
                    ++played;
                wrong += player.wrongSamples;
                another->releaseResources();
                break;
            }
        }
        open.reset();
        another.reset();
    }
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    pumpFor (200);

    std::cout << nameOf (GetParam().format) << (GetParam().editorOpen ? ", some editors open" : "") << ": " << count
              << " instances created and destroyed in " << seconds << " s, " << count / seconds << " per second" << std::endl;
    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (played, (count + 17) / 20);
}

INSTANTIATE_TEST_SUITE_P (Modules, HostStress, testing::ValuesIn (allSettings), settingName);
} // namespace

#endif
