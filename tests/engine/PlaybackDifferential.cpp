/*
 * Plays one random scenario through two processors, one mixing its voices in step and one sending
 * them through their chains, and measures how far the outputs differ. A seed yields the whole
 * scenario beforehand: pads, block sizes, notes and changes between blocks. Both players receive
 * the same events in the same order and are compared block by block, then run on until their
 * voices end. The result says where the largest difference lies, and the describing functions turn
 * a seed and a range of blocks into text for tracking it down.
 */
#include "engine/PlaybackDifferential.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include <juce_events/juce_events.h>

#include "engine/AudioProcessor.h"
#include "engine/pads/MuteState.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/SampledVoice.h"
#include "engine/voices/VoiceDispatcher.h"
#include "state/document/StateIdentifiers.h"
#include "support/GroupTrees.h"
#include "support/TestEnvironment.h"

namespace vantor::test
{
namespace
{
namespace ids = StateIdentifiers;

// The one added makes the upper end reachable: for 1 to 8 the draw is 0 to 7.
int between (juce::Random& random, int low, int high) // both included
{
    return low + random.nextInt (high - low + 1);
}

// Here the upper end is not reached, because nextFloat stays below 1.
float between (juce::Random& random, float low, float high)
{
    return low + random.nextFloat() * (high - low);
}

// The draw is at least 0 and below 1, so a probability of 0 or less never hits and one of 1 or
// more always does. Callers rely on this when a rate times a block length passes 1.
bool chance (juce::Random& random, double p)
{
    return random.nextDouble() < p;
}

// Mostly the sizes hosts use, with the odd tiny and the odd large one.
int pickBlockSize (juce::Random& random)
{
    // One draw picks the class: 10 percent tiny, 20 percent up to 128, 30 percent powers of two,
    // and the remaining 40 percent any size from 129 to 1024.
    const double p = random.nextDouble();
    if (p < 0.1)
        return between (random, 1, 8);
    if (p < 0.3)
        return between (random, 9, 128);
    if (p < 0.6)
        return 32 << random.nextInt (6); // 32 to 1024
    return between (random, 129, 1024);
}

double pickRate (juce::Random& random)
{
    // 48000 stands twice in the table, so it comes up half the time.
    static constexpr double rates[] = { 44100.0, 48000.0, 48000.0, 96000.0 };
    return rates[random.nextInt (4)];
}

// Its own loop, not the test support's: the benchmark tools link this file without that support.
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    // The limit is stretched for slow builds. The condition is tested before the clock, so one
    // that already holds succeeds without running any messages.
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) slowBuildMs (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

// The noise comes from the pad's stored number alone, so both players build identical samples
// without sharing a buffer.
std::shared_ptr<juce::AudioBuffer<float>> makeSample (const PlaybackScenario::Pad& pad)
{
    // Noise under a decaying envelope, as a drum hit: loud at the start, never exactly silent.
    juce::Random random ((juce::int64) pad.noise);
    auto b = std::make_shared<juce::AudioBuffer<float>> (pad.channels, pad.length);
    for (int c = 0; c < pad.channels; ++c)
        for (int i = 0; i < pad.length; ++i)
        {
            // The envelope starts at 1 and ends near 0.215, which leaves the tail loud enough to
            // reveal a voice that stops too early or too late.
            const float envelope = 0.2f + 0.8f * std::exp (-4.0f * (float) i / (float) pad.length);
            // The random value is spread over -0.9 to 0.9, so a sample stays inside full scale
            // before the pad's volume is applied.
            b->setSample (c, i, envelope * (random.nextFloat() * 1.8f - 0.9f));
        }
    return b;
}

// One processor playing the scenario, mixing in step or through every voice's chain.
struct Player
{
    explicit Player (bool throughChain) : chain (throughChain) {}

    // The mixing switch is set again after every preparation, so that a change of rate or block
    // size in mid-scenario cannot leave a voice on the other path.
    void prepare (double rate, int blockSize)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        followSwitch();
    }

    void followSwitch()
    {
        // In-step mixing is the opposite of chain, and it is set on all voices, since one voice on
        // the wrong path would make the comparison meaningless.
        for (auto& voice : processor.getVoiceDispatcher().getVoices())
            voice->setMixesInStep (! chain);
    }

    juce::ValueTree sounds() { return processor.getState().getChildWithName (ids::sounds); }

    void setParameter (int pad, const char* identifier, float value)
    {
        if (auto* p = processor.getParameterState().getParameter (makePadParameterId (pad, identifier)))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // The steps have an order: the element is complete before it is appended, the append creates
    // the sound, the sample is handed to that sound, and only then come the sample range and the
    // parameters. False means that no sound appeared or that it did not take its sample.
    bool addPad (const PlaybackScenario::Pad& pad)
    {
        auto element = SampledSound::makeSoundTree (pad.pad, {});
        // The group that came with the element is removed so that only the scenario decides who
        // chokes whom.
        element.removeChild (element.getChildWithName (ids::chokeGroup), nullptr);
        if (! pad.chokes.empty())
            element.appendChild (makeGroup (ids::chokeGroup, pad.chokes), nullptr);
        if (! pad.triggers.empty())
            element.appendChild (makeGroup (ids::triggerGroup, pad.triggers), nullptr);
        if (pad.gated)
            element.setProperty (ids::playbackMode, "gated", nullptr);
        if (pad.reversed)
            element.setProperty (ids::reversed, true, nullptr);
        if (pad.sliced)
            element.setProperty (ids::sliced, true, nullptr);
        sounds().appendChild (element, nullptr);

        auto sound = processor.getVoiceDispatcher().getSound (pad.pad);
        if (sound == nullptr)
            return false;
        sound->completeLoad (SampledSound::LoadedSample { makeSample (pad), pad.rate, 24, {}, 0, {}, false });
        // The range is written only when it holds at least one frame; otherwise the element keeps
        // the range it has.
        if (pad.sampleEnd > pad.sampleStart)
        {
            element.setProperty (ids::sampleStart, pad.sampleStart, nullptr);
            element.setProperty (ids::sampleEnd, pad.sampleEnd, nullptr);
        }

        // Pan and tone travel under the ids reserved0 and reserved1. Values are in the parameters'
        // own units, as setParameter normalises them.
        setParameter (pad.pad, "shape", pad.shape);
        setParameter (pad.pad, "volume", pad.volume);
        setParameter (pad.pad, "reserved0", pad.pan);
        setParameter (pad.pad, "tuning", pad.tuning);
        setParameter (pad.pad, "compression", pad.compression);
        setParameter (pad.pad, "reserved1", pad.tone);
        return sound->isLoaded();
    }

    bool analysed()
    {
        // Empty slots are skipped; they have nothing to analyse and would otherwise hold up the
        // wait for good.
        for (auto& sound : processor.getVoiceDispatcher().getSounds())
            if (sound != nullptr && ! sound->isAnalysed (false))
                return false;
        return true;
    }

    bool anyBusy()
    {
        for (auto& voice : processor.getVoiceDispatcher().getVoices())
            if (voice->isBusy())
                return true;
        return false;
    }

    // Turns one scenario block into a MIDI buffer and runs the processor on it. The output buffer
    // belongs to the caller and is reused from block to block.
    void render (const PlaybackScenario::Block& block, juce::AudioBuffer<float>& out)
    {
        juce::MidiBuffer midi;
        for (const auto& note : block.notes)
        {
            const auto number = 36 + note.pad;
            // Velocity 0 is the scenario's mark for a note off, sent as a real note-off message.
            midi.addEvent (note.velocity > 0 ? juce::MidiMessage::noteOn (1, number, (juce::uint8) note.velocity)
                                             : juce::MidiMessage::noteOff (1, number),
                           note.position);
        }
        // Added after the notes, so at an equal position the buffer keeps it behind them and it
        // ends a note that starts on the same sample.
        if (block.allNotesOffAt >= 0)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), block.allNotesOffAt);

        // The resize neither keeps nor clears the contents and avoids reallocating, so the clear
        // after it is needed to remove the previous block.
        out.setSize (processor.getTotalNumOutputChannels(), block.numSamples, false, false, true);
        out.clear();
        processor.processBlock (out, midi);
    }

