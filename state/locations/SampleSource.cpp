/*
 * Turns sample locations into URL text and back, opens their bytes and finds their neighbours. A
 * source is either a file path or an entry path with a weak pointer to its kit, and most methods
 * branch on that first. The kit branch locks the pointer before using the kit, and a dead kit
 * leads to an empty or failing result. fromURL asks the KitManager for the kit and registers a new
 * one when it has none; toURL writes the text back, and operator< orders by that text.
 */
#include "state/locations/SampleSource.h"

#include <algorithm>

#include "engine/core/LogLine.h"
#include "platform/folders/UserFolders.h"
#include "platform/text/Utf8Text.h"
#include "samples/SampleInputStream.h"
#include "state/files/ApplicationFolders.h"
#include "state/kits/Kit.h"
#include "state/kits/KitEntryInputStream.h"
#include "state/kits/KitManager.h"
#include "state/locations/LocationContext.h"
#include "state/locations/PathHelpers.h"
#include "state/files/FileDigest.h"

namespace
{
const juce::String separator = juce::File::getSeparatorString();

// Slashes stay readable as folder separators while the rest is escaped: "Drums/Kick 1.wav" becomes
// "Drums/Kick%201.wav".
juce::String escapeEntry (const juce::String& entry)
{
    return juce::URL::addEscapeChars (entry, false).replace ("%2F", "/");
}

// The one name component a document may give for a file in one of our folders; empty when unusable.
juce::String singleComponent (const juce::String& unescapedName)
{
    // The name has to be unescaped before it gets here, or "%2E%2E" would pass the test for "..".
    const auto name = getStoredPathFileName (unescapedName);
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf (juce::String::charToString (0)))
        return {};
    return name;
}

bool hasNoReadAccess (const juce::File& file)
{
    // A missing file or a folder answers false, so createInputStream reports those as cannotOpen
    // and not as noReadAccess.
    return file != juce::File() && file.exists() && ! file.isDirectory() && ! file.hasReadAccess();
}

SampleSource kitEntryFor (KitManager& library, const juce::String& kitFilePath, const juce::String& entry)
{
    const auto kitFile = absoluteFileOf (kitFilePath);
    if (kitFile == juce::File())
        return {};

    // The returned source holds the kit only weakly, so something else must own the kit once this
    // returns.
    auto kit = library.getKitForFile (kitFile);
    if (kit == nullptr)
    {
        kit = std::make_shared<Kit> (kitFile);
        library.addKit (kit);
        kit->load (nullptr, false);
    }

    return SampleSource (kit, entry);
}
} // namespace

SampleSource::SampleSource (const std::shared_ptr<Kit>& kitToUse, const juce::String& entryPath)
    : kind (0), kit (kitToUse), entry (entryPath)
{
}

SampleSource::SampleSource (const FilePath& file)
    : kind (1), filePath (file)
{
}

bool SampleSource::isValid() const
{
    if (isFile())
        return filePath.path.isNotEmpty();

    return entry.isNotEmpty() && ! kit.expired();
}

juce::String SampleSource::getName() const
{
    return isFile() ? filePath.getFileName() : entry;
}

juce::String SampleSource::getFileName() const
{
    return getUrlPathFileName (getName());
}

juce::String SampleSource::getDisplayName() const
{
    return getUrlPathNameWithoutExtension (getName());
}

juce::String SampleSource::getExtension() const
{
    return getUrlPathExtension (getName());
}

bool SampleSource::isInAppDataSamplesFolder() const
{
    if (isKitEntry())
        return false;
    // fromURL has already placed a backing file directly in the Samples folder, so its path needs
    // no check.
    if (fromBacking)
        return true;

    const auto file = filePath.getFile();
    return file != juce::File() && isInsideFolder (file, getAppDataFile ("Samples"));
}

juce::String SampleSource::getKitFile() const
{
    if (isFile())
        return {};

    if (const auto locked = kit.lock())
        return locked->getFile().getFullPathName();

    // This text is empty unless setCarriedURL was called, and then the answer is empty too.
    const auto& text = url;
    if (! text.startsWith ("kit://"))
        return {};

    const auto path = fileUrlToPath (juce::URL ("file://" + text.substring (6)));
    return findEnclosingKitPath (path).kitFile;
}

