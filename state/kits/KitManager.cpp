/*
 * Registers kits in memory, finds them by name or file, copies them into the user folder and
 * rewrites sample locations that refer to them. The constructor scans the factory folders and then
 * the user folder, and a later scan keeps the Kit object already held for a file. Factory and user
 * kits share one map keyed by name, while kits of other kinds sit in a set. Copying reads and
 * trial-loads the state first, and writes the target only once that has succeeded. Location text
 * is parsed into a SampleSource and printed again, with special handling for kits whose file is
 * absent.
 */
#include "state/kits/KitManager.h"

#include "engine/core/LogLine.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLoader.h"
#include "state/files/ApplicationFolders.h"
#include "state/files/PersistentRecentFilesList.h"
#include "state/kits/PartialKitFile.h"
#include "state/locations/PathHelpers.h"
#include "platform/search/FolderListing.h"
#include "state/files/FileDigest.h"

namespace ids = StateIdentifiers;

KitManager::KitManager()
{
    rescan();
}

KitManager::~KitManager() = default;

juce::File KitManager::getUserKitsFolder()
{
    return getAppDataFile ("User Kits");
}

void KitManager::rescan()
{
    // Order decides name clashes: the folder scanned last takes the name. If a factory folder and
    // the user folder both hold a kit named "Rock", the user's one ends up in kitsByName. Kits are
    // only added or replaced here, not removed.
    for (const auto& folder : getKitFolders ("Factory Kits"))
        scanKitFolder (folder);

    const auto userKits = getUserKitsFolder();
    if (! userKits.isDirectory())
        userKits.createDirectory();
    scanKitFolder (userKits);
}

std::vector<std::shared_ptr<Kit>> KitManager::scanKitFolder (const juce::File& folder)
{
    std::vector<std::shared_ptr<Kit>> result;
    if (folder == juce::File() || ! folder.exists())
        return result;

    for (const auto& kitFile : FolderListing::list (folder, { .recursive = true, .enterLinkedFolders = true }))
    {
        // What an interrupted save left behind goes once no save can still be writing it.
        if (PartialKitFile::isLeftover (kitFile))
        {
            kitFile.deleteFile();
            continue;
        }

        if (! kitFile.getFileName().endsWithIgnoreCase (kitFileExtension) || ! isRegularFile (kitFile))
            continue;

        // A kit already registered for this very file stays the one.
        if (auto known = getKitForFile (kitFile))
        {
            result.push_back (known);
            continue;
        }

        auto kit = std::make_shared<Kit> (kitFile);
        const auto existing = kitsByName.find (kit->getName());

        // For factory and user kits, a name held from another folder passes to the new file, while
        // within one scanned folder the first file found keeps it. A second file of that name just
        // puts the first one's kit into the result again.
        if (existing == kitsByName.end() || ! isInsideFolder (existing->second->getFile(), folder))
        {
            addKit (kit);
            result.push_back (kit);
        }
        else
        {
            result.push_back (existing->second);
        }
    }

    return result;
}

std::vector<std::shared_ptr<Kit>> KitManager::scanUserKits()
{
    return scanKitFolder (getUserKitsFolder());
}

std::vector<std::shared_ptr<Kit>> KitManager::getKits (KitKind kind) const
{
    std::vector<std::shared_ptr<Kit>> result;
    for (const auto& [name, kit] : kitsByName)
        if (kit->getKind() == kind)
            result.push_back (kit);

    // The set is ordered by pointer, so these kits come in no meaningful order, unlike the map's,
    // which come sorted by name.
    if (kind == KitKind::other)
        for (const auto& kit : otherKits)
            result.push_back (kit);

    return result;
}

std::shared_ptr<Kit> KitManager::getKit (const juce::String& name) const
{
    const auto found = kitsByName.find (name);
    return found != kitsByName.end() ? found->second : nullptr;
}

std::shared_ptr<Kit> KitManager::getKitForFile (const juce::File& kitFile) const
{
    for (const auto& [name, kit] : kitsByName)
        if (kit->getFile() == kitFile)
            return kit;

    for (const auto& kit : otherKits)
        if (kit->getFile() == kitFile)
            return kit;

    return nullptr;
}