    // Fixed for the player's life, since a switch halfway would mix the two paths within one
    // output.
    const bool chain;
    AudioProcessor processor { false, false };
};
} // namespace

// Draws everything from one generator, so a seed and a length always give the same scenario. The
// price is that the order of draws matters: a draw added, removed or moved changes all that
// follows, and a seed noted from an earlier failure then stands for something else.
PlaybackScenario PlaybackScenario::generate (std::uint32_t seed, double seconds)
{
    juce::Random random ((juce::int64) seed * 2654435761u + 1);
    PlaybackScenario s;
    s.seed = seed;
    s.rate = pickRate (random);
    s.blockSize = pickBlockSize (random);
    // Half the scenarios keep the block size, as most hosts do: a voice's run then ends on a
    // block boundary at one note offset in every block size.
    const bool steady = chance (random, 0.5);

    // Pads whose lengths fall on every residue of the block size.
    const int numPads = between (random, 1, 5);
    // The 16 slots are shuffled and the first few kept, so the pads are spread over the range and
    // no two share a slot.
    std::vector<int> slots (16);
    for (int i = 0; i < 16; ++i)
        slots[(size_t) i] = i;
    for (int i = 15; i > 0; --i)
        std::swap (slots[(size_t) i], slots[(size_t) random.nextInt (i + 1)]);
    slots.resize ((size_t) numPads);

    for (int i = 0; i < numPads; ++i)
    {
        Pad pad;
        pad.pad = slots[(size_t) i];
        // Most lengths are a number of whole blocks plus a remainder: with blocks of 256, three
        // blocks and 100 give 868 frames. A draw of zero and zero is raised to one frame, and the
        // line after caps long samples at 40000.
        pad.length = chance (random, 0.15) ? between (random, 1, 24000)
                                           : juce::jmax (1, between (random, 0, 12) * s.blockSize + random.nextInt (s.blockSize));
        pad.length = juce::jmin (pad.length, 40000);
        pad.channels = chance (random, 0.5) ? 1 : 2;
        // In about a third of the pads the sample rate is drawn anew, so it can differ from the
        // playback rate and bring resampling into the run.
        pad.rate = chance (random, 0.7) ? s.rate : pickRate (random);
        pad.noise = (std::uint32_t) random.nextInt();
        pad.gated = chance (random, 0.3);
        pad.reversed = chance (random, 0.1);
        pad.sliced = chance (random, 0.15);
        // More than four frames are required so that half the length is never zero. The start lies
        // in the first half and the end at least one frame later: of 5 frames, the start is 0 or 1
        // and the end at most 5.
        if (chance (random, 0.2) && pad.length > 4)
        {
            pad.sampleStart = random.nextInt (pad.length / 2);
            pad.sampleEnd = between (random, pad.sampleStart + 1, pad.length);
        }
        // A pad in its own choke group cuts its earlier notes.
        if (chance (random, 0.5))
            pad.chokes.push_back (pad.pad);
        // The pad drawn here may be this one, so a group can name the same pad twice.
        if (chance (random, 0.2) && numPads > 1)
            pad.chokes.push_back (slots[(size_t) random.nextInt (numPads)]);
        // A pad that would trigger itself is left out, but two pads may still trigger each other.
        if (chance (random, 0.1) && numPads > 1)
            if (const int other = slots[(size_t) random.nextInt (numPads)]; other != pad.pad)
                pad.triggers.push_back (other);
        // From here on the neutral value is drawn often, so that pads with a setting left alone
        // get tested as well as altered ones.
        pad.shape = chance (random, 0.5) ? 0.5f : random.nextFloat();
        pad.volume = chance (random, 0.6) ? 0.0f : between (random, -20.0f, 6.0f);
        pad.pan = chance (random, 0.6) ? 0.0f : between (random, -50.0f, 50.0f);
        pad.tuning = chance (random, 0.7) ? 0.0f : between (random, -300.0f, 300.0f);
        pad.compression = chance (random, 0.8) ? 0.0f : random.nextFloat();
        pad.tone = chance (random, 0.8) ? 0.5f : random.nextFloat();
        s.pads.push_back (pad);
    }

    // The order has to match the cases of the switch below, which picks the value range by the
    // same index.
    static const char* const parameters[] = { "volume", "reserved0", "tuning", "shape", "compression", "reserved1" };
    double rate = s.rate;
    // Rate and prepared size follow the latest preparation, because block lengths and event
    // chances further down are worked out from them.
    int prepared = s.blockSize;
    double played = 0.0;

    while (played < seconds)
    {
        Block b;

        if (chance (random, steady ? 0.005 : 0.03))
        {
            b.prepareBlockSize = prepared = pickBlockSize (random);
            // The rate changes in only some of the preparations; the others give a new block size
            // at the same rate.
            b.prepareRate = rate = chance (random, 0.3) ? pickRate (random) : rate;
        }

        const double p = random.nextDouble();
        // Steady scenarios fill the prepared size exactly. The others do so in 60 percent of
        // blocks, fall short in 30 percent and exceed it in 10 percent: prepared for 512, a long
        // block has 513 to 1025 samples, which tests a host that sends more than it announced.
        b.numSamples = steady || p < 0.6 ? prepared : p < 0.9 ? between (random, 1, prepared) : between (random, prepared + 1, juce::jmin (4096, 2 * prepared + 1));

        // About thirty hits a second, at any offset (now and then outside the block).
        const double hitsPerBlock = 30.0 * b.numSamples / rate;
        // Each try has its own chance: 512 samples at 48 kHz give 0.32, 0.16 and about 0.11. A
        // block thus gets three hits at most, and a later try can succeed after an earlier one
        // missed.
        for (int n = 0; n < 3; ++n)
            if (chance (random, hitsPerBlock / (n + 1)))
            {
                Note note;
                // One note in twenty goes to any of the 16 pads, which may well be empty.
                note.pad = chance (random, 0.95) ? slots[(size_t) random.nextInt (numPads)] : random.nextInt (16);
                note.velocity = between (random, 1, 127);
                note.position = chance (random, 0.05) ? between (random, -5, b.numSamples + 100) : random.nextInt (b.numSamples);
                b.notes.push_back (note);
            }
        // The zero is the velocity, so this is a note off; it may reach a pad that is not
        // sounding. The chance grows with the block length, which keeps the rate per second alike
        // for all block sizes.
        if (chance (random, 8.0 * b.numSamples / rate))
            b.notes.push_back ({ slots[(size_t) random.nextInt (numPads)], 0, random.nextInt (b.numSamples) });
        if (chance (random, 0.3 * b.numSamples / rate))
            b.allNotesOffAt = random.nextInt (b.numSamples);

        if (chance (random, 0.03))
        {
            const int which = random.nextInt (6);
            Move m;
            m.pad = slots[(size_t) random.nextInt (numPads)];
            m.parameter = parameters[which];
            // Volume is sometimes thrown down to -60, and the other parameters return to their
            // neutral value in 40 or 50 percent of moves, so that changes into and out of neutral
            // both occur while voices sound.
            switch (which)
            {
                case 0: m.value = chance (random, 0.1) ? -60.0f : between (random, -20.0f, 6.0f); break;
                case 1: m.value = between (random, -50.0f, 50.0f); break;
                case 2: m.value = chance (random, 0.4) ? 0.0f : between (random, -300.0f, 300.0f); break;
                case 3: m.value = chance (random, 0.4) ? 0.5f : random.nextFloat(); break;
                case 4: m.value = chance (random, 0.5) ? 0.0f : random.nextFloat(); break;
                default: m.value = chance (random, 0.5) ? 0.5f : random.nextFloat(); break;
            }
            b.moves.push_back (m);
        }
        if (chance (random, 0.015))
            b.toggleMute = slots[(size_t) random.nextInt (numPads)];
        if (chance (random, 0.008))
        {
            b.toggleSolo = slots[(size_t) random.nextInt (numPads)];
            b.soloAdditive = chance (random, 0.5);
        }
        // A swap needs two different pads; if the same one is drawn twice, both fields go back to
        // -1, which means no swap. Since both slots are in use, the set of occupied slots stays
        // the same and later notes still find their pads.
        if (numPads > 1 && chance (random, 0.01))
        {
            b.swapA = slots[(size_t) random.nextInt (numPads)];
            b.swapB = slots[(size_t) random.nextInt (numPads)];
            if (b.swapA == b.swapB)
                b.swapA = b.swapB = -1;
        }

        // Counted in seconds at the rate in force, so a scenario keeps its length in time when the
        // rate changes.
        played += b.numSamples / rate;
        s.blocks.push_back (std::move (b));
    }

    return s;
}

