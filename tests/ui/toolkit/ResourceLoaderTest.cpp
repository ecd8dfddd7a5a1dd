/*
 * Checks the resources built into the program through the two lookups of ResourceLoader:
 * getNamedResource, which takes a resource name and reports a size, and loadNamedResource, which
 * takes a file name or a resource name and returns a block. The tests compare both routes for
 * every listed file, try names that must find nothing, and then inspect the content of the
 * acknowledgements text and the application icon.
 */
#include "ui/toolkit/ResourceLoader.h"

#include "IconTable.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{

// Size starts at -1 so that a failed lookup must write the 0 itself to pass. The check is an
// EXPECT because a fatal assertion cannot be used in a function that returns a value.
juce::MemoryBlock resourceBytes (const char* resourceName)
{
    int size = -1;
    const auto* data = ResourceLoader::getNamedResource (resourceName, size);

    if (data == nullptr)
    {
        EXPECT_EQ (size, 0) << resourceName;
        return {};
    }

    return { data, static_cast<size_t> (size) };
}

TEST (ResourceLoader, EveryResourceResolvesByResourceNameAndFileName)
{
    std::vector<juce::String> fileNames;

    for (const auto& icon : vantor::test::iconTable())
        fileNames.push_back (icon.fileName);

    fileNames.push_back ("Acknowledgements.txt");
    // The 28 icons of the table and the text file; adding an icon means raising this number.
    ASSERT_EQ (fileNames.size(), 29u);

    for (const auto& fileName : fileNames)
    {
        // Turns a file name into its resource name, as in Acknowledgements.txt to
        // Acknowledgements_txt.
        const auto resourceName = fileName.replace (".", "_");
        const auto bytes = resourceBytes (resourceName.toRawUTF8());
        EXPECT_GT (bytes.getSize(), 0u) << resourceName;
        EXPECT_EQ (ResourceLoader::loadNamedResource (fileName), bytes) << fileName;
        EXPECT_EQ (ResourceLoader::loadNamedResource (resourceName), bytes) << resourceName;
    }

    // Checked apart from the loop, since this resource name cannot be derived from its file name
    // by replacing dots alone.
    EXPECT_GT (resourceBytes ("IconSmall_png").getSize(), 0u);
}

TEST (ResourceLoader, MissingNamesFindNothing)
{
    int size = 7;
    EXPECT_EQ (ResourceLoader::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // Covers an empty name, a missing extension, wrong case, a file name where a resource name is
    // needed, and an unknown name.
    for (const char* name : { "", "Mute", "mute_svg", "Mute.svg", "Nothing_svg" })
        EXPECT_EQ (resourceBytes (name).getSize(), 0u) << name;

    // The hyphen stays in the file name, while the resource is named without it.
    EXPECT_EQ (ResourceLoader::loadNamedResource ("Icon-Small.png").getSize(), 0u);
    EXPECT_EQ (ResourceLoader::loadNamedResource ("").getSize(), 0u);
}

TEST (ResourceLoader, AcknowledgementsAreUtf8WithCrLfLineEnds)
{
    const auto bytes = ResourceLoader::loadNamedResource ("Acknowledgements.txt");
    ASSERT_GT (bytes.getSize(), 0u);

    const auto* text = static_cast<const char*> (bytes.getData());
    ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (text, static_cast<int> (bytes.getSize())));

    const auto string = juce::String::fromUTF8 (text, static_cast<int> (bytes.getSize()));
    EXPECT_TRUE (string.startsWith ("Vantor uses the following technologies:\r\n"));
    EXPECT_TRUE (string.endsWith ("\r\n"));

    for (int i = 0; i < string.length(); ++i)
    {
        if (string[i] == '\n')
        {
            // Testing i first keeps a line feed at the very start from reading index -1.
            ASSERT_TRUE (i > 0 && string[i - 1] == '\r') << "bare line feed at " << i;
        }
    }

    EXPECT_TRUE (string.contains ("JUCE"));
    EXPECT_TRUE (string.contains ("Steinberg"));
}

TEST (ResourceLoader, ApplicationIconIsA256PixelRgbaPng)
{
    const auto bytes = resourceBytes ("IconSmall_png");
    juce::PNGImageFormat png;
    // With false the stream reads the block in place, so bytes must outlive it.
    juce::MemoryInputStream stream (bytes, false);
    ASSERT_TRUE (png.canUnderstand (stream));
    // The format check has consumed bytes from the stream, so decoding needs it rewound.
    stream.setPosition (0);

    const auto image = png.decodeImage (stream);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 256);
    EXPECT_EQ (image.getHeight(), 256);
    EXPECT_TRUE (image.hasAlphaChannel());

    // The corners are transparent and the centre column holds the mark.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    // Counts the fully opaque pixels in column 40, which must fill more than half of the 256 rows.
    int opaque = 0;
    for (int y = 0; y < 256; ++y)
        opaque += image.getPixelAt (40, y).getAlpha() == 255 ? 1 : 0;
    EXPECT_GT (opaque, 128);
}

} // namespace
