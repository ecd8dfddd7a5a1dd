#pragma once

#include <memory>

#include <juce_core/juce_core.h>

// The two folders that state documents write as placeholders: the user's home folder (":home:" inside
// "location" and "alternate", "home://" in the other location attributes) and the program's own
// "Samples" folder ("backing://"). Both are held as file URL text, escaped as location URLs are.
class LocationPlaceholders
{
public:
    LocationPlaceholders() = default;
    LocationPlaceholders (juce::String homeFileUrl, juce::String backingFileUrl);

    // The folders of this machine and user, or those of the innermost ScopedOverride.
    static LocationPlaceholders current();

    static juce::String fileUrlOf (const juce::File& folder);

    const juce::String& getHomeUrl() const { return homeUrl; }       // "file:///home/name"
    juce::String getHomePath() const;                                // "/home/name"
    const juce::String& getBackingUrl() const { return backingUrl; } // "file:///home/name/.config/Vantor/Samples"

    // True when the text starts with a URL scheme: letters, digits, "+", "-" or "." followed by "://".
    static bool hasScheme (const juce::String& text);

    // The writing rule for one location attribute: the folders become placeholders, but only where the
    // folder is the whole leading path of the URL, so a sibling such as /home/name2 is left alone.
    juce::String toDocument (const juce::Identifier& attribute, const juce::String& value) const;

    // The reading rule: placeholders become this machine's folders.
    juce::String fromDocument (const juce::Identifier& attribute, const juce::String& value) const;

    // Replaces the folders that current() reports while it lives (tests).
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (LocationPlaceholders placeholders);
        ~ScopedOverride();

    private:
        std::unique_ptr<LocationPlaceholders> previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };

private:
    juce::String homeUrl, backingUrl;
};
