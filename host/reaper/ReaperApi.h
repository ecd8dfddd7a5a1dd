#pragma once

#include <array>
#include <atomic>
#include <functional>

#include <juce_core/juce_core.h>

namespace Host::Reaper
{
// The host's objects: opaque to us.
struct Project;
struct Track;

// The host functions we call, bound by name at run time. Signatures are ours, matching the
// calling convention the host documents for each name.
namespace Functions
{
using plugin_register = int (*) (const char* name, void* info);
using EnumProjects = Project* (*) (int index, char* fileBuffer, int bufferSize);
using GetProjectPathEx = void (*) (Project* project, char* buffer, int bufferSize);
using SetProjExtState = int (*) (Project* project, const char* section, const char* key, const char* value);
using EnumProjExtState = bool (*) (Project* project, const char* section, int index, char* key, int keySize, char* value, int valueSize);
using SetTrackMIDINoteNameEx = bool (*) (Project* project, Track* track, int note, int channel, const char* name);
using GetSetMediaTrackInfo_String = bool (*) (Track* track, const char* parameter, char* text, bool set);
using GetMediaTrackInfo_Value = double (*) (Track* track, const char* parameter);
using SetMediaTrackInfo_Value = bool (*) (Track* track, const char* parameter, double value);
using GetSetMediaTrackInfo = void* (*) (Track* track, const char* parameter, void* value);
using GetNumTracks = int (*)();
using GetTrack = Track* (*) (Project* project, int index);
using InsertTrackAtIndex = void (*) (int index, bool defaults);
using DeleteTrack = void (*) (Track* track);
using CreateTrackSend = int (*) (Track* source, Track* destination);
using SetTrackSendInfo_Value = bool (*) (Track* track, int category, int index, const char* parameter, double value);
using GetTrackSendInfo_Value = double (*) (Track* track, int category, int index, const char* parameter);
using GetSetTrackSendInfo = void* (*) (Track* track, int category, int index, const char* parameter, void* value);
using GetTrackNumSends = int (*) (Track* track, int category);
using GetTrackNumMediaItems = int (*) (Track* track);
using TrackFX_GetInstrument = int (*) (Track* track);
using IsTrackSelected = bool (*) (Track* track);
using SetOnlyTrackSelected = void (*) (Track* track);
using SetTrackSelected = void (*) (Track* track, bool selected);
using ReorderSelectedTracks = bool (*) (int beforeIndex, int folderMode);
} // namespace Functions

// The process-wide table of host functions. A name the host does not know leaves a null entry;
// calls through a null entry give the empty result and log the name once.
class Api
{
public:
    enum Id
    {
        plugin_register, EnumProjects, GetProjectPathEx, SetProjExtState, EnumProjExtState,
        SetTrackMIDINoteNameEx, GetSetMediaTrackInfo_String, GetMediaTrackInfo_Value,
        SetMediaTrackInfo_Value, GetSetMediaTrackInfo, GetNumTracks, GetTrack, InsertTrackAtIndex,
        DeleteTrack, CreateTrackSend, SetTrackSendInfo_Value, GetTrackSendInfo_Value, GetSetTrackSendInfo,
        GetTrackNumSends, GetTrackNumMediaItems, TrackFX_GetInstrument, IsTrackSelected,
        SetOnlyTrackSelected, SetTrackSelected, ReorderSelectedTracks,
        numFunctions
    };

    static const char* getName (Id id);

    // Fills every entry from the lookup; answers the number of names it did not know.
    static int bind (const std::function<void* (const char*)>& lookup);
    static bool has (Id id) { return slots()[(size_t) id].load (std::memory_order_acquire) != nullptr; }

    // Calls the function, or answers the empty result when the host has none.
    template <typename Function, typename... Args>
    static auto call (Id id, Args... args)
    {
        using Result = decltype (std::declval<Function>() (args...));
        if (auto* raw = slots()[(size_t) id].load (std::memory_order_acquire))
            return reinterpret_cast<Function> (raw) (args...);
        reportMissing (id);
        if constexpr (! std::is_void_v<Result>)
            return Result {};
    }

    // Tests: forgets every entry and which names were reported.
    static void reset();

private:
    static std::array<std::atomic<void*>, numFunctions>& slots();
    static void reportMissing (Id id);
};

// Shorthand for a call through the table: VANTOR_REAPER_CALL (GetTrack, project, 0).
#define VANTOR_REAPER_CALL(name, ...) ::Host::Reaper::Api::call<::Host::Reaper::Functions::name> (::Host::Reaper::Api::name __VA_OPT__(, ) __VA_ARGS__)
} // namespace Host::Reaper
