#pragma once

// The drum pattern the engine benchmarks and the render command play: two bars of sixteenths
// at 120 BPM over all sixteen pads of a kit on notes 36 to 51, with overlapping long sounds,
// self-choking repeats and a closed hat choking the open one.

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantor::bench
{
constexpr double patternBpm = 120.0;
constexpr int patternSteps = 32;
constexpr double stepSeconds = 60.0 / patternBpm / 4.0;
constexpr double patternSeconds = patternSteps * stepSeconds;
constexpr int firstNote = 36;

// Note-ons (and short note-offs) in seconds, on MIDI channel 1.
inline juce::MidiMessageSequence makeDrumPattern()
{
    struct Lane
    {
        int pad;
        const char* steps; // 32 steps: '.' rest, 'x' accent, 'o' normal, '-' soft
    };

    static const Lane lanes[] = {
        { 0,  "x..o....x.o.....x..o....x..o..o." }, // kick
        { 1,  ".......-.....-.........-.....-.." }, // rim shot
        { 2,  "....x.......x.......x.......x..." }, // snare
        { 3,  "............o...............x..." }, // clap
        { 4,  "...............-.............-.o" }, // snappy snare
        { 5,  "..............................x." }, // low tom
        { 6,  "o-o-o-..o-o-o-..o-o-o-..o-o-o-.." }, // closed hat
        { 7,  "............................o..." }, // mid tom
        { 8,  ".-.-.-.-.-.-.-.-.-.-.-.-.-.-.-.-" }, // maracas
        { 9,  "..........................o....." }, // high tom
        { 10, "......o.......o.......o.......o." }, // open hat, choked by the closed one
        { 11, "..o..o...o.o......o..o...o.o...." }, // low conga
        { 12, ".....-..o.....-..o.....-..o....." }, // high conga
        { 13, "x...............o..............." }, // cymbal
        { 14, ".....o.......o.......o.......o.." }, // cowbell
        { 15, "...o......o.......o.....o..o...." }, // clave
    };

    juce::MidiMessageSequence sequence;

    for (const auto& lane : lanes)
        for (int step = 0; step < patternSteps; ++step)
        {
            const char c = lane.steps[step];
            if (c == '.')
                continue;

            const int velocity = c == 'x' ? 127 : c == 'o' ? 100 : 70;
            const double t = step * stepSeconds;
            sequence.addEvent (juce::MidiMessage::noteOn (1, firstNote + lane.pad, (juce::uint8) velocity), t);
            sequence.addEvent (juce::MidiMessage::noteOff (1, firstNote + lane.pad), t + 0.5 * stepSeconds);
        }

    sequence.sort();
    sequence.updateMatchedPairs();
    return sequence;
}

// The sequence cut into blocks at a rate: blocks[b] holds the events of block b at their offsets.
inline std::vector<juce::MidiBuffer> sliceIntoBlocks (const juce::MidiMessageSequence& sequence, double rate, int blockSize, double seconds)
{
    const int numBlocks = (int) std::ceil (seconds * rate / blockSize);
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& message = sequence.getEventPointer (i)->message;
        const auto sample = (juce::int64) std::llround (message.getTimeStamp() * rate);
        const auto block = (int) (sample / blockSize);

        if (block >= 0 && block < numBlocks)
            blocks[(size_t) block].addEvent (message, (int) (sample - (juce::int64) block * blockSize));
    }

    return blocks;
}
} // namespace vantor::bench
