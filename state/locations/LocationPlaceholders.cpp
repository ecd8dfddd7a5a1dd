#include "state/locations/LocationPlaceholders.h"

#include <mutex>
#include <optional>

#include "platform/folders/UserFolders.h"
#include "state/document/StateIdentifiers.h"
#include "state/files/ApplicationFolders.h"

namespace
{
std::mutex overrideLock;
std::optional<LocationPlaceholders> overridden;

bool usesColonHomeForm (const juce::Identifier& attribute)
{
    return attribute == StateIdentifiers::location || attribute == StateIdentifiers::alternate;
}

// When `value` holds `folder` starting at `offset`, followed by "/" or the end, returns it with that
// part replaced; otherwise returns an empty optional.
std::optional<juce::String> replaceLeading (const juce::String& value, int offset,
                                            const juce::String& folder, const juce::String& replacement)
{
    // An empty folder would match at every offset and put a placeholder into every value, so it is
    // refused.
    if (folder.isEmpty() || value.substring (offset, offset + folder.length()) != folder)
        return {};

    const auto end = offset + folder.length();
    if (end < value.length() && value[end] != '/')
        return {};

    return value.substring (0, offset) + replacement + value.substring (end);
}
} // namespace

LocationPlaceholders::LocationPlaceholders (juce::String homeFileUrl, juce::String backingFileUrl)
    : homeUrl (std::move (homeFileUrl)), backingUrl (std::move (backingFileUrl))
{
}

LocationPlaceholders LocationPlaceholders::current()
{
    {
        // The lock covers only the copy of the override; the real folders are looked up after it
        // is released.
        const std::lock_guard<std::mutex> guard (overrideLock);
        if (overridden.has_value())
            return *overridden;
    }

    return { fileUrlOf (UserFolders::home()), fileUrlOf (getAppDataFile ("Samples")) };
}

juce::String LocationPlaceholders::fileUrlOf (const juce::File& folder)
{
    // No folder gives empty text, which replaceLeading() never matches.
    if (folder == juce::File())
        return {};

    return juce::URL (folder).toString (false);
}

juce::String LocationPlaceholders::getHomePath() const
{
    return homeUrl.replace ("file://", "");
}

bool LocationPlaceholders::hasScheme (const juce::String& text)
{
    int i = 0;
    while (i < text.length() && (juce::CharacterFunctions::isLetterOrDigit (text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;

    return i > 0 && text.substring (i, i + 3) == "://";
}

juce::String LocationPlaceholders::toDocument (const juce::Identifier& attribute, const juce::String& value) const
{
    if (! hasScheme (value))
        return value;

    auto result = value;

    if (usesColonHomeForm (attribute))
    {
        // file:///home/name/x -> file://:home:/x, kit:///home/name/k.vantor/... -> kit://:home:/k.vantor/...
        const auto afterScheme = value.indexOf ("://") + 3;
        if (auto replaced = replaceLeading (result, afterScheme, getHomePath(), ":home:"))
            result = *replaced;
    }
    else if (auto replaced = replaceLeading (result, 0, homeUrl, "home://"))
    {
        result = *replaced;
    }

    // This tests the text as the home step left it, so a value that already carries a home
    // placeholder no longer starts with the folder's URL.
    if (auto replaced = replaceLeading (result, 0, backingUrl, "backing://"))
        result = *replaced;

    return result;
}

juce::String LocationPlaceholders::fromDocument (const juce::Identifier& attribute, const juce::String& value) const
{
    if (! hasScheme (value))
        return value;

    if (usesColonHomeForm (attribute))
        return value.replace (":home:", getHomePath());

    return value.replace ("home://", homeUrl);
}

LocationPlaceholders::ScopedOverride::ScopedOverride (LocationPlaceholders placeholders)
{
    const std::lock_guard<std::mutex> guard (overrideLock);
    // Remembers the outer override so that overrides can nest. They must end in the reverse order
    // of their creation, since each destructor puts back what it found.
    if (overridden.has_value())
        previous = std::make_unique<LocationPlaceholders> (*overridden);
    overridden = std::move (placeholders);
}

LocationPlaceholders::ScopedOverride::~ScopedOverride()
{
    const std::lock_guard<std::mutex> guard (overrideLock);
    // No remembered override means there was none before, so current() goes back to the real
    // folders.
    if (previous != nullptr)
        overridden = *previous;
    else
        overridden.reset();
}
