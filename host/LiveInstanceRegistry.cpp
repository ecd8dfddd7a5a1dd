/*
 * Lets the processors of one process find one another: they enter their id with add, leave with
 * remove, and are looked up by id or by project folder in between. One mutex guards the map; it is
 * not recursive, so code called while it is held must not call the registry again.
 */
#include "host/LiveInstanceRegistry.h"

#include "engine/AudioProcessor.h"

LiveInstanceRegistry& LiveInstanceRegistry::get()
{
    // Never destroyed: processors may leave it during static destruction.
    static auto* registry = new LiveInstanceRegistry();
    return *registry;
}

bool LiveInstanceRegistry::add (const juce::String& idText, AudioProcessor* processor)
{
    const std::lock_guard lock (mutex);
    const auto tag = idText.substring (0, 8).toLowerCase();

    // An id starting "1A2B3C4D" and another starting "1a2b3c4d" share a tag, so the second
    // processor is refused. The processor's own entries are skipped, so adding its id again
    // succeeds.
    for (const auto& [id, holder] : instances)
        if (holder != processor && id.substring (0, 8).toLowerCase() == tag)
            return false;

    instances[idText] = processor;
    return true;
}

void LiveInstanceRegistry::remove (const juce::String& idText, AudioProcessor* processor)
{
    const std::lock_guard lock (mutex);
    const auto entry = instances.find (idText);

    // A processor whose add was refused may still call remove with that id; the check keeps the
    // real holder's entry.
    if (entry != instances.end() && entry->second == processor)
        instances.erase (entry);
}

std::set<juce::String> LiveInstanceRegistry::liveIdsForProjectDir (const juce::String& projectDir) const
{
    std::set<juce::String> ids;
    const std::lock_guard lock (mutex);

    for (const auto& [id, processor] : instances)
    {
        const auto dir = processor->getProjectDirectory();
        // Processors without a project folder never match, even when projectDir is empty.
        if (dir.isNotEmpty() && dir == projectDir)
            ids.insert (id);
    }

    return ids;
}

AudioProcessor* LiveInstanceRegistry::find (const juce::String& idText) const
{
    const std::lock_guard lock (mutex);
    const auto entry = instances.find (idText);
    return entry != instances.end() ? entry->second : nullptr;
}

bool LiveInstanceRegistry::isTagHeldByOther (const juce::String& tag, const AudioProcessor* processor) const
{
    const std::lock_guard<std::mutex> hold (mutex);
    for (const auto& [id, holder] : instances)
        if (holder != processor && id.startsWith (tag))
            return true;
    return false;
}

std::shared_ptr<Host::Interface> LiveInstanceRegistry::hostInterfaceForProjectDir (const juce::String& projectDir) const
{
    const std::lock_guard lock (mutex);

    for (const auto& [id, processor] : instances)
    {
        const auto dir = processor->getProjectDirectory();
        // The first match ends the search, even when its interface is empty.
        if (dir.isNotEmpty() && dir == projectDir)
            return processor->getHostInterface();
    }

    return nullptr;
}
