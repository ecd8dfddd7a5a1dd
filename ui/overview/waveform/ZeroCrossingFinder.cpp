/*
 * Snaps a sample position to a nearby sign change in the sound's first channel. Positions outside
 * the data are answered first, without a search. Otherwise find() scans left and right within the
 * window for a sample of another sign and prefers the closer hit; on a tie the right one wins.
 */
#include "ui/overview/waveform/ZeroCrossingFinder.h"

#include <cmath>
#include <limits>

#include "engine/pads/SampledSound.h"

namespace
{
// Zero and denormals count as no sign.
int signOf (float v)
{
    if (std::abs (v) < std::numeric_limits<float>::min())
        return 0;
    return v < 0.0f ? -1 : 1;
}
} // namespace

ZeroCrossingFinder::ZeroCrossingFinder (std::shared_ptr<SampledSound> s, int w) : sound (std::move (s)), window (w) {}

int ZeroCrossingFinder::find (int p, bool* snapped) const
{
    auto result = [snapped] (bool wasSnapped, int position)
    {
        if (snapped != nullptr)
            *snapped = wasSnapped;
        return position;
    };

    const bool loaded = sound != nullptr && sound->isLoaded() && sound->getBuffer().getNumChannels() > 0;
    const int n = loaded ? juce::jmin (sound->getLength(), sound->getBuffer().getNumSamples()) : 0;
    if (p < 0)
        return result (false, 0);
    if (p >= n)
        return result (false, juce::jmin (p, n));

    const bool reversed = sound->isReversed();
    const auto& buffer = sound->getBuffer();
    // Reversed positions count from the buffer's end: with n = 1000, p = 300 searches around index
    // 700, and hits are subtracted from n again.
    const int idx = reversed ? n - p : p;
    // A reversed position 0 maps to one past the last sample: nothing there to read.
    if (idx >= n)
        return result (false, p);

    const float* b = buffer.getReadPointer (0);
    const int w = window;
    const int s0 = signOf (b[idx]);

    const int lo = juce::jlimit (0, n, idx - w);
    int i = idx;
    while (i > lo && signOf (b[i]) == s0)
        --i;
    // Reaching lo means no crossing was found on this side; lo - 1 marks that.
    if (i == lo)
        i = lo - 1;

    const int hi = juce::jlimit (0, n, idx + w);
    int k = idx;
    while (k < hi && signOf (b[k]) == s0)
        ++k;
    if (k == hi)
        k = hi + 1;

    const int left = idx - i, right = k - idx;
    if (left == w && right == w)
        return result (false, p);
    if (left < right && i != -1)
        return result (true, reversed ? n - i : i);
    // Like the left hit, k - 1 is the earlier sample of the pair that changes sign.
    if (k != hi + 1)
        return result (true, reversed ? n - k + 1 : k - 1);
    return result (false, juce::jlimit (0, n, p));
}
