/*
 * Checks how IconLoader finds, recolours and caches icons. Tests hold the loader through a
 * SharedResourcePointer, so it is shared by all current holders and destroyed, caches included,
 * with the last one. Equal pointers from two requests show that the second came from the cache,
 * while pixel comparisons show what recolouring did. A request goes from file name and colour map
 * to a cache key, and the static helpers are expected to reach the same entries while a holder
 * exists.
 */
#include "ui/toolkit/IconLoader.h"

#include "IconTable.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace
{

using Loader = juce::SharedResourcePointer<IconLoader>;

const juce::Colour black { 0xff000000 };
const juce::Colour white { 0xffffffff };
const juce::Colour red { 0xffff0000 };

// Collects what is written to std::cerr while it exists.
class ScopedCerrCapture
{
public:
    ScopedCerrCapture() : previous (std::cerr.rdbuf (captured.rdbuf())) {}
    // Must run before captured is destroyed, or std::cerr would go on writing into a buffer that
    // no longer exists.
    ~ScopedCerrCapture() { std::cerr.rdbuf (previous); }
    std::string text() const { return captured.str(); }

private:
    // Has to stay declared before previous: members are initialised in declaration order, and the
    // initialiser of previous already uses this stream's buffer.
    std::ostringstream captured;
    std::streambuf* previous;
};

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
int countOccurrences (const std::string& text, const std::string& piece)
{
    int count = 0;
    for (auto at = text.find (piece); at != std::string::npos; at = text.find (piece, at + 1))
        ++count;
    return count;
}

TEST (IconLoader, EveryIconHasItsCanvasSizeAsDrawableAndImage)
{
    Loader loader;

    for (const auto& icon : vantor::test::iconTable())
    {
        const auto drawable = loader->getDrawable (icon.fileName);
        ASSERT_NE (drawable, nullptr) << icon.fileName;
        // The bounds must be the full canvas starting at (0, 0), not the tight box around the
        // artwork, so that blank margins in an icon keep their effect on layout.
        EXPECT_EQ (drawable->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, (float) icon.width, (float) icon.height))
            << icon.fileName;

        const auto image = loader->getImage (icon.fileName);
        ASSERT_TRUE (image.isValid()) << icon.fileName;
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (icon.width, icon.height)) << icon.fileName;
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    }
}

