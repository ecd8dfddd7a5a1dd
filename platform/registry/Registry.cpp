/*
 * Resolves a setting by running parse over the override's text if one is installed, else over each
 * search file in turn until one yields a value. Files are read afresh on every lookup, so an edit
 * shows at the next one. The override text is shared by all threads behind a mutex, and lookups
 * work on a copy taken under it.
 */
#include "platform/registry/Registry.h"

#include <dlfcn.h>
#include <mutex>

namespace
{
std::mutex overrideMutex;
std::optional<juce::String> overrideText;

// A registry file is a few lines; anything bigger is not one of ours.
constexpr juce::int64 maxRegistryFileSize = 64 * 1024;

std::optional<juce::String> currentOverride()
{
    std::lock_guard<std::mutex> lock (overrideMutex);
    return overrideText;
}
} // namespace

juce::String Registry::Value::asText() const
{
    return type == Type::dword ? juce::String (number) : text;
}

// Names match exactly, including case. The first well-formed line wins, and a rejected number lets
// a later line with the same name answer.
std::optional<Registry::Value> Registry::parse (const juce::String& fileText, const juce::String& name)
{
    juce::StringArray lines;
    lines.addLines (fileText);

    for (auto line : lines)
    {
        line = line.trim();
        if (line.isEmpty() || line.startsWithChar ('#') || line.startsWithChar (';'))
            continue;

        // Only the first = splits the line, so a=b=c gives the name a and the text b=c.
        const auto equals = line.indexOfChar ('=');
        if (equals <= 0)
            continue;

        if (line.substring (0, equals).trim() != name)
            continue;

        const auto valueText = line.substring (equals + 1).trim();
        Value value;

        if (valueText.startsWith ("dword:"))
        {
            const auto digits = valueText.substring (6).trim();
            if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
                continue;

            const auto parsed = digits.getLargeIntValue();
            // Ten digits cover the 32-bit range: 4294967295 passes, 4294967296 is refused by
            // value, and longer text by its length, even with leading zeros.
            if (digits.length() > 10 || parsed > (juce::int64) 0xffffffffu)
                continue;

            value.type = Value::Type::dword;
            value.number = (std::uint32_t) parsed;
        }
        else
        {
            value.text = valueText;
        }

        return value;
    }

    return std::nullopt;
}

juce::File Registry::getModuleFolder()
{
    Dl_info info {};
    // Asks the dynamic loader which module contains this function's own address, so a shared
    // object finds its own folder and not that of the program that loaded it.
    if (::dladdr (reinterpret_cast<const void*> (&Registry::getModuleFolder), &info) != 0 && info.dli_fname != nullptr)
    {
        const juce::String path = juce::CharPointer_UTF8 (info.dli_fname);
        if (juce::File::isAbsolutePath (path))
            return juce::File (path).getParentDirectory();
    }

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
}

juce::Array<juce::File> Registry::getSearchFiles()
{
    return { getModuleFolder().getChildFile ("Vantor.registry"), juce::File ("/etc/vantor/registry") };
}

std::optional<Registry::Value> Registry::read (const juce::String& name)
{
    // An override replaces the files altogether: a name it lacks is not looked up on disk.
    if (const auto text = currentOverride())
        return parse (*text, name);

    for (const auto& file : getSearchFiles())
    {
        if (! file.existsAsFile() || file.getSize() > maxRegistryFileSize)
            continue;

        if (auto value = parse (file.loadFileAsString(), name))
            return value;
    }

    return std::nullopt;
}

juce::String Registry::readText (const juce::String& name)
{
    const auto value = read (name);
    return value ? value->asText() : juce::String();
}

Registry::ScopedOverride::ScopedOverride (const juce::String& registryText)
{
    std::lock_guard<std::mutex> lock (overrideMutex);
    previous = overrideText;
    overrideText = registryText;
}

Registry::ScopedOverride::~ScopedOverride()
{
    std::lock_guard<std::mutex> lock (overrideMutex);
    overrideText = previous;
}
