/*
 * Measures an export and a reference render over the same sample ranges, note by note, and turns
 * each mismatch into a line of text in `found`. The constructor does the whole comparison, and a
 * mismatch does not end it, so one fault can appear as several problems. After the notes it scans
 * the full length of the render for the largest sample difference. The helpers read through
 * sampleAt, which treats samples outside a buffer as silence, so buffers of different lengths can
 * be compared. describe() only formats what the constructor stored.
 */
#include "host/ardour/ExportComparison.h"

#include <cmath>

namespace vantor::test
{
namespace
{
// A channel beyond the last falls back to the last one, so a mono buffer reads as the same signal
// on both sides.
float sampleAt (const juce::AudioBuffer<float>& buffer, int channel, int index)
{
    // The channel count is tested here because the clamp below would give channel -1 for a buffer
    // without channels.
    if (index < 0 || index >= buffer.getNumSamples() || buffer.getNumChannels() == 0)
        return 0.0f;
    return buffer.getSample (juce::jmin (channel, buffer.getNumChannels() - 1), index);
}

float loudestAt (const juce::AudioBuffer<float>& buffer, int index)
{
    return juce::jmax (std::abs (sampleAt (buffer, 0, index)), std::abs (sampleAt (buffer, 1, index)));
}

// The level must be exceeded, not just reached; an empty range gives -1 like a silent one.
int onsetIn (const juce::AudioBuffer<float>& buffer, int from, int to, float level)
{
    for (int i = from; i < to; ++i)
        if (loudestAt (buffer, i) > level)
            return i;
    return -1;
}

float decibelsOfRms (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double x = sampleAt (buffer, channel, i);
        sum += x * x;
    }
    const auto rms = to > from ? std::sqrt (sum / (to - from)) : 0.0;
    // The floor keeps log10 away from zero: digital silence, or an empty range, reads as -120 dB.
    return (float) (20.0 * std::log10 (juce::jmax (rms, 1.0e-6)));
}
} // namespace

