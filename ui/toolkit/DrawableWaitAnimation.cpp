/*
 * Draws three dots whose size follows a clock, while a timer asks for a repaint every 83 ms. Each
 * frame is computed from the elapsed time, so a late one costs smoothness but not speed.
 */
#include "ui/toolkit/DrawableWaitAnimation.h"

#include <cmath>

DrawableWaitAnimation::DrawableWaitAnimation() : startTime (millisecondCounter())
{
    setBounds (getDrawableBounds().getSmallestIntegerContainer());
    frameTimer.timeout.connect (this, [this] { repaint(); });
    frameTimer.startTimer (frameIntervalMs);
}

DrawableWaitAnimation::~DrawableWaitAnimation()
{
    frameTimer.stopTimer();
}

void DrawableWaitAnimation::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // Whole-number steps: a width of 16 gives third 5 and offset 2, so the dots are centred at x
    // 2, 7 and 12.
    const int third = w / 3, offset = w / 6;
    g.setColour (colour);

    for (int i = 0; i < 3; ++i)
    {
        // Each dot pulses between 0.5 and 2.5 px with a 2 s period, a twelfth of a turn apart.
        const double t = millisecondCounter() - startTime;
        const auto r = (float) (0.5 + 2.0 * std::abs (std::sin (t / 1000.0 * juce::MathConstants<double>::halfPi
                                                                + (double) i / 3.0 * juce::MathConstants<double>::halfPi)));
        g.fillEllipse ((float) (offset + i * third) - r, (float) h * 0.5f - r, 2.0f * r, 2.0f * r);
    }
}

std::unique_ptr<juce::Drawable> DrawableWaitAnimation::createCopy() const
{
    auto copy = std::make_unique<DrawableWaitAnimation>();
    // Only the colour carries over; the copy's pulse starts at its own construction.
    copy->replaceColour (copy->colour, colour);
    return copy;
}

bool DrawableWaitAnimation::replaceColour (juce::Colour, juce::Colour replacement)
{
    colour = replacement;
    repaint();
    return true;
}
