/*
 * Draws the spectrum of a pad's sound, shifted by its tuning, with the tone filters' response over
 * it. Binding a sound attaches two listened Values that trigger repaints, while paint reads tuning
 * and tone from the sound itself. For each pixel column paint turns x into a frequency and asks
 * responseDb for the level, which comes from multiplying the magnitudes of a low-pass, a high-pass
 * and a notch filter designed for that tone.
 */
#include "ui/overview/viewers/OverviewToneViewer.h"

#include <cmath>
#include <complex>

#include "engine/dsp/ToneMapping.h"
#include "engine/dsp/TptFilter.h"
#include "engine/pads/SampledSound.h"
#include "platform/dspfilters/BandShelfFilter.h"
#include "ui/overview/viewers/ViewerValues.h"
#include "ui/toolkit/ColourIds.h"

namespace
{
constexpr double pictureRate = 44100.0;

// The magnitude of the voice's state-variable filter at a frequency: the bilinear image of
// s^2 + R2 s + 1 with the filter's own prewarped gain.
double tptMagnitude (const TptFilter::Coefficients& c, double frequency, bool highPass)
{
    // The clamp keeps tan short of its pole at half the rate. Dividing by g puts the cutoff at
    // omega 1, where s * s + 1 cancels and low-pass and high-pass both measure 1 / R2: an R2 of
    // 1.414 gives 0.707, about -3 dB.
    const double omega = std::tan (juce::MathConstants<double>::pi * std::min (frequency, 0.4999 * pictureRate) / pictureRate) / c.g;
    const std::complex<double> s (0.0, omega);
    const auto denominator = s * s + (double) c.R2 * s + 1.0;
    return std::abs ((highPass ? s * s : std::complex<double> (1.0, 0.0)) / denominator);
}
} // namespace

OverviewToneViewer::OverviewToneViewer (AudioProcessor& p, std::shared_ptr<SampledSound> s) : processor (p)
{
    setInterceptsMouseClicks (false, false);
    toneValue.addListener (this);
    tuningValue.addListener (this);
    setSound (std::move (s));
}

bool OverviewToneViewer::setSound (std::shared_ptr<SampledSound> s)
{
    const bool accepted = OverviewSpectralComponent::setSound (s);
    // The base class decides first; a refused sound leaves both Values on their former sources.
    if (accepted)
    {
        ViewerValues::referToParameter (toneValue, processor, s->getSlot(), "reserved1");
        ViewerValues::referToParameter (tuningValue, processor, s->getSlot(), "tuning");
    }
    repaint();
    return accepted;
}

double OverviewToneViewer::responseDb (float tone, double frequency) const
{
    ToneMapping mapping;
    // Without a tone result the mapping keeps its own default frequencies.
    if (auto s = getSound())
        if (auto r = s->getToneResult())
            mapping.setFrequencies (r->lowFrequency, r->lowMidFrequency, r->highMidFrequency, r->highFrequency);
    mapping.setTone (tone);

    // As the voice limits them: below half the rate.
    const auto limit = [] (float f) { return std::min (f, (float) (0.49 * pictureRate)); };
    const auto low = TptFilter::design (pictureRate, limit (mapping.lowPassHz));
    const auto high = TptFilter::design (pictureRate, limit (mapping.highPassHz));
    const auto notch = BandShelfFilter::design ({ pictureRate, limit (mapping.notchHz), mapping.notchGainDb, mapping.notchQ });

    const double product = tptMagnitude (low, frequency, false) * tptMagnitude (high, frequency, true)
                           * std::abs (BandShelfFilter::response (notch, frequency, pictureRate));
    // The negated comparison lets NaN as well as zero skip the logarithm.
    if (! (product > 0.0))
        return -100.0;
    return std::max (-100.0, 20.0 * std::log10 (product));
}

void OverviewToneViewer::paint (juce::Graphics& g)
{
    auto s = getSound();
    if (! ViewerValues::hasRange (s))
        return;

    computeSpectrum();
    const float h = (float) getHeight();
    const float cents = s->getTuning();
    const float octavePixels = (std::log2 (100.0f / lowFrequency) - std::log2 (50.0f / lowFrequency)) / octaveSpan * (float) getWidth();
    // Moves the curve by the tuning's share of an octave: 600 cents shifts it by half of
    // octavePixels.
    const float dx = octavePixels * cents / 1200.0f;
    g.setColour (juce::Colour (0xfff5f5f5).withAlpha ((juce::uint8) 0x66));
    g.strokePath (getCurve(), juce::PathStrokeType (1.5f), juce::AffineTransform (1.0f, 0.0f, dx, 0.0f, -h, h));

    const float tone = s->getTone();
    juce::Path curve;
    for (int x = 0; x < getWidth(); ++x)
    {
        const double f = lowFrequency * std::pow (2.0, (double) x / getWidth() * octaveSpan);
        const float level = (float) responseDb (tone, f);
        if (x == 0)
            curve.startNewSubPath (0.0f, level);
        else
            curve.lineTo ((float) x, level);
    }
    // The fill closes along -24 dB; the curve is stroked separately, so the sides and base get no
    // outline.
    juce::Path shape;
    shape.startNewSubPath (0.0f, -24.0f);
    shape.addPath (curve);
    shape.lineTo ((float) getWidth(), -24.0f);
    shape.lineTo (0.0f, -24.0f);
    shape.closeSubPath();
    // Puts 0 dB at mid-height with 24 dB to either edge: for a height of 100, -24 maps to 50 + 50
    // = 100, the bottom.
    const auto t = juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -h / 48.0f, h - (float) (getHeight() / 2));
    g.setColour (AccentYellow.withAlpha ((juce::uint8) 0x33));
    g.fillPath (shape, t);
    g.setColour (AccentYellow.withAlpha ((juce::uint8) 0x66));
    g.strokePath (curve, juce::PathStrokeType (1.5f), t);
}
