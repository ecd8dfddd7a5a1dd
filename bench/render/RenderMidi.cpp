// Renders a MIDI file through the processor with the factory kit, offline, into a WAV file, so
// that the whole process can be timed against other samplers playing the same pattern:
//
//   vantor_render [--rate 48000] [--block 64] input.mid output.wav
//   vantor_render --write-pattern pattern.mid   (the benchmarks' drum pattern, four times over)
//
// Notes 36 to 51 play pads 1 to 16. The output is the main bus as 32-bit float, rendered until
// the last voice has ended. Start-up, rendering and writing times go to standard output.

#include "bench/DrumPattern.h"
#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/SampledVoice.h"
#include "engine/voices/VoiceDispatcher.h"
#include "platform/registry/Registry.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace
{
int usage()
{
    std::fprintf (stderr, "usage: vantor_render [--rate HZ] [--block SAMPLES] input.mid output.wav\n"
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

bool padsReady (AudioProcessor& p)
{
    for (auto& s : p.getVoiceDispatcher().getSounds())
        if (s == nullptr || ! s->isLoaded() || ! s->isAnalysed (false))
            return false;
    return true;
}

int run (const juce::StringArray& args)
{
    double rate = 48000.0;
    int block = 64;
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
        else if (args[i].startsWith ("--"))
            return usage();
        else
            files.add (args[i]);
    }

    if (files.size() != 2 || rate < 8000.0 || rate > 768000.0 || block < 1 || block > 65536)
        return usage();

    const auto input = juce::File::getCurrentWorkingDirectory().getChildFile (files[0]);
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (files[1]);
    juce::MidiMessageSequence notes;

    if (! readNotes (input, notes))
    {
        std::fprintf (stderr, "cannot read MIDI file %s\n", input.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const Registry::ScopedOverride install ("InstallLocation=" + juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                                     .getParentDirectory().getParentDirectory().getChildFile ("data").getFullPathName() + "\n");
    AudioProcessor processor (true, false);

    while (! padsReady (processor))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    const auto loaded = juce::Time::getMillisecondCounterHiRes();

    const double end = notes.getNumEvents() > 0 ? notes.getEndTime() : 0.0;
    auto blocks = vantor::bench::sliceIntoBlocks (notes, rate, block, end + 1.0 / rate);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), block);
    juce::AudioBuffer<float> result (2, 0);
    std::vector<float> left, right;
    juce::MidiBuffer midi;
    const auto busy = [&] {
        for (auto& v : processor.getVoiceDispatcher().getVoices())
            if (v->isBusy())
                return true;
        return false;
    };

    // Past the last event until the last voice ends (at most a minute).
    const auto limit = blocks.size() + (size_t) (60.0 * rate / block);
    for (size_t b = 0; b < limit && (b < blocks.size() || busy()); ++b)
    {
        midi.clear();
        if (b < blocks.size())
            midi.addEvents (blocks[b], 0, -1, 0);
        buffer.clear();
        processor.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
    }
    const auto rendered = juce::Time::getMillisecondCounterHiRes();

    float* channels[] = { left.data(), right.data() };
    juce::AudioBuffer<float> wav (channels, 2, (int) left.size());
    output.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (output.createOutputStream().release(), rate, 2, 32, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (wav, 0, wav.getNumSamples()))
    {
        std::fprintf (stderr, "cannot write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }
    writer.reset();
    const auto written = juce::Time::getMillisecondCounterHiRes();

    const double seconds = (double) left.size() / rate;
    std::printf ("kit ready %.1f ms, rendered %.2f s of audio in %.1f ms (%.0fx real time, %d-sample blocks at %.0f Hz), written in %.1f ms\n",
                 loaded - started, seconds, rendered - loaded, seconds * 1000.0 / std::max (1e-3, rendered - loaded), block, rate, written - rendered);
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
