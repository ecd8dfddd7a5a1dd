/*
 * Imitates the Reaper functions on plain in-memory projects and tracks, so host code can run
 * without the application. A test builds the model through the member functions; the code under
 * test obtains function pointers by name, through the VST2 callback or the VST3 context, and both
 * end in the same lookup. The free functions have no object argument, so they reach the model
 * through the static current pointer, which is set while a fake host lives. A null project
 * argument means the active project, so one must have been added before such calls.
 */
#include "support/FakeReaperHost.h"

#include <algorithm>
#include <cstring>

#include "host/reaper/ReaperHostExtension.h"

namespace vantor::test
{
FakeReaperHost* FakeReaperHost::current = nullptr;

namespace
{
using H = FakeReaperHost;

// The host's Project and Track types serve only as opaque handles here: these casts turn them into
// the fake's own structs and back, so a handle must have come from this fake.
H::Project* asProject (Host::Reaper::Project* p) { return reinterpret_cast<H::Project*> (p); }
H::Track* asTrack (Host::Reaper::Track* t) { return reinterpret_cast<H::Track*> (t); }
Host::Reaper::Track* toTrack (H::Track* t) { return reinterpret_cast<Host::Reaper::Track*> (t); }

H::Project* projectOf (H::Track* track)
{
    for (auto& p : H::get().projects)
        for (auto& t : p->tracks)
            if (t.get() == track)
                return p.get();
    return nullptr;
}

// Dereferences the active project without a check, so a null handle needs at least one project to
// have been added.
H::Project& orActive (Host::Reaper::Project* p)
{
    return p != nullptr ? *asProject (p) : *H::get().active;
}

// Cuts the text to fit: "kick.rpp" into 4 bytes becomes "kic". strncpy leaves no terminator when
// the text fills the buffer, hence the explicit zero; for shorter text it pads the rest, so the
// full size gets written.
void copyOut (const std::string& text, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;
    std::strncpy (buffer, text.c_str(), (size_t) size);
    buffer[size - 1] = 0;
}

// Category -1 selects the receives and other values the sends. Both lists share one Send object,
// so a channel set from one end is also read from the other.
std::shared_ptr<H::Send> sendOf (H::Track* track, int category, int index)
{
    if (track == nullptr)
        return nullptr;
    auto& list = category == -1 ? track->receives : track->sends;
    return juce::isPositiveAndBelow (index, (int) list.size()) ? list[(size_t) index] : nullptr;
}

// Each name is logged, but only the post-command hook has an effect: the plain name adds the
// pointer and the name with a leading minus removes it wherever it was added. The answer is 1 for
// unknown names too.
int pluginRegister (const char* name, void* info)
{
    H::get().registrations.push_back (name);
    auto& hooks = H::get().hooks;
    if (std::strcmp (name, "hookpostcommand") == 0)
        hooks.push_back (info);
    else if (std::strcmp (name, "-hookpostcommand") == 0)
        hooks.erase (std::remove (hooks.begin(), hooks.end(), info), hooks.end());
    return 1;
}

// A negative index ends the enumeration just like one past the last project; the buffer is then
// left untouched.
Host::Reaper::Project* enumProjects (int index, char* buffer, int size)
{
    auto& projects = H::get().projects;
    if (! juce::isPositiveAndBelow (index, (int) projects.size()))
        return nullptr;
    copyOut (projects[(size_t) index]->file, buffer, size);
    return reinterpret_cast<Host::Reaper::Project*> (projects[(size_t) index].get());
}

void getProjectPathEx (Host::Reaper::Project* project, char* buffer, int size)
{
    copyOut (orActive (project).path, buffer, size);
}

// Section and key are joined as "section/key". A null or empty value removes the entry, an
// existing one is overwritten in place, and a new one goes to the end, so enumeration follows
// insertion order.
int setProjExtState (Host::Reaper::Project* project, const char* section, const char* key, const char* value)
{
    auto& state = orActive (project).extState;
    const auto full = std::string (section) + "/" + key;
    auto entry = std::find_if (state.begin(), state.end(), [&] (auto& e) { return e.first == full; });
    if (value == nullptr || *value == 0)
    {
        if (entry != state.end())
            state.erase (entry);
    }
    else if (entry != state.end())
        entry->second = value;
    else
        state.emplace_back (full, value);
    return 1;
}

bool enumProjExtState (Host::Reaper::Project* project, const char* section, int index, char* key, int keySize, char* value, int valueSize)
{
    const auto prefix = std::string (section) + "/";
    int n = 0;
    // The index counts matching entries only, because n advances after the prefix has matched.
    // With "a/x", "b/y", "a/z", index 1 of section "a" yields key "z". Removing an entry shifts
    // the later ones down, which matters to a caller that deletes while enumerating.
    for (auto& [full, text] : orActive (project).extState)
        if (full.rfind (prefix, 0) == 0 && n++ == index)
        {
            copyOut (full.substr (prefix.size()), key, keySize);
            copyOut (text, value, valueSize);
            return true;
        }
    return false;
}

bool setTrackMidiNoteNameEx (Host::Reaper::Project*, Host::Reaper::Track* track, int note, int, const char* name)
{
    asTrack (track)->noteNames[note] = name;
    return true;
}

// Reading assumes a buffer of 1024 bytes, as no size is passed, and copyOut fills it completely.
bool getSetTrackString (Host::Reaper::Track* track, const char* parameter, char* text, bool set)
{
    if (track == nullptr || std::strcmp (parameter, "P_NAME") != 0)
        return false;
    if (set)
        asTrack (track)->name = text;
    else
        copyOut (asTrack (track)->name, text, 1024);
    return true;
}

double getTrackValue (Host::Reaper::Track* track, const char* parameter)
{
    auto* t = asTrack (track);
    if (t == nullptr)
        return 0.0;
    if (std::strcmp (parameter, "I_NCHAN") == 0)
        return t->channels;
    // Track numbers start at one, so the first track gives 1; a track found in no project gives -1
    // + 1 = 0.
    if (std::strcmp (parameter, "IP_TRACKNUMBER") == 0)
        return H::get().indexOf (t) + 1;
    return 0.0;
}

// The result tells only whether a track was given; parameters other than the channel count are
// ignored.
bool setTrackValue (Host::Reaper::Track* track, const char* parameter, double value)
{
    if (track != nullptr && std::strcmp (parameter, "I_NCHAN") == 0)
        asTrack (track)->channels = (int) value;
    return track != nullptr;
}

// Setter only: the value is read through a pointer whose type depends on the parameter, bool for
// the main send and int for the channel count. The returned null carries no information.
void* getSetTrackInfo (Host::Reaper::Track* track, const char* parameter, void* value)
{
    auto* t = asTrack (track);
    if (t != nullptr && value != nullptr)
    {
        if (std::strcmp (parameter, "B_MAINSEND") == 0)
            t->mainSend = *static_cast<bool*> (value);
        else if (std::strcmp (parameter, "I_NCHAN") == 0)
            t->channels = *static_cast<int*> (value);
    }
    return nullptr;
}

int getNumTracks()
{
    return (int) H::get().active->tracks.size();
}

Host::Reaper::Track* getTrack (Host::Reaper::Project* project, int index)
{
    auto& tracks = orActive (project).tracks;
    return juce::isPositiveAndBelow (index, (int) tracks.size()) ? toTrack (tracks[(size_t) index].get()) : nullptr;
}

// An index out of range is clamped, so 9 in a project of three tracks appends at 3. Existing track
// handles stay valid, since the vector moves the owning pointers and not the tracks.
void insertTrackAtIndex (int index, bool)
{
    auto& tracks = H::get().active->tracks;
    index = juce::jlimit (0, (int) tracks.size(), index);
    tracks.insert (tracks.begin() + index, std::make_unique<H::Track>());
}

// Looks through the projects for the owner, so the track need not be in the active one; an unknown
// handle changes nothing.
void deleteTrack (Host::Reaper::Track* track)
{
    auto* t = asTrack (track);
    auto* project = projectOf (t);
    if (project == nullptr)
        return;

    // Sends hold raw track pointers, so those touching this track must leave both lists of its
    // neighbours before the track is destroyed, or they would dangle.
    for (auto& other : project->tracks)
    {
        auto drop = [t] (std::vector<std::shared_ptr<H::Send>>& list) {
            list.erase (std::remove_if (list.begin(), list.end(), [t] (auto& s) { return s->source == t || s->destination == t; }), list.end());
        };
        drop (other->sends);
        drop (other->receives);
    }
    project->tracks.erase (std::remove_if (project->tracks.begin(), project->tracks.end(), [t] (auto& u) { return u.get() == t; }),
                           project->tracks.end());
}

// The returned index is the position among the source's sends, so a second send gives 1. Its
// position among the destination's receives can differ.
int createTrackSend (Host::Reaper::Track* source, Host::Reaper::Track* destination)
{
    if (source == nullptr || destination == nullptr)
        return -1;
    auto send = std::make_shared<H::Send>();
    send->source = asTrack (source);
    send->destination = asTrack (destination);
    asTrack (source)->sends.push_back (send);
    asTrack (destination)->receives.push_back (send);
    return (int) asTrack (source)->sends.size() - 1;
}

bool setSendValue (Host::Reaper::Track* track, int category, int index, const char* parameter, double value)
{
    auto send = sendOf (asTrack (track), category, index);
    if (send == nullptr || std::strcmp (parameter, "I_SRCCHAN") != 0)
        return false;
    send->sourceChannel = value;
    return true;
}

double getSendValue (Host::Reaper::Track* track, int category, int index, const char* parameter)
{
    auto send = sendOf (asTrack (track), category, index);
    return send != nullptr && std::strcmp (parameter, "I_SRCCHAN") == 0 ? send->sourceChannel : 0.0;
}

// Hands back the source track as a plain pointer, which works for sends as well as receives
// because both lists hold the same objects.
void* getSetSendInfo (Host::Reaper::Track* track, int category, int index, const char* parameter, void*)
{
    auto send = sendOf (asTrack (track), category, index);
    return send != nullptr && std::strcmp (parameter, "P_SRCTRACK") == 0 ? send->source : nullptr;
}

int getTrackNumSends (Host::Reaper::Track* track, int category)
{
    auto* t = asTrack (track);
    return t == nullptr ? 0 : (int) (category == -1 ? t->receives.size() : t->sends.size());
}

int getTrackNumMediaItems (Host::Reaper::Track* track) { return track != nullptr ? asTrack (track)->items : 0; }
int trackFxGetInstrument (Host::Reaper::Track* track) { return track != nullptr ? asTrack (track)->instrument : -1; }
bool isTrackSelected (Host::Reaper::Track* track) { return track != nullptr && asTrack (track)->selected; }

// Affects the active project only; a null track matches none and so clears the selection there.
void setOnlyTrackSelected (Host::Reaper::Track* track)
{
    for (auto& t : H::get().active->tracks)
        t->selected = t.get() == asTrack (track);
}

void setTrackSelected (Host::Reaper::Track* track, bool selected)
{
    if (track != nullptr)
        asTrack (track)->selected = selected;
}

// The selected tracks move, in order, before the track that was at the index.
bool reorderSelectedTracks (int beforeIndex, int)
{
    // With A, B, C, D, A and C selected and index 3, the staying tracks are B and D. Only B stood
    // before index 3, so insertion starts at 1 and the result is B, A, C, D. Counting just the
    // staying tracks corrects the index for those taken out.
    auto& tracks = H::get().active->tracks;
    std::vector<std::unique_ptr<H::Track>> moving, staying;
    int insertAt = 0;
    for (int i = 0; i < (int) tracks.size(); ++i)
    {
        if (tracks[(size_t) i]->selected)
            moving.push_back (std::move (tracks[(size_t) i]));
        else
        {
            if (i < beforeIndex)
                ++insertAt;
            staying.push_back (std::move (tracks[(size_t) i]));
        }
    }
    tracks = std::move (staying);
    // Advancing the position after each insertion keeps the moved tracks in their former order.
    for (auto& t : moving)
        tracks.insert (tracks.begin() + insertAt++, std::move (t));
    return true;
}

// The pointers lose their type here and the caller casts them back, so a changed signature above
// must match what the caller expects; the compiler can't check it.
const std::map<std::string, void*>& functions()
{
    static const std::map<std::string, void*> table {
        { "plugin_register", (void*) &pluginRegister },
        { "EnumProjects", (void*) &enumProjects },
        { "GetProjectPathEx", (void*) &getProjectPathEx },
        { "SetProjExtState", (void*) &setProjExtState },
        { "EnumProjExtState", (void*) &enumProjExtState },
        { "SetTrackMIDINoteNameEx", (void*) &setTrackMidiNoteNameEx },
        { "GetSetMediaTrackInfo_String", (void*) &getSetTrackString },
        { "GetMediaTrackInfo_Value", (void*) &getTrackValue },
        { "SetMediaTrackInfo_Value", (void*) &setTrackValue },
        { "GetSetMediaTrackInfo", (void*) &getSetTrackInfo },
        { "GetNumTracks", (void*) &getNumTracks },
        { "GetTrack", (void*) &getTrack },
        { "InsertTrackAtIndex", (void*) &insertTrackAtIndex },
        { "DeleteTrack", (void*) &deleteTrack },
        { "CreateTrackSend", (void*) &createTrackSend },
        { "SetTrackSendInfo_Value", (void*) &setSendValue },
        { "GetTrackSendInfo_Value", (void*) &getSendValue },
        { "GetSetTrackSendInfo", (void*) &getSetSendInfo },
        { "GetTrackNumSends", (void*) &getTrackNumSends },
        { "GetTrackNumMediaItems", (void*) &getTrackNumMediaItems },
        { "TrackFX_GetInstrument", (void*) &trackFxGetInstrument },
        { "IsTrackSelected", (void*) &isTrackSelected },
        { "SetOnlyTrackSelected", (void*) &setOnlyTrackSelected },
        { "SetTrackSelected", (void*) &setTrackSelected },
        { "ReorderSelectedTracks", (void*) &reorderSelectedTracks },
    };
    return table;
}

// Shared by both bindings: 1 asks for the plug-in's track and 3 for its project. Either is null
// until placePlugin was called.
void* hostObject (int what)
{
    auto& host = H::get();
    return what == 1 ? (void*) host.pluginTrack : what == 3 ? (void*) host.pluginProject : nullptr;
}
} // namespace

// The application object and its extension, one reference count for both.
struct FakeReaperHost::Context : Host::Reaper::IHostExtension
{
    bool withExtension = true;
    std::atomic<int> references { 1 };

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        // Without the extension this request falls through to the refusal below, while the base
        // interface is still granted. Each granted request adds a reference that the caller must
        // release.
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Host::Reaper::IHostExtension::iid) && withExtension)
        {
            ++references;
            *obj = static_cast<Host::Reaper::IHostExtension*> (this);
            return Steinberg::kResultOk;
        }
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            ++references;
            *obj = static_cast<Host::Reaper::IHostExtension*> (this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    // Reaching zero deletes nothing: the host's contexts list owns the object, which lets a test
    // read the count after the last release.
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    void* PLUGIN_API findFunction (const char* name) override { return H::get().lookup (name); }
    void* PLUGIN_API getHostObject (Steinberg::uint32 what) override { return hostObject ((int) what); }
};

