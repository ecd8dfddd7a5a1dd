/*
 * Supplies the fakes and helpers with which tests set up missing samples and read back what became
 * of them. The fake index and the scripted message box install themselves for as long as they
 * live, so tests create them before the processor that is to meet them. The helpers write distinct
 * WAV files, add pads whose digest belongs to a file elsewhere, wait for the pads to settle, and
 * read locations and candidates from the state tree.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include <juce_cryptography/juce_cryptography.h>

#include "engine/AudioProcessor.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "platform/messagebox/MessageBoxService.h"
#include "platform/search/FileSearch.h"
#include "state/document/StateIdentifiers.h"
#include "state/locations/SampleSource.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

namespace vantor::test
{
// An index fed with paths: names match ignoring case, sizes are read from the files. Queries
// are recorded. Any thread.
class FakeFileIndex : public FileSearch::Index
{
public:
    void add (const juce::File& file)
    {
        const std::lock_guard<std::mutex> hold (lock);
        files.push_back (file);
    }

    bool findByName (const juce::String& name, std::vector<juce::File>& results, const FileSearch::ShouldStop&) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        nameQueries.add (name);
        // Matches are appended in the order in which the files were added, so a test decides what
        // a search gets to see first.
        for (const auto& f : files)
            if (f.getFileName().equalsIgnoreCase (name))
                results.push_back (f);
        return true;
    }

    bool findBySize (juce::int64 size, std::vector<juce::File>& results, const FileSearch::ShouldStop&) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        sizeQueries.push_back (size);
        // The size is read at query time, so a file may be added before it has its final contents.
        for (const auto& f : files)
            if (f.getSize() == size)
                results.push_back (f);
        return true;
    }

    juce::StringArray getNameQueries() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        // Returns a copy made under the lock, so a test can look at it while a search is still
        // asking.
        return nameQueries;
    }

    std::vector<juce::int64> getSizeQueries() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return sizeQueries;
    }

private:
    mutable std::mutex lock;
    std::vector<juce::File> files;
    juce::StringArray nameQueries;
    std::vector<juce::int64> sizeQueries;
    // The last member: the lock and the lists are ready before the index can be queried and
    // outlive its installation.
    FileSearch::Index::ScopedOverride installed { *this };
};

// Keeps every question; answers the next one from the script, or leaves it open.
class ScriptedQuestions : public MessageBoxService
{
public:
    // Keeps its own copy of the options and the answer, so a test can inspect or answer a question
    // after show has returned.
    struct Question
    {
        ExtendedMessageBoxOptions options;
        MessageBoxAnswer answer;
        juce::String message() const { return options.getOptions().getMessage(); }
        juce::String title() const { return options.getOptions().getTitle(); }
        juce::StringArray buttons() const
        {
            juce::StringArray b;
            for (int i = 0; i < options.getOptions().getNumButtons(); ++i)
                b.add (options.getOptions().getButtonText (i));
            return b;
        }
    };

    void show (const ExtendedMessageBoxOptions& options, MessageBoxAnswer answer) override
    {
        asked.push_back ({ options, answer });
        // Zero means that nothing was asked yet, so later questions leave the first time as it is.
        if (firstAskedAt == 0.0)
            firstAskedAt = juce::Time::getMillisecondCounterHiRes();
        if (! script.empty())
        {
            const auto next = script.front();
            script.erase (script.begin());
            // Answered later, as a real box does.
            juce::MessageManager::callAsync ([answer, next] { answer (next.first, next.second); });
        }
    }

    // The index of the button pressed, then the state of the toggle. An empty script leaves the
    // question open.
    std::vector<std::pair<int, bool>> script;
    std::vector<Question> asked;
    double firstAskedAt = 0.0;

private:
    MessageBoxService::ScopedOverride installed { *this };
};

inline juce::String md5Of (const juce::File& f)
{
    // The digest covers the whole file, not just its audio, so a copy has the same one under
    // another name.
    return juce::MD5 (f).toHexString();
}

// Writes a short distinct WAV file.
inline juce::File writeSample (const juce::File& file, double frequency)
{
    file.getParentDirectory().createDirectory();
    // Another frequency gives other contents and so another digest, which the searches need to
    // tell files of one name apart. EXPECT is used because ASSERT does not work in a function that
    // returns a value.
    EXPECT_TRUE (WavFixtures::write (file, WavFixtures::sine (1, 2400, frequency, 48000.0)));
    return file;
}

// Puts a pad on a sample that is not where its location says: the recorded digest and size are
// those of `recorded`, which the test moved or copied elsewhere.
inline void addMissingPad (AudioProcessor& p, int slot, const juce::File& oldPlace, const juce::File& recorded, bool withDigest = true)
{
    namespace ids = StateIdentifiers;
    auto tree = SampledSound::makeSoundTree (slot, SampleSource (FilePath (oldPlace)).toURLText());
    // Digest and size go together: without the first, the second is left out as well.
    if (withDigest)
    {
        tree.setProperty (ids::md5, md5Of (recorded), nullptr);
        tree.setProperty (ids::fileSize, (int) recorded.getSize(), nullptr);
    }
    // Appended last, so the pad enters the state with its digest and size already set.
    p.getState().getChildWithName (ids::sounds).appendChild (tree, nullptr);
}

// Waits until every pad that has a sound has loaded or failed.
inline bool waitForPads (AudioProcessor& p)
{
    return pumpUntil ([&] {
        // Empty slots are null and count as settled, so a processor without sounds passes at once.
        for (const auto& s : p.getVoiceDispatcher().getSounds())
            if (s != nullptr && ! s->isLoaded() && ! s->isMissing())
                return false;
        return true;
    });
}

inline juce::ValueTree soundTree (AudioProcessor& p, int slot)
{
    namespace ids = StateIdentifiers;
    // Gives an invalid tree when no pad has the slot; reading from that yields empty values.
    return p.getState().getChildWithName (ids::sounds).getChildWithProperty (ids::slot, slot);
}

inline juce::StringArray candidatesOf (AudioProcessor& p, int slot)
{
    namespace ids = StateIdentifiers;
    juce::StringArray locations;
    // A pad without the subtree gives an invalid tree, which has no children, so the result is an
    // empty list.
    for (const auto& match : soundTree (p, slot).getChildWithName (ids::substituteLocations))
        locations.add (match.getProperty (ids::location).toString());
    return locations;
}

inline juce::StringArray texts (std::initializer_list<juce::String> items)
{
    juce::StringArray result;
    for (const auto& item : items)
        result.add (item);
    return result;
}

inline juce::String urlOf (const juce::File& f)
{
    // The same conversion as in addMissingPad, so that locations can be compared as text.
    return SampleSource (FilePath (f)).toURLText();
}
} // namespace vantor::test
