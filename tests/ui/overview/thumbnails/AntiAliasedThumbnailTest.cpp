/*
 * Tests a waveform cache that keeps either single samples or a minimum and maximum per column, and
 * draws them into an image. The width is fixed at construction; the source length, given by
 * setNumSamples or setSource, then decides the mode and the samples per column. After that the
 * cache is filled by addBlock, by fillFromSource or by drawing it, and ignores whatever comes once
 * it is full.
 */
#include "ui/overview/thumbnails/AntiAliasedThumbnail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{

// Rises evenly from -1 to exactly 1 at the last sample. The jmax keeps n = 1 from dividing by
// zero; that single sample is -1.
juce::AudioBuffer<float> ramp (int n)
{
    juce::AudioBuffer<float> b (1, n);
    for (int i = 0; i < n; ++i)
        b.setSample (0, i, -1.0f + 2.0f * (float) i / (float) juce::jmax (1, n - 1));
    return b;
}

juce::Image drawn (AntiAliasedThumbnail& t, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    t.draw (g, { 0, 0, w, h }, juce::Colours::white);
    return image;
}

// Returns the first row from the top with more than a faint anti-aliased trace, or the image
// height if the column is empty.
int topPaintedRow (const juce::Image& image, int x)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getAlpha() > 0x40)
            return y;
    return image.getHeight();
}

TEST (AntiAliasedThumbnail, ModesFromTheSourceLength)
{
    struct Case
    {
        int width, samples;
        bool raw;
        int perColumn, columns;
    };
    // Samples per column are samples / width rounded half to even, and 0 means raw, with one
    // column per sample. For 1150 over 100, 11.5 rounds to 12, and 1150 / 12 gives 95 whole
    // columns; the 10 samples left over get none.
    const Case cases[] {
        { 300, 100, true, 100, 100 },   // shorter than half the width: raw dots
        { 300, 150, true, 150, 150 },   // exactly half rounds to even, 0
        { 300, 200, false, 1, 200 },
        { 100, 1050, false, 10, 105 },  // 10.5 rounds to even
        { 100, 1150, false, 12, 95 },
        { 0, 1000, true, 0, 0 },        // no width is an empty cache
    };
    for (const auto& c : cases)
    {
        AntiAliasedThumbnail t (c.width);
        t.setNumSamples (c.samples);
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.samples));
        EXPECT_EQ (t.isRaw(), c.raw);
        EXPECT_EQ (t.getSamplesPerColumn(), c.perColumn);
        EXPECT_EQ (t.getNumColumns(), c.columns);
    }
}

TEST (AntiAliasedThumbnail, RawModeKeepsEverySampleAndNoMore)
{
    auto source = ramp (100);
    AntiAliasedThumbnail t (300);
    t.setSource (source, 44100.0, 0);
    t.fillFromSource();
    EXPECT_EQ (t.getNumFilled(), 100);
    EXPECT_FLOAT_EQ (t.getColumn (99).getEnd(), 1.0f);

    // Blocks beyond the cache are dropped, not copied past it.
    std::vector<float> more (500, 0.25f);
    t.addBlock (more.data(), (int) more.size());
    EXPECT_EQ (t.getNumFilled(), 100);

    // The same limit for an empty cache: one block of 500 samples meets room for 100.
    AntiAliasedThumbnail fresh (300);
    fresh.setNumSamples (100);
    fresh.addBlock (more.data(), (int) more.size());
    EXPECT_EQ (fresh.getNumFilled(), 100);

    auto image = drawn (t, 300, 40);
    int painted = 0;
    for (int x = 0; x < 300; ++x)
        painted += topPaintedRow (image, x) < 40 ? 1 : 0;
    // 100 samples over 300 px lie about 3 px apart, so gaps between the dots are allowed, but at
    // least half of the pixel columns must show something.
    EXPECT_GE (painted, 150);
}

