// Writes the fuzz targets' seed corpora with the program's own writers: host state documents and
// clipboard fragments from a processor, kits through the kit writer, mapping presets through the
// preset writer, samples through the framework's audio writers. Older state versions, which no
// current writer makes, and update replies, which the update endpoint writes, are built here.
//   vantor_fuzz_seeds <corpus folder>   (one subfolder per target)

#include <iostream>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/AudioProcessor.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "fuzz/FuzzSupport.h"
#include "mapping/BuiltInMappings.h"
#include "mapping/presets/CustomMappingPresetManager.h"
#include "platform/clipboard/ClipboardBackend.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateSerialiser.h"
#include "state/editing/SampleEditTarget.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"
#include "tests/support/InMemoryClipboard.h"
#include "updates/UpdateQuery.h"

namespace ids = StateIdentifiers;

namespace
{

// Noise between -1 and 1 under a straight fade: with 200 frames the factor is 1 at frame 0, 0.5 at
// frame 100 and 0.005 at the last. A seed gives the same samples on every run, and the channels
// differ because one generator runs on through them.
juce::AudioBuffer<float> makeHit (int channels, int frames, int seed)
{
    // JUCE leaves the new buffer's contents undefined; the loops below set every sample.
    juce::AudioBuffer<float> audio (channels, frames);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * (1.0f - (float) i / (float) frames));
    return audio;
}

// False when the file cannot be opened, the format refuses this rate, channel count or bit depth,
// or the samples cannot be written.
bool writeAudio (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits,
                 int quality = 0)
{
    // An output stream on an existing file starts at its end, so without this a second write would
    // append to the first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    // The writer is given the bare pointer while the unique_ptr still owns the stream: if no
    // writer comes back, the early return below frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
        return false;
    // The writer owns the stream from here on; keeping it in the unique_ptr as well would delete
    // it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::ValueTree item (std::initializer_list<juce::NamedValueSet::NamedValue> properties)
{
    return juce::ValueTree (ids::item, properties);
}

// A mapping with an item in every table the mapper reads.
juce::ValueTree makeFullMapping()
{
    // The chromatic mapping is the base, and each table below is reused if it already has it, so
    // the new items add to what is there.
    auto mapping = makeChromaticMapping();
    mapping.getOrCreateChildWithName (ids::parameterMap, nullptr)
        .appendChild (item ({ { ids::selected, "volume" }, { ids::channel, 1 }, { ids::midiCC, 7 } }), nullptr);
    // Lands in the same table as the item above. That one names its parameter through the selected
    // attribute, this one through the full id of pad 3's tuning, so the seed holds both forms.
    mapping.getOrCreateChildWithName (ids::parameterMap, nullptr)
        .appendChild (item ({ { ids::id, makePadParameterId (3, ids::tuning) }, { ids::channel, 2 }, { ids::midiCC, 8 } }), nullptr);
    mapping.getOrCreateChildWithName (ids::padSelectMap, nullptr)
        .appendChild (item ({ { ids::channel, 1 }, { ids::midiCC, 20 }, { ids::slot, 5 } }), nullptr);
    // The one item here keyed by midiPC instead of midiCC, and without a channel.
    mapping.getOrCreateChildWithName (ids::commandsMap, nullptr)
        .appendChild (item ({ { ids::id, "nextKit" }, { ids::midiPC, 4 } }), nullptr);
    return mapping;
}

// Counted by check and turned into the exit code at the end of main.
int failures = 0;

// A failure is reported and counted but does not stop the run, so the remaining seeds are still
// written.
void check (bool ok, const juce::String& what)
{
    if (! ok)
    {
        std::cerr << "cannot write " << what << "\n";
        ++failures;
    }
}

void writeText (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    // The two flags keep the text UTF-8 without a byte order mark, and the null line ending leaves
    // its newlines as they are.
    check (folder.getChildFile (name).replaceWithText (text, false, false, nullptr), name);
}

// Samples of every format the decoders read, kept small.
std::vector<juce::File> writeSamples (const juce::File& folder)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        // A reference, so the four format objects above have to outlive the table.
        juce::AudioFormat& format;
        const char* name;
        int channels, frames, bits, quality;
        double rate;
    };
    // After the name come channels, frames, bits, quality and rate. The order matters beyond this
    // function: fillProcessor puts the first three files on pads 0, 1 and 2, so the table needs at
    // least three entries.
    const Case cases[] = {
        { wav, "mono8.wav", 1, 200, 8, 0, 22050.0 },      { wav, "stereo16.wav", 2, 300, 16, 0, 44100.0 },
        { wav, "mono24.wav", 1, 150, 24, 0, 48000.0 },    { wav, "stereo32.wav", 2, 100, 32, 0, 96000.0 },
        { aiff, "mono16.aiff", 1, 200, 16, 0, 44100.0 },  { aiff, "stereo24.aif", 2, 120, 24, 0, 48000.0 },
        { flac, "mono16.flac", 1, 400, 16, 0, 44100.0 },  { flac, "stereo24.flac", 2, 300, 24, 0, 48000.0 },
        { ogg, "stereo.ogg", 2, 2000, 16, 0, 44100.0 },
    };

    std::vector<juce::File> written;
    int seed = 1;
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        // The seed goes up with each file, so no two files are made from the same noise sequence.
        check (writeAudio (c.format, file, makeHit (c.channels, c.frames, seed++), c.rate, c.bits, c.quality), c.name);
        // Added even if the write failed, so that an index in the list still matches its row in
        // the table.
        written.push_back (file);
    }
    return written;
}

