#pragma once

#include <cstdint>
#include <optional>

#include <juce_core/juce_core.h>

// Machine-wide install settings (install location and friends), read from small name=value files:
// "Vantor.registry" beside the running module first, then /etc/vantor/registry.
// A value is text, or a 32-bit number written "dword:DECIMAL".
class Registry
{
public:
    struct Value
    {
        enum class Type { text, dword };
        Type type = Type::text;
        juce::String text;
        std::uint32_t number = 0;

        // Text as stored, a number as its decimal text.
        juce::String asText() const;
    };

    // The first file that defines the name wins; nothing when no file does.
    static std::optional<Value> read (const juce::String& name);

    // The value's text (a number in decimal); empty when missing.
    static juce::String readText (const juce::String& name);

    // Looks the name up in one file's text; malformed lines are skipped.
    static std::optional<Value> parse (const juce::String& fileText, const juce::String& name);

    // The files searched, in order.
    static juce::Array<juce::File> getSearchFiles();

    // Folder of the executable or shared object that holds this code.
    static juce::File getModuleFolder();

    // Replaces the files with the given text while it lives (tests, tools).
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (const juce::String& registryText);
        ~ScopedOverride();

    private:
        std::optional<juce::String> previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };
};