void KitManager::addKit (std::shared_ptr<Kit> kit)
{
    if (kit == nullptr)
        return;

    // The map replaces an earlier kit of the same name. The set rejects only the same object, not
    // a second Kit for the same file, so ask getKitForFile before creating one.
    const auto kind = kit->getKind();
    if (kind == KitKind::factory || kind == KitKind::user)
        kitsByName[kit->getName()] = kit;
    else
        otherKits.insert (kit);
}

juce::String KitManager::getKitCreator (const juce::String& kitFilePath)
{
    // Answers stay cached as long as the manager lives, empty ones too, so a creator changed in
    // the file later is not seen here.
    const auto cached = creatorsByKitFile.find (kitFilePath);
    if (cached != creatorsByKitFile.end())
        return cached->second;

    // A relative path would resolve against the working folder, so it gives an empty file and thus
    // an empty creator.
    const auto file = juce::File::isAbsolutePath (kitFilePath) ? juce::File (kitFilePath) : juce::File();
    const auto creator = file != juce::File() ? Kit (file).getCreator() : juce::String();
    creatorsByKitFile[kitFilePath] = creator;
    return creator;
}

bool KitManager::isValidKitName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    return true;
}

std::shared_ptr<Kit> KitManager::copyKitToUserKits (const juce::File& kitFile, const juce::String& newName)
{
    if (newName.isNotEmpty() && ! isValidKitName (newName))
    {
        VANTOR_LOG (1) << "invalid kit name" << newName.quoted();
        return nullptr;
    }

    const auto targetName = newName.isNotEmpty() ? newName + kitFileExtension : kitFile.getFileName();
    const auto target = getUserKitsFolder().getChildFile (targetName);

    auto source = std::make_shared<Kit> (kitFile);
    auto stream = source->createStateStream();
    if (stream == nullptr)
    {
        VANTOR_LOG (1) << "invalid file";
        return nullptr;
    }

    // Copying a user kit onto itself changes nothing.
    if (target == kitFile)
    {
        if (auto registered = getKitForFile (target))
            return registered;
        addKit (source);
        return source;
    }

    const auto document = StateLoader::readDocument (*stream);
    if (! document.isValid())
    {
        VANTOR_LOG (1) << "state is no valid xml document";
        return nullptr;
    }

    StateLoader::Options options;
    options.restoreMultiOut = false;
    options.restoreMapping = false;
    options.restoreGeneralMidiMapping = true;
    options.checkRoot = true;
    options.convertInternalExternal = false;

    juce::ValueTree state (ids::state);
    // A trial of whether the state can be restored. ValueTree copies share their data, so the
    // loader gets a deep copy and document stays intact for the reads below.
    StateLoader first (state, this, options);
    if (! first.restoreState (document.createCopy(), source))
        return nullptr;

    // A missing version reads as -1: it passes this limit, skips the search for relative sounds
    // and leads to the byte-for-byte copy.
    const int version = document.getProperty (ids::version, -1);
    if (version > 5)
        return nullptr;

    bool relativeExternal = false;
    if (version == 4 || version == 5)
    {
        // The loader drops the manifest's references; look at the document's own sounds.
        const auto kitElement = document.getChildWithName (ids::kit);
        for (const auto& sound : kitElement.getChildWithName (ids::sounds))
        {
            const auto internal = sound.getProperty (ids::internal).toString();
            const auto external = sound.getProperty (ids::external).toString();
            if (internal.isEmpty() && external.isNotEmpty() && ! external.startsWithIgnoreCase ("file://") && ! external.startsWith ("home://"))
                relativeExternal = true;
        }
    }

    const auto userKits = getUserKitsFolder();
    if (! userKits.isDirectory() && ! userKits.createDirectory())
    {
        VANTOR_LOG (1) << "Couldn't save kit";
        return nullptr;
    }

    auto copy = std::make_shared<Kit> (target);

    if (! relativeExternal)
    {
        // Byte for byte through a temporary file that is checked, then renamed over the target.
        PartialKitFile partial (target);
        // The chain runs left to right: the size comparison spares hashing a short copy, and the
        // rename comes only after the digests agree. On failure partial's destructor removes the
        // temporary file and an existing target stays as it was.
        const bool copied = partial.getFile() != juce::File() && kitFile.copyFileTo (partial.getFile())
                            && partial.getFile().getSize() == kitFile.getSize()
                            && FileDigest::ofFile (partial.getFile()) == FileDigest::ofFile (kitFile)
                            && partial.replaceKit();
        if (! copied)
        {
            VANTOR_LOG (1) << "Couldn't save kit";
            return nullptr;
        }
    }
    else
    {
        // The second load fills state again, this time resolving locations. The sounds list for
        // save comes from document, because the loaded state no longer has those references.
        options.convertInternalExternal = true;
        StateLoader second (state, this, options);
        if (! second.restoreState (document.createCopy(), source))
        {
            VANTOR_LOG (1) << "Couldn't load kit with location resolving";
            return nullptr;
        }

        const auto sounds = document.getChildWithName (ids::kit).getChildWithName (ids::sounds);
        if (! sounds.isValid())
            return nullptr;

        if (! copy->save (state, sounds, this, Kit::SaveOptions {}))
        {
            VANTOR_LOG (1) << "Couldn't save kit";
            return nullptr;
        }
    }

    // The recent list records the kit that was copied, not the copy. The copy is returned without
    // being entered in the maps; addKit or a scan of the user folder does that.
    auto recent = PersistentRecentFilesList::createForKits();
    recent->addFile (kitFile);
    recent->save();
    return copy;
}