// A processor with pads playing the given samples, with settings off their defaults.
void fillProcessor (AudioProcessor& processor, const std::vector<juce::File>& samples)
{
    // The list must hold at least three files, as the loop below indexes it by slot without a
    // check.
    auto sounds = processor.getState().getOrCreateChildWithName (ids::sounds, nullptr);
    for (int slot = 0; slot < 3; ++slot)
    {
        auto element = SampledSound::makeSoundTree (slot, juce::URL (samples[(size_t) slot]).toString (false));
        element.setProperty (ids::name, "Pad " + juce::String (slot), nullptr);
        // Each pad's group lists itself and the next pad, wrapping round: slot 0 gets 0 and 1,
        // slot 2 gets 2 and 0.
        juce::ValueTree choke (ids::chokeGroup);
        choke.appendChild (item ({ { ids::index, slot } }), nullptr);
        choke.appendChild (item ({ { ids::index, (slot + 1) % 3 } }), nullptr);
        // Replaces whatever the group held, where appending the new tree would leave two groups if
        // the element already had one.
        element.getOrCreateChildWithName (ids::chokeGroup, nullptr).copyPropertiesAndChildrenFrom (choke, nullptr);
        // Attached last, so a listener on the state meets the sound with its name and group
        // already in place.
        sounds.appendChild (element, nullptr);
    }

    auto mapping = processor.getState().getOrCreateChildWithName (ids::mapping, nullptr);
    // Copying into the element keeps the element itself in the state and changes just its
    // contents.
    mapping.copyPropertiesAndChildrenFrom (makeFullMapping(), nullptr);

    // The value is normalised from 0 to 1, so 0.3 is a position in the parameter's range and not a
    // level. An unknown id gives null and is skipped.
    if (auto* volume = processor.getParameterState().getParameter (makePadParameterId (1, ids::volume)))
        volume->setValueNotifyingHost (0.3f);
    if (auto* tuning = processor.getParameterState().getParameter (makePadParameterId (2, ids::tuning)))
        tuning->setValueNotifyingHost (0.8f);

    // The pads' samples load on their pool; the copies below need them loaded.
    for (int slot = 0; slot < 3; ++slot)
    {
        // Each pad has its own limit of ten seconds. When it runs out the loop goes on to the next
        // pad without counting a failure.
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (juce::Time::getMillisecondCounter() < until)
        {
            // Fetched afresh on each pass, since the pad may have no sound yet. A missing sample
            // ends the wait too, as waiting longer would not load it.
            auto sound = processor.getVoiceDispatcher().getSound (slot);
            if (sound != nullptr && (sound->isLoaded() || sound->isMissing()))
                break;
            // This is the message thread, so waiting by running its loop lets posted messages
            // arrive; a plain sleep would hold them back.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    }
}

// The position gives the file name, older-0.xml to older-5.xml, and not the version: the last two
// are both version 4. The forms differ: version 0 keys its sounds and parameters by note, version
// 1 by slot, version 3 has a killGroup where version 4 has a chokeGroup. Some elements are
// incomplete, such as a sound without a note or a slot.
const char* const olderVersions[] = {
    R"(<Vantor version="0"><sounds><sound note="38"><sampled url="file:///samples/snare.wav"/></sound>
<sound><sampled url="file:///samples/lost.wav"/></sound></sounds>
<VantorParams><PARAM id="38:volume" value="-3"/><PARAM id="38:sampleStart" value="100"/><PARAM id="38:sampleEnd" value="200"/>
<PARAM id="38:reserved1" value="0.9"/><ViewState selectedSlot="40" other="x"/></VantorParams></Vantor>)",
    R"(<Vantor version="1"><sounds><sound slot="3" url="file:///samples/clap.wav"/></sounds>
<VantorParams><PARAM id="3:reserved1" value="0.2"/><PARAM id="3:tuning" value="100"/></VantorParams>
<ViewState selectedSlot="3"/></Vantor>)",
    R"(<Vantor version="2"><sounds><sound slot="3" url="file:///samples/clap.wav"/></sounds>
<VantorParams><PARAM id="3:reserved1" value="0.2"/></VantorParams>
<mapping preset="whiteKeys"><triggerMap><item midiNote="60" slot="3"/></triggerMap></mapping></Vantor>)",
    R"(<Vantor version="3" creator="Vantor 1.9"><sounds>
