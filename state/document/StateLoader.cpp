/*
 * Reads a state document from a stream, brings it to the current layout and copies it into a live
 * target tree. Control runs from readDocument, which refuses unsuitable text before parsing, to
 * restoreState, which checks the version, applies one upgrade step per older version, has
 * StateDeserialiser build the live layout, and then fills the target through copySounds,
 * copyMappings and the list and attribute helpers. Checks that can refuse a document run before
 * the first write to the target, so a refusal leaves it as it was. Edits pass no undo manager, so
 * a load can't be undone step by step.
 */
#include "state/document/StateLoader.h"

#include <array>
#include <cstring>
#include <limits>
#include <set>

#include "engine/core/LogLine.h"
#include "mapping/BuiltInMappings.h"
#include "platform/text/Utf8Text.h"
#include "state/document/DocumentNumbers.h"
#include "state/document/LoadStatus.h"
#include "state/document/StateDeserialiser.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateLocationResolver.h"
#include "state/document/StateSerialiser.h"
#include "state/document/XmlContentCheck.h"

namespace ids = StateIdentifiers;

namespace
{
// Gives an element of an older document its current type: a new last child with the same
// properties and children replaces it.
void renameChild (juce::ValueTree parent, const juce::Identifier& from, const juce::Identifier& to)
{
    const auto old = parent.getChildWithName (from);
    if (! old.isValid())
        return;
    // A ValueTree's type is fixed at construction, so a rename needs a new node. Handles to the
    // old child refer to a detached node afterwards; fetch the child again under its new name.
    juce::ValueTree renamed (to);
    renamed.copyPropertiesAndChildrenFrom (old, nullptr);
    parent.appendChild (renamed, nullptr);
    parent.removeChild (old, nullptr);
}

const juce::String newerVersionOpening ("The project you are trying to open was created with a newer version: ");
// Used for a tree with the wrong root type or without content, while invalidFormat covers a stream
// that readDocument already refused. Both go out with code 2; code 3 is for version problems.
const juce::String notRecognised ("The file you tried to load was not recognized.");
const juce::String invalidFormat ("Invalid project format");

// The returned handle shares its node with the parent, so edits made through it land in the
// parent's tree. When several children have the type, the first is used.
juce::ValueTree getOrAppendChild (juce::ValueTree& parent, const juce::Identifier& type)
{
    auto child = parent.getChildWithName (type);
    if (! child.isValid())
    {
        child = juce::ValueTree (type);
        parent.appendChild (child, nullptr);
    }
    return child;
}

void appendCopiesOfChildren (juce::ValueTree& target, const juce::ValueTree& source)
{
    // A node can have only one parent, so copies are appended and the source keeps its children.
    // An invalid source has no children and adds nothing.
    for (const auto& child : source)
        target.appendChild (child.createCopy(), nullptr);
}

// Every attribute of target that source lacks is removed, then every attribute of source is set.
void makeAttributesEqual (juce::ValueTree& target, const juce::ValueTree& source)
{
    // Runs backwards because a removal shifts the later indices. Going name by name instead of
    // clearing everything first means a property held by both trees is never absent in between. An
    // invalid source has no properties, so the target then loses all of its own.
    for (int i = target.getNumProperties(); --i >= 0;)
    {
        const auto name = target.getPropertyName (i);
        if (! source.hasProperty (name))
            target.removeProperty (name, nullptr);
    }

    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i);
        target.setProperty (name, source.getProperty (name), nullptr);
    }
}

// The list children ("auxiliaryPadMap", "importHistory"): the target takes the restored list, or an empty one.
void copyList (juce::ValueTree& target, const juce::ValueTree& restored, const juce::Identifier& type)
{
    auto list = getOrAppendChild (target, type);
    list.removeAllChildren (nullptr);

    const auto source = restored.getChildWithName (type);
    if (source.isValid())
    {
        makeAttributesEqual (list, source);
        list.removeAllChildren (nullptr);
        appendCopiesOfChildren (list, source);
    }
}

// Splits at ":", where a ":" inside double quotes does not split.
juce::StringArray splitParameterId (const juce::String& id)
{
    juce::StringArray tokens;
    tokens.addTokens (id, ":", "\"");
    return tokens;
}

