#include "state/editing/SampleEditTargetFixture.h"

#include "engine/core/LogLine.h"
#include "samples/SampleExporter.h"
#include "state/KitFixtures.h"
#include "state/kits/Kit.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;
using Commands = ApplicationCommands;

namespace
{
// Property names in the order the element was written.
class WriteOrder : public juce::ValueTree::Listener
{
public:
    // Listeners belong to the particular ValueTree object they were added to, so the class keeps
    // its own handle and registers on that one.
    explicit WriteOrder (juce::ValueTree t) : tree (std::move (t)) { tree.addListener (this); }
    ~WriteOrder() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& element, const juce::Identifier& property) override
    {
        // A tree also reports changes of its descendants; those are left out so that the list
        // holds this element's writes alone.
        if (element == tree)
            names.add (property.toString());
    }

    juce::ValueTree tree;
    juce::StringArray names;
};

// The target names the file and reveals it; once the file is gone it reveals nothing, even with
// the flags set before, and its command shows disabled.
void expectRevealsWhileItExists (SampleEditTarget& target, RecordingLauncher& launcher, juce::File file)
{
    // Expects a launcher that has revealed nothing yet, and deletes the file on the way, so it can
    // run once per file.
    EXPECT_EQ (target.getSampleFile(), file.getFullPathName());
    EXPECT_TRUE (flagsOf (target, Commands::showFile).enabled);

    target.showFile();
    ASSERT_EQ (launcher.revealed.size(), 1u);
    EXPECT_EQ (launcher.revealed[0], file);

    ASSERT_TRUE (file.deleteFile());
    // Called before the command states are refreshed, so the command still passes for enabled and
    // the method has to look for the file itself.
    target.showFile();
    EXPECT_EQ (launcher.revealed.size(), 1u);
    target.updateCommandStates();
    EXPECT_FALSE (flagsOf (target, Commands::showFile).enabled);
}
} // namespace

TEST_F (SampleEditTargetTest, CommandsFollowThePadsSound)
{
    SampleEditTarget target (processor, 4);

    juce::Array<juce::CommandID> ids;
    target.getAllCommands (ids);
    // The comparison includes the order, so a command added or moved in the target changes this
    // list.
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({ 720652, 720653, 720654, 720655, 720656, 720658, 720659, 720660 }));

    const int soundCommands[] = { Commands::reverseSample, Commands::copyPad, Commands::clearPad, Commands::showFile, Commands::exportDebug };
    for (int id : soundCommands)
        EXPECT_FALSE (flagsOf (target, id).enabled) << id;
    EXPECT_TRUE (flagsOf (target, Commands::loadSample).enabled);
    // Loading and printing need no sound, so they are enabled on an empty pad too.
    EXPECT_TRUE (flagsOf (target, Commands::printNodeDebug).enabled);

    // A rename command the view did not create stays absent.
    EXPECT_EQ (target.getCommand (Commands::renamePad), nullptr);
    target.addCommand (std::make_unique<ApplicationCommand> (Commands::renamePad));

    addPad (4, "Snare");
    for (int id : soundCommands)
        EXPECT_TRUE (flagsOf (target, id).enabled) << id;
    EXPECT_TRUE (target.getCommand (Commands::renamePad)->active);

    sounds().removeAllChildren (nullptr);
    // Gives the message loop a turn, so that work posted by the removal is done before the flags
    // are read.
    pumpFor (50);
    for (int id : soundCommands)
        EXPECT_FALSE (flagsOf (target, id).enabled) << id;
    EXPECT_FALSE (target.getCommand (Commands::renamePad)->active);
}

TEST_F (SampleEditTargetTest, PasteFollowsTheClipboardAtEachQuery)
{
    SampleEditTarget target (processor, 0);
    EXPECT_FALSE (flagsOf (target, Commands::pastePad).enabled);

    // No signal tells the target; the query looks again.
    clipboard.text = "/home/user/kick.wav";
    EXPECT_TRUE (flagsOf (target, Commands::pastePad).enabled);
    // The query works out the answer for pasting without storing it, so the command's own field
    // still has its old value.
    EXPECT_FALSE (target.getCommand (Commands::pastePad)->active);

    clipboard.text = "some words";
    EXPECT_FALSE (flagsOf (target, Commands::pastePad).enabled);
}

