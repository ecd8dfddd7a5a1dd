#pragma once

#include <vector>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace vantor::test
{
// Kit archives written by hand, so that tests can make any layout (also hostile ones).
struct ZipItem
{
    juce::String name;
    juce::MemoryBlock bytes;
};

struct KitFixtures
{
    // A stored archive of the items, in order.
    static bool writeZip (const juce::File& file, const std::vector<ZipItem>& items);

    // A version-5 kit document; sounds are {slot, attribute name, value} triples.
    static juce::String manifest (const std::vector<juce::NamedValueSet>& sounds, int version = 5);

    static juce::MemoryBlock text (const juce::String& s);

    // A short stereo WAV file's bytes (noise seeded per call so different files differ).
    static juce::MemoryBlock wav (int seed = 1, int frames = 4800);

    // A live-layout state tree with sounds at the given locations (slot i for location i).
    static juce::ValueTree state (const juce::StringArray& locations);

    struct LocalHeader
    {
        juce::String name;
        int method = -1;
    };

    // The local file headers of an archive, in file order.
    static std::vector<LocalHeader> localHeaders (const juce::File& file);

    // Rewrites the sizes the central directory declares for an entry (only the inflated size when not both).
    static bool patchDeclaredSize (const juce::File& file, const juce::String& entryName, juce::uint32 size,
                                   bool compressedToo = true);

    // A 16-bit stereo 48 kHz WAV header whose data chunk declares dataBytes, followed by the frames given.
    static juce::MemoryBlock wavWithDeclaredData (juce::uint32 dataBytes, int frames);

    // A short FLAC file's bytes.
    static juce::MemoryBlock flac (int frames = 4800);

    // A kit whose only sample entry is deflated: a WAV of inflatedBytes that the directory declares as declaredBytes.
    static bool writeDeflateBomb (const juce::File& file, const juce::String& entryName, juce::int64 inflatedBytes,
                                  juce::uint32 declaredBytes, const juce::String& manifestText);

    // A version-5 kit document with elements nested depth levels below its "kit".
    static juce::String nestedManifest (int depth);
};
} // namespace vantor::test
