// Makes the material for playing the same work through Vantor and through a DrumGizmo renderer:
// from sixteen samples (a kit's pads, or sixteen audio files) it writes, into a folder,
//
//   samples/NN.wav   each pad's sample as 48 kHz mono 24-bit WAV
//   kit.vantor       a Vantor kit of those files, pads one-shot with the source kit's choke groups
//   drumkit.xml, instruments/NN.xml, midimap.xml
//                    a DrumGizmo kit of the same files, one instrument per pad on notes 36 to 51
//   pattern.mid      the 32-bar, 120 BPM song of 1,920 notes over eleven pads
//
//   vantor_make_comparison [--kit kit.vantor | sample1 ... sample16] folder
//
// Without a kit or samples it takes the factory kit of the build's data folder.

#include <array>
#include <cstdio>
#include <optional>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "bench/SongPattern.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"
#include "state/locations/FilePath.h"
#include "state/locations/SampleSource.h"

namespace ids = StateIdentifiers;

namespace
{
// Pads count from 0 in the code, while file names and error messages count from 1.
constexpr int numPads = 16;
constexpr double outputRate = 48000.0;
// A drum sample longer than this is not one; nothing larger is decoded.
constexpr double longestSampleSeconds = 300.0;

// One pad on its way from the input to the written kits. The stream is used up when the sample is
// decoded; the name and the chokes stay for both kit writers.
struct Pad
{
    juce::String name;
    std::unique_ptr<juce::InputStream> stream;
    juce::Array<int> chokes; // pads this one cuts, itself included
};

int usage()
{
    // Wrong arguments end with 2, while a failure during the work ends with 1.
    std::fprintf (stderr, "usage: vantor_make_comparison [--kit kit.vantor | sample1 ... sample16] folder\n");
    return 2;
}

juce::File factoryKit()
{
    // Goes up from the folder holding the executable to that folder's parent, and looks for data
    // there.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory().getParentDirectory().getChildFile ("data/Factory Kits/Verir 808.vantor");
}

// The kit's pads with their samples' bytes and choke groups; empty when the kit cannot be read.
std::optional<std::array<Pad, numPads>> padsOfKit (const juce::File& file, KitManager& kits)
{
    auto kit = std::make_shared<Kit> (file);
    // The kit is registered before it is loaded, and the same manager is handed to the loader and
    // to each sample source below.
    kits.addKit (kit);
    LoadError error;
    if (! kit->load (&error, false))
        return std::nullopt;

    auto stream = kit->createStateStream();
    juce::ValueTree state (ids::state);
    StateLoader loader (state, &kits, StateLoader::Options { false, false, false, true, true });
    if (stream == nullptr || ! loader.restoreState (*stream, kit))
        return std::nullopt;

    std::array<Pad, numPads> pads;
    for (const auto& sound : state.getChildWithName (ids::sounds))
    {
        const int slot = sound.getProperty (ids::slot, -1);
        // A sound with no slot, or one outside 0 to 15, is skipped. A pad that gets no sound keeps
        // a null stream, which decodeMono later refuses, so a kit with fewer than sixteen samples
        // fails in run with the number of the pad.
        if (slot < 0 || slot >= numPads)
            continue;

        auto& pad = pads[(size_t) slot];
        pad.name = sound.getProperty (ids::name).toString();
        pad.stream = SampleSource::fromURL (juce::URL (sound.getProperty (ids::location).toString()), &kits).createInputStream();
        for (const auto& item : sound.getChildWithName (ids::chokeGroup))
        {
            const int other = item.getProperty (ids::index, -1);
            // Indexes outside the sixteen pads are dropped, because writeDrumGizmoKit uses each
            // one to look up a pad. Duplicates are dropped too, so that no choke is written twice.
            if (other >= 0 && other < numPads)
                pad.chokes.addIfNotAlreadyThere (other);
        }
    }
    return pads;
}

// The sample as 48 kHz mono: channels averaged, other rates resampled.
std::optional<juce::AudioBuffer<float>> decodeMono (std::unique_ptr<juce::InputStream> stream, juce::AudioFormatManager& formats)
{
    if (stream == nullptr)
        return std::nullopt;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    // Everything is checked before memory is taken for the audio. The lowest rate also keeps the
    // ratio below away from zero, and the limit of 300 s means 14,400,000 frames at 48 kHz.
    if (reader == nullptr || reader->sampleRate < 1000.0 || reader->numChannels < 1 || reader->lengthInSamples < 1
        || (double) reader->lengthInSamples > longestSampleSeconds * reader->sampleRate)
        return std::nullopt;

    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> decoded ((int) reader->numChannels, length);
    if (! reader->read (&decoded, 0, length, 0, true, true))
        return std::nullopt;

    juce::AudioBuffer<float> mono (1, length);
    mono.clear();
    // Each channel is scaled by one over the channel count, so the sum cannot exceed the loudest
    // channel. A stereo sound present on one side only comes out at half its level.
    for (int c = 0; c < decoded.getNumChannels(); ++c)
        mono.addFrom (0, 0, decoded, c, 0, length, 1.0f / (float) decoded.getNumChannels());

    // Rates within half a hertz of 48 kHz count as equal and skip the interpolator, leaving the
    // samples unchanged.
    if (std::abs (reader->sampleRate - outputRate) < 0.5)
        return mono;

    // Input frames consumed for each output frame: a 44.1 kHz file gives 0.91875, so 44,100 frames
    // become about 48,000. Very short samples still yield at least one frame.
    const double ratio = reader->sampleRate / outputRate;
    const int outLength = juce::jmax (1, (int) std::floor (length / ratio));
    juce::AudioBuffer<float> resampled (1, outLength);
    juce::LagrangeInterpolator interpolator;
    interpolator.process (ratio, mono.getReadPointer (0), resampled.getWritePointer (0), outLength, length, 0);
    return resampled;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    // A JUCE file stream opens an existing file at its end, so without the deletion a second run
    // would append to the old WAV.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream == nullptr ? nullptr : wav.createWriterFor (stream.get(), outputRate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer takes over the stream only when it was created. Releasing it here prevents a
    // double deletion, and on the failing path above the stream is still freed by its own pointer.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) && writer->flush();
}

bool writeXml (const juce::File& file, const juce::XmlElement& xml)
{
    return xml.writeTo (file, juce::XmlElement::TextFormat());
}

// Pad 0 gives 01 and pad 15 gives 16. The WAV files, the instrument files and the references to
// them in both kits are all built from this stem, so a change here keeps them in step.
juce::String padFileStem (int pad) { return juce::String (pad + 1).paddedLeft ('0', 2); }

// Instrument names are unique and carry the pad's number.
juce::String instrumentName (int pad, const Pad& p)
{
    const auto name = p.name.removeCharacters ("\r\n\t").trim().substring (0, 60);
    return padFileStem (pad) + (name.isEmpty() ? juce::String() : " " + name);
}

// Writes one file per instrument and collects the kit's entries and the note map in the same pass,
// then saves those two last. The WAV files are only referred to here; run has written them before.
bool writeDrumGizmoKit (const juce::File& folder, const std::array<Pad, numPads>& pads)
{
    juce::XmlElement drumkit ("drumkit");
    drumkit.setAttribute ("version", "2.0");
    drumkit.setAttribute ("name", "Vantor comparison");
    drumkit.setAttribute ("samplerate", (int) outputRate);
    drumkit.createNewChildElement ("channels")->createNewChildElement ("channel")->setAttribute ("name", "main");
    auto* instruments = drumkit.createNewChildElement ("instruments");
    juce::XmlElement midimap ("midimap");
    folder.getChildFile ("instruments").createDirectory();

    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto name = instrumentName (pad, pads[(size_t) pad]);
        juce::XmlElement instrument ("instrument");
        instrument.setAttribute ("version", "2.0");
        instrument.setAttribute ("name", name);
        auto* sample = instrument.createNewChildElement ("samples")->createNewChildElement ("sample");
        sample->setAttribute ("name", name + "-1");
        sample->setAttribute ("power", 1.0);
        auto* audio = sample->createNewChildElement ("audiofile");
        audio->setAttribute ("channel", "main");
        // This path is relative to the instrument file, which lies one folder down, while the one
        // in the kit's entry below is relative to drumkit.xml.
        audio->setAttribute ("file", "../samples/" + padFileStem (pad) + ".wav");
        // File channels count from 1, and the WAV files are mono.
        audio->setAttribute ("filechannel", 1);
        if (! writeXml (folder.getChildFile ("instruments/" + padFileStem (pad) + ".xml"), instrument))
            return false;

        auto* entry = instruments->createNewChildElement ("instrument");
        entry->setAttribute ("name", name);
        entry->setAttribute ("file", "instruments/" + padFileStem (pad) + ".xml");
        auto* channel = entry->createNewChildElement ("channelmap");
        channel->setAttribute ("in", "main");
        channel->setAttribute ("out", "main");
        channel->setAttribute ("main", "true");

        // The pads this one cuts, itself included, as Vantor's choke group cuts them.
        if (! pads[(size_t) pad].chokes.isEmpty())
        {
            auto* chokes = entry->createNewChildElement ("chokes");
            // A choke may name an instrument whose entry comes later, which works because the name
            // is computed from the pad and not looked up in the document.
            for (const int other : pads[(size_t) pad].chokes)
                chokes->createNewChildElement ("choke")->setAttribute ("instrument", instrumentName (other, pads[(size_t) other]));
        }

        auto* map = midimap.createNewChildElement ("map");
        map->setAttribute ("note", vantor::bench::songFirstNote + pad);
        map->setAttribute ("instr", name);
    }

