/*
 * Runs the REAPER binding against a fake host whose projects, tracks and records the tests read
 * and edit directly, with real files in a temporary folder. An instance is tied to its kit by the
 * first eight digits of its id, the tag, which ends the base name of the kit file, and by a record
 * in the project's ext state. The tests follow that link from file names and records to the pass
 * after a host command, which moves a kit without a record to the recycle folder. Others cover
 * binding through VST2 and VST3, the shared command hook, absent host functions, and the scan of
 * project files for recorded ids.
 */
#include <gtest/gtest.h>

#include "engine/core/LogLine.h"
#include "host/ProjectDirReconciler.h"
#include "host/reaper/ProjectFileScan.h"
#include "host/reaper/ReaperInterface.h"
#include "support/FakeReaperHost.h"
#include "support/TestEnvironment.h"

using Host::Reaper::Interface;
using Host::Reaper::ProjectFileScan;
using vantor::test::FakeReaperHost;
using vantor::test::ScopedTempFolder;

namespace
{
// 32 hex digits; the first eight, 1a2b3c4d, are the tag expected in this instance's file names.
const juce::String instanceId = "1a2b3c4d5e6f708192a3b4c5d6e7f809";

// A saved project "song.rpp" in a temporary folder with the plug-in on the track "Drums".
struct ReaperProject
{
    // The order of these members matters: they are initialised from top to bottom, the project
    // needs the folder and the host, and the track needs the project. The folder is also destroyed
    // last.
    ScopedTempFolder temp;
    FakeReaperHost host;
    FakeReaperHost::Project& project;
    FakeReaperHost::Track& track;

    explicit ReaperProject (const std::string& trackName = "Drums")
        : project (host.addProject ((temp / "song.rpp").getFullPathName(), temp.get().getFullPathName())),
          track (host.addTrack (project, trackName))
    {
        EXPECT_TRUE ((temp / "song.rpp").replaceWithText ("<REAPER_PROJECT\n>\n"));
        host.placePlugin (project, track);
    }

    std::shared_ptr<Interface> bind() { return Interface::createForVst2 (host.vst2Callback()); }
    juce::File kitFolder() const { return temp / "Vantor"; }
};

juce::File writeFile (const juce::File& file, const juce::String& text = "kit")
{
    // Creates the parent folder first, so a test can name a path such as
    // .recycle/Gone-1a2b3c4d.vantor directly.
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}
} // namespace

TEST (ReaperInterface, KitFileNamesFollowTheTrackAndTheInstanceTag)
{
    // In the first name " #", " (" and ")." each come out as one underscore. A track name of 40
    // letters is cut to 32 before the tag is added. When nothing usable is left of the name, the
    // tag stands alone, without a dash.
    const struct
    {
        std::string track;
        juce::String file;
    } cases[] = {
        { "Snare #2 (top).wav", "Snare_2_top_wav-1a2b3c4d.vantor" },
        { "Kick Top", "Kick_Top-1a2b3c4d.vantor" },
        { std::string (40, 'a'), juce::String::repeatedString ("a", 32) + "-1a2b3c4d.vantor" },
        { "#()!", "1a2b3c4d.vantor" },
        { "", "1a2b3c4d.vantor" },
    };

    for (const auto& c : cases)
    {
        ReaperProject reaper (c.track);
        auto host = reaper.bind();
        ASSERT_NE (host, nullptr);
        EXPECT_EQ (host->getTrackNameForFiles (instanceId), reaper.kitFolder().getChildFile (c.file)) << c.track;
    }
}

