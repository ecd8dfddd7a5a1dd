#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"

class CarouselComponent;

// The carousel's page dots on a pill: a window of as many dots as fit, moved along with the
// active page; dots at a window's cut edges are drawn smaller.
class CarouselIndicator : public juce::Component, public Object
{
public:
    struct Dot
    {
        juce::Rectangle<int> bounds;
        bool active = false;
    };

    struct Drawing
    {
        juce::Rectangle<int> pill;
        std::vector<Dot> dots;
        int firstVisible = 0;
    };

    explicit CarouselIndicator (CarouselComponent* carousel = nullptr);

    juce::String getTypeName() const override { return "CarouselIndicator"; }

    // -1: the count is not known.
    void setPageCount (int count);
    void setPageIndex (int index);
    void setIndexOffset (int offset);

    // The pill and dots for a size; nothing when not one dot fits.
    static Drawing layout (int width, int height, int pageCount, int pageIndex, int indexOffset);

    void paint (juce::Graphics&) override;

private:
    CarouselComponent* carousel = nullptr;
    int pageCount = 1;
    int pageIndex = 0;
    int indexOffset = 0;
};
