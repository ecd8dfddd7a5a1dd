/*
 * Loads embedded icons by name and caches them as plain drawables, coloured drawables and rendered
 * images. A coloured request fetches the plain drawable and recolours a copy, so the plain entry
 * keeps its colours; getImage renders what getDrawable returns. The static helpers hold the shared
 * instance for one call, so the cache outlives that call only while something else holds the
 * loader too.
 */
#include "ui/toolkit/IconLoader.h"

#include "ui/toolkit/ResourceLoader.h"

#include <iostream>

IconLoader::IconSpec& IconLoader::IconSpec::replace (juce::Colour from, juce::Colour to)
{
    replacements.emplace (from, to);
    return *this;
}

IconLoader::IconSpec& IconLoader::IconSpec::withColour (juce::Colour to)
{
    return replace (juce::Colour (0xff000000), to);
}

IconLoader::IconLoader() = default;
IconLoader::~IconLoader() = default;

juce::String IconLoader::makeCacheKey (const juce::String& name, const ColourMap& replacements)
{
    if (replacements.empty())
        return name;

    juce::StringArray pairs;

    for (const auto& [from, to] : replacements)
        pairs.add (from.toDisplayString (true) + "=>" + to.toDisplayString (true));

    // Black to white on "A.svg" gives "A.svg###FF000000=>FFFFFFFF". Map order makes the key
    // independent of the order in which the pairs were added.
    return name + "###" + pairs.joinIntoString ("#");
}

// The result is shared with the cache: a caller that wants to change it must copy it first.
std::shared_ptr<juce::Drawable> IconLoader::getDrawable (const juce::String& name, const ColourMap& replacements)
{
    const auto key = makeCacheKey (name, replacements);

    // Asked separately because a cached null is a valid hit.
    if (drawableCache.contains (key))
        return drawableCache[key];

    if (! replacements.empty())
    {
        const auto plain = getDrawable (name);

        // A missing icon stays missing under every colouring; nothing is cached for it.
        if (plain == nullptr)
            return nullptr;

        std::shared_ptr<juce::Drawable> coloured = plain->createCopy();

        // The pairs run in turn over one copy, so with black to red and red to blue, black ends up
        // blue.
        for (const auto& [from, to] : replacements)
            coloured->replaceColour (from, to);

        drawableCache.set (key, coloured);
        return coloured;
    }

    const auto data = ResourceLoader::loadNamedResource (name);
    std::shared_ptr<juce::Drawable> drawable;

    if (data.getSize() > 0)
        drawable = juce::Drawable::createFromImageData (data.getData(), data.getSize());

    // A null is stored as well, so a missing resource is not loaded again.
    drawableCache.set (key, drawable);
    return drawable;
}

juce::Image IconLoader::getImage (const juce::String& name, const ColourMap& replacements)
{
    const auto key = makeCacheKey (name, replacements);

    if (imageCache.contains (key))
        return imageCache[key];

    juce::Image image;

    if (const auto drawable = getDrawable (name, replacements))
    {
        const auto bounds = drawable->getDrawableBounds();
        // Rounded to whole pixels: 15.6 becomes 16, while 0.4 becomes 0 and gives no image.
        const auto width = juce::roundToInt (bounds.getWidth());
        const auto height = juce::roundToInt (bounds.getHeight());

        // A drawable of no extent has nothing to render; it counts as no image.
        if (width > 0 && height > 0)
        {
            image = juce::Image (juce::Image::ARGB, width, height, true);
            juce::Graphics g (image);
            drawable->draw (g, 1.0f);
        }
    }

    if (! image.isValid())
        std::cerr << "IconLoader: Could not load image" << std::endl;

    // Failures are cached too, so the message appears once per key.
    imageCache.set (key, image);
    return image;
}

std::shared_ptr<juce::Drawable> IconLoader::get (const juce::String& name)
{
    juce::SharedResourcePointer<IconLoader> loader;
    return loader->getDrawable (name);
}

std::shared_ptr<juce::Drawable> IconLoader::getColoured (const IconSpec& spec)
{
    juce::SharedResourcePointer<IconLoader> loader;
    return loader->getDrawable (spec.name, spec.replacements);
}

std::shared_ptr<juce::Drawable> IconLoader::getColoured (const juce::String& name, const ColourMap& replacements)
{
    juce::SharedResourcePointer<IconLoader> loader;
    return loader->getDrawable (name, replacements);
}