juce::String KitManager::getKitFileUrl (const std::shared_ptr<Kit>& kit) const
{
    return kit != nullptr ? juce::URL (kit->getFile()).toString (true) : juce::String();
}

juce::String KitManager::getKitRelativeLocation (const std::shared_ptr<Kit>& kit, const juce::String& relativePath) const
{
    return SampleSource::fromKitRelativePath (relativePath, kit).toURLText();
}

namespace
{
// An entry of a kit that is not on this machine: what it names is known only by the stored text.
bool namesAbsentKit (const SampleSource& source)
{
    if (! source.isKitEntry())
        return false;

    const auto kit = source.getKit().lock();
    return kit == nullptr || ! kit->getFile().existsAsFile();
}

// "kit://NAME/sub" becomes "kit://NAME/Samples/sub", the rest of the text as it was.
juce::String insertSamplesFolder (const juce::String& url)
{
    int nameStart = 4;
    while (url[nameStart] == '/')
        ++nameStart;

    const auto nameEnd = url.indexOfChar (nameStart, '/');
    if (nameEnd < 0)
        return url;

    return url.substring (0, nameEnd + 1) + Kit::samplesPrefix + url.substring (nameEnd + 1);
}
} // namespace

juce::String KitManager::normaliseLocation (const juce::String& location, const std::shared_ptr<Kit>& kit) const
{
    auto* library = const_cast<KitManager*> (this);
    const auto source = kit != nullptr ? SampleSource::fromLocationString (location, kit, library)
                                       : SampleSource::fromURL (juce::URL (location), library);

    // Printed, the stand-in for a missing kit would name a temporary file; the stored text keeps
    // naming the kit, so the pad loads once the kit is installed.
    if (namesAbsentKit (source))
        return {};

    return source.toURLText();
}

juce::String KitManager::upgradeLegacyLocation (const juce::String& url) const
{
    const auto source = SampleSource::fromURL (juce::URL (url), const_cast<KitManager*> (this));
    if (! source.isKitEntry() || source.getKit().expired())
        return url;

    if (namesAbsentKit (source) && ! url.startsWith ("kit:///"))
        return insertSamplesFolder (url);

    // Neither path checks for a prefix already present, so a location must be upgraded only once.
    return SampleSource (source.getKit().lock(), juce::String (Kit::samplesPrefix) + source.getEntry()).toURLText();
}
