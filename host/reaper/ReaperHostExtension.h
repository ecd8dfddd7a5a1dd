#pragma once

#include <pluginterfaces/base/funknown.h>

namespace Host::Reaper
{
// The host's VST3 extension of its application object: looks up host functions by name and
// hands out the host's objects around this plug-in instance.
class IHostExtension : public Steinberg::FUnknown
{
public:
    // The host function of that name, or null.
    virtual void* PLUGIN_API findFunction (const char* name) = 0;
    // The host object of a kind (see Interface::HostObject), or null.
    virtual void* PLUGIN_API getHostObject (Steinberg::uint32 what) = 0;

    static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID (IHostExtension, 0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C)
} // namespace Host::Reaper
