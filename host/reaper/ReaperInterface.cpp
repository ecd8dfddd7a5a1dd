/*
 * Ties one plug-in instance to the Reaper host: it finds the project and track around the
 * instance, derives where its kit files lie, keeps a record per kit in the project, and runs a
 * clean-up after certain host commands. A factory builds the object, hands the host's function
 * lookup to Api::bind and then calls bind(), which counts the instance and puts in the shared hook
 * with the first one. File lookups go through getProjectFile() and getKitFolder(), so an unsaved
 * project gives empty results all the way down. The hook is static and walks the open projects
 * without needing an instance.
 */
#include "host/reaper/ReaperInterface.h"

#include <cwctype>
#include <mutex>

#include "engine/core/LogLine.h"
#include "host/ProjectDirReconciler.h"
#include "host/reaper/ProjectFileScan.h"
#include "host/reaper/ReaperHostExtension.h"
#include "platform/search/FolderListing.h"

namespace Host::Reaper
{
// Defines the interface id that the queryInterface calls below pass; a program may hold this
// definition only once.
DEF_CLASS_IID (IHostExtension)

namespace
{
constexpr const char* section = "Vantor";
constexpr const char* recordPrefix = "KIT_";
// Far beyond any real session; a host that never ends a listing cannot hold us forever.
constexpr int maxListing = 100000;

// Live interfaces and whether the hook is in: the hook leaves with the last interface, so an
// unloaded module never leaves the host calling into freed code.
std::mutex hookMutex;
// Guarded by hookMutex, as is hookRegistered. bind() adds one and the destructor takes one off, so
// an interface must be bound exactly once.
int liveInterfaces = 0;
bool hookRegistered = false;

// A text the host wrote into a buffer: empty when it filled the buffer (possibly cut short).
juce::String readBuffer (const char* buffer, int size)
{
    // strnlen stays inside the buffer even when the host left out the terminator. With size 4096 a
    // text of 4094 bytes is accepted and one of 4095 is dropped, since a path cut short would name
    // another file.
    const auto length = (int) strnlen (buffer, (size_t) size);
    if (length >= size - 1)
        return {};
    return juce::String::fromUTF8 (buffer, length);
}

std::set<juce::String> readKitRecordIds (Project* project)
{
    std::set<juce::String> ids;
    if (project == nullptr)
        return ids;

    for (int i = 0; i < maxListing; ++i)
    {
        char key[256] = {};
        char value[1024] = {};
        if (! VANTOR_REAPER_CALL (EnumProjExtState, project, section, i, key, (int) sizeof (key), value, (int) sizeof (value)))
            break;

        key[sizeof (key) - 1] = 0;
        const auto text = juce::String::fromUTF8 (key);
        // The 4 is the length of recordPrefix and must change with it. setKitRecord() writes ids
        // in upper case and they come back in lower case: "Ab12" is stored under "KIT_AB12" and
        // read as "ab12".
        if (text.startsWith (recordPrefix))
            ids.insert (text.substring (4).toLowerCase());
    }

    return ids;
}
} // namespace

Interface::Interface (Steinberg::FUnknown* hostContext, HostCallback hostCallback)
    : context (hostContext), callback (std::move (hostCallback))
{
    if (context != nullptr)
        context->addRef();
}

Interface::~Interface()
{
    {
        // The lock covers the count and the hook only; the host context is released after it is
        // given up.
        const std::lock_guard hold (hookMutex);
        if (--liveInterfaces == 0 && hookRegistered)
        {
            hookRegistered = false;
            // The leading minus takes a registration back, and the host finds it by the same
            // function pointer that bind() passed.
            VANTOR_REAPER_CALL (plugin_register, "-hookpostcommand", reinterpret_cast<void*> (&Interface::handlePostCommand));
        }
    }

    if (context != nullptr)
        context->release();
}

std::shared_ptr<Interface> Interface::createForVst3 (Steinberg::FUnknown* hostContext)
{
    if (hostContext == nullptr)
        return nullptr;

    IHostExtension* extension = nullptr;
    if (hostContext->queryInterface (IHostExtension::iid, reinterpret_cast<void**> (&extension)) != Steinberg::kResultOk
        || extension == nullptr)
        return nullptr;

    std::shared_ptr<Interface> created (new Interface (hostContext, {}));
    // The lookup calls into the extension, so the reference gained from queryInterface is given
    // back only after Api::bind returns.
    Api::bind ([extension] (const char* name) { return extension->findFunction (name); });
    extension->release();
    created->bind();
    return created;
}

std::shared_ptr<Interface> Interface::createForVst2 (HostCallback hostCallback)
{
    if (hostCallback == nullptr)
        return nullptr;

    std::shared_ptr<Interface> created (new Interface (nullptr, std::move (hostCallback)));
    // Goes through created->callback because hostCallback was moved into the object above and can
    // no longer be called.
    Api::bind ([&created] (const char* name) {
        return reinterpret_cast<void*> (created->callback (lookupOpcode, lookupIndex, 0, const_cast<char*> (name), 0.0f));
    });
    created->bind();
    return created;
}

void Interface::bind()
{
    const std::lock_guard hold (hookMutex);
    // The increment stands first so that each interface is counted, whatever the other two
    // conditions give. Only the step from 0 to 1 tries to register the hook.
    if (liveInterfaces++ == 0 && ! hookRegistered && Api::has (Api::plugin_register))
    {
        VANTOR_REAPER_CALL (plugin_register, "hookpostcommand", reinterpret_cast<void*> (&Interface::handlePostCommand));
        hookRegistered = true;
    }
}

int Interface::getNumLiveInterfaces()
{
    const std::lock_guard hold (hookMutex);
    return liveInterfaces;
}

// Asks the host afresh on each call and keeps nothing, so a caller must be ready for null each
// time. The VST3 context is tried first; the callback serves interfaces built without one.
void* Interface::getHostObject (int what)
{
    if (context != nullptr)
    {
        IHostExtension* extension = nullptr;
        if (context->queryInterface (IHostExtension::iid, reinterpret_cast<void**> (&extension)) != Steinberg::kResultOk
            || extension == nullptr)
            return nullptr;

        auto* object = extension->getHostObject ((Steinberg::uint32) what);
        extension->release();
        return object;
    }

    // The opcode is the same as for a function lookup. The index tells the two requests apart, and
    // the wanted object travels in the value argument.
    if (callback != nullptr)
        return reinterpret_cast<void*> (callback (lookupOpcode, objectIndex, what, nullptr, 0.0f));

    return nullptr;
}

void Interface::setNoteName (int note, const juce::String& name)
{
    auto* project = getProject();
    auto* track = getTrack();
    if (project != nullptr && track != nullptr)
        VANTOR_REAPER_CALL (SetTrackMIDINoteNameEx, project, track, note, 0, name.toRawUTF8());
}

bool Interface::enumerateProject (int index, Project*& project, juce::String& file)
{
    // True with an empty file is a normal answer: the project is open but was never saved, or its
    // path filled the buffer. Callers must test the file as well as the result.
    char buffer[pathBufferSize] = {};
    project = VANTOR_REAPER_CALL (EnumProjects, index, buffer, pathBufferSize);
    file = project != nullptr ? readBuffer (buffer, pathBufferSize) : juce::String();
    return project != nullptr;
}

juce::String Interface::getProjectPath (Project* project)
{
    if (project == nullptr)
        return {};

    char buffer[pathBufferSize] = {};
    VANTOR_REAPER_CALL (GetProjectPathEx, project, buffer, pathBufferSize);
    return readBuffer (buffer, pathBufferSize);
}

juce::File Interface::getProjectFile()
{
    auto* project = getProject();
    if (project == nullptr)
        return {};

    // The file name comes only with the listing, so the instance's own project is looked for there
    // by its pointer.
    Project* listed = nullptr;
    juce::String file;
    for (int i = 0; i < maxListing && enumerateProject (i, listed, file); ++i)
        if (listed == project)
            return juce::File::isAbsolutePath (file) ? juce::File (file) : juce::File();

    return {};
}

juce::File Interface::getKitFolder()
{
    // An unsaved project gets no kit folder, even if the host reports a path for it. The folder
    // then hangs on getProjectPath(), not on the place of the project file.
    if (getProjectFile() == juce::File())
        return {};

    const auto path = getProjectPath (getProject());
    return juce::File::isAbsolutePath (path) ? juce::File (path).getChildFile ("Vantor") : juce::File();
}

juce::File Interface::getRecycleFolder()
{
    const auto kitFolder = getKitFolder();
    return kitFolder == juce::File() ? juce::File() : kitFolder.getChildFile (".recycle");
}

// Keeps letters, digits and underscores, turns space, hyphen and dot into an underscore and drops
// the rest. "Kick & Snare-1" becomes "Kick__Snare_1". The limit of 32 counts kept characters, not
// bytes, and dropped ones do not use it up.
juce::String Interface::makeTrackPart (const juce::String& trackName)
{
    juce::String part;
    int length = 0;

    for (auto p = trackName.getCharPointer(); ! p.isEmpty() && length < 32;)
    {
        const auto c = p.getAndAdvance();

        if (c == '_' || std::iswalnum ((wint_t) c))
            part += juce::String::charToString (c);
        else if (c == ' ' || c == '-' || c == '.')
            part += "_";
        else
            continue;

        ++length;
    }

    return part;
}

// Returns the full path of the kit file, not just a name. A track called "Drum Bus" gives
// "Drum_Bus-", the instance tag and ".vantor"; without a usable track name the file is called by
// the tag alone.
juce::File Interface::getTrackNameForFiles (const juce::String& instanceIdText)
{
    const auto kitFolder = getKitFolder();
    if (kitFolder == juce::File())
        return {};

    juce::String trackName;
    if (auto* track = getTrack())
    {
        char buffer[1024] = {};
        if (VANTOR_REAPER_CALL (GetSetMediaTrackInfo_String, track, "P_NAME", buffer, false))
        {
            buffer[sizeof (buffer) - 1] = 0;
            trackName = juce::String::fromUTF8 (buffer);
        }
    }

    const auto part = makeTrackPart (trackName);
    const auto tag = ProjectDirReconciler::makeInstanceTag (instanceIdText);
    return kitFolder.getChildFile ((part.isNotEmpty() ? part + "-" : juce::String()) + tag + ".vantor");
}

juce::Array<juce::File> Interface::getKitFiles()
{
    const auto kitFolder = getKitFolder();
    if (kitFolder == juce::File() || ! kitFolder.isDirectory())
        return {};
    return FolderListing::list (kitFolder, { .wildcard = "*.vantor" });
}

juce::File Interface::findTaggedFile (const juce::File& folder, const juce::String& instanceIdText)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return {};

