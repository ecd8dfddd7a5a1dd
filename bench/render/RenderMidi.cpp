// Renders a MIDI file through the processor, offline, into a WAV file, so that the whole process
// can be timed against other samplers playing the same pattern:
//
//   vantor_render [--rate 48000] [--block 64] [--kit kit.vantor] input.mid output.wav
//   vantor_render --write-pattern pattern.mid   (the benchmarks' drum pattern, four times over)
//
// The kit is the factory kit unless one is given. Notes 36 to 51 play pads 1 to 16. The output
// is the main bus as 32-bit float, rendered until the last voice has ended and written a megabyte
// at a time as it is rendered, so that memory stays the kit's and a constant whatever the length.
// The kit-ready, rendering and writing times go to standard output.
#include "bench/DrumPattern.h"
#include "bench/render/FloatWavWriter.h"
#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/SampledVoice.h"
#include "engine/voices/VoiceDispatcher.h"
#include "state/kits/Kit.h"
#include "platform/registry/Registry.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace
{
int usage()
{
    std::fprintf (stderr, "usage: vantor_render [--rate HZ] [--block SAMPLES] [--kit FILE] input.mid output.wav\n"
                          "       vantor_render --write-pattern output.mid\n");
    return 2;
}

bool writePattern (const juce::File& file)
{
    // Four passes of the two-bar pattern, at 960 ticks per quarter note and 120 BPM.
    const auto pattern = vantor::bench::makeDrumPattern();
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    constexpr double ticksPerSecond = 960.0 * vantor::bench::patternBpm / 60.0;

    for (int pass = 0; pass < 4; ++pass)
        for (int i = 0; i < pattern.getNumEvents(); ++i)
        {
            auto message = pattern.getEventPointer (i)->message;
            message.setTimeStamp (std::round ((message.getTimeStamp() + pass * vantor::bench::patternSeconds) * ticksPerSecond));
            track.addEvent (message);
        }

    track.sort();
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && midi.writeTo (out);
}

bool readNotes (const juce::File& file, juce::MidiMessageSequence& notes)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in))
        return false;

    midi.convertTimestampTicksToSeconds();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (auto* event : *midi.getTrack (t))
            if (! event->message.isMetaEvent() && ! event->message.isSysEx())
                notes.addEvent (event->message);

    notes.sort();
    return true;
}

constexpr int numPads = 16;
// Longer MIDI files are not songs to render.
constexpr juce::int64 largestMidiFileBytes = 16 * 1024 * 1024;
constexpr double kitWaitSeconds = 60.0;

double millisecondsSince (juce::int64 ticks)
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - ticks) * 1000.0;
}

// Every pad either ready to play (loaded and analysed) or without a sample it could load.
bool padsSettled (AudioProcessor& p, int& withoutSample)
{
    withoutSample = 0;
    const auto sounds = p.getVoiceDispatcher().getSounds();
    if (sounds.size() < (size_t) numPads)
        return false;

    for (auto& s : sounds)
    {
        if (s == nullptr)
            return false;
        if (s->isMissing())
            ++withoutSample;
        else if (! s->isLoaded() || ! s->isAnalysed (false))
            return false;
    }
    return true;
}

bool anyVoiceBusy (AudioProcessor& p)
{
    for (auto& v : p.getVoiceDispatcher().getVoices())
        if (v->isBusy())
            return true;
    return false;
}

int countBusyVoices (AudioProcessor& p)
{
    int busy = 0;
    for (auto& v : p.getVoiceDispatcher().getVoices())
        busy += v->isBusy() ? 1 : 0;
    return busy;
}

