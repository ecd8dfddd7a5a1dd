#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "engine/core/Object.h"
#include "samples/BackgroundSearch.h"

class AudioProcessor;

// The pad samples still missing after the automatic search, and the search of a folder the user
// chose: files are recognised by name, size and MD5 digest, samples that lived in kits by the
// digests in the kits met, and the first file found teaches where the folders moved. Message thread.
class ManualSampleSearch : public Object
{
public:
    static constexpr int stopTimeoutMs = 2000;
    // Kit archives met by the walk are untrusted: larger manifests are not read.
    static constexpr juce::int64 maxManifestBytes = 16 * 1024 * 1024;

    struct MissingSample
    {
        juce::ValueTree tree;
        juce::String path;     // the file's path, or the kit file's path of a kit entry
        juce::String name;     // the sample's file name
        juce::String md5;
        int fileSize = 0;      // 0 or less: no size recorded
        bool inKit = false;
        juce::String location; // the pad's location when the list was made
    };

    // A volume the missing samples lay on that is not connected.
    struct Volume
    {
        juce::File root;
        juce::String name;
    };

    explicit ManualSampleSearch (AudioProcessor& processor);
    ~ManualSampleSearch() override;

    juce::String getTypeName() const override { return "ManualSampleSearch"; }

    void collectMissingSamples();
    int getNumMissingSamples() const { return (int) missing.size(); }
    bool hasMissingSamples() const { return ! missing.empty(); }
    const std::vector<MissingSample>& getMissingSamples() const { return missing; }

    std::vector<Volume> getDisconnectedVolumes() const;
    juce::File getStartFolder() const;

    // Stops a running search and searches the folder; onFinished gets the number of relinked samples.
    void search (const juce::File& folder, std::function<void (int relinked)> onFinished);
    void stop();
    bool isSearching() const;

    class Searcher;

private:
    AudioProcessor& processor;
    std::vector<MissingSample> missing;
    std::unique_ptr<Searcher> searcher;
};

class ManualSampleSearch::Searcher : public juce::AsyncUpdater, public Object
{
public:
    // A sample found: the record's index and the location URL text to write.
    struct Result
    {
        size_t record = 0;
        juce::String location;
    };

    Searcher (ManualSampleSearch& owner, const juce::File& folder, std::vector<MissingSample> records,
              std::function<void (int)> onFinished);
    ~Searcher() override;

    juce::String getTypeName() const override { return "Searcher"; }

    void start();
    bool stop (int timeoutMs);
    bool isRunning() const { return thread.isRunning(); }

    void handleAsyncUpdate() override;

    // What the thread reads of a record: no tree.
    struct Record
    {
        juce::String path, name, md5;
        int fileSize = 0;
        bool inKit = false;
    };

    // The walk itself (any thread).
    static std::vector<Result> search (const juce::File& folder, const std::vector<Record>& records,
                                       const BackgroundSearch::ShouldStop& shouldStop);

private:
    struct Work
    {
        juce::File folder;
        std::vector<Record> records;
        std::vector<Result> results;
    };

    ManualSampleSearch& owner;
    std::vector<MissingSample> records;
    std::function<void (int)> onFinished;
    std::shared_ptr<Work> work;
    BackgroundSearch thread { "ManualSampleSearch" };
};
