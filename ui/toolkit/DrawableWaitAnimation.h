#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/core/Object.h"
#include "engine/core/Timer.h"

// Three pulsing dots, shown while a download or a listing is under way. Animates from
// construction to destruction.
class DrawableWaitAnimation : public juce::Drawable, public Object
{
public:
    DrawableWaitAnimation();
    ~DrawableWaitAnimation() override;

    juce::String getTypeName() const override { return "DrawableWaitAnimation"; }

    void paint (juce::Graphics&) override;

    std::unique_ptr<juce::Drawable> createCopy() const override;
    juce::Path getOutlineAsPath() const override { return {}; }
    juce::Rectangle<float> getDrawableBounds() const override { return { 0.0f, 0.0f, 16.0f, 16.0f }; }
    // Any colour becomes the replacement: the dots have one colour.
    bool replaceColour (juce::Colour original, juce::Colour replacement) override;

    juce::Colour getColour() const noexcept { return colour; }

    static constexpr int frameIntervalMs = 83;

    // The clock the dots pulse by; tests replace it.
    static inline double (*millisecondCounter)() = &juce::Time::getMillisecondCounterHiRes;

private:
    juce::Colour colour { 0xff000000 };
    Timer frameTimer;
    double startTime;
};
