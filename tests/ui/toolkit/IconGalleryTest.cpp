/*
 * Draws the icons of iconTable() through IconLoader into one image, the light half above the dark
 * half, and saves it as a PNG in the build directory. The test fails when an icon cannot be loaded
 * or the file cannot be written. How the icons look is not compared with anything.
 */
#include "ui/toolkit/IconLoader.h"

#include "IconTable.h"

#include <gtest/gtest.h>

namespace
{

// Writes a contact sheet of every icon, on a light and on a dark background, into the
// build folder for a reviewer to look at. Monochrome icons are tinted for the dark half,
// as buttons tint them.
TEST (IconGallery, WritesContactSheet)
{
    juce::SharedResourcePointer<IconLoader> loader;
    const auto& icons = vantor::test::iconTable();

    constexpr int cell = 120, iconArea = 80, columns = 7;
    // Rounds up so that a partly filled last row still gets space: 28 icons give (28 + 6) / 7 = 4
    // rows, and 29 would give 5.
    const int rows = (static_cast<int> (icons.size()) + columns - 1) / columns;
    const int halfHeight = rows * cell;
    juce::Image sheet (juce::Image::ARGB, columns * cell, 2 * halfHeight, true);
    juce::Graphics g (sheet);

    const juce::Colour backgrounds[] { juce::Colour (0xfff2f2f2), juce::Colour (0xff1e1e1e) };
    const juce::Colour texts[] { juce::Colour (0xff333333), juce::Colour (0xffdddddd) };

    for (int half = 0; half < 2; ++half)
    {
        g.setColour (backgrounds[half]);
        g.fillRect (0, half * halfHeight, sheet.getWidth(), halfHeight);

        for (size_t i = 0; i < icons.size(); ++i)
        {
            const auto& icon = icons[i];
            // The operators run left to right, so icon 9 lands in column 9 % 7 = 2 at x = 240, and
            // in row 9 / 7 = 1 at y = 120 within its half.
            const int x = static_cast<int> (i) % columns * cell;
            const int y = half * halfHeight + static_cast<int> (i) / columns * cell;

            IconLoader::ColourMap tint;
            if (half == 1 && icon.monochrome)
                tint.emplace (juce::Colours::black, texts[1]);

            const auto drawable = loader->getDrawable (icon.fileName, tint);
            ASSERT_NE (drawable, nullptr) << icon.fileName;

            const auto area = juce::Rectangle<float> ((float) x, (float) y, (float) cell, (float) iconArea).reduced (10.0f);
            // Small icons are shown at a whole multiple of their size, the others fitted.
            const auto scale = juce::jmin (area.getWidth() / (float) icon.width, area.getHeight() / (float) icon.height);
            // The area is 100 x 60 after the reduction. A 16 x 16 icon could grow 3.75 times and
            // is shown at 3, as 48 x 48. A 512 x 512 icon gets about 0.117, which floor would turn
            // into 0, so scales below 1 are kept.
            const auto shown = scale >= 1.0f ? std::floor (scale) : scale;
            const auto target = area.withSizeKeepingCentre ((float) icon.width * shown, (float) icon.height * shown);
            drawable->drawWithin (g, target, juce::RectanglePlacement::centred, 1.0f);

            g.setColour (texts[half].withAlpha (0.25f));
            g.drawRect (target.expanded (1.0f), 1.0f);
            g.setColour (texts[half]);
            g.setFont (11.0f);
            g.drawFittedText (juce::String (icon.fileName).upToLastOccurrenceOf (".", false, false),
                              x + 2, y + iconArea, cell - 4, cell - iconArea - 4, juce::Justification::centredTop, 2);
        }
    }

    const auto file = juce::File (VANTOR_BUILD_DIR).getChildFile ("icon-gallery.png");
    // A juce::FileOutputStream appends to an existing file, so the sheet of an earlier run has to
    // go first.
    file.deleteFile();
    {
        // The block closes the stream, which flushes it, before the size is read below.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (sheet, out));
    }
    EXPECT_GT (file.getSize(), 0);
}

} // namespace
