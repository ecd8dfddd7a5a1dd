// Renders the application icon from the logo's mark:
//   vantor_make_icon resources/Logo.svg resources/Icon-Small.png
// The result is committed; run this again only when the mark changes.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr int iconSize = 256;
constexpr int margin = 8;
const juce::Colour markColour { 0xffffca00 };

// Searches depth first, a node before its children, and returns the first match, which stays owned
// by the tree. A child that is not a Drawable is skipped with all below it.
juce::Drawable* findMark (juce::Drawable& root)
{
    if (root.getComponentID() == "mark")
        return &root;

    for (auto* child : root.getChildren())
        if (auto* drawable = dynamic_cast<juce::Drawable*> (child))
            if (auto* found = findMark (*drawable))
                return found;

    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: vantor_make_icon Logo.svg Icon-Small.png" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File logoFile { juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) };
    const juce::File iconFile { juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]) };

    auto logo = juce::Drawable::createFromSVGFile (logoFile);
    // A logo that did not load ends in the same error as one without the mark.
    auto* mark = logo != nullptr ? findMark (*logo) : nullptr;

    if (mark == nullptr)
    {
        std::cerr << "no element with id \"mark\" in " << logoFile.getFullPathName() << std::endl;
        return 1;
    }

    // The copy is recoloured, not the loaded logo. Parts in exactly black change; other colours
    // stay.
    auto icon = mark->createCopy();
    icon->replaceColour (juce::Colours::black, markColour);

    juce::Image image (juce::Image::ARGB, iconSize, iconSize, true);
    {
        // The inner block ends the drawing context before the image is encoded.
        juce::Graphics g (image);
        // 256 less 8 on each side leaves a 240 by 240 area; the mark is scaled into it with its
        // proportions kept.
        icon->drawWithin (g, juce::Rectangle<float> (iconSize, iconSize).reduced (margin),
                          juce::RectanglePlacement::centred, 1.0f);
    }

    // FileOutputStream appends to an existing file, so the old icon has to go first.
    iconFile.deleteFile();
    juce::FileOutputStream out (iconFile);
    juce::PNGImageFormat png;

    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        std::cerr << "could not write " << iconFile.getFullPathName() << std::endl;
        return 1;
    }

    return 0;
}