juce::String PlaybackScenario::describe() const
{
    juce::String text;
    text << "seed " << (int) seed << ": " << rate << " Hz, blocks of " << blockSize << ", " << (int) blocks.size() << " blocks;";
    for (const auto& p : pads)
        text << " pad " << p.pad << " (" << p.length << " frames x" << p.channels << " at " << p.rate << (p.gated ? ", gated" : "")
             << (p.reversed ? ", reversed" : "") << (p.sliced ? ", sliced" : "") << ", shape " << p.shape << ", tuning " << p.tuning << ")";
    return text;
}

juce::String PlaybackScenario::describeBlocks (int from, int to) const
{
    juce::String text;
    juce::int64 at = 0;
    // The loop starts at the first block even when from is later, because the positions printed
    // are running sums of all sample counts. They can be compared with the worst position in a
    // result, which is counted the same way.
    for (int i = 0; i < (int) blocks.size() && i <= to; ++i)
    {
        const auto& b = blocks[(size_t) i];
        if (i >= from)
        {
            text << "\n  block " << i << " at " << at << ": " << b.numSamples << " samples";
            if (b.prepareBlockSize > 0)
                text << ", prepared " << b.prepareBlockSize << " at " << b.prepareRate;
            for (const auto& n : b.notes)
                text << ", note " << n.pad << " v" << n.velocity << " @" << n.position;
            if (b.allNotesOffAt >= 0)
                text << ", all notes off @" << b.allNotesOffAt;
            for (const auto& m : b.moves)
                text << ", " << m.parameter << " of " << m.pad << " to " << m.value;
            if (b.toggleMute >= 0)
                text << ", mute " << b.toggleMute;
            if (b.toggleSolo >= 0)
                text << ", solo " << b.toggleSolo << (b.soloAdditive ? " added" : "");
            if (b.swapA >= 0)
                text << ", swap " << b.swapA << " and " << b.swapB;
        }
        at += b.numSamples;
    }
    return text;
}