<sound slot="0" url="kit://Factory/kick.wav" module="m" color="red"><killGroup><item index="1"/></killGroup></sound>
<sound slot="1" url="file:///samples/hat.wav"/></sounds>
<VantorParams><PARAM id="0:volume" value="-6"/><PARAM id="1:reserved0" value="-25"/><PARAM id="1:solo" value="1"/></VantorParams>
<ViewState selectedSlot="1"/><gmMapping><triggerMap><item midiNote="36" slot="0"/></triggerMap></gmMapping>
<mapping preset="chromatic"/><importHistory><conversion version="0"/></importHistory></Vantor>)",
    R"(<vantor version="4" creator="Vantor 2.0"><state><sounds><sound slot="7"><chokeGroup><item index="3"/></chokeGroup></sound>
<sound name="broken"/></sounds><kit label="Old" modified="0"/></state></vantor>)",
    R"(<vantor version="4"><kit><sounds><sound slot="2"/></sounds><kit label="x"/></kit></vantor>)",
};

juce::String makeReply (const juce::var& fields)
{
    // The flag puts the JSON on one line, so a reply file is a line of hex digits followed by a
    // line of JSON.
    return juce::JSON::toString (fields, true);
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    // Reference counted: the var returned below takes hold of it, and the object goes with the
    // last var that refers to it.
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        o->setProperty (name, value);
    return juce::var (o);
}
} // namespace

