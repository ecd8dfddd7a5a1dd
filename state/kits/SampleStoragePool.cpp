/*
 * Collects samples for a kit archive in two passes: addSample fixes the entry names, and write
 * later streams the bytes in the same order. A sample comes from its source when that opens as
 * audio, otherwise from a temporary file made by the pad writer callback. The entries list links
 * the passes and keeps those temporary files alive, so the pool must outlast the writing.
 */
#include "state/kits/SampleStoragePool.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/core/LogLine.h"
#include "platform/folders/UserFolders.h"
#include "state/locations/PathHelpers.h"
#include "state/files/FileDigest.h"

namespace
{
juce::String md5Text (juce::InputStream& stream)
{
    return FileDigest::ofStream (stream).toHexString();
}

// One plain file name for the archive, whatever the source's name looked like.
juce::String storageFileName (const SampleSource& source)
{
    auto name = getStoredPathFileName (source.getFileName());
    name = name.removeCharacters (juce::String ("\r\n\t") + juce::String::charToString (0));
    if (name.isEmpty() || name == "." || name == "..")
        name = "sample" + getUrlPathExtension (name);
    return name;
}
} // namespace

SampleStoragePool::SampleStoragePool (PadAudioWriter writer)
    : padAudio (std::move (writer))
{
}

SampleStoragePool::~SampleStoragePool() = default;

bool SampleStoragePool::opensAsAudio (const SampleSource& source)
{
    if (! isAudioFileExtension (source.getExtension()))
        return false;

    auto stream = source.createInputStream();
    if (stream == nullptr)
        return false;

    if (formats == nullptr)
    {
        formats = std::make_unique<juce::AudioFormatManager>();
        formats->registerBasicFormats();
    }

    // The extension alone is not enough: a reader must open and report at least one sample and one
    // channel. createReaderFor takes ownership of the stream.
    std::unique_ptr<juce::AudioFormatReader> reader (formats->createReaderFor (std::move (stream)));
    return reader != nullptr && reader->lengthInSamples > 0 && reader->numChannels > 0;
}

std::shared_ptr<juce::TemporaryFile> SampleStoragePool::makeTemporaryCopy (int slot)
{
    if (padAudio == nullptr || slot < 0 || slot > 15)
        return nullptr;

    const auto folder = UserFolders::privateTemporaryFolder();
    if (folder == juce::File())
        return nullptr;

    // The TemporaryFile deletes its file when the last owner lets go, so the audio lasts as long
    // as an entry holds it.
    auto copy = std::make_shared<juce::TemporaryFile> (folder.getChildFile ("pad"));
    if (! padAudio (slot, copy->getFile()) || ! copy->getFile().existsAsFile())
    {
        copy->deleteTemporaryFile();
        return nullptr;
    }

    return copy;
}

juce::String SampleStoragePool::addSample (const SampleSource& source, int slot, const juce::String& digestHint)
{
    juce::String digest;
    std::shared_ptr<juce::TemporaryFile> copy;

    if (opensAsAudio (source))
    {
        // A non-empty hint is used as given and saves reading the whole sample. It must be the
        // digest of the same bytes, or the duplicate test below compares the wrong content.
        digest = digestHint;
        if (digest.isEmpty())
            if (auto stream = source.createInputStream())
                digest = md5Text (*stream);
    }
    else
    {
        if (source.isValid())
            VANTOR_LOG (1) << "not stored as a sample, it does not open as audio:" << source.toURLText();

        copy = makeTemporaryCopy (slot);
        if (copy == nullptr)
            return {};

        juce::FileInputStream in (copy->getFile());
        if (! in.openedOk())
            return {};
        digest = md5Text (in);
    }

    // Pads that share a source and its content share one entry. The same source with other content
    // gets an entry of its own under a new name.
    for (const auto& entry : entries)
        if (entry.source == source && entry.md5 == digest)
            return entry.entryName;

    const auto fileName = storageFileName (source);
    auto candidate = juce::String (Kit::samplesPrefix) + fileName;

    auto taken = [this] (const juce::String& name)
    {
        return std::any_of (entries.begin(), entries.end(), [&] (const Entry& e) { return e.entryName == name; });
    };

    if (taken (candidate))
    {
        const auto folder = getUrlFolderPrefix (candidate);
        const auto stem = getUrlPathNameWithoutExtension (candidate);
        const auto extension = getUrlPathExtension (candidate);
        // A second Kick.wav becomes Kick_2.wav, a third Kick_3.wav.
        for (int n = 2;; ++n)
        {
            candidate = folder + stem + "_" + juce::String (n) + extension;
            if (! taken (candidate))
                break;
        }
    }

    entries.push_back ({ source, digest, candidate, copy, slot });
    return candidate;
}

bool SampleStoragePool::write (KitArchiveWriter& archive)
{
    const auto now = juce::Time::getCurrentTime();

    for (const auto& entry : entries)
    {
        std::unique_ptr<juce::InputStream> stream;

        if (entry.temporaryCopy != nullptr)
            stream = std::make_unique<juce::FileInputStream> (entry.temporaryCopy->getFile());
        else if (opensAsAudio (entry.source))
            stream = entry.source.createInputStream();

        // Reached when a source that opened in addSample no longer does. The pad's decoded audio
        // then takes its place under the same entry name.
        if (stream == nullptr)
        {
            auto copy = makeTemporaryCopy (entry.slot);
            if (copy == nullptr)
            {
                VANTOR_LOG (1) << "can't read sample" << entry.entryName;
                return false;
            }
            // Keeps the file past this block; otherwise it would be deleted before addEntry reads
            // the stream.
            temporaryCopies.push_back (copy);
            stream = std::make_unique<juce::FileInputStream> (copy->getFile());
        }

        if (! archive.addEntry (*stream, entry.entryName, now))
        {
            VANTOR_LOG (1) << "can't write sample" << entry.entryName;
            return false;
        }
    }

    return true;
}
