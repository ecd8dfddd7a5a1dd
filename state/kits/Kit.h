#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "state/document/LoadError.h"
#include "state/locations/SampleSource.h"

class KitManager;

// Writes the audio a pad holds to a WAV file; false when the pad holds none.
using PadAudioWriter = std::function<bool (int slot, const juce::File& wavFile)>;

enum class KitKind
{
    other = 0,
    factory = 1,
    user = 2
};

// One kit file: a ZIP archive (".vantor") holding the manifest "kit1.xml" and the samples under
// "Samples/". Archives come from anywhere: every entry and the manifest are untrusted, sizes are
// bounded, and nothing read from them names a file outside the archive.
class Kit : public std::enable_shared_from_this<Kit>
{
public:
    struct SaveOptions
    {
        bool stripOrigins = false;
        bool useRelativeLocations = false;
        bool addToRecentlyUsed = true;
    };

    struct SampleReference
    {
        juce::String fileName;
        juce::String md5;
        juce::String location;
    };

    // Larger manifests are refused; larger sample entries are not used.
    static constexpr juce::int64 maxManifestBytes = 64 * 1024 * 1024;
    static constexpr juce::int64 maxSampleEntryBytes = 512 * 1024 * 1024;
    static constexpr const char* manifestName = "kit1.xml";
    static constexpr const char* samplesPrefix = "Samples/";

    explicit Kit (const juce::File& kitFile);

    // Opens and checks the archive and registers its samples. A failure in the archive or the
    // manifest is kept: later calls return it again without reading the file.
    bool load (LoadError* error, bool addToRecentlyUsed);
    bool isLoaded() const { return loaded; }

    // The manifest as a stream ("state" when present, else "kit1.xml"), checked like load checks it; null when absent or unfit.
    std::unique_ptr<juce::InputStream> createStateStream (juce::int64 manifestLimit = maxManifestBytes) const;

    // Writes the kit file from a state tree. padAudio writes a pad's loaded audio as WAV for samples
    // whose bytes cannot be read any more (the processor's pads); without it such samples fail the save.
    // The file is replaced through a temporary file and a rename: a failed save leaves it as it was.
    bool save (const juce::ValueTree& state, const juce::ValueTree& soundsWithParameters, KitManager* library,
               const SaveOptions& options, const PadAudioWriter& padAudio = {});

    juce::String getCreator() const;

    KitKind getKind() const;
    bool isFactoryKit() const { return getKind() == KitKind::factory; }
    bool isUserKit() const { return getKind() == KitKind::user; }

    juce::String getName() const;
    juce::File getFile() const { return file; }
    juce::MD5 getMD5() const;

    // Full entry paths ("Samples/..."), in key order.
    juce::StringArray getSampleEntryNames() const;
    void addSample (const SampleSource& source);
    bool hasSample (const juce::String& entry) const;
    bool hasSampleSubfolders() const { return sampleSubfolders; }

    // The registered entry whose last path piece is this file name (the first in key order); empty when none.
    juce::String findSampleByFileName (const juce::String& fileName) const;

    void addRecentlyUsed() const;

    static std::vector<SampleReference> getSampleReferences (const juce::File& kitFile, juce::int64 manifestLimit = maxManifestBytes);

    // True for an entry name that may be used: under "Samples/", no empty, "." or ".." piece, no backslash or control character.
    static bool isSafeSampleEntryName (const juce::String& entryName);

    // Reads a manifest entry of the archive as text, bounded; empty when it is absent, too big or unreadable.
    static std::optional<juce::String> readManifestText (juce::ZipFile& archive, int entryIndex, juce::int64 limit = maxManifestBytes);

private:
    bool loaded = false;
    juce::File file;
    std::map<juce::String, SampleSource> samples;
    bool sampleSubfolders = false;
    std::optional<LoadError> failure;
    mutable std::atomic<int> cachedKind { -1 };
};
