/*
 * Checks the processor's sounds for missing samples and searches for replacements off the message
 * thread. A run copies what it needs about each missing sound into plain entries, hands them to a
 * background job, and writes the job's findings back as substitute locations from an async update
 * before firing the finished signal. Results refer to sounds by entry index, so the gathered lists
 * must stay in step. Sounds that were removed or given another location while the search ran are
 * left as they are.
 */
#include "samples/MissingFilesController.h"

#include <algorithm>
#include <map>

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "samples/SampleFileIdentity.h"
#include "samples/SampleResource.h"
#include "state/document/StateIdentifiers.h"
#include "state/kits/Kit.h"
#include "state/locations/PathHelpers.h"

namespace ids = StateIdentifiers;

MissingFilesController::MissingFilesController (AudioProcessor& p) : processor (p)
{
}

MissingFilesController::~MissingFilesController()
{
    // Stopped first: a replaced check emits nothing.
    locator.reset();
}

void MissingFilesController::run()
{
    bool anyMissing = false;
    for (const auto& sound : processor.getVoiceDispatcher().getSounds())
        anyMissing = anyMissing || (sound != nullptr && sound->isMissing());

    if (! anyMissing)
    {
        finished.fire();
        return;
    }

    // The new locator is built, and has gathered its entries, before this assignment destroys an
    // earlier one, whose destructor cancels its delivery and stops its thread.
    locator = std::make_unique<Locator> (*this);
    locator->start();
}

bool MissingFilesController::isSearching() const
{
    return locator != nullptr && locator->isRunning();
}

//==============================================================================
MissingFilesController::Locator::Locator (MissingFilesController& o)
    : owner (o), index (FileSearch::Index::current())
{
    for (const auto& sound : owner.processor.getVoiceDispatcher().getSounds())
    {
        if (sound == nullptr || ! sound->isMissing())
            continue;

        auto source = sound->getSource();
        // A copy kept in the program's own "Samples" folder is looked for under the file it came from.
        if (source.isFile() && source.isInAppDataSamplesFolder())
            source = SampleSource (sound->getEffectiveSource());

        const auto tree = sound->getState();
        Entry entry;
        entry.inKit = source.isKitEntry();
        if (entry.inKit)
        {
            entry.fileName = source.getFileName();
            entry.kitFile = source.getKitFile();
            // Only the fact that the kit object is alive is noted, so the search thread never has
            // to lock or hold the kit itself.
            entry.kitInMemory = source.getKit().lock() != nullptr;
        }
        else
        {
            entry.filePath = source.getFilePath().path;
            // Stored paths may come from another machine.
            entry.fileName = getStoredPathFileName (entry.filePath);
        }
        entry.md5 = tree.getProperty (ids::md5).toString();
        // With no recorded size this is 0, which switches off the search by size later on.
        entry.fileSize = (int) tree.getProperty (ids::fileSize, 0);

        VANTOR_LOG (3) << tree.getProperty (ids::location).toString() << "[" << (entry.inKit ? entry.kitFile : juce::String ("no kit")) << "]" << entry.fileName;

        // The three lists grow together, so one index names the same pad in all of them; skipping
        // a push in one would write findings to the wrong sound.
        entries.push_back (entry);
        sounds.push_back (tree);
        gatheredLocations.push_back (tree.getProperty (ids::location).toString());
    }
}

MissingFilesController::Locator::~Locator()
{
    // Cancelled first: a stopped search delivers nothing.
    cancelPendingUpdate();
    thread.stop (MissingFilesController::stopTimeoutMs);
    // The search may complete between the first cancel and the stop and trigger the update again,
    // so the cancel is repeated once the thread has been told to stop.
    cancelPendingUpdate();
}

void MissingFilesController::Locator::start()
{
    // Job and locator share ownership of the work, so the entries and results stay alive even if
    // the thread outlasts the stop timeout. The job reads its own copy of the entries, and
    // completion only triggers the async update, which brings the results to the message thread.
    work = std::make_shared<Work>();
    work->entries = entries;

    auto& searchIndex = index;
    thread.start ([job = work, &searchIndex] (const BackgroundSearch::ShouldStop& shouldStop) {
        job->results = search (job->entries, searchIndex, shouldStop);
    }, [this] { triggerAsyncUpdate(); });
}

void MissingFilesController::Locator::handleAsyncUpdate()
{
    // Only entries with at least one location have a result, so a sound for which nothing was
    // found keeps the substitutes it already had.
    for (const auto& result : work->results)
    {
        if (result.entry >= sounds.size())
            continue;

        auto sound = sounds[result.entry];
        // The user gave the pad another sample meanwhile: that choice stands.
        if (! sound.getParent().isValid() || sound.getProperty (ids::location).toString() != gatheredLocations[result.entry])
            continue;

        // Old matches are cleared first, so a repeated check replaces the list instead of adding
        // to it. Removal runs backwards because each one shifts the later indices. The null undo
        // manager keeps these changes out of the undo history.
        auto substitutes = sound.getOrCreateChildWithName (ids::substituteLocations, nullptr);
        for (int i = substitutes.getNumChildren(); --i >= 0;)
            substitutes.removeChild (i, nullptr);

        for (const auto& location : result.locations)
        {
            juce::ValueTree match (ids::locationMatch);
            match.setProperty (ids::location, location, nullptr);
            substitutes.appendChild (match, nullptr);
        }
    }

    owner.finished.fire();
}