// The order of the steps matters: the samples come first because the pads load them, and the
// filled processor is then the source of the host state, the fragments and the three-pad kit.
// Returns 2 for wrong arguments, 1 if any seed failed and 0 otherwise.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vantor_fuzz_seeds <corpus folder>\n";
        return 2;
    }

    // Has to come before the processor: it starts the framework on this thread and points HOME at
    // a temporary folder.
    const auto& environment = vantor::fuzz::Environment::get();
    // A relative argument is taken from the working directory; an absolute path is used as it is.
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    // Empties the target's folder, so seeds of an earlier run, or files added by hand, do not
    // survive. Other folders in the corpus are left alone.
    auto folderFor = [&corpus] (const char* target) {
        auto folder = corpus.getChildFile (target);
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    };

    // These files are seeds and also the pads' sources, so the folder must stay in place while the
    // processor is in use.
    const auto sampleSeeds = folderFor ("sample_decoder");
    const auto samples = writeSamples (sampleSeeds);

    // Declared before the processor and so destroyed after it; the copied fragments are read back
    // from its text.
    vantor::test::InMemoryClipboard clipboard;
    AudioProcessor processor (false, false);
    processor.setRateAndBufferSizeDetails (44100.0, 512);
    fillProcessor (processor, samples);

    // Host state as the host gets it, and older versions.
    const auto stateSeeds = folderFor ("state_loader");
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        check (stateSeeds.getChildFile ("host-state.xml").replaceWithData (state.getData(), state.getSize()), "host state");

        // A second processor that fillProcessor has not touched, gone again at the end of this
        // block.
        AudioProcessor empty (false, false);
        juce::MemoryBlock emptyState;
        empty.getStateInformation (emptyState);
        check (stateSeeds.getChildFile ("empty-state.xml").replaceWithData (emptyState.getData(), emptyState.getSize()), "empty state");

        int index = 0;
        for (const auto* text : olderVersions)
            writeText (stateSeeds, "older-" + juce::String (index++) + ".xml", text);
    }

    // Fragments as Copy writes them, and a file list as another program leaves it.
    const auto clipboardSeeds = folderFor ("clipboard_fragment");
    for (int slot = 0; slot < 3; ++slot)
    {
        // Cleared for each slot, so a copy that writes nothing fails the check instead of passing
        // with the previous slot's text.
        clipboard.text = {};
        SampleEditTarget (processor, slot).copyToClipboard();
        check (clipboard.text.isNotEmpty(), "fragment " + juce::String (slot));
        writeText (clipboardSeeds, "fragment-" + juce::String (slot) + ".xml", clipboard.text);
    }
    // One line is a file URL with an escaped space, the other a plain path.
    writeText (clipboardSeeds, "files.txt", "file:///samples/kick%20one.wav\n/samples/snare.flac\n");

    // Kits through the kit writer: from the processor's state, and one whose manifest is its only entry.
    const auto kitSeeds = folderFor ("kit_archive");
    const auto manifestSeeds = folderFor ("kit_manifest");
    {
        KitManager library;
        Kit::SaveOptions options;
        options.stripOrigins = true;
        options.addToRecentlyUsed = false;
        // The returned copy is dropped. The call matters because JUCE first flushes changed
        // parameter values into the state tree, and it has to come before the save reads that
        // state.
        processor.getParameterState().copyState();
        const auto kitFile = kitSeeds.getChildFile ("three-pads.vantor");
        check (Kit (kitFile).save (processor.getState(), StateSerialiser::serialiseSounds (processor), &library, options), "kit");

        // Just an empty sounds element: no mapping, no parameters and no samples to pack.
        juce::ValueTree bare (ids::state);
        bare.appendChild (juce::ValueTree (ids::sounds), nullptr);
        check (Kit (kitSeeds.getChildFile ("no-pads.vantor")).save (bare, juce::ValueTree (ids::sounds), &library, options), "empty kit");

        // The manifests of both, as the manifest target packs them itself.
        for (const auto& entry : juce::RangedDirectoryIterator (kitSeeds, false, "*.vantor"))
        {
            juce::ZipFile archive (entry.getFile());
            const auto index = archive.getIndexOfFileName (Kit::manifestName);
            // A kit without a manifest and one whose manifest cannot be read both give nullopt and
            // write nothing; the count below catches them.
            if (const auto text = index >= 0 ? Kit::readManifestText (archive, index) : std::nullopt)
                writeText (manifestSeeds, entry.getFile().getFileNameWithoutExtension() + ".xml", *text);
        }
        // The folder was emptied above, so two files mean one manifest from each kit.
        check (manifestSeeds.getNumberOfChildFiles (juce::File::findFiles) == 2, "kit manifests");
    }

    // Mapping presets through the preset writer.
    const auto presetSeeds = folderFor ("mapping_preset");
    {
        writeText (presetSeeds, "full.xml", CustomMappingPresetManager::createPresetText (makeFullMapping(), "Full"));
        writeText (presetSeeds, "white-keys.xml", CustomMappingPresetManager::createPresetText (makeWhiteKeysMapping(), "White Keys"));
    }

    // Update replies: an offered update with a message, and a reply with nothing on offer.
    const auto replySeeds = folderFor ("update_reply");
    {
        // Used twice, for the reply and for its message. The hosts end in .invalid, a reserved
        // domain that does not resolve.
        juce::Array<juce::var> whitelist { "https://updates.invalid/", "https://example.invalid/notes" };
        // The offered version is one above the program's own, so it stays newer when that number
        // is raised. The sha256 field repeats "ab" 32 times for 64 hex digits, the length of a
        // SHA-256 digest. The second message is a plain string where the first is an object.
        auto update = object ({ { "uuid", "" },
                                { "status", "ok" },
                                { "version_available", UpdateQuery::programVersionCode + 1 },
                                { "release_notes", "https://updates.invalid/notes" },
                                { "download", "https://updates.invalid/vantor-2.2.0.tar.gz" },
                                { "sha256", juce::String::repeatedString ("ab", 32) },
                                { "signature", "00ff" },
                                { "file_name", "vantor-2.2.0.tar.gz" },
                                { "after_download_action", "install_update" },
                                { "whitelist", whitelist },
                                { "messages", juce::Array<juce::var> { object ({ { "id", 7 }, { "url", "https://updates.invalid/m/7" },
                                                                                 { "whitelist", whitelist } }),
                                                                       juce::var ("not a message") } } });
        // The first line is 256 hex digits here, and two in the reply below.
        writeText (replySeeds, "update.txt", juce::String::repeatedString ("0f", 128) + "\n" + makeReply (update));
        writeText (replySeeds, "nothing.txt", "00\n" + makeReply (object ({ { "uuid", "" }, { "status", "ok" }, { "version_available", 1 } })));
    }

    // The environment is wanted for what making it does; nothing else in main reads it.
    juce::ignoreUnused (environment);
    std::cout << "seed corpora written to " << corpus.getFullPathName() << (failures == 0 ? "\n" : " with failures\n");
    return failures == 0 ? 0 : 1;
}
