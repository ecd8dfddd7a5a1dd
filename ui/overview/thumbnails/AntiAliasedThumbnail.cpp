/*
 * Reduces one channel to a cache of columns and paints it as a filled outline or, for very short
 * input, as dots. setSource binds the samples and setNumSamples picks the mode: a samplesPerColumn
 * of 0 means raw samples, anything else means minimum and maximum pairs laid side by side in
 * peaks. Samples then arrive through addBlock, with filled and partial marking where the next one
 * goes, or draw pulls them from the bound source when it finds nothing filled. setNumSamples has
 * to run before a block is added, since it sizes and clears the cache.
 */
#include "ui/overview/thumbnails/AntiAliasedThumbnail.h"

#include <cmath>

AntiAliasedThumbnail::AntiAliasedThumbnail (int columns) : width (juce::jmax (columns, 0)) {}

void AntiAliasedThumbnail::setNumSamples (int n)
{
    numSamples = juce::jmax (n, 0);
    filled = partial = 0;

    // No columns at all is an empty cache, not a division by zero.
    if (width <= 0 || numSamples == 0)
    {
        samplesPerColumn = 0;
        numColumns = 0;
        numSamples = width <= 0 ? 0 : numSamples;
    }
    else
    {
        // The rounding picks the mode. 1000 samples over a width of 300 give 3 per column and 333
        // columns, with one sample left over and not shown, so numColumns can differ from width.
        // 150 samples give 0.5, which nearbyint takes to the even 0 in the default rounding mode,
        // and that means raw.
        samplesPerColumn = (int) std::nearbyint ((double) numSamples / (double) width);
        numColumns = samplesPerColumn > 0 ? numSamples / samplesPerColumn : numSamples;
    }

    const int size = samplesPerColumn > 0 ? 2 * numColumns : numSamples;
    if (peaks.getNumChannels() != 1 || peaks.getNumSamples() != size)
        peaks.setSize (1, size, false, false, true);
    // With an unchanged size the old peaks are still there, so they are cleared here; columns not
    // yet filled then read as (0, 0).
    peaks.clear();
}

void AntiAliasedThumbnail::setSource (const juce::AudioBuffer<float>& buffer, double rate, int channel)
{
    sourceChannels = buffer.getNumChannels();
    // Only the pointer is kept, no samples are copied. A buffer without channels leaves a null
    // source and a length of 0.
    source = sourceChannels > 0 ? buffer.getReadPointer (juce::jlimit (0, sourceChannels - 1, channel)) : nullptr;
    sampleRate = rate;
    setNumSamples (sourceChannels > 0 ? buffer.getNumSamples() : 0);
}

void AntiAliasedThumbnail::addBlock (const float* samples, int count)
{
    if (samplesPerColumn == 0)
        addRawBlock (samples, count);
    else
        addPeakBlock (samples, count);
}

void AntiAliasedThumbnail::addRawBlock (const float* samples, int count)
{
    // Never past the cache: whatever a caller hands in beyond numSamples is dropped.
    const int n = juce::jmin (count, numSamples - filled);
    if (samples == nullptr || n <= 0)
        return;
    juce::FloatVectorOperations::copy (peaks.getWritePointer (0, filled), samples, n);
    filled += n;
}

void AntiAliasedThumbnail::addPeakBlock (const float* samples, int count)
{
    if (samples == nullptr || samplesPerColumn <= 0)
        return;

    // A block that starts inside a column can span one column more than count / samplesPerColumn;
    // it is taken to its last sample.
    auto* out = peaks.getWritePointer (0);
    int pos = 0;
    while (pos < count && filled < numColumns)
    {
        // Takes no more than the open column still needs. With 3 samples per column and partial at
        // 2, a block of 4 gives one sample to the open column, then three to the next.
        const int k = juce::jmin (count - pos, samplesPerColumn - partial);
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples + pos, k);
        float mn = range.getStart(), mx = range.getEnd();
        // A column continued from an earlier block is merged with what it holds. A fresh one is
        // overwritten, as the cleared zeros would otherwise count as samples.
        if (partial > 0)
        {
            mn = juce::jmin (mn, out[2 * filled]);
            mx = juce::jmax (mx, out[2 * filled + 1]);
        }
        out[2 * filled] = mn;
        out[2 * filled + 1] = mx;
        partial = (partial + k) % samplesPerColumn;
        if (partial == 0)
            ++filled;
        pos += k;
    }
}

