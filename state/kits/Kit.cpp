/*
 * Reads and writes kit archives. load() validates the manifest and registers the archive's usable
 * audio entries in `samples`; createStateStream() opens the archive anew and feeds getCreator()
 * and getSampleReferences(), so these do not need load() first. save() works from the state tree
 * it is given: it decides where each sound's sample will live, writes archive and manifest to a
 * partial file, checks that and swaps it in. It leaves the samples registered by load() as they
 * are.
 */
#include "state/kits/Kit.h"

#include "engine/core/LogLine.h"
#include "platform/text/Utf8Text.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/document/StateSerialiser.h"
#include "state/files/ApplicationFolders.h"
#include "state/files/PersistentRecentFilesList.h"
#include "state/kits/KitArchiveWriter.h"
#include "state/kits/KitManager.h"
#include "state/kits/PartialKitFile.h"
#include "state/kits/SampleStoragePool.h"
#include "state/locations/PathHelpers.h"
#include "state/files/FileDigest.h"

namespace ids = StateIdentifiers;

namespace
{
// Manifests come from anywhere: they are read by the guarded document reader, like every outside document.
juce::ValueTree readManifest (const juce::String& text)
{
    // The stream refers to the text's own bytes without copying them, so `text` must stay alive
    // until the document is read.
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    return StateLoader::readDocument (stream);
}

// Reports kit-relative "external" references as file locations, and leaves locations as they are.
class ManifestLocations : public StateLocationResolver
{
public:
    juce::String getKitFileUrl (const std::shared_ptr<Kit>& kit) const override
    {
        return juce::URL (kit->getFile()).toString (true);
    }

    juce::String getKitRelativeLocation (const std::shared_ptr<Kit>& kit, const juce::String& relativePath) const override
    {
        return SampleSource::fromKitRelativePath (relativePath, kit).toURLText();
    }

    juce::String normaliseLocation (const juce::String& location, const std::shared_ptr<Kit>&) const override { return location; }
    juce::String upgradeLegacyLocation (const juce::String& url) const override { return url; }
};

// Streaming prefers "state" over the named manifest, and a negative result means that no suitable
// entry exists. Names are compared with case.
int manifestIndex (const juce::ZipFile& archive, bool forStreaming)
{
    if (forStreaming)
    {
        const int state = archive.getIndexOfFileName ("state", false);
        return state >= 0 ? state : archive.getIndexOfFileName (Kit::manifestName, false);
    }

    return archive.getIndexOfFileName (Kit::manifestName, false);
}
} // namespace

Kit::Kit (const juce::File& kitFile) : file (kitFile)
{
}

std::optional<juce::String> Kit::readManifestText (juce::ZipFile& archive, int entryIndex, juce::int64 limit)
{
    // An index outside the archive gives a null entry, so a failed lookup may be passed in
    // directly.
    const auto* entry = archive.getEntry (entryIndex);
    if (entry == nullptr || entry->isSymbolicLink || entry->uncompressedSize < 0 || entry->uncompressedSize > limit)
        return std::nullopt;

    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (entryIndex));
    if (stream == nullptr)
        return std::nullopt;

    // Declared sizes can lie: read at most one byte past the limit.
    juce::MemoryOutputStream bytes;
    char buffer[16384];
    while (! stream->isExhausted())
    {
        const int got = stream->read (buffer, (int) sizeof (buffer));
        if (got <= 0)
            break;
        // The total is tested after each piece of at most 16384 bytes, so the collected bytes can
        // pass the limit by one piece at most. A text of exactly `limit` bytes is accepted.
        bytes.write (buffer, (size_t) got);
        if ((juce::int64) bytes.getDataSize() > limit)
            return std::nullopt;
    }

    return bytes.toUTF8();
}