// The pointer must be set before host functions are called, as get() dereferences it. Api is reset
// at both ends of the fake's life, and the destructor does so while the pointer is still valid.
FakeReaperHost::FakeReaperHost()
{
    current = this;
    Host::Reaper::Api::reset();
}

FakeReaperHost::~FakeReaperHost()
{
    Host::Reaper::Api::reset();
    current = nullptr;
}

// The first project becomes the active one and later additions leave that choice alone. The
// reference stays valid as more are added, since each project has its own allocation.
FakeReaperHost::Project& FakeReaperHost::addProject (const juce::String& file, const juce::String& path)
{
    projects.push_back (std::make_unique<Project>());
    projects.back()->file = file.toStdString();
    projects.back()->path = path.toStdString();
    if (active == nullptr)
        active = projects.back().get();
    return *projects.back();
}

FakeReaperHost::Track& FakeReaperHost::addTrack (Project& project, const std::string& name)
{
    project.tracks.push_back (std::make_unique<Track>());
    project.tracks.back()->name = name;
    return *project.tracks.back();
}

// Stores plain pointers, so both objects must stay alive while host objects are requested.
void FakeReaperHost::placePlugin (Project& project, Track& track)
{
    pluginProject = &project;
    pluginTrack = &track;
}

// The missing list is consulted on each call and wins over the table, so a test can withhold a
// function at any moment before it is looked up.
void* FakeReaperHost::lookup (const char* name) const
{
    if (missing.count (name) > 0)
        return nullptr;
    const auto entry = functions().find (name);
    return entry != functions().end() ? entry->second : nullptr;
}

