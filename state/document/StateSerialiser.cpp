/*
 * Builds the state document in two passes. serialiseSounds folds the flat "PARAM" values into a
 * copy of the sounds, one "parameters" element per sound; that copy goes to the constructor.
 * serialise then copies the state, replaces its flat parameters with the per-sound ones matched by
 * slot, strips what the document does not keep, sorts, rewrites locations and wraps the result in
 * the root. Edits pass a null undo manager, so none of them can be undone.
 */
#include "state/document/StateSerialiser.h"

#include "engine/AudioProcessor.h"
#include "engine/pads/DispatcherPadSounds.h"
#include "engine/pads/PadParameters.h"
#include "state/document/PadSoundSet.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateVersion.h"

namespace ids = StateIdentifiers;

const char* const StateSerialiser::creatorText = "Vantor 2.1.1";
const char* const StateSerialiser::programVersionText = "2.1.1";

namespace
{
// With duplicate slots the first child wins. A child without a slot reads as -1, so asking for
// slot -1 finds such a child. No match gives an invalid tree, which callers must test.
juce::ValueTree findSoundOfSlot (const juce::ValueTree& sounds, int slot, bool soundsOnly)
{
    for (const auto& child : sounds)
        if ((! soundsOnly || child.hasType (ids::sound)) && (int) child.getProperty (ids::slot, -1) == slot)
            return child;

    return {};
}

void appendCopiesOfChildren (juce::ValueTree& target, const juce::ValueTree& source)
{
    // A ValueTree node can have only one parent, so each child is copied before it is attached to
    // the target.
    for (const auto& child : source)
        target.appendChild (child.createCopy(), nullptr);
}

void removeChildOfType (juce::ValueTree& tree, const juce::Identifier& type)
{
    // An absent child comes back as an invalid tree, and removing that does nothing, so callers
    // need not check first.
    tree.removeChild (tree.getChildWithName (type), nullptr);
}

void removeEmptyChildOfType (juce::ValueTree& tree, const juce::Identifier& type)
{
    const auto child = tree.getChildWithName (type);
    if (child.isValid() && child.getNumChildren() == 0)
        tree.removeChild (child, nullptr);
}

// Comparator for ValueTree::sort. A child without a slot counts as -1 and goes ahead of slot 0.
struct SoundOrder
{
    static int compareElements (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        const int sa = a.getProperty (ids::slot, -1), sb = b.getProperty (ids::slot, -1);
        return sa < sb ? -1 : (sa > sb ? 1 : 0);
    }
};
} // namespace

StateSerialiser::StateSerialiser (juce::ValueTree stateToWrite, juce::ValueTree sounds, LocationPlaceholders folders)
    : state (std::move (stateToWrite)), soundsWithParameters (std::move (sounds)), placeholders (std::move (folders))
{
}

juce::ValueTree StateSerialiser::serialiseSounds (AudioProcessor& processor)
{
    const DispatcherPadSounds sounds (processor.getVoiceDispatcher());
    return serialiseSounds (processor.getState(), &sounds);
}

juce::ValueTree StateSerialiser::serialiseSounds (const juce::ValueTree& processorState, const PadSoundSet* padSounds)
{
    auto sounds = processorState.getChildWithName (ids::sounds).createCopy();
    writeParameterNodes (processorState.getChildWithName (ids::parameters), sounds, padSounds);
    return sounds;
}