bool Kit::load (LoadError* error, bool addToRecentlyUsed)
{
    if (error != nullptr)
        *error = LoadError();

    // `loaded` means that the archive has been examined, not that it was good: after a failed
    // check it is true as well, and `failure` tells the two apart.
    if (loaded)
    {
        if (failure.has_value())
        {
            if (error != nullptr)
                *error = *failure;
            return false;
        }
        return true;
    }

    if (file == juce::File() || ! isRegularFile (file))
    {
        setLoadError (error, 1, TRANS ("Couldn't open specified file."));
        return false;
    }

    {
        // The ZIP reader shows an unopenable file as an archive without entries. Probing first
        // keeps that case apart as code 1, which is not stored.
        juce::FileInputStream probe (file);
        if (! probe.openedOk())
        {
            setLoadError (error, 1, TRANS ("Couldn't open specified file."));
            return false;
        }
    }

    // Results from here on are final for this object. The returns above leave the flag false, so a
    // kit that was missing or locked can be tried again later.
    loaded = true;

    // Builds the error in a local first, so that it is remembered even when the caller passed no
    // error object.
    const auto fail = [this, error] (const juce::String& message)
    {
        LoadError stored;
        setLoadError (&stored, 2, message);
        failure = stored;
        if (error != nullptr)
            *error = stored;
        return false;
    };

    juce::ZipFile archive (file);
    // The current manifest name is tried first and "kit" is the fallback. Only the fallback must
    // have the root type "Kit".
    int index = archive.getIndexOfFileName (manifestName, false);
    const bool legacy = index < 0;
    if (legacy)
        index = archive.getIndexOfFileName ("kit", false);
    if (index < 0)
        return fail ({});

    const auto text = readManifestText (archive, index);
    if (! text.has_value())
    {
        VANTOR_LOG (1) << "Couldn't extract manifest from zip";
        return fail ({});
    }

    const auto tree = readManifest (*text);
    if (! tree.isValid())
    {
        VANTOR_LOG (1) << "Not a valid XML file";
        return fail ({});
    }

    if (! tree.getType().isValid())
    {
        VANTOR_LOG (1) << "Invalid kit file";
        return fail ({});
    }

    if (legacy && tree.getType().toString() != "Kit")
    {
        VANTOR_LOG (1) << "Wrong type:" << tree.getType().toString();
        return fail ({});
    }

    // A missing version reads as -1 and is refused like a negative one; version 0 passes.
    if ((int) tree.getProperty (ids::version, -1) < 0)
        return fail ({});

    // An unsuitable entry is skipped and does not fail the kit: with "Samples/../x.wav" in the
    // archive, that entry is logged and the rest still load.
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        if (entry == nullptr || ! entry->filename.startsWith (samplesPrefix))
            continue;

        // A name that is no text cannot even be logged: the framework's strings misread its bytes.
        if (! Utf8Text::isValid (entry->filename))
        {
            VANTOR_LOG (1) << "skipped entry" << "with a name that is no UTF-8 text";
            continue;
        }

        // Entries that could name something outside the archive's folder, links and oversized ones are not samples.
        if (! isSafeSampleEntryName (entry->filename) || entry->isSymbolicLink || entry->uncompressedSize > maxSampleEntryBytes)
        {
            VANTOR_LOG (1) << "skipped entry" << entry->filename.quoted();
            continue;
        }

        // shared_from_this() requires that a shared_ptr already owns this kit; for a kit on the
        // stack it throws std::bad_weak_ptr.
        if (isAudioFileExtension (getUrlPathExtension (entry->filename)))
            addSample (SampleSource (shared_from_this(), entry->filename));
    }

    if (getKind() == KitKind::other && addToRecentlyUsed)
        addRecentlyUsed();

    return true;
}

