#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

// The process-wide cache of the embedded icons. Hold it through
// juce::SharedResourcePointer<IconLoader>: the first holder creates it, the last one
// deletes it with all cached entries. The caches are used on the message thread only.
class IconLoader
{
public:
    // Orders colours by their premultiplied ARGB value, so every fully transparent
    // colour is the same key.
    struct ColourOrder
    {
        bool operator() (juce::Colour a, juce::Colour b) const noexcept
        {
            return a.getPixelARGB().getNativeARGB() < b.getPixelARGB().getNativeARGB();
        }
    };

    // Colour to be replaced -> replacement colour.
    using ColourMap = std::map<juce::Colour, juce::Colour, ColourOrder>;

    struct IconSpec
    {
        IconSpec() = default;
        IconSpec (juce::String iconName) : name (std::move (iconName)) {}

        // Adds the pair unless the colour to be replaced already has a replacement.
        IconSpec& replace (juce::Colour from, juce::Colour to);
        // Replaces opaque black, the colour of the monochrome icons.
        IconSpec& withColour (juce::Colour to);

        juce::String name;
        ColourMap replacements;
    };

    IconLoader();
    ~IconLoader();

    // The cached drawable of the icon with these colours replaced, or null.
    std::shared_ptr<juce::Drawable> getDrawable (const juce::String& name, const ColourMap& replacements = {});

    // The icon rendered at its own size (cached), or a null image.
    juce::Image getImage (const juce::String& name, const ColourMap& replacements = {});

    // Conveniences that hold the shared instance for the duration of the call.
    static std::shared_ptr<juce::Drawable> get (const juce::String& name);
    static std::shared_ptr<juce::Drawable> getColoured (const IconSpec& spec);
    static std::shared_ptr<juce::Drawable> getColoured (const juce::String& name, const ColourMap& replacements);

    // "Name" alone, or "Name###AARRGGBB=>AARRGGBB#..." in map order.
    static juce::String makeCacheKey (const juce::String& name, const ColourMap& replacements);

private:
    juce::HashMap<juce::String, juce::Image> imageCache { 101 };
    juce::HashMap<juce::String, std::shared_ptr<juce::Drawable>> drawableCache { 101 };

    JUCE_DECLARE_NON_COPYABLE (IconLoader)
};