// For a kit entry the digest covers the unpacked sample, not the archive. A source that cannot be
// opened answers a default MD5, so callers get no separate error.
juce::MD5 SampleSource::getMD5() const
{
    if (auto stream = createInputStream())
        return FileDigest::ofStream (*stream);

    return {};
}

bool SampleSource::operator== (const SampleSource& other) const
{
    if (isFile() && other.isFile())
        return filePath.path == other.filePath.path;

    if (isKitEntry() && other.isKitEntry())
    {
        const auto mine = kit.lock();
        const auto theirs = other.kit.lock();
        // Two dead kits both lock to null; without the null test, entries of different dead kits
        // with the same path would compare equal.
        return mine != nullptr && mine == theirs && entry == other.entry;
    }

    return false;
}

bool SampleSource::operator< (const SampleSource& other) const
{
    if (operator== (other))
        return false;

    return toURLText() < other.toURLText();
}

juce::String SampleSource::getKitNameOfPath (const juce::String& kitFilePath)
{
    const auto slash = kitFilePath.lastIndexOf (separator);
    // "/Kits/Deep.House.vantor" has its last slash at 5 and last dot at 16, giving "Deep.House".
    // In "/Kits/.vantor" the dot is at 6, not past slash + 1, so the whole name stays. With no
    // separator the slash is -1 and the name starts at 0.
    const auto dot = kitFilePath.lastIndexOfChar ('.');

    if (dot > slash + 1)
        return kitFilePath.substring (slash + 1, dot);

    return kitFilePath.substring (slash + 1);
}

// A backing source is written as a plain file URL, so reading it back gives a source without the
// backing mark.
juce::URL SampleSource::toURL() const
{
    if (isFile())
    {
        const auto file = filePath.getFile();
        return file == juce::File() ? juce::URL() : juce::URL (file);
    }

    const auto locked = kit.lock();
    if (locked == nullptr)
        return {};

    const auto kitKind = locked->getKind();
    // Factory and user kits are written by name, so the URL does not depend on where the kit file
    // lies; fromURL finds them again through the library. Other kits need their full path.
    if (kitKind == KitKind::factory || kitKind == KitKind::user)
        return juce::URL ("kit://" + juce::URL::addEscapeChars (getKitNameOfPath (locked->getFile().getFullPathName()), false) + "/"
                          + escapeEntry (entry));

    return makeKitLocation (locked->getFile().getFullPathName(), entry);
}

juce::URL SampleSource::makeKitLocation (const juce::String& kitFilePath, const juce::String& entryPath)
{
    const auto kitFile = absoluteFileOf (kitFilePath);
    if (kitFile == juce::File() || entryPath.isEmpty())
        return {};

    // The entry goes in as it is, piece by piece: it is not resolved as a path.
    const auto kitUrl = juce::URL (kitFile).toString (false);
    return juce::URL ("kit:" + kitUrl.substring (5) + "/" + escapeEntry (entryPath));
}

juce::String SampleSource::getEntryFromKitLocation (const juce::String& location)
{
    // The form that names a kit instead of giving its path has only two slashes and answers an
    // empty entry.
    if (! location.startsWith ("kit:///"))
        return {};

    return findEnclosingKitPath (fileUrlToPath (juce::URL ("file:" + location.substring (4)))).entry;
}

