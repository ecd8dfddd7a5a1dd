// Renders the drum sounds and packs them into the factory kit file given as the argument.

#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "mapping/BuiltInMappings.h"
#include "state/document/StateIdentifiers.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"
#include "state/locations/SampleSource.h"
#include "tools/DrumSynth.h"

namespace ids = StateIdentifiers;

namespace
{
// Writes the buffer as a 24-bit WAV at the synth's sample rate, with as many channels as the
// buffer has. A stream that does not open, a writer that is not made and a failed write or flush
// all come back as false.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), DrumSynth::sampleRate, (unsigned) audio.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer deletes the stream it was given. The pointer is let go here, once the writer
    // exists: earlier, a failed writer would leak the stream, and without it the stream would be
    // deleted twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) && writer->flush();
}

juce::ValueTree groupItem (int pad)
{
    juce::ValueTree item (ids::item);
    item.setProperty (ids::index, pad, nullptr);
    return item;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vantor_make_factory_kit <kit file>\n";
        // Wrong usage exits with 2, a failure while working with 1.
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    // A relative argument is taken from the working directory; getChildFile returns an absolute
    // path as it is.
    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));

    // The sounds are written to a private folder, packed, and the folder goes with them.
    char pattern[] = "/tmp/vantor-factory-kit-XXXXXX";
    // mkdtemp fills in the X characters in place, so the pattern has to be a writable array, and
    // the returned pointer points into it.
    const char* made = ::mkdtemp (pattern);
    if (made == nullptr)
    {
        std::cerr << "cannot make a temporary folder\n";
        return 1;
    }
    const juce::File work (made);

    const auto kit = DrumSynth::renderKit();
    juce::ValueTree state (ids::state);
    juce::ValueTree sounds (ids::sounds);
    int status = 0;

    for (size_t pad = 0; pad < kit.size() && status == 0; ++pad)
    {
        const auto& sound = kit[pad];
        // File names count from 1 and slots from 0: pad 0 gives a name starting with "01 ". The
        // number also keeps two sounds of the same name in separate files.
        const auto file = work.getChildFile (juce::String ((int) pad + 1).paddedLeft ('0', 2) + " " + sound.name + ".wav");
        if (! writeWav (file, sound.audio))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            status = 1;
            break;
        }

        juce::ValueTree element (ids::sound);
        element.setProperty (ids::slot, (int) pad, nullptr);
        element.setProperty (ids::name, sound.name, nullptr);
        element.setProperty (ids::location, SampleSource (FilePath (file)).toURLText(), nullptr);
        element.setProperty (ids::playbackMode, ids::oneShot.toString(), nullptr);
        element.appendChild (juce::ValueTree (ids::triggerGroup), nullptr);

        // Every pad cuts its own previous hit, as on the machine; closed hats also cut open ones.
        juce::ValueTree choke (ids::chokeGroup);
        // The pad itself comes first, then each pad whose chokedBy names it. If pad 3 has chokedBy
        // 2, the group of pad 2 holds the indices 2 and 3.
        choke.appendChild (groupItem ((int) pad), nullptr);
        for (size_t other = 0; other < kit.size(); ++other)
            if (kit[other].chokedBy == (int) pad)
                choke.appendChild (groupItem ((int) other), nullptr);
        element.appendChild (choke, nullptr);
        sounds.appendChild (element, nullptr);
    }

    if (status == 0)
    {
        state.appendChild (sounds, nullptr);
        // A kit carries its note layout as its General MIDI assignment: here the chromatic one.
        juce::ValueTree generalMidi (ids::generalMidiMapping);
        // A tree node can have one parent, and this one already belongs to the mapping, so a copy
        // is attached.
        generalMidi.appendChild (makeChromaticMapping().getChildWithName (ids::triggerMap).createCopy(), nullptr);
        state.appendChild (generalMidi, nullptr);
        juce::ValueTree meta (ids::meta);
        meta.setProperty (ids::creator, "Vantor", nullptr);
        meta.setProperty (ids::description, "Sixteen analog-style drum sounds", nullptr);
        state.appendChild (meta, nullptr);

        target.getParentDirectory().createDirectory();
        KitManager library;
        Kit::SaveOptions options;
        options.stripOrigins = true;
        options.addToRecentlyUsed = false;
        // sounds is already a child of state here; both handles refer to the same node.
        if (! Kit (target).save (state, sounds, &library, options))
        {
            std::cerr << "cannot write " << target.getFullPathName() << "\n";
            status = 1;
        }
    }

    // Failures after the folder was made set status instead of returning, so that they also come
    // through this removal.
    work.deleteRecursively();
    return status;
}
