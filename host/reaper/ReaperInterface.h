#pragma once

#include <functional>
#include <set>

#include <pluginterfaces/base/funknown.h>

#include "host/HostInterface.h"
#include "host/reaper/ReaperApi.h"

namespace Host::Reaper
{
// The host integration of the Reaper host, through its functions looked up by name. Built over
// the VST3 host context (held counted) or over the VST 2.4 host callback.
class Interface : public Host::Interface
{
public:
    using HostCallback = std::function<juce::pointer_sized_int (juce::int32 opcode, juce::int32 index,
                                                                juce::pointer_sized_int value, void* ptr, float opt)>;

    enum HostObject
    {
        hostTrack = 1,
        hostProject = 3
    };

    static constexpr juce::int32 lookupOpcode = (juce::int32) 0xdeadbeef;
    static constexpr juce::int32 lookupIndex = (juce::int32) 0xdeadf00d;
    static constexpr juce::int32 objectIndex = (juce::int32) 0xdeadf00e;

    // Null when the host context has no extension of this host.
    static std::shared_ptr<Interface> createForVst3 (Steinberg::FUnknown* hostContext);
    static std::shared_ptr<Interface> createForVst2 (HostCallback callback);

    ~Interface() override;

    void setNoteName (int note, const juce::String& name) override;
    bool isAvailable() override { return true; }
    juce::File getTrackNameForFiles (const juce::String& instanceIdText) override;
    juce::Array<juce::File> getKitFiles() override;
    juce::File getKitFolder() override;
    juce::File getRecycleFolder() override;
    juce::File findKitFile (const juce::String& instanceIdText) override;
    void setKitRecord (const juce::String& instanceIdText, const juce::String& kitFileName) override;
    void clearKitRecord (const juce::String& instanceIdText) override;
    std::set<juce::String> getKitRecordIds() override;
    juce::File findRecycledKitFile (const juce::String& instanceIdText) override;
    juce::File getProjectFile() override;

    // The host's object around this instance, or null.
    void* getHostObject (int what);
    Project* getProject() { return static_cast<Project*> (getHostObject (hostProject)); }
    Track* getTrack() { return static_cast<Track*> (getHostObject (hostTrack)); }

    // The part of a kit file name made from a track name.
    static juce::String makeTrackPart (const juce::String& trackName);

    // Paths the host writes into buffers of this size; a path that fills one counts as unknown.
    static constexpr int pathBufferSize = 4096;
    static juce::String getProjectPath (Project* project);
    // The file of the project at that index; false past the last project.
    static bool enumerateProject (int index, Project*& project, juce::String& file);

    // The host's post-command hook: a clean-up pass after the commands that save or close projects.
    static void handlePostCommand (int command, int flag);
    static bool isCleanupCommand (int command);
    static int getNumLiveInterfaces();

private:
    Interface (Steinberg::FUnknown* hostContext, HostCallback callback);
    void bind();
    juce::File findTaggedFile (const juce::File& folder, const juce::String& instanceIdText);

    Steinberg::FUnknown* context = nullptr; // counted while held
    HostCallback callback;
};
} // namespace Host::Reaper
