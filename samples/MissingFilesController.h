#pragma once

#include <memory>
#include <vector>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "engine/core/Object.h"
#include "platform/search/FileSearch.h"
#include "samples/BackgroundSearch.h"

class AudioProcessor;

// One missing-sample check of a processor: finds the pads whose sample failed to open, looks for
// each sample elsewhere on the computer (the locator) and writes what it proves to be the same
// file as "substituteLocations" under the pad's sound. Message thread, except the locator's thread.
class MissingFilesController : public Object
{
public:
    static constexpr int stopTimeoutMs = 1000;

    explicit MissingFilesController (AudioProcessor& processor);
    // Stops a running search, waiting at most stopTimeoutMs; a replaced check emits nothing.
    ~MissingFilesController() override;

    juce::String getTypeName() const override { return "MissingFilesController"; }

    // Emitted once the findings are in the state tree, or within run() when nothing is missing.
    Nano::Signal<void()> finished;

    void run();
    bool isSearching() const;

    class Locator;

private:
    AudioProcessor& processor;
    std::unique_ptr<Locator> locator;
};

// The search of one check. Its constructor gathers what the thread needs as plain copies; the
// thread never touches the live state; its findings are written on the message thread.
class MissingFilesController::Locator : public juce::AsyncUpdater, public Object
{
public:
    // What the thread knows of one missing pad.
    struct Entry
    {
        juce::String fileName;    // the sample's file name (or kit entry name)
        juce::String filePath;    // where a loose file was; empty for a kit entry
        bool inKit = false;
        juce::String kitFile;     // the kit file's path of a kit entry
        bool kitInMemory = false; // the kit object still exists
        juce::String md5;
        int fileSize = 0;         // below 1: no size recorded
    };

    // The candidates of one entry, best first, as location URL texts.
    struct Result
    {
        size_t entry = 0;
        juce::StringArray locations;
    };

    explicit Locator (MissingFilesController& owner);
    ~Locator() override;

    juce::String getTypeName() const override { return "Locator"; }

    void start();
    bool isRunning() const { return thread.isRunning(); }

    const std::vector<Entry>& getEntries() const { return entries; }

    void handleAsyncUpdate() override;

    // Kit archives met by a search are untrusted: larger manifests are not read.
    static constexpr juce::int64 maxManifestBytes = 16 * 1024 * 1024;

    // The search itself (any thread): kits that moved first, then loose files by name, else by size.
    static std::vector<Result> search (const std::vector<Entry>& entries, FileSearch::Index& index,
                                       const BackgroundSearch::ShouldStop& shouldStop);

    // Folder steps between path a and the folder of path b (b itself when it is no existing file).
    static int pathDistance (const juce::String& a, const juce::String& b);

private:
    struct Work
    {
        std::vector<Entry> entries;
        std::vector<Result> results;
    };

    MissingFilesController& owner;
    std::vector<Entry> entries;
    // Per entry, on the message thread only: the pad's sound and its location when gathered.
    std::vector<juce::ValueTree> sounds;
    std::vector<juce::String> gatheredLocations;
    std::shared_ptr<Work> work;
    FileSearch::Index& index;
    BackgroundSearch thread { "FileLocator" };
};