// True when elements nest deeper than the limit. The parser and every tree walk recurse once per level,
// so a crafted document of a few kilobytes could otherwise exhaust the stack.
bool nestsDeeperThan (const char* text, int limit)
{
    // Counts the elements open at the current position. With a limit of 2, "<a><b><c>" returns
    // true at the third tag, while "<a><b/><b/></a>" never gets beyond 1.
    int depth = 0;

    for (auto* c = text; *c != 0; ++c)
    {
        if (*c != '<')
            continue;

        // Leaves c on the last character of the end mark, because the loop's own ++c then steps
        // past it. If the mark is missing, c stops on the last character of the text, so the loop
        // ends at the terminator and doesn't run beyond it.
        auto skipPast = [&c] (const char* end)
        {
            const auto* found = std::strstr (c, end);
            c = found != nullptr ? found + std::strlen (end) - 1 : c + std::strlen (c) - 1;
        };

        // The order of these tests matters: comments and CDATA also begin with "<!", and may
        // contain ">" or "<" that the general "<!" case would take for markup.
        if (std::strncmp (c, "<!--", 4) == 0)
            skipPast ("-->");
        else if (std::strncmp (c, "<![CDATA[", 9) == 0)
            skipPast ("]]>");
        else if (c[1] == '?' || c[1] == '!')
            skipPast (">");
        else if (c[1] == '/')
        {
            --depth;
            skipPast (">");
        }
        else
        {
            // A ">" inside a quoted attribute value doesn't end the tag, so the scan remembers
            // which quote is open and only the same character closes it.
            char quote = 0;
            const auto* end = c + 1;
            for (; *end != 0; ++end)
            {
                if (quote != 0)
                    quote = (*end == quote) ? 0 : quote;
                else if (*end == '"' || *end == '\'')
                    quote = *end;
                else if (*end == '>')
                    break;
            }

            if (*end == 0)
                return false; // unterminated: the parser refuses it

            // A self-closing tag ends in "/>" and opens no level, so the short-circuit leaves
            // depth unchanged for it.
            if (end[-1] != '/' && ++depth > limit)
                return true;

            c = end;
        }
    }

    return false;
}