// Changes the given sounds in place. Elements are appended without looking for an earlier one, so
// a second call on the same sounds would write each value twice; serialiseSounds therefore starts
// from a fresh copy.
void StateSerialiser::writeParameterNodes (const juce::ValueTree& flatParameters, juce::ValueTree sounds,
                                           const PadSoundSet* padSounds)
{
    // Indexed by pad number. The shared pointers keep the sounds alive until all values are
    // written.
    std::vector<std::shared_ptr<PadSoundView>> liveSounds;
    if (padSounds != nullptr)
        liveSounds = padSounds->getPadSounds();

    for (const auto& node : flatParameters)
    {
        if (! node.hasType (ids::PARAM))
            continue;

        // A null name means the id is no pad parameter, so the node has no place inside a sound.
        int pad = -1;
        const auto name = parsePadParameterId (node.getProperty (ids::id).toString(), &pad);
        if (name.isNull())
            continue;

        // Narrowed to float here and widened again for number, so the attribute shows the float's
        // exact value: 0.1 is written as about 0.100000001.
        const auto value = (float) (double) node.getProperty (ids::value);

        auto sound = findSoundOfSlot (sounds, pad, true);
        if (! sound.isValid())
            continue;

        auto parameters = sound.getChildWithName (ids::parameters);
        if (! parameters.isValid())
        {
            parameters = juce::ValueTree (ids::parameters);
            sound.appendChild (parameters, nullptr);
        }

        // Null for a pad outside the live list or with no sound in it; the value is then written
        // without settings.
        const auto live = (pad >= 0 && (size_t) pad < liveSounds.size()) ? liveSounds[(size_t) pad] : nullptr;
        const juce::var number ((double) value);

        // The macro value comes first, followed by copies of the settings the live sound derives
        // from that same value.
        auto withSettings = [&] (const juce::Identifier& type, auto settingsOf)
        {
            juce::ValueTree element (type);
            element.setProperty (ids::macro, number, nullptr);
            if (live != nullptr)
                appendCopiesOfChildren (element, settingsOf (*live));
            return element;
        };

        if (name == ids::volume)
        {
            parameters.appendChild (juce::ValueTree (ids::volume, { { ids::db, number } }), nullptr);
        }
        else if (name == ids::shape)
        {
            auto element = withSettings (ids::shape, [value] (const PadSoundView& s) { return s.getShapeParametersTree (value); });
            // A sound without the property counts as current, so nothing is written for it. "4.0"
            // differs from 5.1 and is written; text that parses to major 0 is invalid, equals
            // nothing and is written as well.
            const auto compatibility = sound.getProperty (ids::shapeCompatibility, StateVersion::current().toString()).toString();
            if (StateVersion::parseVersionString (compatibility) != StateVersion::current())
                element.setProperty (ids::compatibility, compatibility, nullptr);
            parameters.appendChild (element, nullptr);
        }
        else if (name == ids::compression)
        {
            parameters.appendChild (withSettings (ids::compression, [value] (const PadSoundView& s) { return s.getCompressionParametersTree (value); }), nullptr);
        }
        else if (name == ids::tuning)
        {
            parameters.appendChild (juce::ValueTree (ids::tuning, { { ids::ct, number } }), nullptr);
        }
        else if (name == ids::reserved1)
        {
            parameters.appendChild (withSettings (ids::tone, [value] (const PadSoundView& s) { return s.getToneParametersTree (value); }), nullptr);
        }
        else if (name == ids::reserved0)
        {
            // Unlike the numeric parameters, the position is stored as text, cut to at most 1024
            // characters.
            parameters.appendChild (juce::ValueTree (ids::pan, { { ids::position, PadParameters::panToText (value).substring (0, 1024) } }), nullptr);
        }
        else if (name == ids::mute || name == ids::solo)
        {
            // The element's presence is the value: 0.6 adds an empty element, while 0.5 or less
            // adds nothing.
            if (value > 0.5f)
                parameters.appendChild (juce::ValueTree (name), nullptr);
        }
    }
}

// Only children are compared by type, never the two roots, so a state typed "kit" can be walked
// with a pattern rooted at "vantor". The recursion goes no deeper than the pattern does.
void StateSerialiser::rewriteLocationAttributes (juce::ValueTree tree, const juce::ValueTree& pattern, const LocationRule& rule)
{
    for (const auto& patternChild : pattern)
    {
        for (auto child : tree)
        {
            if (child.getType() != patternChild.getType())
                continue;

            for (int i = 0; i < patternChild.getNumProperties(); ++i)
            {
                const auto name = patternChild.getPropertyName (i);
                // Absent attributes are skipped so that the rule cannot create them.
                if (! child.hasProperty (name))
                    continue;

                const auto before = child.getProperty (name);
                const auto after = rule (name, before);
                if (after != before)
                    child.setProperty (name, after, nullptr);
            }

            rewriteLocationAttributes (child, patternChild, rule);
        }
    }
}