int run (const juce::StringArray& args)
{
    double rate = 48000.0;
    int block = 64;
    juce::String kitPath;
    juce::StringArray files;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--write-pattern" && i + 1 < args.size())
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]);
            if (! writePattern (file))
            {
                std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
            return 0;
        }

        if (args[i] == "--rate" && i + 1 < args.size())
            rate = args[++i].getDoubleValue();
        else if (args[i] == "--block" && i + 1 < args.size())
            block = args[++i].getIntValue();
        else if (args[i] == "--kit" && i + 1 < args.size())
            kitPath = args[++i];
        else if (args[i].startsWith ("--"))
            return usage();
        else
            files.add (args[i]);
    }

    if (files.size() != 2 || rate < 8000.0 || rate > 768000.0 || block < 1 || block > 65536)
        return usage();

    const auto input = juce::File::getCurrentWorkingDirectory().getChildFile (files[0]);
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (files[1]);
    const auto kitFile = kitPath.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (kitPath);
    juce::MidiMessageSequence notes;

    if (input.getSize() > largestMidiFileBytes || ! readNotes (input, notes))
    {
        std::fprintf (stderr, "cannot read MIDI file %s\n", input.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto started = juce::Time::getHighResolutionTicks();
    const Registry::ScopedOverride install ("InstallLocation=" + juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                                     .getParentDirectory().getParentDirectory().getChildFile ("data").getFullPathName() + "\n");
    AudioProcessor processor (kitPath.isEmpty(), false);

    // The kit's own load, the span another renderer reports as its loading, without building the processor.
    auto kitStarted = started;
    if (kitPath.isNotEmpty())
    {
        kitStarted = juce::Time::getHighResolutionTicks();
        auto kit = std::make_shared<Kit> (kitFile);
        LoadError error;
        if (! kitFile.existsAsFile() || ! kit->load (&error, false))
        {
            const auto reason = error.getMessage().isEmpty() ? juce::String() : ": " + error.getMessage();
            std::fprintf (stderr, "cannot load kit %s%s\n", kitFile.getFullPathName().toRawUTF8(), reason.toRawUTF8());
            return 1;
        }
        processor.loadKit (kit);
    }

    int withoutSample = 0;
    while (! padsSettled (processor, withoutSample))
    {
        if (millisecondsSince (started) > kitWaitSeconds * 1000.0)
        {
            std::fprintf (stderr, "the kit's samples did not load within %.0f s\n", kitWaitSeconds);
            return 1;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    if (withoutSample > 0)
        std::fprintf (stderr, "%d of the kit's pads have no sample\n", withoutSample);

    // As a host plays an instrument on one stereo track: the pads' own outputs stay off.
    processor.disableNonMainBuses();
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    const double kitReady = millisecondsSince (started);
    const double kitLoaded = millisecondsSince (kitStarted);

    auto writeStarted = juce::Time::getHighResolutionTicks();
    output.deleteFile();
    FloatWavWriter writer (output.createOutputStream(), rate);
    if (! writer.openedOk())
    {
        std::fprintf (stderr, "cannot write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }
    juce::int64 writeTicks = juce::Time::getHighResolutionTicks() - writeStarted, renderTicks = 0;

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const int numEvents = notes.getNumEvents();
    const auto sampleOf = [&] (int event) { return (juce::int64) std::llround (juce::jmax (0.0, notes.getEventPointer (event)->message.getTimeStamp()) * rate); };
    // Past the last event until the last voice ends, at most a minute.
    const juce::int64 limit = (numEvents > 0 ? sampleOf (numEvents - 1) + 1 : 0) + (juce::int64) (60.0 * rate);
    juce::int64 frames = 0, voiceBlocks = 0;
    int next = 0;
    // Two clock readings a block: the rendering's share also counts handing the block its notes.
    auto mark = juce::Time::getHighResolutionTicks();

    while (frames < limit && (next < numEvents || anyVoiceBusy (processor)))
    {
        midi.clear();
        for (; next < numEvents && sampleOf (next) < frames + block; ++next)
            midi.addEvent (notes.getEventPointer (next)->message, (int) (sampleOf (next) - frames));

        buffer.clear();
        processor.processBlock (buffer, midi);
        const auto t1 = juce::Time::getHighResolutionTicks();
        const bool wrote = writer.write (buffer.getReadPointer (0), buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0), block);
        const auto t2 = juce::Time::getHighResolutionTicks();
        renderTicks += t1 - mark;
        writeTicks += t2 - t1;
        mark = t2;
        voiceBlocks += countBusyVoices (processor);
        frames += block;

        if (! wrote)
        {
            std::fprintf (stderr, "cannot write %s\n", output.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    writeStarted = juce::Time::getHighResolutionTicks();
    const bool flushed = writer.finish();
    writeTicks += juce::Time::getHighResolutionTicks() - writeStarted;
    if (! flushed)
    {
        std::fprintf (stderr, "cannot write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }

    const double seconds = (double) frames / rate;
    const double renderMs = juce::Time::highResolutionTicksToSeconds (renderTicks) * 1000.0;
    const double writeMs = juce::Time::highResolutionTicksToSeconds (writeTicks) * 1000.0;
    const double blocks = (double) frames / block;
    const auto fromLoad = kitPath.isEmpty() ? juce::String() : " (" + juce::String (kitLoaded, 1) + " ms from the start of the kit's load)";
    std::printf ("kit ready %.1f ms%s, rendered %.2f s of audio in %.1f ms (%.0fx real time, %d-sample blocks at %.0f Hz, "
                 "%.1f voices busy per block), written in %.1f ms\n",
                 kitReady, fromLoad.toRawUTF8(), seconds, renderMs, seconds * 1000.0 / std::max (1e-3, renderMs), block, rate,
                 blocks > 0 ? (double) voiceBlocks / blocks : 0.0, writeMs);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Settings go to a private folder, never the user's.
    const auto settings = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantor-render", "");
    settings.createDirectory();
    setenv ("XDG_CONFIG_HOME", settings.getFullPathName().toRawUTF8(), 1);

    int result;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));
        result = run (args);
    }

    settings.deleteRecursively();
    return result;
}
