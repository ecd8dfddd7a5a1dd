#pragma once

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstunits.h>

#include "engine/core/TrackedPointer.h"

class AudioProcessor;

// The edit controller's unit information: units and the program list as the framework's wrapper
// gives them, plus the pads' names for their notes.
class Vst3UnitInfo : public Steinberg::Vst::IUnitInfo
{
public:
    // Answers the edit controller's query for this interface (a new counted object), or none.
    static int32_t query (AudioProcessor& processor, const Steinberg::TUID iid, void** obj);

    explicit Vst3UnitInfo (AudioProcessor& processor);
    virtual ~Vst3UnitInfo() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::int32 PLUGIN_API getUnitCount() override;
    Steinberg::tresult PLUGIN_API getUnitInfo (Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override;
    Steinberg::tresult PLUGIN_API getProgramListInfo (Steinberg::int32 listIndex, Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult PLUGIN_API getProgramName (Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                  Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API getProgramInfo (Steinberg::Vst::ProgramListID, Steinberg::int32, Steinberg::Vst::CString,
                                                  Steinberg::Vst::String128) override;
    Steinberg::tresult PLUGIN_API hasProgramPitchNames (Steinberg::Vst::ProgramListID, Steinberg::int32) override;
    Steinberg::tresult PLUGIN_API getProgramPitchName (Steinberg::Vst::ProgramListID, Steinberg::int32, Steinberg::int16 midiPitch,
                                                       Steinberg::Vst::String128 name) override;
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
    Steinberg::tresult PLUGIN_API selectUnit (Steinberg::Vst::UnitID) override;
    Steinberg::tresult PLUGIN_API getUnitByBus (Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection, Steinberg::int32,
                                                Steinberg::int32, Steinberg::Vst::UnitID& unitId) override;
    Steinberg::tresult PLUGIN_API setUnitProgramData (Steinberg::int32, Steinberg::int32, Steinberg::IBStream*) override;

    // The framework's ids: the program list of the root unit, and a group's unit.
    static constexpr Steinberg::Vst::ProgramListID programListId = 0x70727374;
    static Steinberg::Vst::UnitID getUnitId (const juce::AudioProcessorParameterGroup* group);

private:
    // Hosts that read the pitch-name answers the other way round.
    static bool invertsPitchNameAnswers();

    TrackedPointer<AudioProcessor> processor;
    std::atomic<Steinberg::uint32> references { 1 };
};
