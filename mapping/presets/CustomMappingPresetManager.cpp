/*
 * Reads, caches, writes and deletes mapping presets kept as one XML file each. getUserPresets
 * scans the folders and passes files whose value is not yet cached to loadPreset, which checks the
 * raw text, parses it and stores a copy of the mapping. savePreset writes a partial file, renames
 * it into place and loads it back, so cache entries come from disk on both paths. The cache key
 * drops folder and extension, so equal base names in the two folders share one entry. deletePreset
 * and findPreset consult only the cache, so a preset must have been loaded before they can find
 * it.
 */
#include "mapping/presets/CustomMappingPresetManager.h"

#include <algorithm>

#include "engine/core/LogLine.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/XmlContentCheck.h"
#include "state/files/ApplicationFolders.h"
#include "platform/search/FolderListing.h"

namespace ids = StateIdentifiers;

namespace
{
const juce::Identifier rootType ("vantorMappingPreset");
const juce::Identifier versionAttribute ("version");
const juce::Identifier nameAttribute ("name");

bool isRegularFile (const juce::File& f)
{
    return f.existsAsFile() && ! f.isSymbolicLink();
}

// "Name (2).ext", "Name (3).ext", ...: the first that does not exist.
juce::File numberedSibling (const juce::File& file)
{
    const auto base = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    for (int n = 2;; ++n)
    {
        // exists also counts folders, so a name taken by a folder is passed over too.
        auto candidate = file.getSiblingFile (base + " (" + juce::String (n) + ")" + extension);
        if (! candidate.exists())
            return candidate;
    }
}
} // namespace

CustomMappingPresetManager::Preset::Preset (juce::ValueTree m, juce::String n, juce::String v, juce::String p, bool ro)
    : mapping (std::move (m)), name (std::move (n)), value (std::move (v)), path (std::move (p)), readOnly (ro)
{
}

CustomMappingPresetManager::CustomMappingPresetManager()
    : CustomMappingPresetManager (getInstallLocationFile (folderName), getAppDataFile (folderName))
{
}

CustomMappingPresetManager::CustomMappingPresetManager (juce::File install, juce::File user)
    : installFolder (std::move (install)), userFolder (std::move (user))
{
}

juce::String CustomMappingPresetManager::getPresetValue (const juce::String& path)
{
    // With '/' as separator, "/p/Warm.vantorMapping" has its separator at 2 and its dot at 7,
    // which gives "user:Warm". A dot in a folder name lies before the separator and is ignored,
    // and a name that starts with its only dot is kept whole.
    const int separator = path.lastIndexOfChar (juce::File::getSeparatorChar());
    const int dot = path.lastIndexOfChar ('.');
    const auto base = dot > separator + 1 ? path.substring (separator + 1, dot) : path.substring (separator + 1);
    return valuePrefix + base;
}

// Scans the raw text so that depth is known before a parser builds the tree. "<a><b/></a>" reaches
// depth 2: it passes with limit 2 and fails with limit 1.
bool CustomMappingPresetManager::nestingWithin (const juce::String& text, int limit)
{
    int depth = 0;
    auto p = text.getCharPointer();

    // Moves p behind the next occurrence of end, or leaves it in place and returns false. The
    // markers are ASCII, so strlen counts characters just as indexOf does.
    const auto skipPast = [&p] (const char* end) {
        const int at = juce::CharacterFunctions::indexOf (p, juce::CharPointer_ASCII (end));
        if (at < 0)
            return false;
        p += at + (int) strlen (end);
        return true;
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        // Comments and CDATA may contain '<' and '>' that are not tags, so they are matched before
        // the general '!' case, which stops at the first '>'. If the end marker is missing, the
        // rest opens no further element and the answer is already known.
        if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
        {
            if (! skipPast ("-->"))
                return true;
            continue;
        }
        if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
        {
            if (! skipPast ("]]>"))
                return true;
            continue;
        }
        if (p[1] == '?' || p[1] == '!' || p[1] == '/')
        {
            if (p[1] == '/')
                --depth;
            if (! skipPast (">"))
                return true;
            continue;
        }

        if (++depth > limit)
            return false;

        // The tag's end, outside quoted attribute values.
        ++p;
        // quote holds the character that opened the value, so a '>' or the other kind of quote
        // inside it does not count. previous tells "/>" from ">", because a self-closing element
        // gives its level back at once.
        juce::juce_wchar quote = 0, previous = 0;
        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                if (previous == '/')
                    --depth;
                break;
            }
            previous = c;
        }
    }
    return true;
}

void CustomMappingPresetManager::loadPreset (const juce::String& path)
{
    const juce::File file (path);
    // The size is tested before the file is read, so an oversized one is never loaded into memory.
    if (! isRegularFile (file) || file.getSize() > maxFileSize)
        return;

    const auto text = file.loadFileAsString();
    if (! nestingWithin (text, maxNestingDepth) || XmlContentCheck::hasInstructionInContent (text.toRawUTF8()))
        return;

    const auto xml = juce::parseXML (text);
    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    // A missing version reads as -1, so it does not pass for version 0.
    if (! tree.hasType (rootType) || (int) tree.getProperty (versionAttribute, -1) != 0)
        return;

    auto mapping = tree.getChildWithName (ids::mapping);
    if (! mapping.isValid())
        return;

    const auto value = getPresetValue (path);
    // The stored "preset" comes from the file name, not from the file's content, so a renamed file
    // carries its new value. Assigning to the cache replaces an earlier entry of the same value.
    auto copy = mapping.createCopy();
    copy.setProperty (ids::preset, value, nullptr);
    cache[value] = Preset (copy, tree.getProperty (nameAttribute).toString(), value, path, ! isInUserFolder (file));
}