TEST (ReaperInterface, InstanceTagsComeFromTheLastDashOfTheBaseName)
{
    // Without a dash the whole base name is the candidate, so "1a2b3c4d.vantor" has a tag and
    // "MyKit.vantor" has none. The candidate must be exactly eight hex digits: seven, nine or a
    // "g" give an empty tag. Capitals are returned in lower case, and the extension may be absent.
    const struct
    {
        const char* name;
        const char* tag;
    } cases[] = {
        { "Kick-1A2B3C4D.vantor", "1a2b3c4d" }, { "1a2b3c4d.vantor", "1a2b3c4d" }, { "My-Kit-1a2b3c4d.vantor", "1a2b3c4d" },
        { "Kick-1a2b3c4.vantor", "" },           { "Kick-1a2b3c4g.vantor", "" },  { "Kick.vantor", "" },
        { "MyKit.vantor", "" },                  { "Kick-1a2b3c4d", "1a2b3c4d" },  { "Kick-1a2b3c4d5.vantor", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ProjectDirReconciler::extractInstanceTag (c.name), c.tag) << c.name;

    EXPECT_TRUE (ProjectDirReconciler::matchesInstanceTag ("Kick-1A2B3C4D.vantor", instanceId));
    EXPECT_FALSE (ProjectDirReconciler::matchesInstanceTag ("Kick-1a2b3c4e.vantor", instanceId));
    // Here both the tag and the id are empty. They must not count as equal, or an untagged kit
    // would belong to an instance that has no id.
    EXPECT_FALSE (ProjectDirReconciler::matchesInstanceTag ("MyKit.vantor", ""));
}

TEST (ReaperInterface, ProjectPathsKitRecordsAndNoteNamesGoThroughTheHost)
{
    ReaperProject reaper;
    auto host = reaper.bind();
    ASSERT_NE (host, nullptr);

    EXPECT_EQ (host->getProjectFile(), reaper.temp / "song.rpp");
    EXPECT_EQ (host->getKitFolder(), reaper.kitFolder());
    EXPECT_EQ (host->getRecycleFolder(), reaper.kitFolder().getChildFile (".recycle"));

    host->setKitRecord (instanceId, "Drums-1a2b3c4d.vantor");
    // Ids are stored in upper case and returned in lower case, so this one comes back as 32 small
    // f's. The entry added next does not begin with KIT_ and must not be taken for a record.
    host->setKitRecord ("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "Other-ffffffff.vantor");
    reaper.project.extState.emplace_back ("Vantor/NOTKIT_00", "x");
    EXPECT_EQ (reaper.project.extState.front().first, "Vantor/KIT_" + instanceId.toUpperCase().toStdString());
    EXPECT_EQ (host->getKitRecordIds(), (std::set<juce::String> { instanceId, "ffffffffffffffffffffffffffffffff" }));
    // The id was set in capitals and is cleared in small letters; both must reach the same record.
    host->clearKitRecord ("ffffffffffffffffffffffffffffffff");
    EXPECT_EQ (host->getKitRecordIds(), (std::set<juce::String> { instanceId }));

    // The dash takes three bytes in UTF-8, and they must arrive at the host unchanged.
    host->setNoteName (36, juce::CharPointer_UTF8 ("Kick \xe2\x80\x93 808"));
    EXPECT_EQ (reaper.track.noteNames[36], "Kick \xe2\x80\x93 808");

    // Kit files carry the tag; other files of the folder are not this instance's.
    writeFile (reaper.kitFolder().getChildFile ("MyKit.vantor"));
    const auto own = writeFile (reaper.kitFolder().getChildFile ("Old-1a2b3c4d.vantor"));
    const auto recycled = writeFile (reaper.kitFolder().getChildFile (".recycle/Gone-1a2b3c4d.vantor"));
    EXPECT_EQ (host->findKitFile (instanceId), own);
    EXPECT_EQ (host->findRecycledKitFile (instanceId), recycled);
    // Three files were written, but one of them lies in .recycle; the two directly in the kit
    // folder remain.
    EXPECT_EQ (host->getKitFiles().size(), 2);
}

TEST (ReaperInterface, UnsavedProjectsAndPathsThatFillTheBufferAreUnknown)
{
    ReaperProject reaper;
    auto host = reaper.bind();

    // An empty file name stands for a project that was never saved. Everything derived from its
    // location is then an empty File.
    reaper.project.file.clear();
    EXPECT_EQ (host->getProjectFile(), juce::File());
    EXPECT_EQ (host->getKitFolder(), juce::File());
    EXPECT_EQ (host->getTrackNameForFiles (instanceId), juce::File());

    // One character more than pathBufferSize, so it cannot fit even without its terminator.
    reaper.project.file = "/" + std::string (Interface::pathBufferSize, 'p');
    EXPECT_EQ (host->getProjectFile(), juce::File());

    // The file name is valid again, so the next result depends on the project path alone.
    reaper.project.file = (reaper.temp / "song.rpp").getFullPathName().toStdString();
    // pathBufferSize - 1 characters and the terminator fill the buffer exactly. That looks the
    // same as a longer path cut to fit, so it counts as unknown.
    reaper.project.path = "/" + std::string (Interface::pathBufferSize - 2, 'p');
    EXPECT_EQ (host->getKitFolder(), juce::File());

    // With no project for the plug-in, both queries still answer, with an empty file and an empty
    // set.
    reaper.host.pluginProject = nullptr;
    EXPECT_EQ (host->getProjectFile(), juce::File());
    EXPECT_TRUE (host->getKitRecordIds().empty());
}

TEST (ReaperInterface, BindsThroughTheVst2CallbackConvention)
{
    ReaperProject reaper;
    auto host = reaper.bind();
    ASSERT_NE (host, nullptr);

    ASSERT_FALSE (reaper.host.lookupOpcodes.empty());
    // All lookups share one opcode; the index tells a function lookup (0xdeadf00d) from a request
    // for a host object (0xdeadf00e). The casts are needed because these constants are too large
    // for a signed 32-bit int.
    for (size_t i = 0; i < reaper.host.lookupOpcodes.size(); ++i)
        EXPECT_EQ ((juce::uint32) reaper.host.lookupOpcodes[i], 0xdeadbeefu);
    EXPECT_EQ ((juce::uint32) reaper.host.lookupIndices.front(), 0xdeadf00du);
    // Must come before the check of the last index, since this call makes the request that is
    // checked there.
    EXPECT_EQ (host->getTrack(), reinterpret_cast<Host::Reaper::Track*> (&reaper.track));
    EXPECT_EQ ((juce::uint32) reaper.host.lookupIndices.back(), 0xdeadf00eu); // the host objects
    EXPECT_TRUE (Host::Reaper::Api::has (Host::Reaper::Api::ReorderSelectedTracks));
}

TEST (ReaperInterface, BindsThroughTheVst3ExtensionAndCountsTheHostContext)
{
    ReaperProject reaper;

    // A context without the extension: binding fails, and the reference count must be back at 1
    // afterwards.
    auto* plain = reaper.host.makeVst3Context (false);
    EXPECT_EQ (Interface::createForVst3 (plain), nullptr);
    EXPECT_EQ (reaper.host.getContextReferences(), 1);
    EXPECT_EQ (Interface::createForVst3 (nullptr), nullptr);

    // The inner scope ends the interface's life before the final count. The interface holds one
    // reference of its own, so the count is 2 while it lives and 1 after.
    auto* context = reaper.host.makeVst3Context();
    {
        auto host = Interface::createForVst3 (context);
        ASSERT_NE (host, nullptr);
        EXPECT_EQ (reaper.host.getContextReferences(), 2);
        EXPECT_EQ (host->getProjectFile(), reaper.temp / "song.rpp");
        EXPECT_EQ (host->getTrack(), reinterpret_cast<Host::Reaper::Track*> (&reaper.track));
        EXPECT_EQ (reaper.host.getContextReferences(), 2); // each query's reference is given back
    }
    EXPECT_EQ (reaper.host.getContextReferences(), 1);
}

TEST (ReaperInterface, ThePostCommandHookLeavesWithTheLastInterface)
{
    ReaperProject reaper;
    {
        auto first = reaper.bind();
        auto second = reaper.bind();
        // Both interfaces share one hook: the second adds none, and releasing the first must not
        // remove it while the second is alive.
        EXPECT_EQ (reaper.host.hooks.size(), 1u);
        first.reset();
        EXPECT_EQ (reaper.host.hooks.size(), 1u);
    }
    EXPECT_TRUE (reaper.host.hooks.empty());
    // The full list of registrations, so a repeated one would show here even if the hook count
    // were right. The leading minus marks the removal.
    EXPECT_EQ (reaper.host.registrations, (std::vector<std::string> { "hookpostcommand", "-hookpostcommand" }));

    // A later interface registers it again.
    auto again = reaper.bind();
    EXPECT_EQ (reaper.host.hooks.size(), 1u);
}

TEST (ReaperInterface, MissingHostFunctionsGiveEmptyResultsLoggedOncePerName)
{
    ReaperProject reaper;
    // Set before binding, because plugin_register is already needed while the interface is being
    // created.
    reaper.host.missing = { "plugin_register", "EnumProjects", "SetTrackMIDINoteNameEx" };
    // Starts before the binding, so that lines logged during it are captured too.
    LogLine::Capture capture;
    auto host = reaper.bind();
    ASSERT_NE (host, nullptr);

    EXPECT_TRUE (reaper.host.hooks.empty());
    EXPECT_EQ (host->getProjectFile(), juce::File());
    // The repeated call is deliberate: together with the two note names below it shows that a
    // function missing on each call is logged only once.
    EXPECT_EQ (host->getProjectFile(), juce::File());
    host->setNoteName (36, "Kick");
    host->setNoteName (37, "Snare");
    EXPECT_TRUE (reaper.track.noteNames.empty());

    EXPECT_EQ (capture.linesContaining ("EnumProjects").size(), 1u);
    EXPECT_EQ (capture.linesContaining ("SetTrackMIDINoteNameEx").size(), 1u);
    // A host without plugin_register still binds; it only goes without the hook, and no line is
    // logged for it.
    EXPECT_TRUE (capture.linesContaining ("plugin_register").empty());
}

TEST (ProjectFileScan, ReadsTheIdsOfTheFirstChunk)
{
    const auto id = juce::String ("0123456789ABCDEF0123456789abcdef");
    // Ids count only between the line that opens the first VANTOR chunk and its closing ">",
    // whichever line endings are used. An empty first chunk still ends the search. An id is
    // exactly 32 hex digits after KIT_: with 31 the scan moves on to the next KIT_ of the line,
    // and two ids may follow each other without a space.
    const struct
    {
        const char* name;
        juce::String text;
        std::set<juce::String> ids;
    } cases[] = {
        { "no chunk", "<REAPER_PROJECT\n  KIT_" + id + " x\n>\n", {} },
        { "chunk", "<REAPER_PROJECT\n  <VANTOR\n    KIT_" + id + " Drums-01234567.vantor\n  >\n>\n", { id.toLowerCase() } },
        { "windows lines", "<VANTOR\r\nKIT_" + id + " a\r\n>\r\nKIT_ffffffffffffffffffffffffffffffff b\r\n", { id.toLowerCase() } },
        { "old mac lines", "<VANTOR\rKIT_" + id + " a\r>\r", { id.toLowerCase() } },
        { "31 digits", "<VANTOR\nKIT_0123456789abcdef0123456789abcde KIT_" + id + "\n>\n", { id.toLowerCase() } },
        { "header line skipped", "<VANTOR KIT_" + id + "\n>\n", {} },
        { "second chunk", "<VANTOR\n>\n<VANTOR\nKIT_" + id + "\n>\n", {} },
        { "two ids on a line", "<VANTOR\nKIT_" + id + "KIT_ffffffffffffffffffffffffffffffff\n>\n",
          { id.toLowerCase(), "ffffffffffffffffffffffffffffffff" } },
    };

    for (const auto& c : cases)
    {
        // The stream does not copy the text (the last argument is false), so it must not outlive
        // the case it reads from.
        juce::MemoryInputStream stream (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8(), false);
        EXPECT_EQ (ProjectFileScan::parse (stream), c.ids) << c.name;
    }
}

TEST (ProjectFileScan, AFileWhoseTimeDidNotChangeIsNotReadAgain)
{
    ScopedTempFolder temp;
    // A subfolder, so that the temporary folder is its parent: the scan covers both folders, and
    // the .rpp-bak file too.
    const auto project = temp / "project";
    const auto id = juce::String ("0123456789abcdef0123456789abcdef");
    const auto saved = writeFile (project.getChildFile ("song.rpp"), "<VANTOR\nKIT_" + id + "\n>\n");
    writeFile (project.getChildFile ("song.rpp-bak"), "<VANTOR\nKIT_ffffffffffffffffffffffffffffffff\n>\n");
    writeFile (temp / "parent.rpp", "<VANTOR\nKIT_eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\n>\n");
    // A fixed time in the past that can be set again after the file is rewritten.
    const auto time = juce::Time (juce::Time::currentTimeMillis() - 60000);
    ASSERT_TRUE (saved.setLastModificationTime (time));

    const std::set<juce::String> all { id, "ffffffffffffffffffffffffffffffff", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee" };
    EXPECT_EQ (ProjectFileScan::collectProjectKitNames (project.getFullPathName(), {}), all);

    // Same time, other text: the cached ids stand.
    const int parsed = ProjectFileScan::getParseCount();
    // Writing moves the file's time to now, so the old time has to be restored after it, not
    // before.
    writeFile (saved, "<VANTOR\n>\n");
    ASSERT_TRUE (saved.setLastModificationTime (time));
    EXPECT_EQ (ProjectFileScan::collectProjectKitNames (project.getFullPathName(), {}), all);
    EXPECT_EQ (ProjectFileScan::getParseCount(), parsed);

    // A new time reads it again; the excluded file is skipped.
    ASSERT_TRUE (saved.setLastModificationTime (juce::Time (time.toMilliseconds() + 5000)));
    EXPECT_EQ (ProjectFileScan::collectProjectKitNames (project.getFullPathName(), {}).count (id), 0u);
    // The counter is compared with its earlier value, not with zero, as it is shared by all scans
    // in the process. It rises by one because the other two files kept their times.
    EXPECT_EQ (ProjectFileScan::getParseCount(), parsed + 1);
    // song.rpp now holds no ids and the backup is excluded, which leaves the id from the parent
    // folder.
    EXPECT_EQ (ProjectFileScan::collectProjectKitNames (project.getFullPathName(), project.getChildFile ("song.rpp-bak").getFullPathName()),
               (std::set<juce::String> { "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee" }));
    EXPECT_TRUE (ProjectFileScan::collectProjectKitNames ({}, {}).empty());
}

TEST (ReaperInterface, OnlyTheSaveAndCloseCommandsRunThePostCommandPass)
{
    ReaperProject reaper;
    auto host = reaper.bind();
    // No record names the tag 99999999, so this kit is the one the pass should move. The other two
    // must stay: one has a record, the other has no tag.
    const auto kit = reaper.kitFolder().getChildFile ("Gone-99999999.vantor");
    const auto recycled = reaper.kitFolder().getChildFile (".recycle/Gone-99999999.vantor");
    const auto recorded = writeFile (reaper.kitFolder().getChildFile ("Drums-1a2b3c4d.vantor"));
    const auto untagged = writeFile (reaper.kitFolder().getChildFile ("MyKit.vantor"));
    host->setKitRecord (instanceId, recorded.getFileName());

    // Commands outside the expected set, zero and a negative number among them, must leave the
    // unrecorded kit in place.
    for (int command : { 40021, 40023, 1007, 0, -1 })
    {
        writeFile (kit);
        Interface::handlePostCommand (command, 0);
        EXPECT_TRUE (kit.existsAsFile()) << command;
    }

    for (int command : { 40022, 40026, 40895, 41819 })
    {
        writeFile (kit);
        // Removes the copy left by the previous round, so that a file found there later was moved
        // by this command.
        recycled.deleteFile();
        Interface::handlePostCommand (command, 0);
        EXPECT_FALSE (kit.existsAsFile()) << command;
        EXPECT_TRUE (recycled.existsAsFile()) << command;
        EXPECT_TRUE (recorded.existsAsFile()) << command;
        EXPECT_TRUE (untagged.existsAsFile()) << command;
    }

    // An unsaved project is skipped.
    writeFile (kit);
    // 40026 moved the kit in the loop above; the empty file name is the only thing that differs
    // now.
    reaper.project.file.clear();
    Interface::handlePostCommand (40026, 0);
    EXPECT_TRUE (kit.existsAsFile());
}