bool Kit::isSafeSampleEntryName (const juce::String& entryName)
{
    if (! Utf8Text::isValid (entryName))
        return false;

    if (! entryName.startsWith (samplesPrefix) || entryName.length() <= (int) std::strlen (samplesPrefix))
        return false;

    // A backslash separates folders on Windows, but the split at "/" below would not see it.
    if (entryName.containsChar ('\\'))
        return false;

    for (auto p = entryName.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    // Whole pieces are compared: "Samples//a.wav" fails on its empty middle piece and "Samples/a/"
    // on its empty last one, while "Samples/a..b.wav" passes. No quote characters are given, so a
    // slash between quotes still splits.
    for (const auto& piece : juce::StringArray::fromTokens (entryName, "/", ""))
        if (piece.isEmpty() || piece == "." || piece == "..")
            return false;

    return true;
}

std::unique_ptr<juce::InputStream> Kit::createStateStream (juce::int64 manifestLimit) const
{
    if (! isRegularFile (file))
        return nullptr;

    juce::ZipFile archive (file);
    const int index = manifestIndex (archive, true);
    if (index < 0)
        return nullptr;

    // The entry handed out is checked here, whichever it is: bounded, and XML of ours.
    auto text = readManifestText (archive, index, manifestLimit);
    if (! text.has_value() || ! readManifest (*text).isValid())
    {
        VANTOR_LOG (1) << "unusable manifest in" << file.getFullPathName();
        return nullptr;
    }

    // The returned stream takes over its own copy of the bytes, since the text and the archive are
    // gone once this function returns.
    juce::MemoryBlock bytes (text->toRawUTF8(), text->getNumBytesAsUTF8());
    return std::make_unique<juce::MemoryInputStream> (std::move (bytes));
}

// All samples are collected and the XML text is made before the partial file is opened, and the
// target is replaced last. Every earlier return therefore leaves the existing kit in place.
bool Kit::save (const juce::ValueTree& state, const juce::ValueTree& soundsWithParameters, KitManager* library,
                const SaveOptions& options, const PadAudioWriter& padAudio)
{
    // The edits below go to a deep copy, so the caller's state keeps its locations. The copied
    // state's own kit record is dropped from the new manifest.
    juce::ValueTree manifest (ids::kit);
    manifest.copyPropertiesAndChildrenFrom (state.createCopy(), nullptr);
    manifest.setProperty (ids::label, getName(), nullptr);
    const auto record = manifest.getChildWithName (ids::kit);
    if (record.isValid())
        manifest.removeChild (record, nullptr);

    SampleStoragePool storage (padAudio);
    const auto kitFolder = file.getParentDirectory();

    for (auto sound : manifest.getChildWithName (ids::sounds))
    {
        if (! sound.hasType (ids::sound))
            continue;

        const auto location = sound.getProperty (ids::location).toString();

        // A pad without a sample has nothing to store.
        if (location.isEmpty())
        {
            sound.removeProperty (ids::location, nullptr);
            sound.removeProperty (ids::locationOriginal, nullptr);
            continue;
        }

        const auto source = SampleSource::fromURL (juce::URL (location), library);
        bool stored = false;

        // A sample that is not a plain file, such as one inside another kit, may still be
        // referenced through its origin if that is an existing file. When neither gives a file on
        // disk, the sample is stored in the archive after all.
        if (options.useRelativeLocations)
        {
            auto target = source;
            if (! source.isFile())
            {
                const auto origin = SampleSource::fromURL (juce::URL (sound.getProperty (ids::origin).toString()), library);
                if (origin.isValid() && origin.isFile())
                    target = origin;
            }

            const auto targetFile = target.isFile() ? target.getFilePath().getFile() : juce::File();
            if (targetFile != juce::File() && targetFile.existsAsFile())
            {
                // Relative to the kit's folder, with forward slashes on every platform: for a kit
                // in /a/kits, the sample /a/snd/kick.wav becomes "../snd/kick.wav".
                sound.setProperty (ids::external, targetFile.getRelativePathFrom (kitFolder).replaceCharacter ('\\', '/'), nullptr);
                stored = true;
            }
        }

        // Reached when relative locations are off or found no file. One sample that cannot be
        // stored ends the whole save, so no kit is written with a silent gap.
        if (! stored)
        {
            const auto name = storage.addSample (source, (int) sound.getProperty (ids::slot, -1), sound.getProperty (ids::md5).toString());
            if (name.isEmpty())
            {
                VANTOR_LOG (1) << "can't store sample" << location << "of slot" << (int) sound.getProperty (ids::slot, -1);
                return false;
            }
            sound.setProperty (ids::internal, name, nullptr);
        }

        // Must follow the lookup above, which still needs the origin even when it is to be
        // stripped. A sound without an origin gets its location as one if that is a local file,
        // and loses its alternate; an existing origin is kept untouched.
        if (options.stripOrigins)
        {
            sound.removeProperty (ids::origin, nullptr);
        }
        else if (! sound.hasProperty (ids::origin))
        {
            if (isLocalFileUrl (juce::URL (location)))
                sound.setProperty (ids::origin, location, nullptr);
            sound.removeProperty (ids::alternate, nullptr);
        }

        // The location is replaced by `internal` or `external`, which remain meaningful when the
        // kit is opened elsewhere.
        sound.removeProperty (ids::location, nullptr);
        sound.removeProperty (ids::locationOriginal, nullptr);
    }

    const auto document = StateSerialiser (manifest, soundsWithParameters).serialise();
    const auto text = StateSerialiser::toXmlText (document);
    if (text.isEmpty())
        return false;

    if (! kitFolder.isDirectory() && ! kitFolder.createDirectory())
        return false;

    // Written beside the target, under a name no kit listing shows, and renamed over it: the old kit
    // stays whole until the new one is. The samples are copied straight from their streams.
    PartialKitFile partial (file);
    if (partial.getFile() == juce::File())
        return false;

    {
        juce::FileOutputStream out (partial.getFile());
        if (! out.openedOk())
            return false;
        out.truncate();

        KitArchiveWriter archive (out);
        if (! storage.write (archive))
            return false;

        juce::MemoryInputStream manifestStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
        if (! archive.addEntry (manifestStream, manifestName, juce::Time (0)) || ! archive.finish())
            return false;

        // Buffered bytes may fail only now, so the status is read after the flush. The block then
        // closes the file before it is reopened for checking.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    {
        // Reads the result back before it replaces anything: three stored samples must give four
        // entries, the extra one being the manifest. The block closes the archive again before the
        // rename.
        juce::ZipFile check (partial.getFile());
        if (check.getNumEntries() != (int) storage.getEntries().size() + 1 || check.getIndexOfFileName (manifestName) < 0)
            return false;
    }

    if (! partial.replaceKit())
        return false;

    if (getKind() == KitKind::other && options.addToRecentlyUsed)
        addRecentlyUsed();

    return true;
}

// Opens the archive and restores its whole state on each call, so callers that need the creator
// often should keep the result. Any failure gives an empty string.
juce::String Kit::getCreator() const
{
    auto stream = createStateStream();
    if (stream == nullptr)
        return {};

    juce::ValueTree state (ids::state);
    StateLoader loader (state, nullptr, StateLoader::Options {});
    if (! loader.restoreState (*stream, nullptr))
        return {};

    return state.getChildWithName (ids::meta).getProperty (ids::creator).toString();
}

KitKind Kit::getKind() const
{
    // -1 means not yet determined. Two threads may both do the lookup, and each then stores a
    // complete result.
    const int cached = cachedKind.load();
    if (cached >= 0)
        return (KitKind) cached;

    auto kind = KitKind::other;
    // Factory folders are tested first, so they win if a kit lies inside both a factory and the
    // user folder.
    for (const auto& folder : getKitFolders ("Factory Kits"))
        if (folder != juce::File() && isInsideFolder (file, folder))
            kind = KitKind::factory;

    if (kind == KitKind::other && isInsideFolder (file, getAppDataFile ("User Kits")))
        kind = KitKind::user;

    cachedKind = (int) kind;
    return kind;
}

juce::String Kit::getName() const
{
    return SampleSource::getKitNameOfPath (file.getFullPathName());
}

juce::MD5 Kit::getMD5() const
{
    juce::FileInputStream in (file);
    if (! in.openedOk() || ! isRegularFile (file))
        return {};
    return FileDigest::ofStream (in);
}

juce::StringArray Kit::getSampleEntryNames() const
{
    juce::StringArray names;
    for (const auto& [name, source] : samples)
        names.add (name);
    return names;
}

// Adding an entry again replaces its source. "Samples/Drums/kick.wav" leaves "Drums/kick.wav"
// below the prefix and sets the subfolder flag, "Samples/kick.wav" does not; once set, the flag
// stays.
void Kit::addSample (const SampleSource& source)
{
    const auto& entry = source.getEntry();
    samples[entry] = source;

    const auto below = entry.startsWith (samplesPrefix) ? entry.substring ((int) std::strlen (samplesPrefix)) : entry;
    if (below.containsChar ('/'))
        sampleSubfolders = true;
}

bool Kit::hasSample (const juce::String& entry) const
{
    return samples.count (entry) > 0;
}

juce::String Kit::findSampleByFileName (const juce::String& fileName) const
{
    for (const auto& [name, source] : samples)
        if (getUrlPathFileName (name) == fileName)
            return name;
    return {};
}

// The list is read afresh each time, so entries saved by other instances are kept. A failed save
// of the list is ignored and does not fail the kit's own load or save.
void Kit::addRecentlyUsed() const
{
    auto list = PersistentRecentFilesList::createForKits();
    list->addFile (file);
    list->save();
}

std::vector<Kit::SampleReference> Kit::getSampleReferences (const juce::File& kitFile, juce::int64 manifestLimit)
{
    std::vector<SampleReference> references;
    // Held by a shared_ptr because the loader, the resolver and the sample sources below all take
    // the kit in that form.
    auto kit = std::make_shared<Kit> (kitFile);
    auto stream = kit->createStateStream (manifestLimit);
    if (stream == nullptr)
        return references;

    // Restored with the manifest's references turned into locations, so they can be told apart.
    ManifestLocations locations;
    juce::ValueTree state (ids::state);
    StateLoader loader (state, &locations, StateLoader::Options {});
    if (! loader.restoreState (*stream, kit))
        return references;

    const auto kitPath = kitFile.getFullPathName();
    for (const auto& sound : state.getChildWithName (ids::sounds))
    {
        const auto location = sound.getProperty (ids::location).toString();
        if (! location.startsWith ("kit:///"))
            continue;

        const auto split = findEnclosingKitPath (fileUrlToPath (juce::URL ("file:" + location.substring (4))));
        if (split.kitFile != kitPath || split.entry.isEmpty())
            continue;

        const SampleSource source (kit, split.entry);
        references.push_back ({ getUrlPathFileName (split.entry), sound.getProperty (ids::md5).toString(), source.toURLText() });
    }

    return references;
}