bool CustomMappingPresetManager::isInUserFolder (const juce::File& file) const
{
    // Only direct children of the user folder count. With an empty user folder every preset is
    // read-only.
    return userFolder != juce::File() && file.getParentDirectory() == userFolder;
}

std::vector<CustomMappingPresetManager::Preset> CustomMappingPresetManager::getUserPresets()
{
    // The user folder comes twice: files cached by then are not read again.
    for (const auto& folder : { installFolder, userFolder, userFolder })
    {
        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
            continue;
        for (const auto& file : FolderListing::list (folder, { .wildcard = juce::String ("*") + fileExtension }))
        {
            if (! isRegularFile (file))
                continue;
            const auto path = file.getFullPathName();
            // The install folder is scanned first, so its preset keeps the entry when a user file
            // has the same base name. A refused file leaves no entry and is tried again on the
            // next scan.
            if (cache.count (getPresetValue (path)) == 0)
                loadPreset (path);
        }
    }

    // Entries whose file has gone stay in the cache and are only left out here. The returned
    // presets share their mapping trees with the cache, since copying a ValueTree copies a
    // reference.
    std::vector<Preset> presets;
    for (const auto& [value, preset] : cache)
        if (preset.getPath().isNotEmpty() && juce::File (preset.getPath()).existsAsFile())
            presets.push_back (preset);

    std::stable_sort (presets.begin(), presets.end(), [] (const Preset& a, const Preset& b) {
        return a.getName().compareNatural (b.getName(), false) < 0;
    });
    return presets;
}

juce::String CustomMappingPresetManager::createPresetText (const juce::ValueTree& mapping, const juce::String& name)
{
    juce::ValueTree root (rootType);
    root.setProperty (versionAttribute, 0, nullptr);
    root.setProperty (nameAttribute, name, nullptr);
    if (mapping.isValid())
    {
        // A tree node has only one parent, so a copy is attached and the caller's mapping stays
        // untouched.
        auto copy = mapping.createCopy();
        copy.removeProperty (ids::preset, nullptr);
        root.appendChild (copy, nullptr);
    }

    const auto xml = root.createXml();
    return xml->toString();
}

juce::String CustomMappingPresetManager::savePreset (const juce::ValueTree& mapping, const juce::String& name)
{
    if (! userFolder.isDirectory() && ! userFolder.createDirectory().wasOk())
    {
        VANTOR_LOG (1) << "Cannot create" << userFolder.getFullPathName();
        return {};
    }

    auto file = userFolder.getChildFile (juce::File::createLegalFileName (name) + fileExtension);

    // A file there that was never listed is read first, so it is not mistaken for a new name.
    auto value = getPresetValue (file.getFullPathName());
    if (cache.count (value) == 0 && file.exists())
        loadPreset (file.getFullPathName());

    const auto cached = cache.find (value);
    // Different display names can lead to one file name, because illegal characters are dropped:
    // with "AB" cached, saving "A:B" also arrives at "AB" and goes to "AB (2)" instead. The same
    // name in the user folder is overwritten in place.
    const bool otherPreset = cached != cache.end() && cached->second.getName() != name;
    // A file here that is no preset of ours is never overwritten.
    const bool foreignFile = file.exists() && (cached == cache.end() || ! isInUserFolder (juce::File (cached->second.getPath())));
    if (otherPreset || foreignFile)
        file = numberedSibling (file);

    // The partial file lies in the same folder so that it can be renamed into place, and its
    // ending keeps it out of the preset listing. A fresh name matters because FileOutputStream
    // appends to an existing file.
    const auto partial = file.getSiblingFile ("." + file.getFileName() + ".partial").getNonexistentSibling (false);
    bool written = false;
    {
        juce::FileOutputStream out (partial, 16384);
        if (out.openedOk())
        {
            out.writeText (createPresetText (mapping, name), false, false, nullptr);
            // Flushing first makes a failed write of buffered data show in the status. The
            // enclosing block closes the stream before the rename.
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    if (! written || ! partial.replaceFileIn (file))
    {
        partial.deleteFile();
        VANTOR_LOG (1) << "Cannot write" << file.getFullPathName();
        return {};
    }

    loadPreset (file.getFullPathName());
    // The value is derived again because file may have become a numbered sibling.
    return getPresetValue (file.getFullPathName());
}

void CustomMappingPresetManager::deletePreset (const juce::String& value)
{
    if (! value.startsWith (valuePrefix))
        return;
    const auto found = cache.find (value);
    if (found == cache.end() || found->second.isReadOnly())
        return;
    // The cache entry stays; getUserPresets drops it from the list because its file no longer
    // exists.
    juce::File (found->second.getPath()).deleteFile();
}

CustomMappingPresetManager::Preset CustomMappingPresetManager::findPreset (const juce::String& value) const
{
    const auto found = cache.find (value);
    return found != cache.end() ? found->second : Preset();
}
