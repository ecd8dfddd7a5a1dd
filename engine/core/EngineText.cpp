/*
 * Turns notes, pads and paths into display texts, and the formats registered with the shared
 * manager into a wildcard list. The functions keep no state of their own: host and formats are
 * looked up at each call, so a result follows whatever is registered then. A note outside a
 * function's range gives an empty string, which callers can test for.
 */
#include "engine/core/EngineText.h"

#include <set>

#include <juce_audio_formats/juce_audio_formats.h>

#include "platform/plugin/PluginEnvironment.h"
#include "state/locations/FilePath.h"

namespace
{
// Video and container types some formats claim; never offered as samples. Only exact matches count.
const char* const excludedExtensions[] = {
    ".webm", ".mkv", ".vob", ".ogv", ".drc", ".gif", ".gifv", ".mng", ".avi", ".mts",
    ".m2ts", ".mov", ".qt", ".wmv", ".yuv", ".rm", ".rmvb", ".asf", ".amv", ".mp4",
    ".m4p", ".m4v", ".mpg", ".mp2", ".mpeg", ".mpe", ".mpv", ".mpg", ".mpeg", ".m2v",
    ".m4v", ".svi", ".3gp", ".3g2", ".mxf", ".roq", ".nsv", ".flv.f4v.f4p", ".f4a.f4b"
};

// The comparison is case-sensitive and includes the leading dot, so ".MOV" or "mov" would pass as
// not excluded.
bool isExcluded (const juce::String& extension)
{
    for (auto* excluded : excludedExtensions)
        if (extension == excluded)
            return true;

    return false;
}

// The octave number the current host gives middle C (note 60).
int getMiddleCOctaveForHost()
{
    using Host = juce::PluginHostType;

    switch (PluginEnvironment::getHostType())
    {
        case Host::Reaper:
        case Host::Tracktion3:
        case Host::TracktionGeneric:
        case Host::TracktionWaveform:
            return 4;

        case Host::CakewalkSonar8:
        case Host::CakewalkSonarGeneric:
        case Host::CakewalkByBandlab:
        case Host::FruityLoops:
            return 5;

        // A host the framework can't identify is told by its executable's name; the prefix test
        // lets variants of the first name through, the second must match whole.
        case Host::UnknownHost:
        {
            const auto fileName = PluginEnvironment::getHostFileName();
            return (fileName.startsWith ("mixcraft") || fileName == "MuLab") ? 4 : 3;
        }

        default:
            return 3;
    }
}
} // namespace

juce::String getSupportedAudioFileExtensions()
{
    // Shares the one manager that lives as long as somebody holds it. If nobody else does, this
    // creates an empty one and the result is empty.
    juce::SharedResourcePointer<juce::AudioFormatManager> formats;
    // The set sorts the extensions and merges those that several formats claim.
    std::set<juce::String> extensions;

    for (int i = 0; i < formats->getNumKnownFormats(); ++i)
        for (const auto& extension : formats->getKnownFormat (i)->getFileExtensions())
            if (! isExcluded (extension))
                extensions.insert (extension);

    juce::String result;

    for (const auto& extension : extensions)
        result << "*" << extension << ";";

    return result;
}

juce::String getMidiNoteNameForHost (int note)
{
    if (! juce::isPositiveAndBelow (note, 128))
        return {};

    // The octave shifts the whole scale: note 60 reads "C3" with 3 and "C5" with 5.
    return juce::MidiMessage::getMidiNoteName (note, true, true, getMiddleCOctaveForHost());
}

juce::String getGeneralMidiDrumName (int note)
{
    static const char* const names[] = {
        "Acoustic Bass Drum", "Bass Drum 1", "Side Stick", "Acoustic Snare", "Hand Clap",
        "Electric Snare", "Low Floor Tom", "Closed Hi-Hat", "High Floor Tom", "Pedal Hi-Hat",
        "Low Tom", "Open Hi-Hat", "Low-Mid Tom", "Hi-Mid Tom", "Crash Cymbal 1",
        "High Tom", "Ride Cymbal 1", "Chinese Cymbal", "Ride Bell", "Tambourine",
        "Splash Cymbal", "Cowbell", "Crash Cymbal 2", "Vibraslap", "Ride Cymbal 2",
        "Hi Bongo", "Low Bongo", "Mute Hi Conga", "Open Hi Conga", "Low Conga",
        "High Timbale", "Low Timbale", "High Agogo", "Low Agogo", "Cabasa",
        "Maracas", "Short Whistle", "Long Whistle", "Short Guiro", "Long Guiro",
        "Claves", "Hi Wood Block", "Low Wood Block", "Mute Cuica", "Open Cuica",
        "Mute Triangle", "Open Triangle", "Shaker", "Bell"
    };
    // Note of the first name; the upper bound follows from the table's length, so 49 names cover
    // 35 to 83 and note 38 gives index 3, "Acoustic Snare".
    constexpr int first = 35;

    if (note < first || note >= first + (int) std::size (names))
        return {};

    return names[note - first];
}

juce::String getPadNumberText (int pad)
{
    return juce::String (pad + 1);
}

juce::String getFileName (const juce::String& path)
{
    // A separator that isn't found leaves the text whole, so the two cuts can follow each other:
    // "D:\kits/Snare.01.wav" becomes "kits/Snare.01.wav", then "Snare.01.wav".
    auto name = path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);

    // Only the last dot ends the name, giving "Snare.01"; a name whose sole dot comes first, such
    // as ".wav", becomes empty.
    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);

    return name;
}

juce::String getFileName (const FilePath& path)
{
    return getFileName (path.path);
}