TEST_F (SampleEditTargetTest, CommandsRunThroughTheSharedCommandManager)
{
    SampleEditTarget target (processor, 2);
    auto& manager = target.getSharedCommandManager();
    registerApplicationCommands (manager);
    // The manager finds its commands through this target, so it must be set before the menu items
    // are added and the command is invoked.
    manager.setFirstCommandTarget (&target);

    addPad (2, "Hat");
    juce::PopupMenu menu;
    menu.addCommandItem (&manager, Commands::reverseSample);
    menu.addCommandItem (&manager, Commands::copyPad);

    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Reverse Sample");
    EXPECT_TRUE (items.getItem().isEnabled);
    EXPECT_FALSE (items.getItem().isTicked);

    // False asks for a synchronous call, so the property can be read on the next line without
    // pumping.
    EXPECT_TRUE (manager.invokeDirectly (Commands::reverseSample, false));
    EXPECT_TRUE ((bool) sounds().getChild (0).getProperty (ids::reversed));

    // An item takes its tick and enabled state when it is added, so the first menu would go on
    // showing the old state.
    juce::PopupMenu again;
    again.addCommandItem (&manager, Commands::reverseSample);
    juce::PopupMenu::MenuItemIterator ticked (again);
    ASSERT_TRUE (ticked.next());
    EXPECT_TRUE (ticked.getItem().isTicked);

    // The manager is shared and keeps a plain pointer, which must not outlast the target.
    manager.setFirstCommandTarget (nullptr);
}

TEST_F (SampleEditTargetTest, ReverseMirrorsTheRangeInWriteOrder)
{
    struct Case
    {
        int start, end, expectedStart, expectedEnd;
        const char* writes; // unchanged values send nothing
    };
    // With 1000 samples the new start is 1000 minus the old end, and the new end 1000 minus the
    // old start: 100 to 400 becomes 600 to 900. In the second case that gives start 900 and end
    // 600, and the end is expected at 900 instead, an empty range. The full range maps onto
    // itself, so the flag is the one write left.
    const Case cases[] = { { 100, 400, 600, 900, "sampleEnd,sampleStart,reversed" },
                           { 400, 100, 900, 900, "sampleEnd,sampleStart,reversed" },
                           { 0, 1000, 0, 1000, "reversed" } };

    for (const auto& c : cases)
    {
        auto sound = addPad (1, "Kick", 1000, [&c] (juce::ValueTree& e) {
            e.setProperty (ids::sampleStart, c.start, nullptr);
            e.setProperty (ids::sampleEnd, c.end, nullptr);
        });
        ASSERT_TRUE (sound->isLoaded());
        SampleEditTarget target (processor, 1);
        EXPECT_FALSE (flagsOf (target, Commands::reverseSample).ticked);

        auto element = sound->getState();
        // Attached after the pad is set up, so the list starts with the first write of the
        // reversal.
        WriteOrder order (element);
        target.toggleReverse();

        EXPECT_EQ (order.names.joinIntoString (","), c.writes) << c.start;
        EXPECT_EQ ((int) element.getProperty (ids::sampleStart), c.expectedStart) << c.start;
        EXPECT_EQ ((int) element.getProperty (ids::sampleEnd), c.expectedEnd) << c.start;
        EXPECT_TRUE ((bool) element.getProperty (ids::reversed));
        EXPECT_TRUE (flagsOf (target, Commands::reverseSample).ticked);

        // Reversing again comes back to the same audio.
        target.toggleReverse();
        EXPECT_FALSE ((bool) element.getProperty (ids::reversed));
        EXPECT_FALSE (flagsOf (target, Commands::reverseSample).ticked);
        // Empties the slot so that the next case does not find this pad's sound in it.
        sounds().removeAllChildren (nullptr);
    }
}