ExportComparison::ExportComparison (const juce::AudioBuffer<float>& exported, const juce::AudioBuffer<float>& reference,
                                    const std::vector<int>& noteStarts, int windowLength, Settings settings)
{
    // sampleAt would hide a missing side by repeating the other, so the channel count is reported
    // on its own. An export longer than the render is accepted.
    if (exported.getNumChannels() < 2)
        found.add ("the export has " + juce::String (exported.getNumChannels()) + " channels, not 2");
    if (exported.getNumSamples() < reference.getNumSamples())
        found.add ("the export holds " + juce::String (exported.getNumSamples()) + " samples, the render "
                   + juce::String (reference.getNumSamples()));

    for (size_t n = 0; n < noteStarts.size(); ++n)
    {
        Pad pad;
        pad.start = noteStarts[n];
        const auto label = "pad " + juce::String ((int) n + 1) + ": ";
        // The stretch before the next note belongs to the next pad, so this window stops short of
        // it. With notes at 24000 and 120000 and 4800 quiet samples, the first window ends at
        // 115200. The last pad has no next note and takes the full windowLength.
        const auto quietFrom = juce::jmax (0, pad.start - settings.quietSamples);
        const auto windowEnd = n + 1 < noteStarts.size() ? noteStarts[n + 1] - settings.quietSamples
                                                         : pad.start + windowLength;

        for (int i = quietFrom; i < pad.start; ++i)
        {
            pad.peakBefore = juce::jmax (pad.peakBefore, loudestAt (exported, i));
            pad.referencePeakBefore = juce::jmax (pad.referencePeakBefore, loudestAt (reference, i));
        }
        // A tail in the render raises the limit in proportion. For a tail of 0.003 and 0.5 dB of
        // tolerance it is 0.0001 + 0.003 * 1.059, about 0.0033.
        const auto allowedBefore = settings.silenceLevel + pad.referencePeakBefore * juce::Decibels::decibelsToGain (settings.levelToleranceDb);
        if (pad.peakBefore > allowedBefore)
            found.add (label + "sound before its note (peak " + juce::String (pad.peakBefore, 6) + ", the render "
                       + juce::String (pad.referencePeakBefore, 6) + ")");

        // Over a tail still sounding, the onset is where the sound rises well above that tail.
        const auto onsetLevel = juce::jmax (settings.onsetLevel, 4.0f * pad.referencePeakBefore);
        // The search begins before the note, so an early sound gives a negative offset. The checks
        // below test these absolute positions, where -1 can only mean that no onset was found.
        const auto exportedOnset = onsetIn (exported, quietFrom, windowEnd, onsetLevel);
        const auto referenceOnset = onsetIn (reference, quietFrom, windowEnd, onsetLevel);
        pad.exportedOnset = exportedOnset < 0 ? -1 : exportedOnset - pad.start;
        pad.referenceOnset = referenceOnset < 0 ? -1 : referenceOnset - pad.start;

        // A silent render is a problem even when the export is silent too, since there is then
        // nothing to compare the pad with.
        if (referenceOnset < 0)
            found.add (label + "the render is silent");
        else if (exportedOnset < 0)
            found.add (label + "the export is silent");
        else if (std::abs (exportedOnset - referenceOnset) > settings.onsetTolerance)
            found.add (label + "starts at " + juce::String (pad.exportedOnset) + ", the render at "
                       + juce::String (pad.referenceOnset));

        const auto windowStart = juce::jmax (quietFrom, pad.start);
        for (int channel = 0; channel < 2; ++channel)
        {
            pad.exportedDb[channel] = decibelsOfRms (exported, channel, windowStart, windowEnd);
            pad.referenceDb[channel] = decibelsOfRms (reference, channel, windowStart, windowEnd);
            const auto side = channel == 0 ? juce::String ("left") : juce::String ("right");
            const auto exportedDb = pad.exportedDb[channel], referenceDb = pad.referenceDb[channel];

            // Below the audible level only the threshold counts: -120 dB against -70 dB passes,
            // though the two are 50 dB apart.
            if (referenceDb < settings.audibleDb)
            {
                if (exportedDb >= settings.audibleDb)
                    found.add (label + side + " sounds at " + juce::String (exportedDb, 1) + " dB, the render is silent");
            }
            else if (std::abs (exportedDb - referenceDb) > settings.levelToleranceDb)
            {
                found.add (label + side + " at " + juce::String (exportedDb, 2) + " dB, the render at "
                           + juce::String (referenceDb, 2) + " dB");
            }
        }

        padResults.push_back (pad);
    }

    // Runs over the render's length, so samples the export lacks count as zero and extra ones are
    // ignored. Only a larger difference replaces the stored one, which keeps the first position of
    // the maximum; differenceAt stays -1 when nothing differs.
    for (int i = 0; i < reference.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            if (const auto d = std::abs (sampleAt (exported, channel, i) - sampleAt (reference, channel, i)); d > difference)
            {
                difference = d;
                differenceAt = i;
            }
    // Catches what onset and RMS level let through, such as a single sample that is off.
    if (difference > settings.sampleTolerance)
        found.add ("the export differs from the render by " + juce::String (difference, 6) + " at sample " + juce::String (differenceAt));
}

juce::String ExportComparison::describe() const
{
    juce::String text;
    for (size_t n = 0; n < padResults.size(); ++n)
    {
        const auto& pad = padResults[n];
        text << "pad " << juce::String ((int) n + 1).paddedLeft (' ', 2)
             << "  onset " << pad.exportedOnset << " (render " << pad.referenceOnset << ")"
             << "  left " << juce::String (pad.exportedDb[0], 2) << " dB (" << juce::String (pad.referenceDb[0], 2) << ")"
             << "  right " << juce::String (pad.exportedDb[1], 2) << " dB (" << juce::String (pad.referenceDb[1], 2) << ")"
             << "  before " << juce::String (pad.peakBefore, 6) << " (" << juce::String (pad.referencePeakBefore, 6) << ")\n";
    }
    text << "largest difference from the render: " << juce::String (difference, 6) << " at sample " << differenceAt << "\n";
    return text;
}

} // namespace vantor::test