    // Only the file name and the instance id are compared, so a file is still found after its
    // track was renamed. With several matches the first one listed wins.
    for (const auto& file : FolderListing::list (folder, { .wildcard = "*.vantor" }))
        if (ProjectDirReconciler::matchesInstanceTag (file.getFileName(), instanceIdText))
            return file;

    return {};
}

juce::File Interface::findKitFile (const juce::String& instanceIdText)
{
    return findTaggedFile (getKitFolder(), instanceIdText);
}

juce::File Interface::findRecycledKitFile (const juce::String& instanceIdText)
{
    return findTaggedFile (getRecycleFolder(), instanceIdText);
}

void Interface::setKitRecord (const juce::String& instanceIdText, const juce::String& kitFileName)
{
    // An empty file name makes the host delete the entry, which is how clearKitRecord() works. The
    // prefix keeps the key from ever being empty: an empty key would delete the whole section.
    if (auto* project = getProject())
        VANTOR_REAPER_CALL (SetProjExtState, project, section, (recordPrefix + instanceIdText.toUpperCase()).toRawUTF8(), kitFileName.toRawUTF8());
}

void Interface::clearKitRecord (const juce::String& instanceIdText)
{
    setKitRecord (instanceIdText, {});
}

std::set<juce::String> Interface::getKitRecordIds()
{
    return readKitRecordIds (getProject());
}

bool Interface::isCleanupCommand (int command)
{
    return command == 40022 || command == 40026 || command == 40895 || command == 41819;
}

// The host tells only the command number, not which project it touched, so each open project that
// has a file on disk gets a pass.
void Interface::handlePostCommand (int command, int)
{
    if (! isCleanupCommand (command))
        return;

    Project* project = nullptr;
    juce::String file;
    for (int i = 0; i < maxListing && enumerateProject (i, project, file); ++i)
    {
        if (file.isEmpty() || ! juce::File::isAbsolutePath (file) || ! juce::File (file).existsAsFile())
            continue;

        const auto projectPath = getProjectPath (project);
        if (! juce::File::isAbsolutePath (projectPath))
            continue;

        // Ids from the project files and from the records of the open project are merged; being
        // found in either place is enough to be in the set given to the pass.
        auto ids = ProjectFileScan::collectProjectKitNames (projectPath, {});
        for (const auto& id : readKitRecordIds (project))
            ids.insert (id);

        ProjectDirReconciler::runPostCommandPass (projectPath, ids);
    }
}
} // namespace Host::Reaper