TEST_F (SampleEditTargetTest, ReversedPadPlaysTheSameRegionBackwards)
{
    constexpr int length = 44100;
    juce::AudioBuffer<float> audio (1, length);
    // Both loudness and pitch rise along the sample, so playing it forwards cannot pass for
    // playing it backwards.
    for (int i = 0; i < length; ++i)
        audio.setSample (0, i, 0.6f * std::sin ((float) i * 0.0005f * (float) i / length * 20.0f) * ((float) i / length));

    auto sound = addPad (processor, 0, writeSample ("chirp.wav", audio), "Chirp", [] (juce::ValueTree& e) {
        e.setProperty (ids::sampleStart, 4000, nullptr);
        e.setProperty (ids::sampleEnd, 30000, nullptr);
    });
    ASSERT_TRUE (sound->isLoaded());
    SampleEditTarget target (processor, 0);

    const auto forward = renderSound (sound);
    target.toggleReverse();
    // Mirrored within 44100 samples: 44100 - 30000 = 14100 and 44100 - 4000 = 40100.
    EXPECT_EQ (sound->getSampleStart(), 14100);
    EXPECT_EQ (sound->getSampleEnd(), 40100);
    const auto backward = renderSound (sound);

    ASSERT_EQ (forward.getNumSamples(), backward.getNumSamples());
    // The length of the trimmed range, 30000 - 4000, which the reversal leaves unchanged.
    constexpr int played = 26000;
    ASSERT_GE (forward.getNumSamples(), played);
    // Two silent renders would match perfectly, so the forward one has to be audible for the
    // comparison to mean anything.
    ASSERT_GT (forward.getMagnitude (0, played), 0.05f);

    // Away from the envelope's attack and the end fade, the reversed pad is the forward one mirrored.
    constexpr int margin = 1500;
    float worst = 0.0f;
    // Sample i of one render is set against sample 25999 - i of the other, so 1500 is compared
    // with 24499. The margin is left out at both ends, as the attack of one render meets the end
    // fade of the other.
    for (int c = 0; c < 2; ++c)
        for (int i = margin; i < played - margin; ++i)
            worst = std::max (worst, std::abs (backward.getSample (c, i) - forward.getSample (c, played - 1 - i)));
    EXPECT_LT (worst, 1.0e-4f);
}

TEST_F (SampleEditTargetTest, ReverseNeedsALoadedSample)
{
    auto sound = addPad (processor, 6, folder / "missing.wav", "Gone", [] (juce::ValueTree& e) {
        e.setProperty (ids::sampleStart, 100, nullptr);
        e.setProperty (ids::sampleEnd, 400, nullptr);
    });
    ASSERT_NE (sound, nullptr);
    ASSERT_FALSE (sound->isLoaded());

    SampleEditTarget target (processor, 6);
    EXPECT_FALSE (flagsOf (target, Commands::reverseSample).enabled);
    // Calling the method directly goes past the disabled command, so it must check for a loaded
    // sample on its own and write nothing.
    target.toggleReverse();

    const auto element = sound->getState();
    EXPECT_EQ ((int) element.getProperty (ids::sampleStart), 100);
    EXPECT_EQ ((int) element.getProperty (ids::sampleEnd), 400);
    EXPECT_FALSE (element.hasProperty (ids::reversed));
}

TEST_F (SampleEditTargetTest, ShowFileRevealsAnExistingSampleOnly)
{
    SampleEditTarget target (processor, 3);
    // The slot is still empty here, so there is no file to reveal.
    target.showFile();
    EXPECT_TRUE (launcher.revealed.empty());

    addPad (3, "Clap");
    expectRevealsWhileItExists (target, launcher, folder / "pad3.wav");
}

