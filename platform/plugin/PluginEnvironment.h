#pragma once

#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

// Which format wrapper loaded the program and which host runs it. Behaviour that differs by
// deliverable or host asks here; tests override the answers with ScopedOverride.
class PluginEnvironment
{
public:
    using WrapperType = juce::AudioProcessor::WrapperType;
    using HostType = juce::PluginHostType::HostType;

    // The process-wide wrapper type recorded by the module's entry point.
    static WrapperType getWrapperType();
    // The framework's host detection.
    static HostType getHostType();
    // The host program's file name without folder and extension.
    static juce::String getHostFileName();

    struct Overrides
    {
        std::optional<WrapperType> wrapperType;
        std::optional<HostType> hostType;
        std::optional<juce::String> hostFileName;
    };

    // Replaces the answers while it lives (message thread; not nested across threads).
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (Overrides overrides);
        ~ScopedOverride();

        ScopedOverride (const ScopedOverride&) = delete;
        ScopedOverride& operator= (const ScopedOverride&) = delete;

    private:
        Overrides previous;
    };
};