// Numbers of a restored sound that are not whole numbers read as absent, so their defaults apply.
void removeUnreadableWholeNumbers (juce::ValueTree& sound)
{
    // The range is that of int, so a fileSize of 3000000000 is removed as well instead of wrapping
    // to a negative number when read.
    for (const auto& property : { ids::sampleStart, ids::sampleEnd, ids::fileSize })
        if (sound.hasProperty (property)
            && ! DocumentNumbers::asWhole (sound.getProperty (property), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
            sound.removeProperty (property, nullptr);
}

// Group items name pads; one that names none is dropped, as one naming pad 16 would be.
void removeItemsNamingNoPad (juce::ValueTree list, const juce::Identifier& property, int last = 15)
{
    // Runs backwards so that a removal doesn't shift items still to be visited. Callers may pass
    // the result of getChildWithName unchecked, since an invalid list has no children.
    for (int i = list.getNumChildren(); --i >= 0;)
        if (! DocumentNumbers::asWhole (list.getChild (i).getProperty (property), 0, last))
            list.removeChild (i, nullptr);
}

// A parameter value that is no finite number goes, so the parameter takes its default; of several
// values for one parameter the first counts, as the parameter state reads it.
juce::ValueTree withUsableValues (juce::ValueTree parameters)
{
    // Holds the ids whose value was kept. An unusable value is rejected before its id is inserted,
    // so it doesn't block a later good one: "3:volume" with "abc" and then 0.5 keeps 0.5, while
    // 0.8 and then 0.2 keeps 0.8. The index advances only past kept nodes, because a removal moves
    // the next node into its place.
    std::set<juce::String> seen;
    for (int i = 0; i < parameters.getNumChildren();)
    {
        const auto node = parameters.getChild (i);
        if (node.hasType (ids::PARAM)
            && (! DocumentNumbers::asFinite (node.getProperty (ids::value)) || ! seen.insert (node.getProperty (ids::id).toString()).second))
            parameters.removeChild (i, nullptr);
        else
            ++i;
    }
    return parameters;
}

// The kit entry's URL: the kit file's URL with the "kit:" scheme, "/", and the escaped entry path.
juce::String makeKitEntryLocation (const juce::String& kitFileUrl, const juce::String& entryPath)
{
    // Dropping five characters removes "file:", and a URL with another scheme stays as it is.
    // Escaping also turns the separators into "%2F", which the replacement undoes, so
    // "samples/kick 1.wav" becomes "samples/kick%201.wav".
    auto kitUrl = kitFileUrl.startsWith ("file:") ? "kit:" + kitFileUrl.substring (5) : kitFileUrl;
    return kitUrl + "/" + juce::URL::addEscapeChars (entryPath, false).replace ("%2F", "/");
}
} // namespace

// The resolver is a plain pointer that may be null: without one, locations are neither converted
// nor normalised. When given, it must outlive the loader's use of it.
StateLoader::StateLoader (juce::ValueTree targetTree, StateLocationResolver* locationResolver, Options loaderOptions)
    : target (std::move (targetTree)), resolver (locationResolver), options (loaderOptions)
{
    // The position is the version a step starts from: entry 2 turns version 2 into version 3.
    // restoreState indexes this list with the document's version, so a new step belongs at the
    // end. The lambdas capture this and so stay tied to this very object.
    upgradeSteps = { [this] (const juce::ValueTree& t) { return upgradeFromVersion0 (t); },
                     [this] (const juce::ValueTree& t) { return upgradeFromVersion1 (t); },
                     [this] (const juce::ValueTree& t) { return upgradeFromVersion2 (t); },
                     [this] (const juce::ValueTree& t) { return upgradeFromVersion3 (t); },
                     [this] (const juce::ValueTree& t) { return upgradeFromVersion4 (t); } };
}

// The status is optional. Set it before restoreState, which resets it at the start and has it
// check the pads at the end.
void StateLoader::setLoadStatus (std::shared_ptr<LoadStatus> status)
{
    loadStatus = std::move (status);
}

// Returns false so that a caller can store the error and leave in one statement.
bool StateLoader::refuse (int code, const juce::String& message)
{
    error = LoadError (code, message);
    return false;
}

// Calls itself once per nesting level, so the depth must be bounded beforehand, as readDocument
// does. Text between elements is dropped, and attributes arrive as strings, which is why numbers
// are checked again when they are copied to the target.
juce::ValueTree StateLoader::treeFromXml (const juce::XmlElement& xml)
{
    juce::ValueTree tree (xml.getTagName());

    for (int i = 0; i < xml.getNumAttributes(); ++i)
        tree.setProperty (xml.getAttributeName (i), xml.getAttributeValue (i), nullptr);

    for (const auto* child : xml.getChildIterator())
        if (! child->isTextElement())
            tree.appendChild (treeFromXml (*child), nullptr);

    return tree;
}

// Returns an invalid tree on refusal and gives the reason through refusal, which may be null. The
// size, encoding and nesting checks come before the parser because it would otherwise have to
// process the very input they exclude.
juce::ValueTree StateLoader::readDocument (juce::InputStream& stream, DocumentRefusal* refusal)
{
    auto refuseWith = [refusal] (DocumentRefusal reason)
    {
        if (refusal != nullptr)
            *refusal = reason;
        return juce::ValueTree();
    };

    // Kit manifests and clipboard fragments come from outside: a document is a few kilobytes per pad,
    // so anything near this size is refused before it is read into memory and parsed.
    juce::MemoryBlock bytes;
    const auto remaining = stream.getNumBytesRemaining();
    // A stream of unknown length reports a negative number and passes this test. Reading one byte
    // more than the limit lets the second check tell a document of exactly the permitted size from
    // a longer one.
    if (remaining <= maxDocumentBytes)
        stream.readIntoMemoryBlock (bytes, (ssize_t) (maxDocumentBytes + 1));

    if (remaining > maxDocumentBytes || (juce::int64) bytes.getSize() > maxDocumentBytes)
        return refuseWith (DocumentRefusal::tooLarge);

    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());

    // Malformed UTF-8 is no XML, and the framework's strings would misread it.
    if (! Utf8Text::isValid (text))
        return refuseWith (DocumentRefusal::notXml);

    // The program never writes a document type declaration; one in a document only serves entity expansion.
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return refuseWith (DocumentRefusal::documentType);

    if (nestsDeeperThan (text.toRawUTF8(), maxDocumentDepth))
        return refuseWith (DocumentRefusal::tooDeep);

    if (XmlContentCheck::hasInstructionInContent (text.toRawUTF8()))
        return refuseWith (DocumentRefusal::instructionInContent);

    juce::XmlDocument parser (text);
    const auto xml = parser.getDocumentElement();
    if (xml == nullptr)
        return refuseWith (DocumentRefusal::notXml);

    if (refusal != nullptr)
        *refusal = DocumentRefusal::none;

    return treeFromXml (*xml);
}

