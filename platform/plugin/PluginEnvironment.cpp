/*
 * Answers each query from a process-wide override if one is set, else from the framework. The two
 * enum overrides are atomics and the host name sits behind a spin lock, so the getters can run on
 * other threads while an override is installed. ScopedOverride takes a snapshot of all three,
 * applies the merged set and puts the snapshot back when it ends, so nested overrides must end in
 * reverse order.
 */
#include "platform/plugin/PluginEnvironment.h"

#include <atomic>

namespace
{
// Marks an unset slot; an enumerator with this value would read back as no override.
constexpr int noOverride = -1;

std::atomic<int> wrapperOverride { noOverride };
std::atomic<int> hostOverride { noOverride };

juce::SpinLock hostFileNameLock;
std::optional<juce::String> hostFileNameOverride;

template <typename Enum>
std::optional<Enum> read (const std::atomic<int>& value)
{
    const auto raw = value.load (std::memory_order_acquire);
    return raw == noOverride ? std::nullopt : std::optional<Enum> ((Enum) raw);
}

template <typename Enum>
void write (std::atomic<int>& target, std::optional<Enum> value)
{
    target.store (value.has_value() ? (int) *value : noOverride, std::memory_order_release);
}

PluginEnvironment::Overrides current()
{
    PluginEnvironment::Overrides overrides;
    overrides.wrapperType = read<PluginEnvironment::WrapperType> (wrapperOverride);
    overrides.hostType = read<PluginEnvironment::HostType> (hostOverride);
    const juce::SpinLock::ScopedLockType lock (hostFileNameLock);
    overrides.hostFileName = hostFileNameOverride;
    return overrides;
}

void apply (const PluginEnvironment::Overrides& overrides)
{
    write (wrapperOverride, overrides.wrapperType);
    write (hostOverride, overrides.hostType);
    const juce::SpinLock::ScopedLockType lock (hostFileNameLock);
    hostFileNameOverride = overrides.hostFileName;
}
} // namespace

PluginEnvironment::WrapperType PluginEnvironment::getWrapperType()
{
    if (auto type = read<WrapperType> (wrapperOverride))
        return *type;

    return juce::PluginHostType::jucePlugInClientCurrentWrapperType;
}

PluginEnvironment::HostType PluginEnvironment::getHostType()
{
    if (auto type = read<HostType> (hostOverride))
        return *type;

    return juce::PluginHostType().type;
}

juce::String PluginEnvironment::getHostFileName()
{
    {
        // The lock covers only the copy of the string; the path lookup below runs outside it. An
        // empty override still counts as set.
        const juce::SpinLock::ScopedLockType lock (hostFileNameLock);
        if (hostFileNameOverride.has_value())
            return *hostFileNameOverride;
    }

    return juce::File (juce::PluginHostType::getHostPath()).getFileNameWithoutExtension();
}

PluginEnvironment::ScopedOverride::ScopedOverride (Overrides overrides)
    : previous (current())
{
    // Unset fields keep what an enclosing override said.
    if (! overrides.wrapperType) overrides.wrapperType = previous.wrapperType;
    // With an outer override of the host and an inner one of the wrapper, both hold: without this
    // merge, apply would clear the host.
    if (! overrides.hostType) overrides.hostType = previous.hostType;
    if (! overrides.hostFileName) overrides.hostFileName = previous.hostFileName;
    apply (overrides);
}

PluginEnvironment::ScopedOverride::~ScopedOverride()
{
    apply (previous);
}
