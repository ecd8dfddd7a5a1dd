#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "platform/launcher/SystemLauncher.h"

namespace vantor::test
{

// Records what would have gone to the desktop; installed while it lives.
class RecordingLauncher : public SystemLauncher
{
public:
    bool openInSystem (const juce::String& target) override
    {
        opened.add (target);
        return true;
    }

    bool revealFile (const juce::File& file) override
    {
        revealed.push_back (file);
        return true;
    }

    juce::StringArray opened;
    std::vector<juce::File> revealed;

private:
    ScopedOverride installed { *this };
};

} // namespace vantor::test
