/*
 * Answers a VST3 host's questions about units, programs and pitch names from an AudioProcessor.
 * query creates the object with one reference for the caller, and release deletes it when the
 * count reaches zero. The processor pointer can be null, so methods that use it fetch it once and
 * test it first. Unit 0 is the root and carries the program list; unit n is entry n - 1 of the
 * flattened parameter groups.
 */
#include "host/Vst3UnitInfo.h"

#include <cstring>

#include "engine/AudioProcessor.h"
#include "host/NoteNameText.h"
#include "platform/plugin/PluginEnvironment.h"

using namespace Steinberg;

namespace
{
// String128 is an array of 128 16-bit characters, hence the limit and the cast.
void writeName (Vst::String128 field, const juce::String& text)
{
    NoteNameText::writeUtf16 (text, reinterpret_cast<char16_t*> (field), 128);
}

// Recursive, so nested groups are listed too, but not the root itself. getUnitCount and
// getUnitInfo both rely on this list, which keeps count and indices in step.
juce::Array<const juce::AudioProcessorParameterGroup*> groupsOf (AudioProcessor& processor)
{
    return processor.getParameterTree().getSubgroups (true);
}
} // namespace

int32_t Vst3UnitInfo::query (AudioProcessor& processor, const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;

    // The count starts at 1, so the new object already carries the caller's reference; an addRef
    // here would leak it.
    if (FUnknownPrivate::iidEqual (iid, Vst::IUnitInfo::iid))
    {
        *obj = static_cast<Vst::IUnitInfo*> (new Vst3UnitInfo (processor));
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

Vst3UnitInfo::Vst3UnitInfo (AudioProcessor& owner) : processor (&owner) {}

tresult PLUGIN_API Vst3UnitInfo::queryInterface (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, Vst::IUnitInfo::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        // Here the object already exists, so the extra pointer handed out needs a reference of its
        // own.
        addRef();
        *obj = static_cast<Vst::IUnitInfo*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Vst3UnitInfo::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3UnitInfo::release()
{
    // Kept in a local because the member must not be read after the delete.
    const auto left = --references;
    if (left == 0)
        delete this;
    return left;
}

Vst::UnitID Vst3UnitInfo::getUnitId (const juce::AudioProcessorParameterGroup* group)
{
    // The tree's root has no parent and becomes the root unit, so a top-level group reports the
    // root unit as its parent.
    if (group == nullptr || group->getParent() == nullptr)
        return Vst::kRootUnitId;
    // The id depends on the group's ID text alone, not on its position. The mask clears the sign
    // bit: a hash of -1 becomes 0x7fffffff, so no group gets the negative value of
    // kNoParentUnitId.
    return group->getID().hashCode() & 0x7fffffff;
}

int32 PLUGIN_API Vst3UnitInfo::getUnitCount()
{
    auto* p = processor.get();
    // The extra one is the root unit, which is reported even without a processor.
    return p != nullptr ? groupsOf (*p).size() + 1 : 1;
}

tresult PLUGIN_API Vst3UnitInfo::getUnitInfo (int32 unitIndex, Vst::UnitInfo& info)
{
    if (unitIndex == 0)
    {
        info.id = Vst::kRootUnitId;
        info.parentUnitId = Vst::kNoParentUnitId;
        info.programListId = getProgramListCount() > 0 ? programListId : Vst::kNoProgramListId;
        writeName (info.name, TRANS ("Root Unit"));
        return kResultTrue;
    }

    auto* p = processor.get();
    if (p == nullptr)
        return kResultFalse;

    // juce::Array answers null for an index out of range, so bad indices fall through to
    // kResultFalse. With 3 groups, unit 3 reads entry 2 and unit 4 fails.
    if (auto* group = groupsOf (*p)[unitIndex - 1])
    {
        info.id = getUnitId (group);
        info.parentUnitId = getUnitId (group->getParent());
        info.programListId = Vst::kNoProgramListId;
        writeName (info.name, group->getName());
        return kResultTrue;
    }

    return kResultFalse;
}

int32 PLUGIN_API Vst3UnitInfo::getProgramListCount()
{
    auto* p = processor.get();
    return p != nullptr && p->getNumPrograms() > 0 ? 1 : 0;
}

tresult PLUGIN_API Vst3UnitInfo::getProgramListInfo (int32 listIndex, Vst::ProgramListInfo& info)
{
    auto* p = processor.get();
    if (listIndex == 0 && p != nullptr)
    {
        info.id = programListId;
        info.programCount = p->getNumPrograms();
        writeName (info.name, TRANS ("Factory Presets"));
        return kResultTrue;
    }

    // Cleared so that a host ignoring the result finds no leftover values.
    std::memset (&info, 0, sizeof (info));
    return kResultFalse;
}

tresult PLUGIN_API Vst3UnitInfo::getProgramName (Vst::ProgramListID listId, int32 programIndex, Vst::String128 name)
{
    auto* p = processor.get();
    if (p != nullptr && listId == programListId && juce::isPositiveAndBelow ((int) programIndex, p->getNumPrograms()))
    {
        writeName (name, p->getProgramName ((int) programIndex));
        return kResultTrue;
    }

    writeName (name, {});
    return kResultFalse;
}

tresult PLUGIN_API Vst3UnitInfo::getProgramInfo (Vst::ProgramListID, int32, Vst::CString, Vst::String128)
{
    return kNotImplemented;
}

bool Vst3UnitInfo::invertsPitchNameAnswers()
{
    const auto host = PluginEnvironment::getHostType();
    return host == juce::PluginHostType::CakewalkSonar8 || host == juce::PluginHostType::CakewalkSonarGeneric
           || host == juce::PluginHostType::CakewalkByBandlab;
}

tresult PLUGIN_API Vst3UnitInfo::hasProgramPitchNames (Vst::ProgramListID, int32)
{
    auto* p = processor.get();
    const bool has = p != nullptr && p->hasNoteNamesForHost();
    // The inequality flips the answer just for the listed hosts: with names present they get
    // kResultFalse, the others kResultTrue.
    return (has != invertsPitchNameAnswers()) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3UnitInfo::getProgramPitchName (Vst::ProgramListID, int32, int16 midiPitch, Vst::String128 name)
{
    juce::String text;
    auto* p = processor.get();
    const bool found = p != nullptr && p->getNoteNameForHost (midiPitch, text);
    // The text is written before the result is flipped, so a host with inverted answers gets
    // kResultFalse along with a real name, and kResultOk with an empty one.
    writeName (name, found ? text : juce::String());
    return (found != invertsPitchNameAnswers()) ? kResultOk : kResultFalse;
}

Vst::UnitID PLUGIN_API Vst3UnitInfo::getSelectedUnit()
{
    return Vst::kRootUnitId;
}

tresult PLUGIN_API Vst3UnitInfo::selectUnit (Vst::UnitID)
{
    return kNotImplemented;
}

tresult PLUGIN_API Vst3UnitInfo::getUnitByBus (Vst::MediaType, Vst::BusDirection, int32, int32, Vst::UnitID& unitId)
{
    // Buses are not divided among the groups, so any bus asked for belongs to the root unit.
    unitId = Vst::kRootUnitId;
    return kResultOk;
}

tresult PLUGIN_API Vst3UnitInfo::setUnitProgramData (int32, int32, IBStream*)
{
    return kNotImplemented;
}