TEST_F (SampleEditTargetTest, ShowFileOfAKitEntryRevealsTheFileItCameFrom)
{
    const auto origin = writeSample ("original kick.wav", WavFixtures::noiseBursts (1, 4800, { 0 }, 400));
    const auto kitFile = folder / "Mine.vantor";
    // The entry has two locations: the path inside the archive that the audio is loaded from, and
    // the URL of the file it was made from. The second is the one to be revealed.
    const auto manifest = KitFixtures::manifest ({ { { "slot", 0 }, { "name", "Kick" }, { "internal", "Samples/kick.wav" },
                                                     { "origin", juce::URL (origin).toString (false) } } });
    ASSERT_TRUE (KitFixtures::writeZip (kitFile, { { "Samples/kick.wav", KitFixtures::wav() }, { "kit1.xml", KitFixtures::text (manifest) } }));

    processor.loadKit (std::make_shared<Kit> (kitFile));
    auto sound = processor.getVoiceDispatcher().getSound (0);
    ASSERT_NE (sound, nullptr);
    // The sound is in its slot as soon as the kit is loaded, but its audio arrives later.
    ASSERT_TRUE (pumpUntil ([&] { return sound->isLoaded(); }));
    ASSERT_TRUE (sound->getSource().isKitEntry());

    SampleEditTarget target (processor, 0);
    // The origin file is deleted inside this helper; the command must then go off, although the
    // audio itself came from the kit.
    expectRevealsWhileItExists (target, launcher, origin);
}

TEST_F (SampleEditTargetTest, LoadAndFilePasteGoToTheEnclosingEditor)
{
    TestEditor editor (processor);
    TestPad pad (processor, 5), outsider (processor, 5), beyond (processor, 12);
    // Adding by reference leaves ownership with this test, which is why the pads are taken out
    // again at the end.
    editor.addChildComponent (pad);
    editor.addChildComponent (beyond);
    editor.pads = 8;

    pad.loadSample();
    beyond.loadSample(); // the main grid has no pad 12
    outsider.loadSample(); // in no editor
    // One entry from three calls: slot 12 lies outside the 8 pads, and the third pad has no editor
    // around it to ask.
    EXPECT_EQ (editor.chosen, std::vector<int> { 5 });

    clipboard.text = "file:///home/user/kick.wav\n";
    pad.paste();
    EXPECT_EQ (editor.pasted, std::vector<int> { 5 });
    editor.removeAllChildren();
}

TEST_F (SampleEditTargetTest, PrintNodeWritesTheElementOrTheEmptySlot)
{
    // Slot 9 is merely empty and -1 can hold no sound; both must give the same kind of line.
    for (int slot : { 9, -1 })
    {
        SampleEditTarget target (processor, slot);
        LogLine::Capture capture;
        target.printSoundNode();
        ASSERT_EQ (capture.lines().size(), 1u);
        EXPECT_EQ (capture.lines()[0].pieces.joinIntoString (" "), "[Empty Slot: " + juce::String (slot) + "]");
    }

    addPad (9, "Tom");
    SampleEditTarget target (processor, 9);
    LogLine::Capture capture;
    target.printSoundNode();
    // The element's text spans several lines but is logged as a single entry.
    ASSERT_EQ (capture.lines().size(), 1u);
    const auto text = capture.lines()[0].pieces.joinIntoString (" ");
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_TRUE (text.contains ("name=\"Tom\""));
}

// Adds nothing to the fixture; the separate class name puts the export tests in a suite of their
// own, which can be picked out by a filter.
class SampleEditTargetThreadedTest : public SampleEditTargetTest
{
};