// Every refusal by readDocument ends in the same code and message for the user; only the log tells
// the reasons apart.
bool StateLoader::restoreState (juce::InputStream& stream, std::shared_ptr<Kit> kit)
{
    auto refusal = DocumentRefusal::none;
    auto document = readDocument (stream, &refusal);

    switch (refusal)
    {
        case DocumentRefusal::none:         return restoreState (document, std::move (kit));
        case DocumentRefusal::tooLarge:     VANTOR_LOG (2) << "state document too large"; break;
        case DocumentRefusal::documentType: VANTOR_LOG (2) << "state document has a document type declaration"; break;
        case DocumentRefusal::tooDeep:      VANTOR_LOG (2) << "state document nests too deeply"; break;
        case DocumentRefusal::notXml:       VANTOR_LOG (2) << "state is no valid xml document"; break;
        case DocumentRefusal::instructionInContent: VANTOR_LOG (2) << "state document has an instruction inside its elements"; break;
    }

    return refuse (2, invalidFormat);
}

// Must run on the message thread. The order is fixed: check and upgrade, deserialise, then write
// to the target. A kit may be null, in which case kit paths are not turned into locations.
bool StateLoader::restoreState (const juce::ValueTree& tree, std::shared_ptr<Kit> kit)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto restored = tree;
    documentSounds = {};

    if (loadStatus != nullptr)
        loadStatus->reset();

    // Without this option the tree is taken to be in the live layout already: it gets no version
    // check, no upgrade and no deserialising, and the version member keeps its earlier value.
    if (options.checkRoot)
    {
        if (! restored.isValid() || ! (restored.hasType (ids::vantor) || restored.hasType (ids::Vantor)))
        {
            VANTOR_LOG (2) << "invalid root or root type";
            return refuse (2, notRecognised);
        }

        const auto creator = restored.getProperty (ids::creator).toString();
        const int major = restored.getProperty (ids::version, 0);
        // A higher major version is refused, while a higher minor one loads with a warning: 6.0
        // stops here, 5.2 continues with code 0, and 5.1 passes without a message.
        if (major > 5)
        {
            VANTOR_LOG (2) << "Invalid file type or version" << restored.getType().toString() << major;
            return refuse (3, newerVersionOpening + creator + ". Yours is " + StateSerialiser::programVersionText + ".");
        }

        const int minor = restored.getProperty (ids::minorVersion, 0);
        if (major == 5 && minor > 1)
        {
            VANTOR_LOG (2) << "Minor version difference";
            error = LoadError (0, newerVersionOpening + creator + ". Some features won't be available.");
            error.markAsWarning();
        }

        // Stores the version as the document stated it. The upgrades below change the tree to 5,
        // but copySounds still needs to know how old the document was.
        version = { major, minor };

        // Set only for documents that arrive in version 5, from the first of state, kit and
        // fragment that is present. For older ones it stays empty, as cleared above.
        if (major == 5)
            for (const auto& type : { ids::state, ids::kit, ids::fragment })
                if (const auto content = restored.getChildWithName (type); content.isValid())
                {
                    documentSounds = content.getChildWithName (ids::sounds);
                    break;
                }

        // Each step must raise the version by one or the loop would not end; a version 2 document
        // passes steps 2, 3 and 4. The default here is -1, not 0 as above, so a root without a
        // version attribute is refused instead of being upgraded as version 0.
        for (int from = restored.getProperty (ids::version, -1); from != 5; from = restored.getProperty (ids::version, -1))
        {
            if (from < 0 || from > 4)
                return refuse (3, "The project you are trying to open was created with an unrecognized version ("
                                      + creator + "). " + "Yours is " + StateSerialiser::programVersionText + ".");

            restored = upgradeSteps[(size_t) from] (restored);
        }

        restored = StateDeserialiser (restored).deserialise();
    }

    // A document without content would empty every pad, map and record of the target: refuse it.
    if (! restored.isValid())
    {
        VANTOR_LOG (2) << "document holds no state";
        return refuse (2, notRecognised);
    }

    // Only a full state carries the identity of an instance; kits and fragments never change it.
    if (restored.hasType (ids::state) && restored.hasProperty (ids::instanceId))
        target.setProperty (ids::instanceId, restored.getProperty (ids::instanceId), nullptr);

    // The parameters node is replaced, not refilled, so a handle to the earlier node no longer
    // belongs to the target. The node is appended even when the document has none, empty in that
    // case.
    target.removeChild (target.getChildWithName (ids::parameters), nullptr);
    const auto parameters = restored.getChildWithName (ids::parameters);
    target.appendChild (parameters.isValid() ? withUsableValues (parameters.createCopy()) : juce::ValueTree (ids::parameters), nullptr);

    copySounds (restored, kit);
    copyMappings (restored);
    copyList (target, restored, ids::auxiliaryPadMap);
    // Two passes, because an entry needs both a pad from 0 to 15 and an auxiliary slot from 0 to
    // 3; failing either one removes it.
    removeItemsNamingNoPad (target.getChildWithName (ids::auxiliaryPadMap), ids::slot);
    removeItemsNamingNoPad (target.getChildWithName (ids::auxiliaryPadMap), ids::auxiliaryPadSlot, 3);

    // Only the attributes of these three records are carried over, not their children. A record
    // missing from the document yields an invalid source, which clears the target's attributes, so
    // nothing from the previous state lingers.
    for (const auto& type : { ids::kit, ids::meta, ids::viewState })
    {
        auto record = getOrAppendChild (target, type);
        auto source = restored.getChildWithName (type).createCopy();

        if (type == ids::viewState)
        {
            // The unusable attribute is taken out of the copy before the records are made equal,
            // so the target loses its old value too and the property is absent.
            if (source.hasProperty (ids::selectedSlot) && ! DocumentNumbers::asWhole (source.getProperty (ids::selectedSlot), 0, 15))
                source.removeProperty (ids::selectedSlot, nullptr);
            if (source.hasProperty (ids::auxGridSplitRatio) && ! DocumentNumbers::asFinite (source.getProperty (ids::auxGridSplitRatio)))
                source.removeProperty (ids::auxGridSplitRatio, nullptr);
        }

        makeAttributesEqual (record, source);
    }

    copyList (target, restored, ids::importHistory);

    // Comes last, when the target already holds the new sounds.
    if (loadStatus != nullptr)
        loadStatus->checkPadsLoaded();

    return true;
}