SampleSource SampleSource::fromURL (const juce::URL& location, KitManager* library)
{
    const auto text = location.toString (true);
    const auto scheme = getUrlScheme (text);

    if (scheme == "file")
        return SampleSource (FilePath (fileUrlToPath (location)));

    if (scheme == "backing")
    {
        const auto name = singleComponent (Utf8Text::unescapeUrlText (location.toString (false).fromLastOccurrenceOf ("/", false, false)));
        if (name.isEmpty())
            return {};

        SampleSource source (FilePath (childFileOf (getAppDataFile ("Samples"), name)));
        source.fromBacking = true;
        return source;
    }

    // File and backing locations work without a library; a kit location needs one to find its kit.
    if (scheme != "kit" || library == nullptr)
        return {};

    if (text.startsWith ("kit:///"))
    {
        const auto split = findEnclosingKitPath (fileUrlToPath (juce::URL ("file:" + text.substring (4))));
        if (split.kitFile.isEmpty())
            return {};

        return kitEntryFor (*library, split.kitFile, split.entry);
    }

    // kit://name/sub/path
    auto rest = text.substring (4);
    while (rest.startsWithChar ('/'))
        rest = rest.substring (1);

    // The text is split before it is unescaped, so an escaped "/" stays part of the kit name and
    // an escaped "?" part of the entry.
    const auto nameEnd = rest.indexOfAnyOf ("/:");
    const auto name = Utf8Text::unescapeUrlText (nameEnd < 0 ? rest : rest.substring (0, nameEnd));
    const auto afterName = nameEnd < 0 ? juce::String() : rest.substring (nameEnd);
    const auto subPath = Utf8Text::unescapeUrlText (afterName.fromFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false));

    if (auto kit = library->getKit (name))
        return SampleSource (kit, subPath);

    // A kit that is not here: a placeholder in our private temporary folder, which never opens,
    // so the pad is reported missing. The name may only name a file directly in that folder.
    const auto placeholderName = singleComponent (name);
    if (placeholderName.isEmpty())
        return {};

    const auto placeholderFile = childFileOf (UserFolders::privateTemporaryFolder(), placeholderName + kitFileExtension);
    // Looked up first, so that pads of the same missing kit can share one placeholder; operator==
    // compares kit objects. Unlike in kitEntryFor, the new kit is not loaded.
    auto placeholder = library->getKitForFile (placeholderFile);
    if (placeholder == nullptr)
    {
        placeholder = std::make_shared<Kit> (placeholderFile);
        library->addKit (placeholder);
    }

    return SampleSource (placeholder, subPath);
}

SampleSource SampleSource::fromLocationString (const juce::String& location, const std::shared_ptr<Kit>& kitToUse, KitManager* library)
{
    // Without a kit the result is invalid even when the location is a complete URL.
    if (kitToUse == nullptr)
        return {};

    if (location.startsWith ("kit://") || location.startsWith ("file://"))
        return fromURL (juce::URL (location), library);

    return SampleSource (kitToUse, location);
}

SampleSource SampleSource::fromKitRelativePath (const juce::String& relativePath, const std::shared_ptr<Kit>& kitToUse)
{
    if (relativePath.startsWith ("file://") || relativePath.startsWith ("home://") || kitToUse == nullptr)
        return {};

    // The path is relative to the folder that holds the kit file: for "/Kits/A.vantor",
    // "Loops\a.wav" means "/Kits/Loops/a.wav".
    const auto folder = kitToUse->getFile().getParentDirectory();
    if (folder == juce::File())
        return {};

    // Stored with "/" separators; another machine may have written "\".
    return SampleSource (FilePath (childFileOf (folder, relativePath.replaceCharacter ('\\', '/'))));
}

std::unique_ptr<juce::InputStream> SampleSource::createInputStream (LoadErrorType* error) const
{
    auto outcome = LoadErrorType::noError;
    // Reads outcome at the moment of returning, so each exit must set it first. The caller's error
    // is written on success too, with noError.
    const auto report = [&] (std::unique_ptr<juce::InputStream> stream)
    {
        if (error != nullptr)
            *error = outcome;
        return stream;
    };

    if (isFile())
    {
        // Only logged; the file is still tried below.
        if (filePath.needsDownload)
            VANTOR_LOG (1) << filePath.getFileName() << "needs download";

        const auto file = filePath.getFile();
        if (file != juce::File() && isRegularFile (file))
        {
            auto stream = std::make_unique<juce::FileInputStream> (file);
            if (stream->openedOk())
                return report (std::make_unique<SampleInputStream> (std::move (stream)));
        }

        VANTOR_LOG (1) << "couldn't open stream from file" << toURLText();
        outcome = hasNoReadAccess (file) ? LoadErrorType::noReadAccess : LoadErrorType::cannotOpen;
        return report (nullptr);
    }

    const auto locked = kit.lock();
    if (locked == nullptr)
    {
        VANTOR_LOG (1) << "null kit" << toURLText();
        outcome = LoadErrorType::cannotOpen;
        return report (nullptr);
    }

    const auto kitFile = locked->getFile();
    // Noted before the archive is opened, because an unreadable kit then looks like one without
    // the entry; the branch below keeps this reason.
    if (hasNoReadAccess (kitFile))
        outcome = LoadErrorType::noReadAccess;

    auto archive = isRegularFile (kitFile) ? std::make_unique<juce::ZipFile> (kitFile) : nullptr;
    // The name must match in case as well, in line with the exact entry comparison of operator==.
    const int index = archive != nullptr ? archive->getIndexOfFileName (entry, false) : -1;

    if (index < 0)
    {
        VANTOR_LOG (1) << "\"" << entry << "\"" << "not found in zip file." << (archive != nullptr ? archive->getNumEntries() : 0) << "entries total";
        if (outcome != LoadErrorType::noReadAccess)
            outcome = LoadErrorType::cannotOpen;
        return report (nullptr);
    }

    const auto* zipEntry = archive->getEntry (index);
    std::unique_ptr<juce::InputStream> entryStream;
    // Symbolic links and entries whose stated unpacked size exceeds the kit limit get no stream
    // and end as entryUnreadable. The same stated size is passed on to the entry's stream.
    if (zipEntry != nullptr && ! zipEntry->isSymbolicLink && zipEntry->uncompressedSize <= Kit::maxSampleEntryBytes)
        if (auto* raw = archive->createStreamForEntry (index))
            entryStream = std::make_unique<KitEntryInputStream> (std::unique_ptr<juce::InputStream> (raw), zipEntry->uncompressedSize);

    if (entryStream == nullptr)
    {
        VANTOR_LOG (1) << "no stream from zip entry" << toURLText();
        outcome = LoadErrorType::entryUnreadable;
        return report (nullptr);
    }

    // Clears a noReadAccess noted earlier, since the entry did open.
    outcome = LoadErrorType::noError;
    // The entry's stream reads through the ZipFile, so the archive is handed over with it and must
    // live as long.
    return report (std::make_unique<SampleInputStream> (std::move (archive), std::move (entryStream)));
}

