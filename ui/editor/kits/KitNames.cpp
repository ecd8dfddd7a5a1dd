/*
 * Turns typed text or a kit's label into a file name that can be created, cleaning the characters
 * first and then looking on disk for a free name.
 */
#include "ui/editor/kits/KitNames.h"

#include "state/kits/KitManager.h"

juce::String KitNames::makeLegalName (const juce::String& typed)
{
    const auto legal = juce::File::createLegalFileName (typed);
    return KitManager::isValidKitName (legal) ? legal : juce::String();
}

juce::String KitNames::firstFreeName (const juce::File& file)
{
    return file.getNonexistentSibling (true).getFileNameWithoutExtension();
}

juce::String KitNames::suggestUserKitName (const juce::String& label, KitManager& library, const juce::File& userKits)
{
    if (label.isEmpty())
        return {};

    // The label may come from a stored state: only its legal form names a file here.
    auto candidate = juce::File::createLegalFileName (label) + extension;
    // Numbered beside the factory file first: an existing Rock.vantor gives Rock (2).vantor, which
    // is then checked in the user folder.
    if (auto known = library.getKit (label); known != nullptr && known->isFactoryKit())
        candidate = known->getFile().getNonexistentSibling (true).getFileName();

    return firstFreeName (userKits.getChildFile (candidate));
}
