#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

// A page of the carousel; a page may refuse to be swiped to or to start a drag.
class CarouselPageComponent : public juce::Component, public Object
{
public:
    juce::String getTypeName() const override { return "CarouselPageComponent"; }

    virtual bool canBeSwipedTo() { return true; }
    virtual bool canStartDrag() { return true; }
};
