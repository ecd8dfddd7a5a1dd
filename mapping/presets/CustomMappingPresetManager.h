#pragma once

#include <map>
#include <vector>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/core/Object.h"

// The user's mapping presets: one XML file each in the "Mapping Presets" folders of the install
// location (read-only) and of the application-data folder (where new presets are written).
// Files are read once and cached by preset value ("user:" and the file's base name).
// Message thread.
class CustomMappingPresetManager : public Object
{
public:
    class Preset
    {
    public:
        Preset() = default;
        Preset (juce::ValueTree mapping, juce::String name, juce::String value, juce::String path, bool readOnly);

        juce::ValueTree getMapping() const { return mapping; }
        juce::String getName() const { return name; }
        juce::String getValue() const { return value; }
        juce::String getPath() const { return path; }
        // Presets of the install location are never deleted from here.
        bool isReadOnly() const { return readOnly; }

    private:
        juce::ValueTree mapping;
        juce::String name, value, path;
        bool readOnly = false;
    };

    static constexpr const char* fileExtension = ".vantorMapping";
    static constexpr const char* folderName = "Mapping Presets";
    // Preset files are small; anything larger, or nested deeper, is not a preset.
    static constexpr juce::int64 maxFileSize = 4 * 1024 * 1024;
    static constexpr int maxNestingDepth = 16;

    // The install location's and the application-data folder's "Mapping Presets".
    CustomMappingPresetManager();
    // Explicit folders; the install folder may be an empty path.
    CustomMappingPresetManager (juce::File installFolder, juce::File userFolder);

    juce::String getTypeName() const override { return "CustomMappingPresetManager"; }

    // The presets whose files still exist, sorted by name (digit runs by value, case ignored).
    std::vector<Preset> getUserPresets();

    // Reads one file into the cache; unreadable or foreign files are skipped silently.
    void loadPreset (const juce::String& path);

    // Writes the mapping (without its "preset") as a preset file named after `name` and returns
    // its preset value. The file is written beside its place and renamed over it, so a failed
    // write leaves an existing preset intact; then the answer is empty.
    juce::String savePreset (const juce::ValueTree& mapping, const juce::String& name);

    // Deletes the file of a cached, writable user preset.
    void deletePreset (const juce::String& value);

    // The cached preset of a value, or a default one.
    Preset findPreset (const juce::String& value) const;
    bool hasPreset (const juce::String& value) const { return cache.count (value) != 0; }

    static juce::String getPresetValue (const juce::String& path);
    static constexpr const char* valuePrefix = "user:";

    const juce::File& getUserFolder() const { return userFolder; }

    // The preset file's text for a mapping and a display name.
    static juce::String createPresetText (const juce::ValueTree& mapping, const juce::String& name);

    // True when the XML text opens no more than `limit` elements inside each other.
    static bool nestingWithin (const juce::String& xmlText, int limit);

private:
    bool isInUserFolder (const juce::File& file) const;

    juce::File installFolder, userFolder;
    std::map<juce::String, Preset> cache;
};
