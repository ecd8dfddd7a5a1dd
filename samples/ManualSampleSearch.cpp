/*
 * Lists the pads whose sample could not be opened, looks for those samples below a chosen folder
 * on a background thread, and relinks the pads on the message thread. The thread works on plain
 * copies of the records and returns record indices with new locations. handleAsyncUpdate() applies
 * these to the pads' trees, rebuilds the list and only then reports the count. Starting a new
 * search stops the previous one first, so its answer is not delivered.
 */
#include "samples/ManualSampleSearch.h"

#include <map>

#include "engine/AudioProcessor.h"
#include "engine/core/TrackedPointer.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "platform/search/DirectoryWalk.h"
#include "samples/SampleFileIdentity.h"
#include "samples/SampleResource.h"
#include "state/document/StateIdentifiers.h"
#include "state/kits/Kit.h"
#include "state/locations/FolderMapping.h"
#include "state/locations/PathHelpers.h"

namespace ids = StateIdentifiers;

ManualSampleSearch::ManualSampleSearch (AudioProcessor& p) : processor (p)
{
}

ManualSampleSearch::~ManualSampleSearch()
{
    stop();
}

void ManualSampleSearch::collectMissingSamples()
{
    missing.clear();

    for (const auto& sound : processor.getVoiceDispatcher().getSounds())
    {
        if (sound == nullptr)
            continue;

        const auto resource = sound->getResource();
        // A sound without a resource counts as missing. One whose resource has not failed, or
        // failed for a reason other than cannotOpen, is passed over.
        if (resource != nullptr && (! resource->hasFailed() || resource->getLoadErrorType() != SampleSource::LoadErrorType::cannotOpen))
            continue;

        auto source = resource != nullptr ? resource->getSampleSource() : sound->getSource();
        if (source.isFile() && source.isInAppDataSamplesFolder())
            source = SampleSource (sound->getEffectiveSource());

        const auto tree = sound->getState();
        MissingSample record;
        // A ValueTree is a shared handle, so relinking through this record later changes the pad
        // itself.
        record.tree = tree;
        record.md5 = tree.getProperty (ids::md5).toString();
        // The digest is what identifies a sample in the search, and for kit entries it is the only
        // thing compared, so a pad without one cannot be looked for.
        if (record.md5.isEmpty())
            continue;
        record.fileSize = (int) tree.getProperty (ids::fileSize, 0);
        record.location = tree.getProperty (ids::location).toString();
        record.name = getStoredPathFileName (source.isKitEntry() ? source.getEntry() : source.getFilePath().path);

        if (source.isKitEntry())
        {
            record.inKit = true;
            // For a kit entry the path is the kit file's while the name is the entry's, so
            // disconnected volumes and the start folder are worked out from the kit.
            record.path = source.getKitFile();
            if (record.name.isNotEmpty())
                missing.push_back (record);
        }
        else
        {
            record.path = source.getFilePath().path;
            if (record.path.isNotEmpty() && record.name.isNotEmpty())
                missing.push_back (record);
        }
    }
}

std::vector<ManualSampleSearch::Volume> ManualSampleSearch::getDisconnectedVolumes() const
{
    std::vector<Volume> volumes;

    for (const auto& record : missing)
    {
        // Paths of another machine's form lie on no volume.
        const auto volume = getVolumeOfPath (FilePath (record.path));
        // A sample on the root volume is merely gone; there is nothing to reconnect.
        if (volume.isEmpty() || volume.root == juce::File ("/") || volume.isConnected())
            continue;

        // Several samples from one drive list that drive once.
        bool listed = false;
        for (const auto& v : volumes)
            listed = listed || v.root.getFullPathName() == volume.root.getFullPathName();
        if (! listed)
            volumes.push_back ({ volume.root, volume.name });
    }

    return volumes;
}

