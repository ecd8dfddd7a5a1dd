/*
 * Checks the texts the engine shows: note names, drum names, the list of supported file types, pad
 * numbers and file names. Most tests run a table of inputs and expected strings, with the failing
 * input added to the message. Note names also depend on the host, which each case replaces for its
 * own duration.
 */
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/core/EngineText.h"
#include "platform/plugin/PluginEnvironment.h"
#include "state/locations/FilePath.h"

namespace
{
using Host = juce::PluginHostType;

// hostFileName matters for hosts reported as unknown, where it is the one thing left to tell them
// apart.
struct NoteCase
{
    Host::HostType host;
    const char* hostFileName;
    int note;
    const char* expected;
};
} // namespace

TEST (EngineText, NoteNamesFollowTheHostsOctaveNumbering)
{
    // The octave is note / 12 minus a shift that depends on the host. Note 60 gives 5, shown as
    // C3, C4 or C5 for a shift of 2, 1 or 0; note 36 in Reaper gives 3 - 1 = 2. Notes outside 0 to
    // 127 give an empty text.
    const NoteCase cases[] = {
        { Host::UnknownHost, "someHost", 60, "C3" },
        { Host::UnknownHost, "someHost", 0, "C-2" },
        { Host::UnknownHost, "someHost", 61, "C#3" },
        { Host::UnknownHost, "mixcraft9", 60, "C4" },
        { Host::UnknownHost, "Mixcraft", 60, "C3" }, // case-sensitive
        { Host::UnknownHost, "MuLab", 60, "C4" },
        { Host::Reaper, "", 60, "C4" },
        { Host::Reaper, "", 36, "C2" },
        { Host::TracktionWaveform, "", 60, "C4" },
        { Host::Tracktion3, "", 60, "C4" },
        { Host::CakewalkSonar8, "", 60, "C5" },
        { Host::CakewalkByBandlab, "", 60, "C5" },
        { Host::FruityLoops, "", 60, "C5" },
        { Host::BitwigStudio, "mixcraft", 60, "C3" }, // a recognised host ignores the file name
        { Host::Reaper, "", 128, "" },
        { Host::Reaper, "", -1, "" },
    };

    for (const auto& c : cases)
    {
        // Lives for one pass of the loop, so each case is checked under its own host.
        PluginEnvironment::ScopedOverride environment ({ {}, c.host, juce::String (c.hostFileName) });
        EXPECT_EQ (getMidiNoteNameForHost (c.note), juce::String (c.expected)) << c.hostFileName << " " << c.note;
    }
}

TEST (EngineText, GeneralMidiDrumNames)
{
    // Includes the numbers on both sides of the named range: 35 to 83 have names, 34 and 84 do
    // not.
    const std::pair<int, const char*> cases[] = {
        { 34, "" }, { 35, "Acoustic Bass Drum" }, { 36, "Bass Drum 1" }, { 42, "Closed Hi-Hat" },
        { 46, "Open Hi-Hat" }, { 56, "Cowbell" }, { 75, "Claves" }, { 81, "Open Triangle" },
        { 82, "Shaker" }, { 83, "Bell" }, { 84, "" }, { -1, "" }, { 1000, "" },
    };

    for (const auto& [note, name] : cases)
        EXPECT_EQ (getGeneralMidiDrumName (note), juce::String (name)) << note;
}

TEST (EngineText, SupportedExtensionsAreSortedUniqueAndTerminated)
{
    // The manager is shared with other holders in the process, so the basic formats are registered
    // only if nobody has done it yet.
    juce::SharedResourcePointer<juce::AudioFormatManager> formats;
    if (formats->getNumKnownFormats() == 0)
        formats->registerBasicFormats();

    const auto text = getSupportedAudioFileExtensions();
    EXPECT_TRUE (text.endsWith (";"));

    juce::StringArray entries;
    // The closing semicolon is dropped first, as splitting would otherwise add an empty last
    // entry.
    entries.addTokens (text.dropLastCharacters (1), ";", "");
    ASSERT_GT (entries.size(), 4);

    for (int i = 0; i < entries.size(); ++i)
    {
        EXPECT_TRUE (entries[i].startsWith ("*.")) << entries[i];
        // Strictly less covers both rules at once: equal neighbours would be duplicates, greater
        // ones out of order.
        if (i > 0)
            EXPECT_LT (entries[i - 1].compare (entries[i]), 0) << entries[i - 1] << " " << entries[i];
    }

    for (const char* expected : { "*.wav", "*.aiff", "*.flac", "*.ogg", "*.mp3" })
        EXPECT_TRUE (entries.contains (expected)) << expected;
}

TEST (EngineText, PadNumbersAndFileNames)
{
    // Pads count from 0 inside the engine and from 1 in the text.
    EXPECT_EQ (getPadNumberText (0), "1");
    EXPECT_EQ (getPadNumberText (15), "16");

    // Both slashes separate folders, even mixed in one path. Only the last dot of the name itself
    // starts the extension, so Kick.01.wav keeps Kick.01.
    const std::pair<const char*, const char*> cases[] = {
        { "C:\\Samples\\Kick.01.wav", "Kick.01" },
        { "C:\\Samples/Snare", "Snare" },
        { "/home/user/Samples/Hat.aiff", "Hat" },
        { "Clap", "Clap" },
        { "/folder.with.dots/Tom", "Tom" },
    };

    for (const auto& [path, name] : cases)
    {
        EXPECT_EQ (getFileName (juce::String (path)), juce::String (name)) << path;
        EXPECT_EQ (getFileName (FilePath (juce::String (path))), juce::String (name)) << path;
    }
}
