#pragma once

#include <juce_core/juce_core.h>

// File-name patterns separated by ";" or ",", matched with case ignored; "*" or "*.*" matches every
// name, and a text with no pattern matches none.
class WildcardPatterns
{
public:
    explicit WildcardPatterns (const juce::String& wildcard)
    {
        for (auto pattern : juce::StringArray::fromTokens (wildcard, ";,", ""))
        {
            pattern = pattern.trim();
            if (pattern == "*" || pattern == "*.*")
                matchAll = true;
            else if (pattern.isNotEmpty())
                patterns.add (pattern.toLowerCase());
        }
    }

    bool matches (const juce::String& fileName) const
    {
        if (matchAll)
            return true;
        const auto lower = fileName.toLowerCase();
        for (const auto& pattern : patterns)
            if (lower.matchesWildcard (pattern, false))
                return true;
        return false;
    }

private:
    bool matchAll = false;
    juce::StringArray patterns;
};