juce::File ManualSampleSearch::getStartFolder() const
{
    // The first old folder that still exists wins: if only the file was deleted or renamed, the
    // user starts right where it was.
    for (const auto& record : missing)
    {
        const auto file = FilePath (record.path).getFile();
        if (file != juce::File() && file.getParentDirectory().isDirectory())
            return file.getParentDirectory();
    }

    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots (roots);
    if (! roots.isEmpty())
        return roots.getFirst();

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void ManualSampleSearch::search (const juce::File& folder, std::function<void (int)> onFinished)
{
    stop();
    // The searcher gets its own copy of the list, so collectMissingSamples() may rebuild the
    // member while the search runs.
    searcher = std::make_unique<Searcher> (*this, folder, missing, std::move (onFinished));
    searcher->start();
}

void ManualSampleSearch::stop()
{
    if (searcher == nullptr)
        return;
    searcher->stop (stopTimeoutMs);
    searcher.reset();
}

bool ManualSampleSearch::isSearching() const
{
    return searcher != nullptr && searcher->isRunning();
}

//==============================================================================
ManualSampleSearch::Searcher::Searcher (ManualSampleSearch& o, const juce::File& folder, std::vector<MissingSample> missingRecords,
                                        std::function<void (int)> finished)
    : owner (o), records (std::move (missingRecords)), onFinished (std::move (finished))
{
    work = std::make_shared<Work>();
    work->folder = folder;
    // Keeps the order of records, because a result refers to its pad by index alone.
    for (const auto& r : records)
        work->records.push_back ({ r.path, r.name, r.md5, r.fileSize, r.inKit });
}

ManualSampleSearch::Searcher::~Searcher()
{
    stop (ManualSampleSearch::stopTimeoutMs);
}

void ManualSampleSearch::Searcher::start()
{
    // The task holds the shared Work itself, so its input and results stay alive for as long as
    // the task does, even past a stop that timed out.
    thread.start ([job = work] (const BackgroundSearch::ShouldStop& shouldStop) {
        job->results = search (job->folder, job->records, shouldStop);
    }, [this] { triggerAsyncUpdate(); });
}

bool ManualSampleSearch::Searcher::stop (int timeoutMs)
{
    // Cancelled twice: first an update already posted, then one the thread may have posted while
    // it was being stopped.
    cancelPendingUpdate();
    const bool ended = thread.stop (timeoutMs);
    cancelPendingUpdate();
    return ended;
}

void ManualSampleSearch::Searcher::handleAsyncUpdate()
{
    int relinked = 0;

    for (const auto& result : work->results)
    {
        if (result.record >= records.size())
            continue;

        const auto& record = records[result.record];
        auto tree = record.tree;
        // A pad the user changed meanwhile, or cleared, keeps the user's choice.
        if (! tree.getParent().isValid() || tree.getProperty (ids::location).toString() != record.location)
            continue;

        SampledSound::clearSubstituteLocations (tree, result.location, {}, true);
        ++relinked;
    }

    // Rebuilt before the callback, so the receiver already sees what is still missing.
    owner.collectMissingSamples();

    // The answer may replace this search; nothing here is touched after it.
    auto finished = std::move (onFinished);
    if (finished)
        finished (relinked);
}

std::vector<ManualSampleSearch::Searcher::Result>
ManualSampleSearch::Searcher::search (const juce::File& folder, const std::vector<Record>& records,
                                      const BackgroundSearch::ShouldStop& shouldStop)
{
    // found and remaining change together: remaining counts the false entries, and the walk ends
    // when it reaches zero. A stopped search returns what it has found so far.
    const auto n = records.size();
    std::vector<bool> found (n, false);
    size_t remaining = n;
    std::vector<Result> results;
    auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };

    // Names are compared without case, and one name may belong to several records, such as a
    // kick.wav from two folders. Kit entries are left out since they are matched through kit
    // manifests.
    std::map<juce::String, std::vector<size_t>> byName;
    for (size_t i = 0; i < n; ++i)
        if (! records[i].inKit)
            byName[records[i].name.toLowerCase()].push_back (i);

    // Callers check found[j] first; recording an index twice would count remaining down too far.
    auto record = [&] (size_t j, const juce::String& location) {
        found[j] = true;
        --remaining;
        results.push_back ({ j, location });
    };

    // shouldStop is passed on as well, because the comparison may have to read the file.
    auto matches = [&] (const juce::File& file, const Record& r) {
        return file != juce::File() && isRecordedSampleFile (file, r.fileSize, r.md5, shouldStop);
    };

    auto urlOf = [] (const juce::File& file) { return SampleSource (FilePath (file)).toURLText(); };

    bool learnt = false;
    FolderMapping mapping;

    DirectoryWalk::Options options;
    // The user's library may be reached through links; each folder is still entered once.
    options.followSymlinks = true;
    options.shouldStop = shouldStop;

    DirectoryWalk::walk (folder, options, [&] (const DirectoryWalk::File& entry) {
        // Returning false ends the whole walk; returning true goes on to the next file.
        if (remaining == 0 || stopped())
            return false;

        const auto path = juce::String::fromUTF8 (entry.path().data(), (int) entry.path().size());
        const juce::File file (path);
        const auto fileName = juce::String::fromUTF8 (entry.name().data(), (int) entry.name().size());

        if (fileName.endsWithIgnoreCase (kitFileExtension))
        {
            // The kit is only opened while some kit sample is still unfound.
            bool wanted = false;
            for (size_t j = 0; j < n; ++j)
                wanted = wanted || (records[j].inKit && ! found[j]);
            if (! wanted)
                return true;

            const auto references = Kit::getSampleReferences (file, maxManifestBytes);
            for (size_t j = 0; j < n && remaining > 0; ++j)
            {
                if (found[j] || ! records[j].inKit)
                    continue;
                // Only the digest decides, so an entry renamed inside the kit is still recognised.
                // The first matching reference is enough.
                for (const auto& reference : references)
                    if (reference.md5 == records[j].md5)
                    {
                        record (j, reference.location);
                        break;
                    }
            }
            return remaining > 0;
        }

        // The name lookup comes first, so files with unlisted names are never compared by content.
        const auto listed = byName.find (fileName.toLowerCase());
        if (listed == byName.end())
            return true;

        for (const auto h : listed->second)
        {
            // An earlier turn may already have found this record through the folder mapping or
            // beside another file.
            if (found[h] || stopped() || ! matches (file, records[h]))
                continue;

            record (h, urlOf (file));

            if (! learnt)
            {
                // Only the first file matched by name sets the mapping. If kick.wav moved from
                // /A/Drums to /B/Drums, a missing /A/Drums/snare.wav can be tried at
                // /B/Drums/snare.wav.
                learnt = true;
                mapping = makeFolderMapping (FilePath (records[h].path).getFile(), file);
            }

            // Where the other samples would be if their folders moved alike, else beside this one.
            const auto here = file.getParentDirectory();
            // Each find tries the other missing files at once, which can finish the search long
            // before the walk would reach them. Every guess must still match by content.
            for (size_t j = 0; j < n && remaining > 0 && ! stopped(); ++j)
            {
                if (found[j] || records[j].inKit)
                    continue;

                if (mapping.isValid())
                    if (const auto moved = applyFolderMapping (mapping, FilePath (records[j].path).getFile()); matches (moved, records[j]))
                    {
                        record (j, urlOf (moved));
                        continue;
                    }

                const auto name = getStoredPathFileName (records[j].path);
                // These names would lead to the folder itself or its parent instead of a file in
                // it.
                if (name.isEmpty() || name == "." || name == "..")
                    continue;
                if (const auto beside = here.getChildFile (name); matches (beside, records[j]))
                    record (j, urlOf (beside));
            }
        }

        return remaining > 0;
    });

    return results;
}