// The callback captures this object and must not be called after it is gone. Opcode and index are
// logged before they are checked, so rejected calls are recorded too. A function request passes
// its name in ptr, an object request its number in value.
Host::Reaper::Interface::HostCallback FakeReaperHost::vst2Callback()
{
    return [this] (juce::int32 opcode, juce::int32 index, juce::pointer_sized_int value, void* ptr, float) -> juce::pointer_sized_int {
        lookupOpcodes.push_back (opcode);
        lookupIndices.push_back (index);
        if (opcode != (juce::int32) 0xdeadbeef)
            return 0;
        if (index == (juce::int32) 0xdeadf00d)
            return (juce::pointer_sized_int) lookup (static_cast<const char*> (ptr));
        if (index == (juce::int32) 0xdeadf00e)
            return (juce::pointer_sized_int) hostObject ((int) value);
        return 0;
    };
}

// Ownership stays with the fake host, and earlier contexts are kept when another is made. The cast
// takes the same route as queryInterface, so both yield the same base pointer.
Steinberg::FUnknown* FakeReaperHost::makeVst3Context (bool withExtension)
{
    contexts.push_back (std::make_unique<Context>());
    contexts.back()->withExtension = withExtension;
    return static_cast<Host::Reaper::IHostExtension*> (contexts.back().get());
}

// Reports the newest context only: 1 means that the references added to it were given back, 0 can
// also mean that none was made.
int FakeReaperHost::getContextReferences() const
{
    return contexts.empty() ? 0 : contexts.back()->references.load();
}

// The position counts within the track's own project, whichever that is, and not across projects.
int FakeReaperHost::indexOf (const Track* track) const
{
    for (auto& p : projects)
        for (size_t i = 0; i < p->tracks.size(); ++i)
            if (p->tracks[i].get() == track)
                return (int) i;
    return -1;
}

std::vector<std::string> FakeReaperHost::trackNames() const
{
    std::vector<std::string> names;
    for (auto& t : active->tracks)
        names.push_back (t->name);
    return names;
}
} // namespace vantor::test