    return writeXml (folder.getChildFile ("drumkit.xml"), drumkit) && writeXml (folder.getChildFile ("midimap.xml"), midimap);
}

// Builds the state tree by hand, with the same slot, name, location and choke group properties
// that padsOfKit reads, and saves it as a kit. The samples are referred to by the location of the
// WAV files in the folder.
bool writeVantorKit (const juce::File& folder, const std::array<Pad, numPads>& pads)
{
    juce::ValueTree state (ids::state);
    juce::ValueTree sounds (ids::sounds);
    for (int pad = 0; pad < numPads; ++pad)
    {
        juce::ValueTree sound (ids::sound);
        sound.setProperty (ids::slot, pad, nullptr);
        // A pad without a name takes its file stem, such as 07, so that it is not blank in the
        // kit.
        sound.setProperty (ids::name, pads[(size_t) pad].name.isEmpty() ? padFileStem (pad) : pads[(size_t) pad].name, nullptr);
        sound.setProperty (ids::location, SampleSource (FilePath (folder.getChildFile ("samples/" + padFileStem (pad) + ".wav"))).toURLText(), nullptr);
        sound.setProperty (ids::playbackMode, ids::oneShot.toString(), nullptr);
        sound.appendChild (juce::ValueTree (ids::triggerGroup), nullptr);
        juce::ValueTree choke (ids::chokeGroup);
        // Choke entries are pad indexes counted from 0, whereas the DrumGizmo kit names the
        // instruments.
        for (const int other : pads[(size_t) pad].chokes)
        {
            juce::ValueTree item (ids::item);
            item.setProperty (ids::index, other, nullptr);
            choke.appendChild (item, nullptr);
        }
        sound.appendChild (choke, nullptr);
        sounds.appendChild (sound, nullptr);
    }
    state.appendChild (sounds, nullptr);

    KitManager library;
    Kit::SaveOptions options;
    options.stripOrigins = true;
    options.addToRecentlyUsed = false;
    return Kit (folder.getChildFile ("kit.vantor")).save (state, sounds, &library, options);
}

