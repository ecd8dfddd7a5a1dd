#pragma once

// The song the renderer comparison and the engine benchmarks play: 32 bars of 4/4 at 120 BPM,
// a two-bar groove of sixteenths over eleven pads repeated sixteen times, 1,920 notes in all.
// Long sounds overlap, every pad cuts its own previous hit and the closed hat cuts the open one
// (as the factory kit sets them up), so voices start, glide out and end all the time.

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantor::bench
{
constexpr double songBpm = 120.0;
constexpr int songBars = 32;
constexpr int songStepsPerBar = 16;
constexpr int songGrooveSteps = 32;
constexpr double songStepSeconds = 60.0 / songBpm / 4.0;
constexpr double songSeconds = songBars * songStepsPerBar * songStepSeconds;
constexpr int songNotes = 1920;
constexpr int songFirstNote = 36;

struct SongLane
{
    int pad;
    const char* steps; // songGrooveSteps steps: '.' rest, 'x' accent, 'o' normal, '-' soft
};

// 120 notes per groove; the open hat never shares a step with the closed one that cuts it.
inline constexpr SongLane songLanes[] = {
    { 0,  "x..o..o.x.oo..o.x..o..o.x..o.oo." }, // kick
    { 1,  "..-..-.-..-..-.-..-..-.-..-..-.." }, // rim shot
    { 2,  "-.-.x..-.-..x.---.-.x..-.-..x.-o" }, // snare with ghost notes
    { 3,  "....o.......x.......o.......x..." }, // clap
    { 5,  "......-.........-.....-.o..o.oxx" }, // low tom
    { 6,  "xoxo-oxoxo.o-oxoxoxo.oxoxo.o-oxo" }, // closed hat
    { 7,  "....-.........o.....o.-.o.o-.o.." }, // mid tom
    { 9,  ".....o.......o...-....o-o.oo.-.." }, // high tom
    { 10, "..........o.........-.....o....." }, // open hat
    { 13, "x...............o..............." }, // cymbal
    { 14, "o.-.o.-.o.-.o.-.o.-.o.-.o.-.o.-." }, // cowbell
};

inline juce::uint8 songVelocity (char step) { return (juce::uint8) (step == 'x' ? 127 : step == 'o' ? 100 : 70); }

// Note-ons and half-step note-offs in seconds, on MIDI channel 1.
inline juce::MidiMessageSequence makeSongPattern()
{
    juce::MidiMessageSequence sequence;
    constexpr int repeats = songBars * songStepsPerBar / songGrooveSteps;

    for (int repeat = 0; repeat < repeats; ++repeat)
        for (const auto& lane : songLanes)
            for (int step = 0; step < songGrooveSteps; ++step)
            {
                const char c = lane.steps[step];
                if (c == '.')
                    continue;

                const double t = (repeat * songGrooveSteps + step) * songStepSeconds;
                sequence.addEvent (juce::MidiMessage::noteOn (1, songFirstNote + lane.pad, songVelocity (c)), t);
                sequence.addEvent (juce::MidiMessage::noteOff (1, songFirstNote + lane.pad), t + 0.5 * songStepSeconds);
            }

    sequence.sort();
    sequence.updateMatchedPairs();
    return sequence;
}

// A standard MIDI file of a sequence timed in seconds: one track at 960 ticks per quarter note,
// with the song's tempo.
inline juce::MidiFile makeMidiFile (const juce::MidiMessageSequence& seconds, double bpm)
{
    constexpr int ticksPerQuarter = 960;
    const double ticksPerSecond = ticksPerQuarter * bpm / 60.0;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / bpm)), 0.0);
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);

    for (const auto* event : seconds)
    {
        auto message = event->message;
        message.setTimeStamp (std::round (message.getTimeStamp() * ticksPerSecond));
        track.addEvent (message);
    }

    track.sort();
    track.addEvent (juce::MidiMessage::endOfTrack(), track.getEndTime());
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    midi.addTrack (track);
    return midi;
}
} // namespace vantor::bench