TEST_F (SampleEditTargetThreadedTest, ExportAsksForAFileAndRemembersItsFolder)
{
    SampleEditTarget target (processor, 0);
    target.exportSample();
    EXPECT_TRUE (chooser.requests.empty()); // no sound

    auto sound = addPad (0, "Kick");
    target.exportSample();
    ASSERT_EQ (chooser.requests.size(), 1u);
    EXPECT_EQ (chooser.requests[0].title, "Export Sample");
    EXPECT_EQ (chooser.requests[0].pattern, "*.wav");
    EXPECT_TRUE (chooser.requests[0].warnAboutOverwriting);
    // No export has been made yet, so there is no remembered folder and the home folder is
    // offered.
    EXPECT_EQ (chooser.requests[0].initialFolder, TestEnvironment::home());

    const auto out = folder / "exports";
    ASSERT_TRUE (out.createDirectory());
    chooser.answer (out.getChildFile ("kick.wav"));
    ASSERT_NE (target.getExporter(), nullptr);

    int finished = 0;
    // Connected before the loop is pumped below, so that the signal is not missed.
    target.getExporter()->finished.connect ([&] { ++finished; });
    ASSERT_TRUE (pumpUntil ([&] { return finished == 1; }));
    EXPECT_EQ (WavFixtures::read (out.getChildFile ("kick.wav")).getNumChannels(), 2);
    EXPECT_EQ (processor.getSettings().getValue ("LastExportSampleDir"), out.getFullPathName());

    // The next export starts where the last one went; a cancelled one does nothing.
    auto* first = target.getExporter();
    target.exportSample();
    ASSERT_EQ (chooser.requests.size(), 2u);
    EXPECT_EQ (chooser.requests[1].initialFolder, out);
    // An empty file stands for a cancelled dialog; the exporter from the first run must stay in
    // place.
    chooser.answer ({});
    EXPECT_EQ (target.getExporter(), first);

    // A pad that lost its sound before the answer does nothing either.
    target.exportSample();
    // The sound goes while the dialog is open, so it has to be looked up again when the answer
    // comes, not just when the dialog opens.
    sounds().removeAllChildren (nullptr);
    chooser.answer (out.getChildFile ("late.wav"));
    EXPECT_EQ (target.getExporter(), first);
    EXPECT_FALSE (out.getChildFile ("late.wav").exists());
}

TEST_F (SampleEditTargetThreadedTest, ExportIsRefusedForASampleThatDidNotLoad)
{
    addPad (processor, 0, folder / "missing.wav", "Gone");
    SampleEditTarget target (processor, 0);

    LogLine::Capture capture;
    target.exportSample();
    // Refused before a file is asked for, and with a log line that gives the reason.
    EXPECT_TRUE (chooser.requests.empty());
    EXPECT_FALSE (capture.linesContaining ("Sample not loaded").empty());
    EXPECT_EQ (target.getExporter(), nullptr);
}

TEST_F (SampleEditTargetThreadedTest, SecondExportStopsTheFirst)
{
    // Long enough that the first export is still rendering when the second one starts.
    auto sound = addPad (0, "Long", 44100 * 120);
    ASSERT_TRUE (sound->isLoaded());
    SampleEditTarget target (processor, 0);

    target.exportSample();
    chooser.answer (folder / "first.wav");
    auto* first = target.getExporter();
    ASSERT_NE (first, nullptr);
    // Unless the first export is still running at this point, the test would say nothing about
    // stopping it.
    ASSERT_TRUE (first->isThreadRunning());

    int firstFinished = 0;
    first->finished.connect ([&] { ++firstFinished; });

    target.exportSample();
    // The second export starts with this answer, not with the request. From here on the test
    // leaves the first exporter's pointer alone and judges it by its counter and its files.
    chooser.answer (folder / "second.wav");
    auto* second = target.getExporter();
    ASSERT_NE (second, nullptr);

    int secondFinished = 0;
    second->finished.connect ([&] { ++secondFinished; });
    ASSERT_TRUE (pumpUntil ([&] { return secondFinished == 1; }, 60000));

    // A stopped export must neither report that it finished nor leave a partial file or a working
    // folder behind.
    EXPECT_EQ (firstFinished, 0);
    EXPECT_FALSE ((folder / "first.wav").exists());
    EXPECT_TRUE ((folder / "second.wav").existsAsFile());
    EXPECT_TRUE (folder.get().findChildFiles (juce::File::findDirectories, false, ".vantor-export-*").isEmpty());
}
