/*
 * Checks the benchmark song and the command line tool that writes one drum kit in two formats for
 * comparison. The song is tested in memory and after a trip through a MIDI file. The tool is run
 * as a separate process into a temporary folder, and its results are read back from disk: WAV
 * files, the XML kit with its MIDI map, and the Vantor kit through the real loader. Pads count
 * from 0 in the Vantor kit but from 1 in file and instrument names.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include <juce_audio_formats/juce_audio_formats.h>

#include "bench/SongPattern.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/kits/Kit.h"
#include "state/kits/KitManager.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

namespace ids = StateIdentifiers;

namespace
{
// The generator's exit status, or -1 when it did not finish in time.
int runGenerator (const juce::StringArray& args)
{
    juce::StringArray command { juce::String (VANTOR_BUILD_DIR) + "/tools/vantor_make_comparison" };
    command.addArray (args);
    juce::ChildProcess child;
    // With no stream flags the child's output is not captured, so it can't block on a pipe nobody
    // reads. The wait is limited to 60 seconds.
    if (! child.start (command, 0) || ! child.waitForProcessToFinish (60000))
        return -1;
    return (int) child.getExitCode();
}

// The pointers refer into the sequence, which must outlive the result and stay unchanged. Note-ons
// with velocity 0 count as note-offs and are left out.
std::vector<const juce::MidiMessage*> noteOns (const juce::MidiMessageSequence& sequence)
{
    std::vector<const juce::MidiMessage*> ons;
    for (const auto* e : sequence)
        if (e->message.isNoteOn())
            ons.push_back (&e->message);
    return ons;
}

// Merges all tracks into one sequence with times in seconds. A file that can't be opened or parsed
// gives an empty sequence, which the callers notice by its note count or content.
juce::MidiMessageSequence readMidiSeconds (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    juce::MidiMessageSequence all;
    if (in.openedOk() && midi.readFrom (in))
    {
        // Converted before merging, while the file still has its tempo events and time format at
        // hand.
        midi.convertTimestampTicksToSeconds();
        for (int t = 0; t < midi.getNumTracks(); ++t)
            all.addSequence (*midi.getTrack (t), 0.0);
        all.sort();
    }
    return all;
}

// All zero when the file could not be read, so the checks on rate and channels fail.
struct WavInfo
{
    double rate = 0.0;
    int channels = 0, bits = 0;
    juce::int64 frames = 0;
};

WavInfo wavInfo (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The format takes over the stream, and deletes it even if no reader can be made; hence
    // release.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    return { reader->sampleRate, (int) reader->numChannels, (int) reader->bitsPerSample, reader->lengthInSamples };
}

// The pads' choke groups of a Vantor kit file, by slot.
std::map<int, std::set<int>> kitChokes (const juce::File& file, int& pads)
{
    KitManager library;
    auto kit = std::make_shared<Kit> (file);
    library.addKit (kit);
    LoadError error;
    std::map<int, std::set<int>> chokes;
    // Set before the first early return, so a kit that fails to load reports 0 pads.
    pads = 0;
    if (! kit->load (&error, false))
        return chokes;
    auto stream = kit->createStateStream();
    juce::ValueTree state (ids::state);
    StateLoader loader (state, &library, StateLoader::Options { false, true, true, true, true });
    if (stream == nullptr || ! loader.restoreState (*stream, kit))
        return chokes;
    for (const auto& sound : state.getChildWithName (ids::sounds))
    {
        // A pad without a choke group is counted but gets no entry in the map, and a caller's at()
        // for it would throw.
        ++pads;
        for (const auto& item : sound.getChildWithName (ids::chokeGroup))
            chokes[(int) sound.getProperty (ids::slot)].insert ((int) item.getProperty (ids::index));
    }
    return chokes;
}
} // namespace

TEST (SongPattern, ThirtyTwoBarsOfNineteenHundredTwentyNotesOverElevenPads)
{
    const auto song = vantor::bench::makeSongPattern();
    const auto ons = noteOns (song);
    ASSERT_EQ ((int) ons.size(), vantor::bench::songNotes);

    std::set<int> notes;
    // Groups by the exact time stamp, so notes are together only if the song gives them the
    // identical time.
    std::map<double, std::set<int>> byTime;
    for (const auto* m : ons)
    {
        notes.insert (m->getNoteNumber());
        byTime[m->getTimeStamp()].insert (m->getNoteNumber());
        EXPECT_GE (m->getTimeStamp(), 0.0);
        EXPECT_LT (m->getTimeStamp(), 64.0);
    }
    EXPECT_EQ (notes.size(), 11u);
    // The set is sorted, so its ends are the lowest and highest note. Both must lie on the sixteen
    // pads, 36 to 51.
    EXPECT_GE (*notes.begin(), 36);
    EXPECT_LE (*notes.rbegin(), 51);
    EXPECT_DOUBLE_EQ (vantor::bench::songSeconds, 64.0);

    // The closed hat (pad 7) would cut an open hat (pad 11) struck with it at once.
    for (const auto& [time, struck] : byTime)
        EXPECT_FALSE (struck.count (42) && struck.count (46)) << time;
}

TEST (SongPattern, MidiFileKeepsTheSecondsAtItsTempo)
{
    vantor::test::ScopedTempFolder folder;
    const auto song = vantor::bench::makeSongPattern();
    {
        // The inner scope closes the stream, so the file is complete on disk before it is read.
        juce::FileOutputStream out (folder / "song.mid");
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (vantor::bench::makeMidiFile (song, vantor::bench::songBpm).writeTo (out, 0));
    }

    // Simultaneous notes may come back in another order: compared as sorted (tick, note, velocity).
    const auto hits = [] (const juce::MidiMessageSequence& sequence) {
        // A multiset keeps equal hits apart, so a lost or doubled note shows. Times are rounded to
        // 1/1920 second, which absorbs small errors of the conversion: 0.5 s becomes 960.
        std::multiset<std::tuple<juce::int64, int, int>> all;
        for (const auto* m : noteOns (sequence))
            all.emplace (std::llround (m->getTimeStamp() * 1920.0), m->getNoteNumber(), m->getVelocity());
        return all;
    };
    const auto read = readMidiSeconds (folder / "song.mid");
    EXPECT_EQ (hits (read), hits (song));
}

// From the factory kit: both kits over the same sixteen 48 kHz mono files, the same chokes, the song.
TEST (MakeComparison, FactoryKitGivesBothKitsTheSameSamplesAndChokes)
{
    vantor::test::ScopedTempFolder folder;
    // A single argument is the output folder; without a kit or samples the tool takes the factory
    // kit.
    ASSERT_EQ (runGenerator ({ (folder / "out").getFullPathName() }), 0);
    const auto out = folder / "out";

    for (int pad = 1; pad <= 16; ++pad)
    {
        const auto info = wavInfo (out.getChildFile ("samples/" + juce::String (pad).paddedLeft ('0', 2) + ".wav"));
        EXPECT_EQ (info.rate, 48000.0) << pad;
        EXPECT_EQ (info.channels, 1) << pad;
        EXPECT_EQ (info.bits, 24) << pad;
        EXPECT_GT (info.frames, 100) << pad;
    }

    const auto drumkit = juce::parseXML (out.getChildFile ("drumkit.xml"));
    ASSERT_NE (drumkit, nullptr);
    EXPECT_EQ (drumkit->getIntAttribute ("samplerate"), 48000);
    // Kept in the order of the file, so the index is the pad's slot, and the MIDI map is compared
    // against it below.
    std::vector<juce::String> names;
    std::map<juce::String, std::set<juce::String>> dgChokes;
    for (auto* instrument : drumkit->getChildByName ("instruments")->getChildIterator())
    {
        names.push_back (instrument->getStringAttribute ("name"));
        // Two steps of relative paths: the instrument file is relative to the output folder, the
        // audio file to the folder of the instrument file.
        const auto file = out.getChildFile (instrument->getStringAttribute ("file"));
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr) << file.getFullPathName();
        auto* audio = xml->getChildByName ("samples")->getChildByName ("sample")->getChildByName ("audiofile");
        ASSERT_NE (audio, nullptr);
        EXPECT_TRUE (file.getParentDirectory().getChildFile (audio->getStringAttribute ("file")).existsAsFile());
        if (auto* chokes = instrument->getChildByName ("chokes"))
            for (auto* choke : chokes->getChildIterator())
                dgChokes[names.back()].insert (choke->getStringAttribute ("instrument"));
    }
    ASSERT_EQ (names.size(), 16u);
    EXPECT_EQ (names[6], "07 Closed Hat");
    // Each pad is in its own group, so a new hit cuts the one before; the closed hat also cuts the
    // open hat.
    EXPECT_EQ (dgChokes[names[6]], (std::set<juce::String> { "07 Closed Hat", "11 Open Hat" }));
    EXPECT_EQ (dgChokes[names[0]], (std::set<juce::String> { "01 Kick" }));

    const auto midimap = juce::parseXML (out.getChildFile ("midimap.xml"));
    ASSERT_NE (midimap, nullptr);
    int k = 0;
    for (auto* map : midimap->getChildIterator())
    {
        // The entries must come in pad order: the first on note 36 with the first instrument, the
        // last on 51.
        EXPECT_EQ (map->getIntAttribute ("note"), 36 + k);
        EXPECT_EQ (map->getStringAttribute ("instr"), names[(size_t) k]);
        ++k;
    }
    EXPECT_EQ (k, 16);

    int pads = 0;
    const auto chokes = kitChokes (out.getChildFile ("kit.vantor"), pads);
    EXPECT_EQ (pads, 16);
    // The same pair as above in slots: 07 and 11 in the names are 6 and 10 here.
    EXPECT_EQ (chokes.at (6), (std::set<int> { 6, 10 }));
    EXPECT_EQ (chokes.at (0), (std::set<int> { 0 }));

    const auto pattern = readMidiSeconds (out.getChildFile ("pattern.mid"));
    EXPECT_EQ ((int) noteOns (pattern).size(), vantor::bench::songNotes);
}

// Any sixteen files: channels averaged to mono, other rates brought to 48 kHz, each pad cutting itself.
TEST (MakeComparison, SixteenFilesBecomeMonoAt48kHz)
{
    vantor::test::ScopedTempFolder folder;
    juce::StringArray args;
    for (int pad = 0; pad < 16; ++pad)
    {
        // 4410 frames at 44.1 kHz last 0.1 seconds, which is 4800 frames at 48 kHz.
        auto audio = vantor::test::WavFixtures::sine (2, 4410, 441.0, 44100.0, 0.5f);
        audio.applyGain (1, 0, audio.getNumSamples(), 0.0f); // the right channel silent: mono is half the left
        const auto file = folder / ("in" + juce::String (pad) + ".wav");
        ASSERT_TRUE (vantor::test::WavFixtures::write (file, audio, 44100.0, 16));
        args.add (file.getFullPathName());
    }
    args.add ((folder / "out").getFullPathName());
    ASSERT_EQ (runGenerator (args), 0);

    double rate = 0.0;
    // Names start at 01, so this is the fifth input, in4.wav.
    const auto mono = vantor::test::WavFixtures::read (folder.get().getChildFile ("out/samples/05.wav"), &rate);
    EXPECT_EQ (rate, 48000.0);
    ASSERT_EQ (mono.getNumChannels(), 1);
    // One frame of room for rounding in the resampler.
    EXPECT_NEAR (mono.getNumSamples(), 4800, 1);
    // The average of a left peak of 0.5 and a silent right channel is 0.25.
    EXPECT_NEAR (mono.getMagnitude (0, 0, mono.getNumSamples()), 0.25f, 0.01f);

    int pads = 0;
    const auto chokes = kitChokes (folder.get().getChildFile ("out/kit.vantor"), pads);
    EXPECT_EQ (pads, 16);
    for (int pad = 0; pad < 16; ++pad)
        EXPECT_EQ (chokes.at (pad), (std::set<int> { pad })) << pad;
}

TEST (MakeComparison, RefusesWrongArgumentsAndUnreadableSamples)
{
    vantor::test::ScopedTempFolder folder;
    // Status 2 stands for a wrong set of arguments: none at all, two samples instead of sixteen,
    // or --kit without an output folder. Status 1 means the arguments were in order but the work
    // failed, here on a kit file that doesn't exist.
    EXPECT_EQ (runGenerator ({}), 2);
    EXPECT_EQ (runGenerator ({ "a", "b", (folder / "out").getFullPathName() }), 2);
    EXPECT_EQ (runGenerator ({ "--kit", (folder / "none.vantor").getFullPathName() }), 2);
    EXPECT_EQ (runGenerator ({ "--kit", (folder / "none.vantor").getFullPathName(), (folder / "out").getFullPathName() }), 1);

    juce::StringArray args;
    for (int pad = 0; pad < 16; ++pad)
    {
        const auto file = folder / ("in" + juce::String (pad) + ".wav");
        // One bad file after nine good ones, so the failure comes from the content of a single
        // sample and not from the number of arguments.
        if (pad == 9)
        {
            ASSERT_TRUE (file.replaceWithText ("not audio"));
        }
        else
        {
            ASSERT_TRUE (vantor::test::WavFixtures::write (file, vantor::test::WavFixtures::sine (1, 480, 440.0, 48000.0)));
        }
        args.add (file.getFullPathName());
    }
    args.add ((folder / "out").getFullPathName());
    EXPECT_EQ (runGenerator (args), 1);
    // A failed run must not leave a kit behind that could pass for a finished one.
    EXPECT_FALSE ((folder / "out/kit.vantor").exists());
}
