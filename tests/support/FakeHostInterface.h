/*
 * Stands in for the host in processor tests: calls that report something are stored in public
 * members, and calls that ask for files are answered from the project folder. File names are
 * computed from the track name and instance id, and the folder's listing is then searched by that
 * same id. An empty project file makes the path queries return an empty result. Nothing here
 * creates folders or files.
 */
#pragma once

#include <map>
#include <set>

#include "host/HostInterface.h"

namespace vantor::test
{
// A host that records what the processor tells it. With a project folder it keeps kit files in
// "<project>/Vantor", named after the track and the instance tag; without one it has no files.
struct FakeHostInterface : Host::Interface
{
    FakeHostInterface() = default;
    FakeHostInterface (juce::File projectFolder, juce::String track) : project (std::move (projectFolder)), trackName (std::move (track)) {}

    // The map keeps the latest name for a note, while the vector gains an entry per call, so
    // repeated naming and its order stay visible.
    void setNoteName (int note, const juce::String& name) override
    {
        noteNames[note] = name;
        namedNotes.push_back (note);
    }

    bool isAvailable() override { return true; }

    juce::File getTrackNameForFiles (const juce::String& id) override
    {
        if (project == juce::File())
            return {};
        // Track "Drum Bus-1" with id "0123456789" gives "Drum_Bus_1-01234567.vantor"; a track name
        // with no usable characters leaves just the id part and no dash.
        const auto cleaned = trackName.replaceCharacters (" -.", "___")
                                 .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
                                 .substring (0, 32);
        return getKitFolder().getChildFile ((cleaned.isNotEmpty() ? cleaned + "-" : juce::String()) + id.substring (0, 8) + ".vantor");
    }

    juce::Array<juce::File> getKitFiles() override
    {
        return project == juce::File() ? juce::Array<juce::File>() : getKitFolder().findChildFiles (juce::File::findFiles, false, "*.vantor");
    }

    juce::File getKitFolder() override { return project == juce::File() ? juce::File() : project.getChildFile ("Vantor"); }
    juce::File getRecycleFolder() override { return project == juce::File() ? juce::File() : getKitFolder().getChildFile (".recycle"); }

    // Matches on the id alone, so a file is still found after the track was renamed. It relies on
    // getTrackNameForFiles putting the same eight characters last.
    juce::File findKitFile (const juce::String& id) override
    {
        for (auto& f : getKitFiles())
            if (f.getFileNameWithoutExtension().endsWith (id.substring (0, 8)))
                return f;
        return {};
    }

    void setKitRecord (const juce::String& id, const juce::String& name) override { records[id] = name; }

    // The id is noted even when no record existed, and again on a repeated call.
    void clearKitRecord (const juce::String& id) override
    {
        records.erase (id);
        cleared.add (id);
    }

    std::set<juce::String> getKitRecordIds() override
    {
        std::set<juce::String> ids;
        for (auto& [id, name] : records)
            ids.insert (id);
        return ids;
    }

    juce::File findRecycledKitFile (const juce::String&) override { return {}; }
    juce::File getProjectFile() override { return project == juce::File() ? juce::File() : project.getChildFile ("song.rpp"); }

    juce::File project;
    juce::String trackName;
    std::map<int, juce::String> noteNames;
    std::vector<int> namedNotes;
    std::map<juce::String, juce::String> records;
    juce::StringArray cleared;
};
} // namespace vantor::test