// Replaces all sounds of the target, in document order and not sorted by slot. The first sound for
// a pad wins, and the others are only counted for the log.
void StateLoader::copySounds (const juce::ValueTree& restored, const std::shared_ptr<Kit>& kit)
{
    auto targetSounds = getOrAppendChild (target, ids::sounds);
    targetSounds.removeAllChildren (nullptr);

    // Uses the version from before the upgrades. Sounds of such a document that have no
    // shapeCompatibility of their own are marked "5.0" below; a stored value is left alone.
    const bool olderThanCurrent = version.major > 0 && version < StateVersion::current();
    const auto restoredSounds = restored.getChildWithName (ids::sounds);
    std::array<bool, 16> taken {};
    int duplicates = 0;

    for (const auto& stored : restoredSounds)
    {
        if (! stored.hasType (ids::sound))
            continue;

        // One sound per pad: a slot that is no whole pad number, or a pad already taken, drops the sound.
        const auto slot = DocumentNumbers::asWhole (stored.getProperty (ids::slot), 0, 15);
        if (! slot.has_value())
            continue;
        if (taken[(size_t) *slot])
        {
            ++duplicates;
            continue;
        }
        taken[(size_t) *slot] = true;

        // A copy is needed because the edits below must not reach the restored tree, and because a
        // node can't have two parents.
        auto sound = stored.createCopy();
        removeUnreadableWholeNumbers (sound);
        removeItemsNamingNoPad (sound.getChildWithName (ids::triggerGroup), ids::index);
        removeItemsNamingNoPad (sound.getChildWithName (ids::chokeGroup), ids::index);

        if (olderThanCurrent && ! sound.hasProperty (ids::shapeCompatibility))
            sound.setProperty (ids::shapeCompatibility, "5.0", nullptr);

        // When a sound has both paths, external wins, since it is written second. With neither,
        // the stored location stays.
        if (options.convertInternalExternal && kit != nullptr && resolver != nullptr)
        {
            const auto internal = sound.getProperty (ids::internal).toString();
            const auto external = sound.getProperty (ids::external).toString();

            if (internal.isNotEmpty())
                sound.setProperty (ids::location, makeKitEntryLocation (resolver->getKitFileUrl (kit), internal), nullptr);
            if (external.isNotEmpty())
                sound.setProperty (ids::location, resolver->getKitRelativeLocation (kit, external), nullptr);
        }

        // Removed whether or not a conversion took place, so the target describes a sample only by
        // its location.
        sound.removeProperty (ids::external, nullptr);
        sound.removeProperty (ids::internal, nullptr);

        if (resolver != nullptr && sound.hasProperty (ids::location))
        {
            // A reference this machine cannot resolve (a kit that is not here, an unknown scheme) is kept
            // as stored: emptied, the pad could never be found again and the next save would lose it.
            const auto stored = sound.getProperty (ids::location).toString();
            // Here stored is the location text and hides the loop's sound node of the same name.
            const auto normalised = resolver->normaliseLocation (stored, kit);
            if (normalised.isNotEmpty() || stored.isEmpty())
                sound.setProperty (ids::location, normalised, nullptr);
        }

        targetSounds.appendChild (sound, nullptr);
    }

    if (duplicates > 0)
        VANTOR_LOG (2) << "sounds for a pad that already has one dropped:" << duplicates;

    // Removing the children above left the attributes of the sounds node alone, so without this
    // option the target keeps its own multiOut. With it, a document that lacks the attribute sets
    // it to false. The cast stores a real bool instead of the document's text.
    if (options.restoreMultiOut)
        targetSounds.setProperty (ids::multiOut, (bool) restoredSounds.getProperty (ids::multiOut, false), nullptr);
}

