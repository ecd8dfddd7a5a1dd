#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/reaper/ReaperInterface.h"

namespace vantor::test
{
// An in-memory Reaper host: projects with files, paths and extended state, tracks with names,
// channel counts, main sends, selection, note names, sends and receives; its functions are
// handed out by name through either binding convention. One exists at a time.
class FakeReaperHost
{
public:
    struct Track;

    struct Send
    {
        Track* source = nullptr;
        Track* destination = nullptr;
        double sourceChannel = 0.0;
    };

    struct Track
    {
        std::string name;
        int channels = 2;
        bool mainSend = true;
        bool selected = false;
        int items = 0;
        int instrument = -1;
        std::vector<std::shared_ptr<Send>> sends, receives;
        std::map<int, std::string> noteNames;
    };

    struct Project
    {
        std::string file, path;
        std::vector<std::unique_ptr<Track>> tracks;
        std::vector<std::pair<std::string, std::string>> extState; // "section/key" -> value
    };

    FakeReaperHost();
    ~FakeReaperHost();

    static FakeReaperHost& get() { return *current; }

    Project& addProject (const juce::String& file, const juce::String& path);
    Track& addTrack (Project& project, const std::string& name);
    // The track and project that hold the plug-in instance.
    void placePlugin (Project& project, Track& track);

    // The function of that name, unless it is listed as missing.
    void* lookup (const char* name) const;
    Host::Reaper::Interface::HostCallback vst2Callback();
    // A host application object with the VST3 extension (or without it); counted, starting at 1.
    Steinberg::FUnknown* makeVst3Context (bool withExtension = true);
    int getContextReferences() const;

    int indexOf (const Track* track) const;
    std::vector<std::string> trackNames() const;

    std::set<std::string> missing;
    std::vector<std::unique_ptr<Project>> projects;
    Project* active = nullptr;
    Project* pluginProject = nullptr;
    Track* pluginTrack = nullptr;
    std::vector<void*> hooks;
    std::vector<std::string> registrations;
    std::vector<juce::int32> lookupOpcodes, lookupIndices;

private:
    static FakeReaperHost* current;
    struct Context;
    std::vector<std::unique_ptr<Context>> contexts;
};
} // namespace vantor::test