// Returns early with a failure text if the setup did not work, as a comparison would then say
// nothing. Otherwise the result holds the largest difference and its place, the peak, the frame
// count and whether both players fell silent.
PlaybackComparison playBothWays (const PlaybackScenario& scenario)
{
    PlaybackComparison result;
    // The flag asks for the chain, so the first player mixes in step and the second is the
    // reference.
    Player fast (false), plain (true);
    Player* both[] = { &fast, &plain };

    for (auto* p : both)
    {
        // Preparation comes before the pads, so sounds and parameters arrive at a processor that
        // already knows its rate.
        p->prepare (scenario.rate, scenario.blockSize);
        for (const auto& pad : scenario.pads)
            if (! p->addPad (pad))
                result.failure = "a pad did not load";
    }

    // Analysis results reach the voices at their notes: both must have them all from the start.
    if (! pumpMessagesUntil ([&] { return fast.analysed() && plain.analysed(); }, 20000))
        result.failure = "the pads were not analysed";
    if (result.failure.isNotEmpty())
        return result;

    juce::AudioBuffer<float> outs[2];
    int blockIndex = 0;
    // Compares the first two output channels and moves the frame and block counters on, so it has
    // to be called once per rendered block, right after both renders.
    const auto compare = [&] (int numSamples) {
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* a = outs[0].getReadPointer (ch);
            const float* b = outs[1].getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                // The peak is taken from the reference player, giving a measure of loudness to
                // judge the difference by.
                result.peak = std::max (result.peak, std::abs (b[i]));
                // Only a larger difference replaces the stored one, so among equal ones the first
                // found is kept. Its position is the frames of earlier blocks plus the index:
                // sample 10 after two blocks of 512 is 1034.
                if (const float d = std::abs (a[i] - b[i]); d > result.worst)
                {
                    result.worst = d;
                    result.worstBlock = blockIndex;
                    result.worstAt = result.frames + i;
                    result.worstChannel = ch;
                }
            }
        }
        result.frames += numSamples;
        ++blockIndex;
    };

    int lastSize = scenario.blockSize;
    for (const auto& block : scenario.blocks)
    {
        for (auto* p : both)
        {
            // A new preparation goes ahead of the other changes, and both players take parameter
            // moves, mute and solo in one fixed order, so that they enter the block in equal
            // states.
            if (block.prepareBlockSize > 0)
                p->prepare (block.prepareRate, block.prepareBlockSize);
            for (const auto& m : block.moves)
                p->setParameter (m.pad, m.parameter, m.value);
            if (block.toggleMute >= 0)
                p->processor.getMuteState().toggleMute (block.toggleMute);
            if (block.toggleSolo >= 0)
                p->processor.getMuteState().toggleSolo (block.toggleSolo, block.soloAdditive);
        }

        if (block.swapA >= 0)
        {
            int changes = 0;
            for (auto* p : both)
            {
                // Both elements are fetched before either is written; after the first write two
                // elements would share a slot and the search could return the wrong one.
                auto a = p->sounds().getChildWithProperty (ids::slot, block.swapA);
                auto b = p->sounds().getChildWithProperty (ids::slot, block.swapB);
                a.setProperty (ids::slot, block.swapB, nullptr);
                b.setProperty (ids::slot, block.swapA, nullptr);
            }
            auto fastChanged = fast.processor.getVoiceDispatcher().soundsChanged.connect ([&changes] { ++changes; });
            auto plainChanged = plain.processor.getVoiceDispatcher().soundsChanged.connect ([&changes] { ++changes; });
            // One signal is expected from each player. Rendering waits for both, since a swap that
            // had reached only one would show up as a difference in the mix.
            pumpMessagesUntil ([&] { return changes >= 2; });
            fast.processor.getVoiceDispatcher().soundsChanged.disconnect (fastChanged);
            plain.processor.getVoiceDispatcher().soundsChanged.disconnect (plainChanged);
        }

        fast.render (block, outs[0]);
        plain.render (block, outs[1]);
        compare (block.numSamples);
        // Remembers the size last prepared for, not the length of the last block, which may have
        // been shorter or longer.
        lastSize = block.prepareBlockSize > 0 ? block.prepareBlockSize : lastSize;
    }

    // Played out: every voice ends, both ways at once.
    const PlaybackScenario::Block tail { lastSize };
    // The run ends early once neither player has a busy voice. Its limit is 384000 frames, which
    // is 750 blocks of 512, or 4 seconds at 96 kHz and 8 at 48 kHz, so a voice that never ends
    // cannot hang the test.
    for (int i = 0; i < 4 * 96000 / lastSize && (fast.anyBusy() || plain.anyBusy()); ++i)
    {
        fast.render (tail, outs[0]);
        plain.render (tail, outs[1]);
        compare (tail.numSamples);
    }
    // False when the limit was reached with a voice still busy in either player.
    result.playedOut = ! fast.anyBusy() && ! plain.anyBusy();
    return result;
}
} // namespace vantor::test