void StateLoader::copyMappings (const juce::ValueTree& restored)
{
    const auto generalMidi = restored.getChildWithName (ids::generalMidiMapping);

    // Without the option the target ends up with no general MIDI mapping of its own; the
    // document's one can still fill the active mapping below.
    if (options.restoreGeneralMidiMapping)
    {
        auto targetGeneralMidi = getOrAppendChild (target, ids::generalMidiMapping);
        targetGeneralMidi.removeAllChildren (nullptr);
        appendCopiesOfChildren (targetGeneralMidi, generalMidi);
    }
    else
    {
        target.removeChild (target.getChildWithName (ids::generalMidiMapping), nullptr);
    }

    auto mapping = getOrAppendChild (target, ids::mapping);

    // Either the document's mapping replaces the target's with attributes and children, or the
    // target's own stays. The exception is a target set to the general MIDI preset: its entries
    // follow the document's.
    if (options.restoreMapping)
    {
        const auto restoredMapping = restored.getChildWithName (ids::mapping);
        makeAttributesEqual (mapping, restoredMapping);
        mapping.removeAllChildren (nullptr);
        appendCopiesOfChildren (mapping, restoredMapping);
    }
    else if (mapping.getProperty (ids::preset).toString() == ids::generalMidiMapping.toString())
    {
        if (generalMidi.isValid())
        {
            mapping.removeAllChildren (nullptr);
            appendCopiesOfChildren (mapping, generalMidi);
        }
        else
        {
            // The document offers nothing to follow, so the entries stay and only the preset name
            // goes, as they no longer stand for that preset.
            mapping.removeProperty (ids::preset, nullptr);
        }
    }
}

