/*
 * Shows the spectrum moved sideways by the tuning and marks the note nearest the tuned pitch. A
 * change of the bound Value updates targetCents and starts a timer; tick then eases shownCents and
 * markerX towards their targets, repainting as they move. Since targetMarkerX is set only in
 * paint, paint can start the glide as well. Snapping is a separate query on the same pitch
 * estimate and applies no tuning itself.
 */
#include "ui/overview/viewers/OverviewTuningViewer.h"

#include <cmath>

#include "engine/pads/SampledSound.h"
#include "ui/overview/viewers/ViewerValues.h"
#include "ui/toolkit/ColourIds.h"

OverviewTuningViewer::OverviewTuningViewer (AudioProcessor& p) : processor (p), lastTickMs (millisecondCounter())
{
    setInterceptsMouseClicks (false, false);
    tuningValue.addListener (this);
    glideTimer.timeout.connect (this, [this] { tick(); });
}

OverviewTuningViewer::~OverviewTuningViewer()
{
    glideTimer.stopTimer();
}

bool OverviewTuningViewer::setSound (std::shared_ptr<SampledSound> s)
{
    const bool accepted = OverviewSpectralComponent::setSound (s);
    if (accepted)
    {
        ViewerValues::referToParameter (tuningValue, processor, s->getSlot(), "tuning");
        // Set after the binding, because referTo can call valueChanged; equal values show a new
        // sound at its tuning without a glide.
        targetCents = shownCents = getSound()->getTuning();
    }
    repaint();
    return accepted;
}

juce::String OverviewTuningViewer::noteName (int note)
{
    static const char* names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The second modulo handles negative notes: -1 % 12 is -1, which becomes 11, "B".
    return names[((note % 12) + 12) % 12];
}

float OverviewTuningViewer::snapTuningToNote (float cents)
{
    auto s = getSound();
    if (s == nullptr || ! s->isLoaded())
        return cents;
    computeSpectrum();
    const float f = estimatePitch();
    if (! (f > 0.0f))
        return cents;
    // f is the untuned pitch, so the result is a whole tuning and not a correction. With f = 450
    // and cents = 0, n rounds from 69.39 to 69 and snapped is about -38.9.
    const double n = std::round (12.0 * std::log2 (f * std::pow (2.0, cents / 1200.0) / 440.0) + 69.0);
    const double snapped = 1200.0 * std::log2 (440.0 * std::pow (2.0, (n - 69.0) / 12.0) / f);
    return std::abs (snapped - cents) < 50.0 ? (float) snapped : cents;
}

void OverviewTuningViewer::valueChanged (juce::Value&)
{
    if (auto s = getSound(); s != nullptr && s->isLoaded())
        targetCents = getSound()->getTuning();
    startGlide();
    repaint();
}

float OverviewTuningViewer::shiftFor (float cents) const
{
    const float octavePixels = (std::log2 (100.0f / lowFrequency) - std::log2 (50.0f / lowFrequency)) / octaveSpan
                               * (float) getWidth();
    // Reduces to cents / 1200 octaves: 600 gives 2 * 1800 / 2400 - 1 = 0.5.
    return octavePixels * ((2.0f * (cents + 1200.0f)) / 2400.0f - 1.0f);
}

void OverviewTuningViewer::startGlide()
{
    if (! glideTimer.isTimerRunning())
    {
        // Restarting the clock here keeps idle time out of the first step.
        lastTickMs = millisecondCounter();
        glideTimer.startTimer (16);
    }
}

void OverviewTuningViewer::tick()
{
    const double now = millisecondCounter();
    const double dt = juce::jlimit (1.0, 50.0, now - lastTickMs);
    lastTickMs = now;
    // Covers 95% of the remaining distance in 250 ms whatever the tick spacing; a 16 ms step
    // covers about 17%.
    const float k = (float) (1.0 - std::pow (0.05, dt / 250.0));
    const float oldCents = shownCents, oldX = markerX;
    shownCents += (targetCents - shownCents) * k;
    if (juce::ModifierKeys::currentModifiers.isShiftDown())
        markerX = targetMarkerX;
    else
        markerX += (targetMarkerX - markerX) * k;
    // A step can fall below 0.1 while more than 0.1 remains (0.5 left moves about 0.09 in 16 ms),
    // so stopping also depends on the distances left.
    const bool moved = std::abs (shownCents - oldCents) > 0.1f || std::abs (markerX - oldX) > 0.1f;
    if (moved)
        repaint();
    // Settled: no timer while nothing moves.
    else if (std::abs (targetCents - shownCents) <= 0.1f && std::abs (targetMarkerX - markerX) <= 0.1f)
        glideTimer.stopTimer();
}

void OverviewTuningViewer::paint (juce::Graphics& g)
{
    auto s = getSound();
    if (! ViewerValues::hasRange (s))
        return;

    computeSpectrum();
    targetCents = getSound()->getTuning();
    if (std::abs (targetCents - shownCents) > 0.1f)
        startGlide();

    const float h = (float) getHeight();
    const float dx = shiftFor (shownCents);
    g.setColour (AccentYellow.brighter (0.4f));
    g.strokePath (getCurve(), juce::PathStrokeType (1.5f), juce::AffineTransform (1.0f, 0.0f, dx, 0.0f, -h, h));

    const float f = estimatePitch();
    if (! (f > 0.0f))
        return;
    // The note follows targetCents, not shownCents, so its name changes at once while the marker
    // still slides. 220 Hz at 1200 cents gives 440 and n = 69.
    const double shifted = f * std::pow (2.0, targetCents / 1200.0);
    const int n = (int) std::lround (12.0 * std::log2 (shifted / 440.0) + 69.0);
    if (n < 0 || n > 127)
        return;
    const double fn = 440.0 * std::pow (2.0, (n - 69) / 12.0);
    if (fn < lowFrequency || fn > highFrequency)
        return;
    const float x = frequencyToX ((float) fn);
    if (x < 0.0f || x > (float) getWidth())
        return;
    noteIndex = n;
    targetMarkerX = x;
    // Zero stands for a marker not yet placed, so the first one appears on its note instead of
    // sliding in from the left.
    if (juce::approximatelyEqual (markerX, 0.0f))
        markerX = x;
    else if (std::abs (targetMarkerX - markerX) > 0.1f)
        startGlide();

    // The half pixel centres the one-pixel stem on a pixel column.
    const float mx = (float) juce::roundToInt (markerX) + 0.5f;
    juce::Path marker;
    marker.startNewSubPath (mx - 7.0f, 0.0f);
    marker.lineTo (mx + 7.0f, 0.0f);
    marker.lineTo (mx, 14.0f);
    marker.lineTo (mx + 0.5f, 13.5f);
    marker.lineTo (mx + 0.5f, h);
    marker.lineTo (mx - 0.5f, h);
    marker.lineTo (mx - 0.5f, 13.5f);
    marker.closeSubPath();
    g.setColour (AccentBlue.withAlpha ((juce::uint8) 0x66));
    g.fillPath (marker);

    const auto name = noteName (n);
    auto font = g.getCurrentFont().withHeight (16.0f);
    const int boxWidth = (int) std::ceil (font.getStringWidthFloat (name)) + 12;
    const juce::Rectangle<int> box (juce::roundToInt (mx - 10.0f) - boxWidth, 2, boxWidth, 22);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (box.toFloat(), 4.0f);
    g.setColour (juce::Colour (0xff808080));
    g.setFont (font);
    g.drawText (name, box, juce::Justification::centred, false);
}
