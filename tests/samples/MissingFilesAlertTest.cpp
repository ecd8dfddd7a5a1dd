/*
 * Takes the missing files alert through its questions with scripted answers and checks their
 * wording, their order and what an answer does to the pads. The fixture records each question and
 * replies later from a script; once the script is empty a question stays open, and a test can
 * inspect it or answer it by hand. Pads with a found substitute lead to the update question. Pads
 * without one lead to the retry question when their volume is absent, and otherwise to the folder
 * question.
 */
#include "samples/MissingFilesAlert.h"

#include "platform/filechooser/FileChooserService.h"
#include "samples/ManualSampleSearch.h"
#include "samples/MissingSamplesFixture.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
// Answers each folder request with the next folder given, or cancels.
struct ScriptedFolders : FileChooserService
{
    void chooseFileToSave (const SaveRequest&, Answer answer) override { answer ({}); }
    void chooseFolder (const FolderRequest& request, Answer answer) override
    {
        titles.add (request.title);
        auto next = folders.empty() ? juce::File() : folders.front();
        if (! folders.empty())
            folders.erase (folders.begin());
        // The reply goes through the message queue, so chooseFolder has returned before the answer
        // runs. The folder is captured by value because its list entry is already erased; an empty
        // File stands for a cancelled choice.
        juce::MessageManager::callAsync ([answer, next] { answer (next); });
    }

    std::vector<juce::File> folders;
    juce::StringArray titles;
    // Declared last, so both lists exist before this object is installed and still exist when it
    // is taken out again.
    ScopedOverride installed { *this };
};

struct AlertTest : ::testing::Test
{
    ScopedTempFolder temp;
    AudioProcessor processor { false, false };
    std::vector<ScriptedQuestions::Question> asked;
    // Each pair holds the index of the button pressed and the state of the toggle: { 0, true } is
    // the first button with the toggle ticked.
    std::vector<std::pair<int, bool>> script;
    juce::StringArray statuses;
    // Destroyed before the members above it, which its callbacks reach through the fixture.
    std::unique_ptr<MissingFilesAlert> alert;

    // A missing pad whose search found `found`.
    void addFoundPad (int slot, const juce::String& name, const juce::File& found)
    {
        addMissingPad (processor, slot, temp / ("old/" + name), found);
        // Builds by hand the subtree a finished check leaves on a pad, so the alert can be tested
        // without an index or a search.
        juce::ValueTree substitutes (ids::substituteLocations);
        juce::ValueTree match (ids::locationMatch);
        match.setProperty (ids::location, urlOf (found), nullptr);
        substitutes.appendChild (match, nullptr);
        soundTree (processor, slot).appendChild (substitutes, nullptr);
    }

    void start()
    {
        ASSERT_TRUE (waitForPads (processor));
        alert = std::make_unique<MissingFilesAlert> (processor);
        // Both functions are set before the alert starts, because the first question can be asked
        // inside its start call, before any message is pumped.
        alert->setMessageBoxFunction ([this] (const ExtendedMessageBoxOptions& options, MessageBoxAnswer answer) {
            asked.push_back ({ options, answer });
            if (script.empty())
                return;
            // A copy, since the entry is erased before the answer is sent.
            const auto next = script.front();
            script.erase (script.begin());
            juce::MessageManager::callAsync ([answer, next] { answer (next.first, next.second); });
        });
        alert->setStatusFunction ([this] (const juce::String& text) { statuses.add (text); });
        alert->start();
    }

    juce::String location (int slot) { return soundTree (processor, slot).getProperty (ids::location).toString(); }
};

// The tests replace %1 with the old file name and %2 with the full path of the file that was
// found.
const juce::String sampleQuestion = "The sample %1 could not be found at its previous location.\n\n"
                                    "We've located it at %2. Should we update its location?";
} // namespace

TEST_F (AlertTest, AsksInSlotOrderAndUpdateForAllRelinksEveryPad)
{
    const auto hat = writeSample (temp / "new/hat.wav", 700.0);
    const auto kick = writeSample (temp / "new/kick.wav", 100.0);
    addFoundPad (5, "hat.wav", hat);  // earlier in the tree, later in slot order
    addFoundPad (2, "kick.wav", kick);
    // A single answer for two pads: if the tick did not carry over to the hat, a second question
    // would stay open and the wait below would run out.
    script = { { 0, true } };
    start();
    ASSERT_TRUE (pumpUntil ([&] { return alert->hasEnded(); }));

    ASSERT_EQ (asked.size(), 1u);
    const auto& q = asked[0];
    EXPECT_EQ (q.title(), "Samples Missing - Vantor");
    // The kick in slot 2 is named although the hat in slot 5 was added first.
    EXPECT_EQ (q.message(), sampleQuestion.replace ("%1", "kick.wav").replace ("%2", kick.getFullPathName()));
    EXPECT_EQ (q.buttons(), texts ({ "Update", "Later" }));
    EXPECT_TRUE (q.options.getShowToggle());
    EXPECT_EQ (q.options.getToggleText(), "Apply for all samples");
    EXPECT_TRUE (q.options.getToggleState());
    EXPECT_EQ (q.options.getOptions().getIconType(), juce::MessageBoxIconType::WarningIcon);

    EXPECT_EQ (location (2), urlOf (kick));
    EXPECT_EQ (location (5), urlOf (hat));
    // Once a pad is relinked its candidates are used up and leave the tree.
    EXPECT_FALSE (soundTree (processor, 2).getChildWithName (ids::substituteLocations).isValid());
    EXPECT_TRUE (statuses.isEmpty());
}

