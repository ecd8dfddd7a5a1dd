#pragma once

#include <memory>
#include <vector>

#include "state/document/PadSoundView.h"

// The 16 pad sounds as the state code sees them; the voice dispatcher owns the real ones.
class PadSoundSet
{
public:
    virtual ~PadSoundSet() = default;

    // Copies of the 16 entries in slot order; an empty pointer for an empty pad.
    virtual std::vector<std::shared_ptr<PadSoundView>> getPadSounds() const = 0;
};
