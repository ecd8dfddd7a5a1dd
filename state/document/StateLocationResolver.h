#pragma once

#include <memory>

#include <juce_core/juce_core.h>

class Kit;

// How the state loader turns the sample references it restores into location URLs. The kit library
// and the sample sources answer these; the loader itself knows nothing of kits or files.
class StateLocationResolver
{
public:
    virtual ~StateLocationResolver() = default;

    // The kit file as a file URL, with its query part.
    virtual juce::String getKitFileUrl (const std::shared_ptr<Kit>& kit) const = 0;

    // The location URL of a file given relative to the kit file's folder (a manifest's "external").
    virtual juce::String getKitRelativeLocation (const std::shared_ptr<Kit>& kit, const juce::String& relativePath) const = 0;

    // A restored "location" in its normal form (the sample source's URL text); kit may be null.
    virtual juce::String normaliseLocation (const juce::String& location, const std::shared_ptr<Kit>& kit) const = 0;

    // The version-4 "location" for a version-3 "url": kit entries move under "Samples/", others stay.
    virtual juce::String upgradeLegacyLocation (const juce::String& url) const = 0;
};