TEST_F (AlertTest, AnUntickedAnswerUnticksTheRestAndLaterForAllEndsAtOnce)
{
    const auto a = writeSample (temp / "new/a.wav", 100.0);
    const auto b = writeSample (temp / "new/b.wav", 200.0);
    const auto c = writeSample (temp / "new/c.wav", 300.0);
    addFoundPad (0, "a.wav", a);
    addFoundPad (1, "b.wav", b);
    addFoundPad (2, "c.wav", c);
    // Later without the tick settles a.wav alone. Later with the tick settles b.wav and the rest,
    // so c.wav is not asked about: two questions for three pads.
    script = { { 1, false }, { 1, true } };
    start();
    ASSERT_TRUE (pumpUntil ([&] { return alert->hasEnded(); }));

    ASSERT_EQ (asked.size(), 2u);
    EXPECT_TRUE (asked[0].options.getToggleState());
    EXPECT_TRUE (asked[1].options.getShowToggle());
    // The toggle starts ticked and then takes over the state of the last answer, here unticked.
    EXPECT_FALSE (asked[1].options.getToggleState());
    // Nothing relinked, the candidates kept.
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE (soundTree (processor, slot).getChildWithName (ids::substituteLocations).isValid());
}

TEST_F (AlertTest, UpdateLeavesAPadTheUserChangedMeanwhile)
{
    const auto found = writeSample (temp / "new/kick.wav", 100.0);
    const auto chosen = writeSample (temp / "mine/other.wav", 900.0);
    addFoundPad (0, "kick.wav", found);
    start(); // the question stays open
    ASSERT_EQ (asked.size(), 1u);
    // With one pad there is nothing further to apply an answer to, so no toggle is shown.
    EXPECT_FALSE (asked[0].options.getShowToggle());

    // The pad gets another sample while its question is open. The answer then says Update, but the
    // candidate belonged to the old sample and must not replace the new one.
    SampledSound::setSoundSource (soundTree (processor, 0), SampleSource (FilePath (chosen)), {});
    asked[0].answer (0, false);
    EXPECT_EQ (location (0), urlOf (chosen));
}

TEST_F (AlertTest, TitlesFollowTheTrackName)
{
    alert = std::make_unique<MissingFilesAlert> (processor);
    // An empty track name adds nothing and an ordinary one is appended. A name that starts with
    // the program's own takes its place, which avoids a title such as Vantor - Vantor 2.
    const struct { const char* track; const char* title; } cases[] = {
        { "", "Samples Missing - Vantor" },
        { "Drums", "Samples Missing - Vantor - Drums" },
        { "Vantor 2", "Samples Missing - Vantor 2" },
    };
    for (const auto& c : cases)
    {
        // One alert serves all three cases, so the title must be worked out from the current track
        // name when it is asked for.
        juce::AudioProcessor::TrackProperties properties;
        properties.name = c.track;
        processor.updateTrackProperties (properties);
        EXPECT_EQ (alert->getTitle(), c.title) << c.track;
    }
}

TEST_F (AlertTest, WhatStaysMissingLeadsToTheFolderQuestionAndItsStatuses)
{
    ScriptedFolders folders;
    const auto kick = writeSample (temp / "lib/kick.wav", 100.0);
    const auto snare = writeSample (temp / "lib/snare.wav", 200.0);
    const auto empty = temp / "empty";
    empty.createDirectory();
    addMissingPad (processor, 0, temp / "old/kick.wav", kick);
    addMissingPad (processor, 1, temp / "old/snare.wav", snare);
    // Moved after the pads are added, because addMissingPad reads digest and size from the files
    // in lib.
    ASSERT_TRUE (temp.get().getChildFile ("lib").moveFileTo (temp / "moved"));

    // Choose Folder... on an empty folder, again on the right one; then nothing is missing.
    folders.folders = { empty, temp / "moved" };
    // Both answers press Choose Folder. The empty folder gives the first status and brings the
    // same question back; the right one relinks both pads, so there is no third question.
    script = { { 0, false }, { 0, false } };
    start();
    ASSERT_TRUE (pumpUntil ([&] { return alert->hasEnded(); }, 10000));

    ASSERT_EQ (asked.size(), 2u);
    // Neither pad has candidates or lies on an absent volume, so the folder question comes first.
    EXPECT_EQ (asked[0].message(), "2 samples couldn't be located automatically.\n\nChoose a folder or drive to search for them.");
    EXPECT_EQ (asked[0].buttons(), texts ({ "Choose Folder...", "Skip" }));
    EXPECT_FALSE (asked[0].options.getShowToggle());
    EXPECT_EQ (folders.titles[0], "Search for Missing Samples");
    EXPECT_EQ (statuses, texts ({ "No matching samples found there.", "Relinked 2 samples." }));
    EXPECT_EQ (location (0), urlOf (temp / "moved/kick.wav"));
    EXPECT_EQ (location (1), urlOf (temp / "moved/snare.wav"));
}

