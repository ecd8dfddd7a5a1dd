/*
 * Clips the requested range to the buffer first, so that copy and add read only valid indices in
 * either direction; copy overwrites the destination, add mixes into it.
 */
#include "engine/voices/ReversibleBufferView.h"

#include <algorithm>

namespace
{
// The part [first, first + inside) of [0, count) whose indices lie inside the buffer.
void insideRange (int start, int count, int length, int& first, int& inside) noexcept
{
    // With start -3, count 8 and length 4, first is 3 and last is 7, so 4 samples are inside. A
    // range wholly outside gives 0.
    first = std::clamp (-start, 0, std::max (0, count));
    const int last = std::clamp (length - start, first, std::max (first, count));
    inside = last - first;
}
} // namespace

void ReversibleBufferView::copy (float* dest, int channel, int start, int count) const noexcept
{
    if (count <= 0)
        return;

    const int length = buffer.getNumSamples();
    int first = 0;
    int inside = 0;
    insideRange (start, count, length, first, inside);

    // Filled before the channel check, so a missing channel still yields silence; add leaves dest
    // untouched there.
    std::fill_n (dest, count, 0.0f);

    if (inside <= 0 || channel < 0 || channel >= buffer.getNumChannels())
        return;

    const float* in = buffer.getReadPointer (channel);
    const int from = start + first;

    if (reversed)
    {
        // With length 10, from 2 and inside 3, this copies samples 5, 6, 7 and flips them to 7, 6,
        // 5.
        std::copy_n (in + (length - from - inside), inside, dest + first);
        std::reverse (dest + first, dest + first + inside);
    }
    else
    {
        std::copy_n (in + from, inside, dest + first);
    }
}

void ReversibleBufferView::add (float* dest, float gain, int channel, int start, int count) const noexcept
{
    const int length = buffer.getNumSamples();
    int first = 0;
    int inside = 0;
    insideRange (start, count, length, first, inside);

    if (inside <= 0 || channel < 0 || channel >= buffer.getNumChannels())
        return;

    const float* in = buffer.getReadPointer (channel);

    for (int j = first; j < first + inside; ++j)
        dest[j] += gain * in[reversed ? length - 1 - start - j : start + j];
}