// An empty map gives the bare file name. Otherwise "###" follows, then one "from=>to" pair per
// entry in ARGB hex, joined by "#" in the order of the map and not of insertion.
TEST (IconLoader, CacheKeys)
{
    const auto transparentRed = juce::Colour (0x00ff0000);
    const struct
    {
        IconLoader::ColourMap map;
        const char* key;
    } cases[] {
        { {}, "Mute.svg" },
        { { { black, white } }, "Mute.svg###FF000000=>FFFFFFFF" },
        // Premultiplied order: transparent (0) first, then opaque black below opaque red.
        { { { red, white }, { black, juce::Colour (0x80123456) }, { transparentRed, black } },
          "Mute.svg###00FF0000=>FF000000#FF000000=>80123456#FFFF0000=>FFFFFFFF" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (IconLoader::makeCacheKey ("Mute.svg", c.map), juce::String (c.key));
}

TEST (IconLoader, SpecKeepsTheFirstReplacementOfAColour)
{
    IconLoader::IconSpec spec ("Mute.svg");
    // Traced: withColour() maps black to white, so the later black to red is dropped. The first
    // transparent colour is added with red, and the second counts as the same key and is dropped,
    // which leaves two entries.
    spec.withColour (white).replace (black, red).replace (juce::Colour (0x00ff0000), red).replace (juce::Colour (0x0000ff00), white);

    ASSERT_EQ (spec.replacements.size(), 2u);
    EXPECT_EQ (spec.replacements.at (black), white);
    // Every transparent colour is one key; the first inserted stays.
    EXPECT_EQ (spec.replacements.begin()->first, juce::Colour (0x00ff0000));
    EXPECT_EQ (spec.replacements.begin()->second, red);
    // Transparent black was not inserted under that name, but it compares equal to the transparent
    // red key and so finds its replacement.
    EXPECT_EQ (spec.replacements.at (juce::Colours::transparentBlack), red);
}

TEST (IconLoader, ReplacementOrderDoesNotMatter)
{
    Loader loader;
    // The map sorts by colour, so both fill orders end in the same sequence and hence in the same
    // cache key.
    IconLoader::ColourMap forward, backward;
    forward.emplace (black, red);
    forward.emplace (white, black);
    backward.emplace (white, black);
    backward.emplace (black, red);

    EXPECT_EQ (IconLoader::makeCacheKey ("Solo.svg", forward), IconLoader::makeCacheKey ("Solo.svg", backward));

    const auto first = loader->getDrawable ("Solo.svg", forward);
    ASSERT_NE (first, nullptr);
    // Equal pointers mean a cache hit. The next two lines reach the same entry through the static
    // helpers, which works because loader keeps the shared instance alive.
    EXPECT_EQ (loader->getDrawable ("Solo.svg", backward), first);
    EXPECT_EQ (IconLoader::getColoured (IconLoader::IconSpec ("Solo.svg").replace (white, black).replace (black, red)), first);
    EXPECT_EQ (IconLoader::getColoured ("Solo.svg", backward), first);
    // The plain icon has its own entry under the bare file name, apart from the coloured one.
    EXPECT_NE (loader->getDrawable ("Solo.svg"), first);
    EXPECT_EQ (IconLoader::get ("Solo.svg"), loader->getDrawable ("Solo.svg"));
}

TEST (IconLoader, ColouringCopiesAndLeavesThePlainIconAlone)
{
    Loader loader;
    const auto plain = loader->getImage ("Mute.svg");
    const auto tinted = loader->getImage ("Mute.svg", { { black, red } });
    ASSERT_TRUE (plain.isValid());
    ASSERT_TRUE (tinted.isValid());

    int plainOpaque = 0, redOpaque = 0;

    // 16 x 16 is the canvas size of Mute.svg in the icon table.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const auto p = plain.getPixelAt (x, y);
            const auto t = tinted.getPixelAt (x, y);
            // Recolouring may change the colour but not the coverage, so alpha has to match pixel
            // by pixel, soft edges included.
            EXPECT_EQ (p.getAlpha(), t.getAlpha());
            // Counts fully opaque pixels, because a partly transparent edge pixel is not equal to
            // the opaque constant.
            plainOpaque += p == black ? 1 : 0;
            redOpaque += t == red ? 1 : 0;
        }

    // Without this lower bound two blank images would pass the comparison below with 0 on both
    // sides.
    EXPECT_GT (plainOpaque, 20);
    EXPECT_EQ (plainOpaque, redOpaque);
}

TEST (IconLoader, MissingIconIsNullAndLoggedOnce)
{
    Loader loader;
    ScopedCerrCapture capture;

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (loader->getDrawable ("Missing.svg"), nullptr);
        EXPECT_EQ (loader->getDrawable ("Missing.svg", { { black, white } }), nullptr);
        EXPECT_FALSE (loader->getImage ("Missing.svg").isValid());
        EXPECT_EQ (IconLoader::getColoured (IconLoader::IconSpec ("Missing.svg").withColour (white)), nullptr);
    }

    // Not an icon under its file name: the hyphen stays in the resource name.
    EXPECT_EQ (loader->getDrawable ("Icon-Small.png"), nullptr);

    // Four failed requests in each of three rounds and one for Icon-Small.png make thirteen
    // misses. A single line for all of them means that logging is not repeated per file name, per
    // colour map or per method.
    EXPECT_EQ (countOccurrences (capture.text(), "IconLoader: Could not load image"), 1);
    EXPECT_EQ (capture.text(), "IconLoader: Could not load image\n");
}