TEST_F (AlertTest, OneMissingSampleAndRelinkingOne)
{
    ScriptedFolders folders;
    const auto kick = writeSample (temp / "lib/kick.wav", 100.0);
    addMissingPad (processor, 0, temp / "old/kick.wav", kick);
    folders.folders = { temp / "lib" };
    script = { { 0, false } };
    start();
    ASSERT_TRUE (pumpUntil ([&] { return alert->hasEnded(); }, 10000));

    ASSERT_EQ (asked.size(), 1u);
    // One missing sample changes both sentences, to "A sample" and to "it", and the status below
    // to "1 sample".
    EXPECT_EQ (asked[0].message(), "A sample couldn't be located automatically.\n\nChoose a folder or drive to search for it.");
    EXPECT_EQ (statuses, texts ({ "Relinked 1 sample." }));
}

TEST_F (AlertTest, DisconnectedVolumesAreOfferedARetry)
{
    const auto kick = writeSample (temp / "lib/kick.wav", 100.0);
    // The volume's name follows the user's name under /media and /run/media, but comes directly
    // after /mnt. Pad 3 repeats DRUMS_A, so four pads give three names.
    addMissingPad (processor, 0, juce::File ("/media/nobody/DRUMS_A/kick.wav"), kick);
    addMissingPad (processor, 1, juce::File ("/run/media/nobody/DRUMS_B/kick.wav"), kick);
    addMissingPad (processor, 2, juce::File ("/mnt/DRUMS_C/kick.wav"), kick);
    addMissingPad (processor, 3, juce::File ("/media/nobody/DRUMS_A/snare.wav"), kick);
    script = { { 1, false }, { 1, false } }; // Search Instead..., then Skip
    start();
    ASSERT_TRUE (pumpUntil ([&] { return alert->hasEnded(); }));

    ASSERT_EQ (asked.size(), 2u);
    EXPECT_EQ (asked[0].message(), "Some missing samples were on volumes (\"DRUMS_A\", \"DRUMS_B\" and \"DRUMS_C\") that aren't connected.\n\n"
                                   "Reconnect them and choose Retry, or search for the samples manually.");
    EXPECT_EQ (asked[0].buttons(), texts ({ "Retry", "Search Instead..." }));
    // This count is of samples, not volumes, so it says 4 where the question before named three
    // volumes.
    EXPECT_EQ (asked[1].message(), "4 samples couldn't be located automatically.\n\nChoose a folder or drive to search for them.");
}

TEST_F (AlertTest, OneDisconnectedVolume)
{
    const auto kick = writeSample (temp / "lib/kick.wav", 100.0);
    addMissingPad (processor, 0, juce::File ("/media/nobody/USBSTICK/kick.wav"), kick);
    // The script is empty, so the question stays open and can be read without pumping.
    start();
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].message(), "Some missing samples were on the volume \"USBSTICK\", which isn't connected.\n\n"
                                   "Reconnect it and choose Retry, or search for the samples manually.");
}

TEST_F (AlertTest, PathsOfAnotherMachineLeadToTheFolderQuestion)
{
    const auto kick = writeSample (temp / "lib/kick.wav", 100.0);
    auto sounds = processor.getState().getChildWithName (ids::sounds);
    // A URL with a drive letter, a plain path with backslashes and a URL with a server name.
    const char* locations[] = { "file:///C:/Drums/kick.wav", "C:\\Drums\\snare.wav", "file://server/share/hat.wav" };
    for (int slot = 0; slot < 3; ++slot)
    {
        // Built directly rather than through addMissingPad, which would turn a local path into a
        // URL and so could not store these texts as they are.
        auto tree = SampledSound::makeSoundTree (slot, locations[slot]);
        tree.setProperty (ids::md5, md5Of (kick), nullptr);
        sounds.appendChild (tree, nullptr);
    }
    start();
    ASSERT_EQ (asked.size(), 1u);
    // Only the first names a path here; the others give the search nothing to look for.
    EXPECT_TRUE (asked[0].message().startsWith ("A sample couldn't be located automatically.")) << asked[0].message();
    EXPECT_EQ (asked[0].buttons(), texts ({ "Choose Folder...", "Skip" }));
}