std::vector<SampleSource> SampleSource::getSiblingSamples() const
{
    std::vector<SampleSource> siblings;

    if (isFile())
    {
        const auto file = filePath.getFile();
        if (file == juce::File() || ! file.exists())
            return siblings;

        const auto parent = file.getParentDirectory();
        if (! parent.isDirectory())
            return siblings;

        for (auto& listed : listFilesForBrowsing (FilePath (parent), juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                  getAudioFileWildcard()))
            siblings.emplace_back (listed);
        return siblings;
    }

    const auto prefix = getUrlFolderPrefix (entry);
    const auto locked = kit.lock();
    // An entry with no folder prefix gets an empty list, without even itself.
    if (prefix.isEmpty() || locked == nullptr)
        return siblings;

    juce::StringArray names;
    for (const auto& name : locked->getSampleEntryNames())
        if (name.startsWith (prefix) && getUrlFolderPrefix (name) == prefix)
            names.add (name);

    // Natural order that ignores case puts "Kick 2.wav" before "Kick 10.wav".
    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b)
    {
        return getUrlPathFileName (a).compareNatural (getUrlPathFileName (b), false) < 0;
    });

    for (const auto& name : names)
        siblings.emplace_back (locked, name);
    return siblings;
}

namespace
{
SampleSource findAdjacent (const SampleSource& source, const std::function<bool()>& shouldStop, bool forward)
{
    // The stop callback is required: without one the search does not start and the result is
    // invalid.
    if (! source.isFile() || shouldStop == nullptr || shouldStop())
        return {};

    const auto file = source.getFilePath().getFile();
    if (file == juce::File())
        return {};

    const auto listing = findAudioFiles (FilePath (file.getParentDirectory()));
    int position = -1;
    for (int i = 0; i < (int) listing.size(); ++i)
        if (listing[(size_t) i].path == file.getFullPathName())
        {
            position = i;
            break;
        }

    // From position 3 the walk starts at 4 forward or 2 backward. A file not in the listing starts
    // at the first or last entry. At the folder's edge start is -1 or the list's size, which
    // findAdjacentSample has to accept.
    const int start = forward ? (position < 0 ? 0 : position + 1) : (position < 0 ? (int) listing.size() - 1 : position - 1);
    return SampleSource (FilePath (findAdjacentSample (shouldStop, 0, listing, start, forward, true)));
}
} // namespace

SampleSource SampleSource::findNextSample (const std::function<bool()>& shouldStop) const
{
    return findAdjacent (*this, shouldStop, true);
}

SampleSource SampleSource::findPreviousSample (const std::function<bool()>& shouldStop) const
{
    return findAdjacent (*this, shouldStop, false);
}
