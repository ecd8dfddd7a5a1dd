#pragma once

#include <array>
#include <functional>
#include <memory>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/core/Object.h"
#include "state/document/LoadError.h"
#include "state/document/StateVersion.h"

class Kit;
class LoadStatus;
class StateLocationResolver;

// Puts a state document, or a state tree already in the live layout, into a target state tree:
// checks the root and the version, upgrades older versions, reads the document layout back and copies
// the parts the options allow into the target, in place and step by step. Message thread only.
class StateLoader : public Object
{
public:
    struct Options
    {
        bool restoreMultiOut = true;
        bool restoreMapping = true;
        bool restoreGeneralMidiMapping = true;
        bool checkRoot = true;
        bool convertInternalExternal = true;
    };

    // resolver turns restored sample references into location URLs; null leaves "location" as stored.
    StateLoader (juce::ValueTree target, StateLocationResolver* resolver, Options options);

    juce::String getTypeName() const override { return "StateLoader"; }

    void setLoadStatus (std::shared_ptr<LoadStatus> status);

    // Parses the stream as an XML state document and restores it. False when refused (code 2 or 3).
    bool restoreState (juce::InputStream& stream, std::shared_ptr<Kit> kit);
    bool restoreState (const juce::ValueTree& tree, std::shared_ptr<Kit> kit);

    LoadError getStatus() const { return error; }
    StateVersion getVersion() const { return version; }
    // The "sounds" element of the last document restored, as it was read: each sound keeps its
    // "parameters" with the settings written beside the values. Invalid for a tree given in the
    // live layout and for a document of an older version.
    juce::ValueTree getDocumentSounds() const { return documentSounds; }

    // Upgrade steps, each taking a document of its version to the next one.
    static void recordConversion (int fromVersion, juce::ValueTree root);
    juce::ValueTree upgradeFromVersion0 (const juce::ValueTree& document) const;
    juce::ValueTree upgradeFromVersion1 (const juce::ValueTree& document) const;
    juce::ValueTree upgradeFromVersion2 (const juce::ValueTree& document) const;
    juce::ValueTree upgradeFromVersion3 (const juce::ValueTree& document) const;
    juce::ValueTree upgradeFromVersion4 (const juce::ValueTree& document) const;

    // The XML as a tree in which every attribute is a string property.
    static juce::ValueTree treeFromXml (const juce::XmlElement& xml);

    // Reads an XML document from outside (kit manifest, clipboard fragment, host state) as a tree,
    // refusing before parsing what is too large, declares a document type, nests too deeply or holds an
    // instruction inside its elements (which the parser never finishes).
    enum class DocumentRefusal { none, tooLarge, documentType, tooDeep, notXml, instructionInContent };
    static juce::ValueTree readDocument (juce::InputStream& stream, DocumentRefusal* refusal = nullptr);

    // Documents above this size are refused before they are parsed.
    static constexpr juce::int64 maxDocumentBytes = 64 * 1024 * 1024;
    // Documents nest about eight levels; anything beyond this is refused before it is parsed.
    static constexpr int maxDocumentDepth = 128;

private:
    bool refuse (int code, const juce::String& message);
    void copySounds (const juce::ValueTree& restored, const std::shared_ptr<Kit>& kit);
    void copyMappings (const juce::ValueTree& restored);

    StateVersion version;
    juce::ValueTree target;
    StateLocationResolver* resolver = nullptr;
    Options options;
    LoadError error;
    std::shared_ptr<LoadStatus> loadStatus;
    juce::ValueTree documentSounds;
    std::array<std::function<juce::ValueTree (const juce::ValueTree&)>, 5> upgradeSteps;
};