// Takes root by value, yet the handle shares the caller's node, so the change is seen there. A
// call with 2 appends a conversion entry for version 2 and sets the root's version to 3.
void StateLoader::recordConversion (int fromVersion, juce::ValueTree root)
{
    auto history = getOrAppendChild (root, ids::importHistory);
    history.appendChild (juce::ValueTree (ids::conversion, { { ids::version, fromVersion } }), nullptr);
    root.setProperty (ids::version, fromVersion + 1, nullptr);
}

juce::ValueTree StateLoader::upgradeFromVersion0 (const juce::ValueTree& document) const
{
    auto root = document.createCopy();

    // Pads were keyed by MIDI note, the first pad on note 36.
    auto sounds = getOrAppendChild (root, ids::sounds);
    for (auto sound : sounds)
    {
        if (! sound.hasType (ids::sound))
            continue;

        // Note 38 becomes slot 2. A sound without a note gets -36, which copySounds later drops as
        // no pad number.
        const int slot = (int) sound.getProperty (ids::note, 0) - 36;
        sound.removeProperty (ids::note, nullptr);
        sound.setProperty (ids::slot, slot, nullptr);

        const auto sampled = sound.getChildWithName (ids::sampled);
        if (sampled.isValid())
        {
            sound.setProperty (ids::url, sampled.getProperty (ids::url), nullptr);
            sound.removeChild (sampled, nullptr);
        }
    }

    auto parameters = root.getChildWithName (ids::VantorParams);
    const auto oldViewState = parameters.getChildWithName (ids::ViewState);
    if (oldViewState.isValid())
    {
        // The view state moves from the parameter list to the root, where the version 3 step looks
        // for it; that step deletes the list as a whole. The selected note is shifted like the
        // sounds, so 40 becomes 4.
        const int note = oldViewState.getProperty (ids::selectedSlot, 0);
        parameters.removeChild (oldViewState, nullptr);
        getOrAppendChild (root, ids::ViewState).setProperty (ids::selectedSlot, note - 36, nullptr);
    }

    // Collected first and removed after the loop, because removing children while iterating over
    // them would disturb the iteration.
    juce::Array<juce::ValueTree> rangeParameters;
    for (auto parameter : parameters)
    {
        const auto tokens = splitParameterId (parameter.getProperty (ids::id).toString());
        if (tokens.size() != 2)
            continue;

        // "36:volume" becomes "0:volume". Ids that don't have exactly two parts are left
        // unchanged.
        parameter.setProperty (ids::id, juce::String (tokens[0].getIntValue() - 36) + ":" + tokens[1], nullptr);
        if (tokens[1] == ids::sampleStart.toString() || tokens[1] == ids::sampleEnd.toString())
            rangeParameters.add (parameter);
    }

    for (const auto& parameter : rangeParameters)
        parameters.removeChild (parameter, nullptr);

    auto history = getOrAppendChild (root, ids::importHistory);
    // Writes into an existing conversion entry if there is one and appends one otherwise, unlike
    // recordConversion, which always appends.
    getOrAppendChild (history, ids::conversion).setProperty (ids::version, 0, nullptr);
    root.setProperty (ids::version, 1, nullptr);
    return root;
}

juce::ValueTree StateLoader::upgradeFromVersion1 (const juce::ValueTree& document) const
{
    auto root = document.createCopy();
    root.appendChild (makeChromaticMapping(), nullptr);
    recordConversion (1, root);
    return root;
}

