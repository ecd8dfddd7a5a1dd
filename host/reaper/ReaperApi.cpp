/*
 * Holds the process-wide table of host function pointers. bind fills one atomic slot per name
 * through the given lookup, Api::call loads a slot and casts it to the function's type, and reset
 * empties the table. The names, slots and reported flags are all indexed by Api::Id.
 */
#include "host/reaper/ReaperApi.h"

#include "engine/core/LogLine.h"

namespace Host::Reaper
{
namespace
{
constexpr const char* names[] = {
    "plugin_register", "EnumProjects", "GetProjectPathEx", "SetProjExtState", "EnumProjExtState",
    "SetTrackMIDINoteNameEx", "GetSetMediaTrackInfo_String", "GetMediaTrackInfo_Value",
    "SetMediaTrackInfo_Value", "GetSetMediaTrackInfo", "GetNumTracks", "GetTrack", "InsertTrackAtIndex",
    "DeleteTrack", "CreateTrackSend", "SetTrackSendInfo_Value", "GetTrackSendInfo_Value", "GetSetTrackSendInfo",
    "GetTrackNumSends", "GetTrackNumMediaItems", "TrackFX_GetInstrument", "IsTrackSelected",
    "SetOnlyTrackSelected", "SetTrackSelected", "ReorderSelectedTracks",
};
// Checks the count, not the order: two swapped names would compile, and a pointer would be called
// with the wrong signature.
static_assert (std::size (names) == Api::numFunctions);

std::array<std::atomic<bool>, Api::numFunctions>& reported()
{
    static std::array<std::atomic<bool>, Api::numFunctions> flags {};
    return flags;
}
} // namespace

const char* Api::getName (Id id)
{
    return juce::isPositiveAndBelow ((int) id, (int) numFunctions) ? names[id] : "";
}

std::array<std::atomic<void*>, Api::numFunctions>& Api::slots()
{
    static std::array<std::atomic<void*>, numFunctions> table {};
    return table;
}

int Api::bind (const std::function<void* (const char*)>& lookup)
{
    int missing = 0;

    for (int i = 0; i < numFunctions; ++i)
    {
        void* found = lookup != nullptr ? lookup (names[i]) : nullptr;
        // Pairs with the acquire loads in has and call. Binding again overwrites every slot, with
        // null for names no longer found.
        slots()[(size_t) i].store (found, std::memory_order_release);

        if (found == nullptr)
            ++missing;
    }

    return missing;
}

void Api::reportMissing (Id id)
{
    // exchange answers the old flag, so only the first of several racing threads logs the name.
    if (! reported()[(size_t) id].exchange (true))
        VANTOR_LOG (0) << "host function missing:" << getName (id);
}

void Api::reset()
{
    for (auto& slot : slots())
        slot.store (nullptr);
    for (auto& flag : reported())
        flag.store (false);
}
} // namespace Host::Reaper