// Blocks of any size, starting anywhere inside a column, give the same cache as a plain pass.
TEST (AntiAliasedThumbnail, BlocksMatchAPlainPassRandomized)
{
    // The fixed seed makes each run draw the same sequence, so a failing round can be repeated.
    std::mt19937 rng (7);
    for (int round = 0; round < 40; ++round)
    {
        const int width = std::uniform_int_distribution<int> (1, 400) (rng);
        // n is at least the width, so the ratio is 1 or more and raw mode cannot occur.
        const int n = std::uniform_int_distribution<int> (width, 40000) (rng);
        std::vector<float> x ((size_t) n);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        for (auto& v : x)
            v = value (rng);

        AntiAliasedThumbnail t (width);
        t.setNumSamples (n);
        const int spc = t.getSamplesPerColumn();
        ASSERT_FALSE (t.isRaw());
        for (int pos = 0; pos < n;)
        {
            // Up to three columns and 5 samples: at 100 samples per column a block has 1 to 305,
            // so it may end inside a column, complete one or span several.
            const int block = std::uniform_int_distribution<int> (1, 3 * spc + 5) (rng);
            const int k = std::min (block, n - pos);
            t.addBlock (x.data() + pos, k);
            pos += k;
        }
        ASSERT_TRUE (t.isFull());
        for (int c = 0; c < t.getNumColumns(); ++c)
        {
            auto first = x.begin() + c * spc;
            // The column count is rounded down, so first + spc stays within x. The values are
            // compared exactly because the cache keeps samples as they are.
            auto [mn, mx] = std::minmax_element (first, first + spc);
            ASSERT_EQ (t.getColumn (c).getStart(), *mn) << "round " << round << " column " << c;
            ASSERT_EQ (t.getColumn (c).getEnd(), *mx) << "round " << round << " column " << c;
        }
    }
}

TEST (AntiAliasedThumbnail, FullCacheIgnoresFurtherBlocks)
{
    auto source = ramp (1000);
    AntiAliasedThumbnail t (100);
    t.setSource (source, 44100.0, 0);
    t.fillFromSource();
    ASSERT_TRUE (t.isFull());
    const auto last = t.getColumn (99);
    // 5.0 lies outside the ramp's range, so a single sample leaking into the last column would
    // change its maximum.
    std::vector<float> loud (1000, 5.0f);
    t.addBlock (loud.data(), 1000);
    EXPECT_EQ (t.getColumn (99), last);
    EXPECT_EQ (t.getNumFilled(), 100);
}

TEST (AntiAliasedThumbnail, SilenceDrawsAThinBandAndWidthZeroNothing)
{
    juce::AudioBuffer<float> silent (1, 2000);
    silent.clear();
    AntiAliasedThumbnail t (200);
    t.setSource (silent, 44100.0, 0);
    // There is no fillFromSource before this: drawing has to fill the cache from the source
    // itself.
    auto image = drawn (t, 200, 40);
    // 0.7 px around the centre line: the pair widened by 0.35 px each side.
    EXPECT_NEAR (t.getColumn (10).getLength() * 20.0f, 0.7f, 1.0e-4f);
    // In 40 rows the centre line runs between rows 19 and 20, so the thin band may fall on either
    // and their alphas are added.
    EXPECT_GT (image.getPixelAt (100, 19).getAlpha() + image.getPixelAt (100, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 10).getAlpha(), 0);

    AntiAliasedThumbnail none (0);
    none.setSource (silent, 44100.0, 0);
    auto empty = drawn (none, 200, 40);
    EXPECT_EQ (empty.getPixelAt (100, 20).getAlpha(), 0);
    EXPECT_EQ (none.getNumColumns(), 0);
}

TEST (AntiAliasedThumbnail, ReversedRampFallsFromLeftToRight)
{
    auto source = ramp (4000);
    AntiAliasedThumbnail forward (200), backward (200);
    forward.setSource (source, 44100.0, 0);
    backward.setSource (source, 44100.0, 0);
    // Set after the source but before the first draw; both thumbnails read the same buffer, so the
    // direction is their one difference.
    backward.setReversed (true);
    auto f = drawn (forward, 200, 100);
    auto b = drawn (backward, 200, 100);
    // Higher values are drawn higher up: a rising ramp's top row falls as x grows.
    EXPECT_GT (topPaintedRow (f, 20), topPaintedRow (f, 180));
    EXPECT_LT (topPaintedRow (b, 20), topPaintedRow (b, 180));
}

} // namespace