TEST (IconLoader, ImageAndDrawableShareThePlainEntry)
{
    Loader loader;
    const auto image = loader->getImage ("Play.svg");
    const auto drawable = loader->getDrawable ("Play.svg");
    ASSERT_NE (drawable, nullptr);
    EXPECT_EQ (loader->getDrawable ("Play.svg"), drawable);
    // The cached image is handed out again, not rendered anew.
    EXPECT_EQ (loader->getImage ("Play.svg").getPixelData(), image.getPixelData());
}

TEST (IconLoader, DrawablesOutliveTheLastHolder)
{
    // The weak pointer watches the plain Solo.svg drawable without keeping it alive, so it expires
    // as soon as the cache lets go.
    std::weak_ptr<juce::Drawable> cached;
    std::shared_ptr<juce::Drawable> kept;
    {
        Loader loader;
        kept = loader->getDrawable ("Mute.svg", { { black, white } });
        cached = loader->getDrawable ("Solo.svg");
        EXPECT_FALSE (cached.expired());
    }

    // The last holder took the caches with it; what a caller kept stays usable.
    EXPECT_TRUE (cached.expired());
    ASSERT_NE (kept, nullptr);
    juce::Image canvas (juce::Image::ARGB, 16, 16, true);
    juce::Graphics g (canvas);
    kept->draw (g, 1.0f);

    // Without any holder, the convenience keeps nothing alive but hands out a valid drawable.
    const auto coloured = IconLoader::getColoured (IconLoader::IconSpec ("Mute.svg").withColour (white));
    ASSERT_NE (coloured, nullptr);
    // A count of 1 means that the caller is the sole owner and no cache still refers to the
    // drawable.
    EXPECT_EQ (coloured.use_count(), 1);
    coloured->draw (g, 1.0f);

    Loader fresh;
    // kept is still alive, so a newly built drawable cannot reuse its address and differing
    // pointers really mean a fresh cache.
    EXPECT_NE (fresh->getDrawable ("Mute.svg", { { black, white } }), kept);
}

TEST (IconLoader, MonochromeIconsFollowTheTintConvention)
{
    Loader loader;

    for (const auto& icon : vantor::test::iconTable())
    {
        if (! icon.monochrome)
            continue;

        // Replaces black by red and then looks for green or blue. Artwork in black turns pure red,
        // and its soft edges differ in alpha alone, so any green or blue comes from paint that was
        // not black.
        const auto image = loader->getImage (icon.fileName, { { black, red } });
        ASSERT_TRUE (image.isValid()) << icon.fileName;
        int painted = 0, offColour = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);

                if (pixel.getAlpha() == 0)
                    continue;

                ++painted;
                offColour += (pixel.getGreen() != 0 || pixel.getBlue() != 0) ? 1 : 0;
            }

        // A blank image would have no off-colour pixels either, so something must have been
        // painted for the next check to mean anything.
        EXPECT_GT (painted, 0) << icon.fileName;
        EXPECT_EQ (offColour, 0) << icon.fileName;
    }
}

TEST (IconLoader, ColouredIconsKeepTheirOwnColours)
{
    Loader loader;

    for (const auto& icon : vantor::test::iconTable())
    {
        if (icon.monochrome)
            continue;

        const auto image = loader->getImage (icon.fileName);
        ASSERT_TRUE (image.isValid()) << icon.fileName;
        bool hasColour = false;

        // Both loops test the flag, so the scan stops at the first match instead of reading the
        // whole image.
        for (int y = 0; y < image.getHeight() && ! hasColour; ++y)
            for (int x = 0; x < image.getWidth() && ! hasColour; ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // Any opaque pixel other than black counts, white and grey included. Soft edges
                // are left out by requiring full alpha.
                hasColour = pixel.getAlpha() == 255 && (pixel.getRed() != 0 || pixel.getGreen() != 0 || pixel.getBlue() != 0);
            }

        EXPECT_TRUE (hasColour) << icon.fileName;
    }
}

} // namespace