juce::ValueTree StateSerialiser::makeLocationAttributePattern()
{
    // Only the attribute names matter to the walk; the true values are markers and are never read.
    juce::ValueTree sound (ids::sound, { { ids::location, true }, { ids::external, true }, { ids::alternate, true }, { ids::origin, true } });
    juce::ValueTree sounds (ids::sounds);
    sounds.appendChild (sound, nullptr);

    juce::ValueTree pattern (ids::vantor);
    pattern.appendChild (sounds, nullptr);
    pattern.appendChild (juce::ValueTree (ids::kit, { { ids::ref, true } }), nullptr);
    return pattern;
}

juce::String StateSerialiser::toXmlText (const juce::ValueTree& document)
{
    if (auto xml = document.createXml())
        return xml->toString();

    return {};
}

juce::ValueTree StateSerialiser::serialise() const
{
    auto copy = state.createCopy();
    const bool isKit = copy.hasType (ids::kit);

    if (state.getChildWithName (ids::parameters).isValid())
        removeChildOfType (copy, ids::parameters);

    auto sounds = copy.getChildWithName (ids::sounds);

    for (const auto& withParameters : soundsWithParameters)
    {
        // Matches on slot alone, whatever the child's type. If no child has the slot, the
        // parameters filled below stay unattached and are dropped.
        auto sound = findSoundOfSlot (sounds, withParameters.getProperty (ids::slot, -1), false);
        juce::ValueTree parameters (ids::parameters);
        if (sound.isValid())
            sound.appendChild (parameters, nullptr);
        parameters.copyPropertiesAndChildrenFrom (withParameters.getChildWithName (ids::parameters), nullptr);
    }

    for (auto sound : sounds)
    {
        // Only a kit loses this property; a full state document keeps it.
        if (isKit)
            sound.removeProperty (ids::wasTriggered, nullptr);

        removeEmptyChildOfType (sound, ids::triggerGroup);
        removeEmptyChildOfType (sound, ids::chokeGroup);

        // A missing "sliced" reads as false, so only true needs to be in the document.
        if (! (bool) sound.getProperty (ids::sliced, false))
            sound.removeProperty (ids::sliced, nullptr);

        sound.removeProperty (ids::newSample, nullptr);
        sound.removeProperty (ids::shapeCompatibility, nullptr);
        removeChildOfType (sound, ids::substituteLocations);
    }

    SoundOrder order;
    // The last argument keeps the existing order of sounds with equal slots.
    sounds.sort (order, nullptr, true);

    // The rule sees just the attributes named by the pattern: four on each sound and the kit's
    // "ref".
    rewriteLocationAttributes (copy, makeLocationAttributePattern(), [this] (const juce::Identifier& name, juce::var value) {
        return juce::var (placeholders.toDocument (name, value.toString()));
    });

    if (isKit)
    {
        removeChildOfType (copy, ids::mapping);
        removeChildOfType (copy, ids::importHistory);

        // Tested by attributes alone, so a "meta" without attributes goes even if it has children.
        const auto meta = copy.getChildWithName (ids::meta);
        if (meta.isValid() && meta.getNumProperties() == 0)
            copy.removeChild (meta, nullptr);

        removeChildOfType (copy, ids::viewState);
        copy.getChildWithName (ids::kit).removeProperty (ids::modified, nullptr);
    }

    // For a kit the view state is already gone, and the call on an invalid tree does nothing.
    copy.getChildWithName (ids::viewState).removeProperty (ids::indexChangedOverlayObject, nullptr);

    juce::ValueTree root (ids::vantor);
    root.setProperty (ids::version, documentVersion, nullptr);
    root.setProperty (ids::minorVersion, documentMinorVersion, nullptr);
    root.setProperty (ids::creator, creatorText, nullptr);

    // An invalid state still gives a root with its version attributes, but without a child.
    if (copy.isValid())
        root.appendChild (copy, nullptr);

    return root;
}