int MissingFilesController::Locator::pathDistance (const juce::String& a, const juce::String& b)
{
    // A stored path from another platform, such as one with a drive letter read on macOS, is not
    // absolute here. It gives 0 for every candidate, so distance then has no say in the order.
    if (! juce::File::isAbsolutePath (a) || ! juce::File::isAbsolutePath (b))
        return 0;

    const juce::File target (b);
    const auto folder = target.existsAsFile() ? target.getParentDirectory() : target;
    return countPathSeparators (juce::File (a), folder);
}

std::vector<MissingFilesController::Locator::Result>
MissingFilesController::Locator::search (const std::vector<Entry>& entries, FileSearch::Index& index,
                                         const BackgroundSearch::ShouldStop& shouldStop)
{
    auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };

    struct KitCandidate
    {
        juce::String kitPath;
        juce::String location;
    };

    std::map<juce::String, unsigned> counts;
    std::map<size_t, std::vector<KitCandidate>> kitCandidates;

    // Phase 1, kits that moved, for every entry before any loose file: the counts cover them all.
    for (size_t i = 0; i < entries.size() && ! stopped(); ++i)
    {
        const auto& entry = entries[i];
        // Without an md5 no match could be proved, and a kit file still in its place has not
        // moved. The path is wrapped without checking because a stored path need not be valid on
        // this machine.
        if (entry.md5.isEmpty() || ! entry.inKit || ! entry.kitInMemory || entry.kitFile.isEmpty()
            || juce::File::createFileWithoutCheckingPath (entry.kitFile).existsAsFile())
            continue;

        FileSearch query (getStoredPathFileName (entry.kitFile), index);
        query.startSearch (shouldStop);

        for (const auto& kitPath : query.getResults())
        {
            if (stopped())
                break;

            const auto path = kitPath.getFullPathName();
            for (const auto& reference : Kit::getSampleReferences (kitPath, maxManifestBytes))
            {
                // Name and md5 must both agree, since a kit may hold different samples under one
                // name. Each agreement adds one to the kit's count, across all entries.
                if (reference.fileName != entry.fileName || reference.md5 != entry.md5)
                    continue;
                ++counts[path];
                kitCandidates[i].push_back ({ path, reference.location });
            }
        }
    }

    std::vector<Result> results;

    // Phase 2, per entry: kit candidates first, then loose files.
    for (size_t i = 0; i < entries.size() && ! stopped(); ++i)
    {
        const auto& entry = entries[i];
        if (entry.md5.isEmpty())
            continue;

        Result result;
        result.entry = i;

        if (entry.inKit && entry.kitInMemory)
        {
            auto candidates = kitCandidates[i];
            std::sort (candidates.begin(), candidates.end(), [&] (const KitCandidate& x, const KitCandidate& y) {
                if (counts[x.kitPath] != counts[y.kitPath])
                    return counts[x.kitPath] < counts[y.kitPath];
                return pathDistance (entry.kitFile, x.kitPath) < pathDistance (entry.kitFile, y.kitPath);
            });
            for (const auto& candidate : candidates)
                result.locations.add (candidate.location);
        }

        FileSearch byName (entry.fileName, index);
        byName.startSearch (shouldStop);
        auto found = byName.getResults();

        // A renamed file can still be found by its size. This is tried only when the name search
        // returns nothing at all, not when files of that name fail the check below.
        if (found.empty() && entry.fileSize > 0 && ! stopped())
        {
            FileSearch bySize (entry.fileSize, index);
            bySize.startSearch (shouldStop);
            found = bySize.getResults();
        }

        std::vector<std::pair<int, juce::File>> ordered;
        // A kit entry has no loose path to measure from, so its files all get 0 and the stable
        // sort leaves them in search order. Loose files at distances 3, 1 and 1 come out as
        // second, third, first.
        for (const auto& file : found)
            ordered.push_back ({ entry.inKit ? 0 : pathDistance (entry.filePath, file.getFullPathName()), file });
        std::stable_sort (ordered.begin(), ordered.end(), [] (const auto& x, const auto& y) { return x.first < y.first; });

        for (const auto& [distance, file] : ordered)
        {
            if (stopped())
                break;

            // Name and size only nominate a file; this check against the recorded size and md5
            // decides whether it is offered.
            if (isRecordedSampleFile (file, entry.fileSize, entry.md5, shouldStop))
            {
                VANTOR_LOG (3) << "   => found at" << file.getFullPathName();
                result.locations.add (SampleSource (FilePath (file)).toURLText());
            }
            else
            {
                VANTOR_LOG (3) << "   !! no match " << file.getFullPathName();
            }
        }

        if (! result.locations.isEmpty())
            results.push_back (std::move (result));
    }

    // After a stop this holds just the entries handled so far.
    return results;
}