void AntiAliasedThumbnail::fillFromSource()
{
    if (source == nullptr)
        return;
    // In raw mode getSamplesPerColumn returns numSamples, so everything goes in as one block.
    // Reading starts at the first sample whatever is already filled, so draw calls this only while
    // filled is 0.
    const int block = juce::jmax (1, getSamplesPerColumn());
    for (int pos = 0; pos < numSamples && ! isFull(); pos += block)
        addBlock (source + pos, juce::jmin (block, numSamples - pos));
}

juce::Range<float> AntiAliasedThumbnail::getColumn (int index) const
{
    if (samplesPerColumn == 0)
    {
        if (index < 0 || index >= peaks.getNumSamples())
            return {};
        const float v = peaks.getSample (0, index);
        return { v, v };
    }
    if (index < 0 || index >= numColumns)
        return {};
    return { peaks.getSample (0, 2 * index), peaks.getSample (0, 2 * index + 1) };
}

void AntiAliasedThumbnail::draw (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    if (area.getWidth() < 1)
        return;
    if (filled == 0 && source != nullptr)
        fillFromSource();
    if (peaks.getNumChannels() == 0 || peaks.getNumSamples() == 0)
        return;

    const float x0 = (float) area.getX(), y0 = (float) area.getY();
    const float e = (float) area.getHeight() * 0.5f;
    const float mirrorAxis = (float) (area.getX() + area.getWidth() / 2);
    // Maps x to 2 * mirrorAxis - x: in an area from 0 to 100 the axis is 50 and x 10 lands at 90.
    const auto mirror = juce::AffineTransform (-1.0f, 0.0f, 2.0f * mirrorAxis, 0.0f, 1.0f, 0.0f);
    g.setColour (colour);

    if (samplesPerColumn > 0)
    {
        auto* pairs = peaks.getWritePointer (0);
        const double dx = (double) area.getWidth() / (double) numColumns;
        juce::Path path;
        path.startNewSubPath (x0, y0 + e);
        for (int i = 0; i <= numColumns - 2; ++i)
        {
            float& mn = pairs[2 * i];
            float& mx = pairs[2 * i + 1];
            // Half of the height missing to 0.7 px. With e at 50 and a flat column, t is 0.35 and
            // the pair moves apart by 0.007 each way. This is written into peaks, so getColumn
            // returns the wider pair afterwards.
            const float t = (0.7f - (mx * e - mn * e)) * 0.5f;
            if (t > 0.0f && e > 0.0f)
            {
                // Every column spans at least 0.7 px; kept so the next draw needs no widening.
                mn -= t / e;
                mx += t / e;
            }
            path.lineTo ((float) (x0 + i * dx), y0 + e - mx * e);
        }
        // The outline has run along the maxima; it meets the centre line at the right edge and
        // comes back along the minima.
        path.lineTo (x0 + (float) area.getWidth(), y0 + e);
        for (int i = numColumns - 1; i >= 1; --i)
            path.lineTo ((float) (x0 + i * dx), y0 + e - e * pairs[2 * i]);
        path.closeSubPath();
        if (reversed)
            path.applyTransform (mirror);
        g.fillPath (path);
        g.strokePath (path, juce::PathStrokeType (0.7f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        return;
    }

    if (numSamples <= 0)
        return;
    const auto* v = peaks.getReadPointer (0);
    juce::Path dots;
    for (int i = 0; i < filled; ++i)
    {
        // The 2 px dot is moved back by 1 to centre it on its sample: with 100 samples over 300
        // px, sample 10 is drawn from 29 to 31.
        const float x = x0 + (float) juce::roundToInt ((double) i * area.getWidth() / numSamples) - 1.0f;
        const float y = y0 + (float) juce::roundToInt (e * v[i] + e) - 1.0f;
        dots.addEllipse (x, y, 2.0f, 2.0f);
    }
    if (reversed)
        dots.applyTransform (mirror);
    g.fillPath (dots);
}