bool writePattern (const juce::File& file)
{
    const auto midi = vantor::bench::makeMidiFile (vantor::bench::makeSongPattern(), vantor::bench::songBpm);
    // Deleted first for the same reason as in writeWav: the stream would otherwise continue at the
    // end of an old pattern.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && midi.writeTo (out, 0);
}

int run (const juce::StringArray& args)
{
    juce::File kitFile;
    juce::StringArray files;
    for (int i = 0; i < args.size(); ++i)
    {
        // A --kit at the very end has no value to take, so it falls through to the next branch and
        // is refused like an unknown option.
        if (args[i] == "--kit" && i + 1 < args.size())
            kitFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (args[i].startsWith ("--"))
            return usage();
        else
            files.add (args[i]);
    }

    // Either the folder alone or sixteen samples and the folder, so 1 or 17 names; a kit goes with
    // the folder alone. Sixteen names are refused, since the folder or a sample must have been
    // left out.
    if (files.isEmpty() || (files.size() != 1 && files.size() != numPads + 1) || (kitFile != juce::File() && files.size() != 1))
        return usage();

    // The last name is the folder. It is removed from the list, so an empty list from here on
    // means that the pads come from a kit. Relative paths start at the working directory and
    // absolute ones are kept.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (files[files.size() - 1]);
    files.remove (files.size() - 1);
    // Declared before the pads, so that it is destroyed after any streams they still hold.
    KitManager kits;
    std::array<Pad, numPads> pads;

    if (files.isEmpty())
    {
        if (kitFile == juce::File())
            kitFile = factoryKit();
        auto read = padsOfKit (kitFile, kits);
        if (! read)
        {
            std::fprintf (stderr, "cannot read the kit %s\n", kitFile.getFullPathName().toRawUTF8());
            return 1;
        }
        pads = std::move (*read);
    }
    else
        for (int pad = 0; pad < numPads; ++pad)
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (files[pad]);
            pads[(size_t) pad].name = file.getFileNameWithoutExtension();
            // A file that cannot be opened gives a null stream. It is not reported here but by the
            // decoding loop, with the pad's number.
            pads[(size_t) pad].stream = file.createInputStream();
            pads[(size_t) pad].chokes.add (pad); // each pad cuts its own previous hit
        }

    // Also creates the target folder itself when it is missing; one that already exists is
    // accepted.
    if (! folder.getChildFile ("samples").createDirectory())
    {
        std::fprintf (stderr, "cannot make %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (int pad = 0; pad < numPads; ++pad)
    {
        // Samples are decoded and written one pad at a time, so only one is held decoded. The
        // first failure ends the run and leaves the WAV files already written in the folder.
        auto mono = decodeMono (std::move (pads[(size_t) pad].stream), formats);
        if (! mono)
        {
            std::fprintf (stderr, "pad %d: no readable sample of at most %.0f s\n", pad + 1, longestSampleSeconds);
            return 1;
        }
        if (! writeWav (folder.getChildFile ("samples/" + padFileStem (pad) + ".wav"), *mono))
        {
            std::fprintf (stderr, "cannot write the samples into %s\n", folder.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    // The writers run from left to right and stop at the first that fails, so a failure can leave
    // a folder with only some of the files.
    if (! writeDrumGizmoKit (folder, pads) || ! writeVantorKit (folder, pads) || ! writePattern (folder.getChildFile ("pattern.mid")))
    {
        std::fprintf (stderr, "cannot write into %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Saving a kit touches the settings folder: a private one, never the user's.
    const auto settings = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantor-comparison", "");
    settings.createDirectory();
    // Must be set before run creates any kit or manager, so that they find the private folder from
    // the start.
    setenv ("XDG_CONFIG_HOME", settings.getFullPathName().toRawUTF8(), 1);

    int result;
    {
        // The inner scope destroys JUCE's objects and all that run created before the settings
        // folder they may use is deleted.
        juce::ScopedJuceInitialiser_GUI juce;
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));
        result = run (args);
    }
    settings.deleteRecursively();
    return result;
}