juce::ValueTree StateLoader::upgradeFromVersion2 (const juce::ValueTree& document) const
{
    // Ids have the form "4:reserved1"; matching the end including the colon finds this parameter
    // for every pad.
    auto root = document.createCopy();

    // The tone parameter changed meaning; its old values are reset to neutral.
    for (auto parameter : root.getChildWithName (ids::VantorParams))
        if (parameter.getProperty (ids::id).toString().endsWith (":" + ids::reserved1.toString()))
            parameter.setProperty (ids::value, 0.5, nullptr);

    recordConversion (2, root);
    return root;
}

// Moves the flat parameters into their sounds, renames older elements and finally wraps the
// content in a "state" element below a new "vantor" root.
juce::ValueTree StateLoader::upgradeFromVersion3 (const juce::ValueTree& document) const
{
    auto root = document.createCopy();
    // Runs before the wrapping so that the history entry moves into the state with the rest. The
    // version it sets on the old root is removed again below, and the wrapper gets its own.
    recordConversion (3, root);

    auto sounds = root.getChildWithName (ids::sounds);
    // Without sounds the root goes back marked as version 4 but not wrapped in a "state" element.
    if (! sounds.isValid())
        return root;

    // Read from the untouched document while the nodes are written into the sounds of the copy.
    // The flat list is then deleted from the copy, so each value has one home; StateDeserialiser
    // makes the list flat again for the live layout.
    const auto flatParameters = document.getChildWithName (ids::VantorParams);
    if (flatParameters.isValid())
    {
        StateSerialiser::writeParameterNodes (flatParameters, sounds, nullptr);
        root.removeChild (root.getChildWithName (ids::VantorParams), nullptr);
    }

    renameChild (root, ids::ViewState, ids::viewState);

    for (auto sound : sounds)
    {
        const auto url = sound.getProperty (ids::url).toString();
        // Without a resolver the old address is kept as the location unchanged, so the reference
        // to the sample isn't lost.
        sound.setProperty (ids::location, resolver != nullptr ? resolver->upgradeLegacyLocation (url) : url, nullptr);
        sound.removeProperty (ids::url, nullptr);
        sound.removeProperty (ids::module, nullptr);
        sound.removeProperty (ids::color, nullptr);

        renameChild (sound, ids::killGroup, ids::chokeGroup);
    }

    renameChild (root, ids::gmMapping, ids::generalMidiMapping);

    juce::ValueTree wrapped (ids::vantor);
    wrapped.setProperty (ids::version, 4, nullptr);
    if (root.hasProperty (ids::creator))
        wrapped.setProperty (ids::creator, root.getProperty (ids::creator), nullptr);

    // Version and creator belong to the wrapper alone. They have to go before the copy below, or
    // the state element would carry them too.
    root.removeProperty (ids::version, nullptr);
    root.removeProperty (ids::creator, nullptr);

    juce::ValueTree state (ids::state);
    state.copyPropertiesAndChildrenFrom (root, nullptr);
    wrapped.appendChild (state, nullptr);
    return wrapped;
}

juce::ValueTree StateLoader::upgradeFromVersion4 (const juce::ValueTree& document) const
{
    auto root = document.createCopy();
    recordConversion (4, root);

    // A full state is preferred, then a kit manifest. With neither, content is invalid and the
    // steps below do nothing.
    auto content = root.getChildWithName (ids::state);
    if (! content.isValid())
        content = root.getChildWithName (ids::kit);

    // Every pad now chokes its own previous voice, as pads did before groups were stored.
    for (auto sound : content.getChildWithName (ids::sounds))
    {
        const int slot = sound.getProperty (ids::slot, -1);
        if (slot == -1)
        {
            // One broken sound must not cost the whole document; the loader drops it later.
            VANTOR_LOG (2) << "sound without slot skipped";
            continue;
        }

        // A sound on slot 5 gets an item with index 5 in its own choke group, added to whatever
        // the group already lists.
        getOrAppendChild (sound, ids::chokeGroup).appendChild (juce::ValueTree (ids::item, { { ids::index, slot } }), nullptr);
    }

    // Applies to a full state only, where "kit" is a record inside the content. In a manifest the
    // "kit" element is the content itself.
    if (content.hasType (ids::state) && content.getChildWithName (ids::kit).isValid())
        content.getChildWithName (ids::kit).setProperty (ids::modified, true, nullptr);

    return root;
}
