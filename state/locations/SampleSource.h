#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include "state/locations/FilePath.h"

class Kit;
class KitManager;

// Where a pad's sample lives: an entry inside a kit archive, or a file. Its persistent form is
// a location URL ("file://", "kit://name/entry", "kit:///path/Kit.vantor/entry", "backing://name").
// A source never keeps its kit alive; once the kit is gone the source is not valid.
class SampleSource
{
public:
    enum class LoadErrorType
    {
        noError = 0,
        cannotOpen = 1,
        noReadAccess = 2,
        entryUnreadable = 3
    };

    SampleSource() = default;
    SampleSource (const std::shared_ptr<Kit>& kit, const juce::String& entry);
    explicit SampleSource (const FilePath& file);

    bool isValid() const;
    bool isFile() const { return kind == 1; }
    bool isKitEntry() const { return kind == 0; }

    std::weak_ptr<Kit> getKit() const { return kit; }
    FilePath getFilePath() const { return filePath; }
    const juce::String& getEntry() const { return entry; }
    bool isFromBacking() const { return fromBacking; }

    // The file's name, or the whole entry path of a kit entry.
    juce::String getName() const;
    juce::String getFileName() const;
    juce::String getDisplayName() const;
    juce::String getExtension() const;

    bool isInAppDataSamplesFolder() const;

    // The kit file's path of a kit entry (also after the kit died, from a carried URL).
    juce::String getKitFile() const;

    juce::MD5 getMD5() const;

    // Files are equal by path (the platform's rule); entries by kit object and exact entry.
    bool operator== (const SampleSource& other) const;
    bool operator!= (const SampleSource& other) const { return ! operator== (other); }

    // Ordered by the URL text, so equal sources are never ordered apart.
    bool operator< (const SampleSource& other) const;

    juce::URL toURL() const;
    juce::String toURLText() const { return toURL().toString (true); }

    static SampleSource fromURL (const juce::URL& url, KitManager* library);
    static SampleSource fromLocationString (const juce::String& location, const std::shared_ptr<Kit>& kit, KitManager* library);
    static SampleSource fromKitRelativePath (const juce::String& relativePath, const std::shared_ptr<Kit>& kit);
    static juce::URL makeKitLocation (const juce::String& kitFilePath, const juce::String& entry);
    static juce::String getEntryFromKitLocation (const juce::String& location);

    // Kit name of a kit file path: its file name without the extension (a leading dot stays).
    static juce::String getKitNameOfPath (const juce::String& kitFilePath);

    std::unique_ptr<juce::InputStream> createInputStream (LoadErrorType* error = nullptr) const;

    // Neighbours in the same folder (files) or the same archive folder (kit entries), itself included.
    std::vector<SampleSource> getSiblingSamples() const;

    // The next or previous audio file in a depth-first walk across folders (file sources only).
    SampleSource findNextSample (const std::function<bool()>& shouldStop) const;
    SampleSource findPreviousSample (const std::function<bool()>& shouldStop) const;

    // A location URL carried by copies (only getKitFile reads it).
    void setCarriedURL (const juce::URL& location) { url = location.toString (true); }

private:
    int kind = 0;
    juce::String url; // as text: copying a juce::URL copies its empty post data through memcpy from null

    FilePath filePath;
    std::weak_ptr<Kit> kit;
    juce::String entry;
    bool fromBacking = false;
};
