/*
 * Runs sample exports on their own thread and checks the file, the log lines, the finished signal
 * and what is left in the folder. Most tests feed the exporter from a renderer that plays a fixed
 * buffer, so the expected file is known; the last two export a real pad and compare the file with
 * its voice rendered directly. The folder is counted after each export, because a failed or
 * stopped one must leave the old target untouched and no partial file beside it. The finished
 * signal needs the message loop, so the tests pump after the thread has ended.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "samples/SampleExporter.h"
#include "state/document/StateIdentifiers.h"
#include "support/TestEnvironment.h"
#include "support/VoiceRender.h"
#include "support/WavFixtures.h"

using vantor::test::ScopedTempFolder;
using vantor::test::VoiceRender;
using vantor::test::WavFixtures;

namespace
{
// Plays a fixed stereo buffer block by block; optionally forever, or holding before a block until released.
class BufferRenderer : public SampleExporter::Renderer
{
public:
    explicit BufferRenderer (juce::AudioBuffer<float> audio, bool endless = false) : source (std::move (audio)), forever (endless) {}

    void prepare (double, int) override {}
    void start() override { position = 0; }
    // Asked between blocks, so the end is reached in whole blocks: 1000 frames take four blocks of
    // 256, or 1024 frames.
    bool isActive() const override { return forever || position < source.getNumSamples(); }

    void renderNextBlock (juce::AudioBuffer<float>& block) override
    {
        // Holds before the first block that starts at or after holdAt: 22050 is no multiple of
        // 256, so the hold comes at 22272. Resetting holdAt afterwards makes it happen once.
        if (holdAt >= 0 && position >= holdAt)
        {
            reachedHold.signal();
            release.wait (-1);
            holdAt = -1;
        }

        // The limit gives 0 once the source is used up, which is how an endless renderer goes on
        // with silence.
        const int n = juce::jlimit (0, block.getNumSamples(), source.getNumSamples() - position);
        // The audio is added to what the block holds, so the block has to arrive cleared. The
        // modulo sends a mono source to both sides.
        for (int c = 0; c < 2 && n > 0; ++c)
            block.addFrom (c, 0, source, c % source.getNumChannels(), position, n);
        // Advances by the whole block even when fewer frames were left to play.
        position += block.getNumSamples();
        rendered.store (position);
    }

    juce::AudioBuffer<float> source;
    bool forever;
    int position = 0;
    int holdAt = -1;
    // The only progress value that a test reads while the thread renders, hence atomic; position
    // belongs to the rendering thread.
    std::atomic<int> rendered { 0 };
    juce::WaitableEvent reachedHold, release;
};

struct Run
{
    int finishedCount = 0;
    std::vector<LogLine::Record> lines;
};

// Runs an exporter to its end on its thread and lets its asynchronous update arrive.
Run exportAndWait (SampleExporter& exporter)
{
    Run run;
    // The capture and the connection are both in place before the thread starts, so an early line
    // or signal is not missed.
    LogLine::Capture capture;
    exporter.finished.connect ([&run] { ++run.finishedCount; });
    exporter.startThread();
    EXPECT_TRUE (exporter.waitForThreadToExit (vantor::test::slowBuildMs (20000)));
    // The thread has ended, but its signal is still waiting in the message loop. Failed exports
    // are pumped too, which shows that no signal comes.
    vantor::test::pumpFor (50);
    run.lines = capture.lines();
    return run;
}

bool hasLine (const Run& run, const char* text, int level)
{
    // The text has to match the whole line, its pieces joined by spaces, and the level as well:
    // these tests expect 0 for success and 2 for failures.
    for (const auto& line : run.lines)
        if (line.pieces.joinIntoString (" ") == text && line.level == level)
            return true;
    return false;
}

// The sides differ in pitch and level, so swapped or mixed channels would not pass the comparison.
juce::AudioBuffer<float> twoTone (int frames)
{
    auto left = WavFixtures::sine (1, frames, 441.0, 44100.0, 0.5f);
    auto right = WavFixtures::sine (1, frames, 882.0, 44100.0, 0.25f);
    juce::AudioBuffer<float> stereo (2, frames);
    stereo.copyFrom (0, 0, left, 0, 0, frames);
    stereo.copyFrom (1, 0, right, 0, 0, frames);
    return stereo;
}

// The largest difference, over the first frames, between two buffers of the same channel count.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int frames)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < frames; ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

// One step of a 24-bit sample: 8388608 is 2 to the power of 23.
constexpr float quantum24 = 1.0f / 8388608.0f;

juce::Array<juce::File> everythingIn (const juce::File& folder)
{
    // Searches subfolders and lists folders too, so a temporary file left anywhere below is
    // counted.
    return folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*");
}

// A folder nothing can be written into, even by root: immutable while the object lives.
class ImmutableFolder
{
public:
    // Locking can fail, for lack of privileges or because the file system has no such flag. The
    // result is kept so that the test can skip itself.
    explicit ImmutableFolder (const juce::File& folderToLock) : folder (folderToLock) { locked = setImmutable (true); }
    ~ImmutableFolder()
    {
        // The flag has to go before the temporary folder is deleted, as an immutable folder cannot
        // be removed.
        if (locked)
            setImmutable (false);
    }

    bool isLocked() const { return locked; }

private:
    bool setImmutable (bool on)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The ioctl writes all flags at once, so the present ones are read first and only the
        // immutable bit is changed.
        bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close (fd);
        return ok;
    }

    juce::File folder;
    bool locked = false;
};
} // namespace

TEST (SampleExporterThreaded, WritesWholeStereoBlocksAndAnnouncesTheEnd)
{
    ScopedTempFolder folder;
    const auto target = folder / "export.wav";
    const auto audio = twoTone (1000);

    SampleExporter exporter (std::make_unique<BufferRenderer> (audio), 44100.0, 24, target);
    EXPECT_EQ (exporter.getThreadName(), "SampleExporter");
    EXPECT_EQ (exporter.getTypeName(), "SampleExporter");

    const auto run = exportAndWait (exporter);
    EXPECT_EQ (run.finishedCount, 1);
    EXPECT_TRUE (hasLine (run, "Writing finished", 0));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    // Four whole blocks of 256: the 1000 frames played and 24 frames of silence.
    EXPECT_EQ (reader->lengthInSamples, 1024);

    const auto written = WavFixtures::read (target);
    // Writing at 24 bits may move a sample by up to one step.
    EXPECT_LE (maxDifference (written, audio, 1000), quantum24);
    EXPECT_EQ (written.getMagnitude (1000, 24), 0.0f);

    // Only the target is left.
    EXPECT_EQ (everythingIn (folder.get()).size(), 1);
}

TEST (SampleExporterThreaded, FailuresLeaveTheTargetAsItWasAndNothingBehind)
{
    struct Case
    {
        const char* name;
        double rate;
        int bits;
        const char* message;
    };
    const Case cases[] = {
        { "no sample", 0.0, 24, "Sample not loaded" },
        { "unsupported depth", 44100.0, 12, "Couldn't create writer" },
    };

    for (const auto& c : cases)
    {
        ScopedTempFolder folder;
        const auto target = folder / "export.wav";
        // The old text serves as a marker: if it is still there afterwards, the target was not
        // touched.
        ASSERT_TRUE (target.replaceWithText ("old"));

        // The renderer is a working one in both cases; only the rate or the bit depth is unusable.
        SampleExporter exporter (std::make_unique<BufferRenderer> (twoTone (1000)), c.rate, c.bits, target);
        const auto run = exportAndWait (exporter);
        EXPECT_EQ (run.finishedCount, 0) << c.name;
        EXPECT_TRUE (hasLine (run, c.message, 2)) << c.name;
        EXPECT_FALSE (hasLine (run, "Writing finished", 0)) << c.name;
        EXPECT_EQ (target.loadFileAsString(), "old") << c.name;
        EXPECT_EQ (everythingIn (folder.get()).size(), 1) << c.name;
    }
}

TEST (SampleExporterThreaded, ReadOnlyFolderCannotTakeTheStream)
{
    ScopedTempFolder folder;
    const auto locked = folder / "locked";
    ASSERT_TRUE (locked.createDirectory());
    // Declared after the temporary folder, so it is destroyed, and the folder unlocked, before
    // that one is cleaned up.
    ImmutableFolder immutable (locked);
    if (! immutable.isLocked())
        GTEST_SKIP() << "cannot make a folder read-only here";

    SampleExporter exporter (std::make_unique<BufferRenderer> (twoTone (1000)), 44100.0, 24, locked.getChildFile ("export.wav"));
    const auto run = exportAndWait (exporter);
    EXPECT_EQ (run.finishedCount, 0);
    EXPECT_TRUE (hasLine (run, "Couldn't create output stream", 2));
    EXPECT_FALSE (hasLine (run, "Writing finished", 0));
    EXPECT_EQ (everythingIn (locked).size(), 0);
}

TEST (SampleExporterThreaded, FailedWritesAreReportedNotFinished)
{
    ScopedTempFolder folder;
    const auto target = folder / "export.wav";
    ASSERT_TRUE (target.replaceWithText ("old"));

    // Files of this process may not grow past 64 kB while the export runs: its writes fail.
    struct rlimit previous {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
    // By default this signal ends the process when a file grows past the limit. When it is
    // ignored, the write returns an error that the exporter can report.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit is lowered. The hard one stays as it was, so the old value can be
    // restored without privileges.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);

    // 5 s of 24-bit stereo are 220500 x 6 = 1323000 bytes, far more than the 65536 allowed.
    SampleExporter exporter (std::make_unique<BufferRenderer> (twoTone (44100 * 5)), 44100.0, 24, target);
    const auto run = exportAndWait (exporter);

    ::setrlimit (RLIMIT_FSIZE, &previous);
    // Limit and handler apply to the whole process, so both are put back before the checks and
    // before any other test writes a file.
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (run.finishedCount, 0);
    EXPECT_TRUE (hasLine (run, "Couldn't write samples", 2));
    EXPECT_FALSE (hasLine (run, "Writing finished", 0));
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (everythingIn (folder.get()).size(), 1);
}

TEST (SampleExporterThreaded, TargetThatCannotBeReplacedIsReported)
{
    ScopedTempFolder folder;
    const auto target = folder / "export.wav";
    ASSERT_TRUE (target.createDirectory());
    // With a file inside, the folder can be neither overwritten by a rename nor removed as an
    // empty folder.
    ASSERT_TRUE (target.getChildFile ("inside").replaceWithText ("x"));

    SampleExporter exporter (std::make_unique<BufferRenderer> (twoTone (1000)), 44100.0, 24, target);
    const auto run = exportAndWait (exporter);
    EXPECT_EQ (run.finishedCount, 0);
    EXPECT_TRUE (hasLine (run, "Couldn't replace target", 2));
    EXPECT_FALSE (hasLine (run, "Writing finished", 0));
    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (everythingIn (folder.get()).size(), 2); // the folder and its one file
}

TEST (SampleExporterThreaded, ExistingTargetIsReplacedOnlyWhenTheFileIsComplete)
{
    ScopedTempFolder folder;
    const auto target = folder / "export.wav";
    ASSERT_TRUE (target.replaceWithText ("old"));

    auto renderer = std::make_unique<BufferRenderer> (twoTone (44100));
    // The exporter takes over the renderer, so this reference is good for as long as the exporter
    // lives. holdAt is set before the thread starts, since it is a plain int.
    auto& held = *renderer;
    held.holdAt = 22050;
    SampleExporter exporter (std::move (renderer), 44100.0, 16, target);
    int finishedCount = 0;
    exporter.finished.connect ([&] { ++finishedCount; });
    exporter.startThread();

    // Half of the audio has been rendered and the thread stands still, so the target is looked at
    // in the middle of an export.
    ASSERT_TRUE (held.reachedHold.wait (vantor::test::slowBuildMs (10000)));
    EXPECT_EQ (target.loadFileAsString(), "old");
    held.release.signal();
    ASSERT_TRUE (exporter.waitForThreadToExit (vantor::test::slowBuildMs (10000)));
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return finishedCount == 1; }));

    EXPECT_EQ (WavFixtures::read (target).getNumSamples(), 44288); // 173 blocks
    EXPECT_EQ (everythingIn (folder.get()).size(), 1);
}

TEST (SampleExporterThreaded, DestroyingStopsTheRenderAndLeavesNothing)
{
    ScopedTempFolder folder;
    const auto target = folder / "export.wav";
    ASSERT_TRUE (target.replaceWithText ("old"));

    auto renderer = std::make_unique<BufferRenderer> (twoTone (1000), true);
    auto& endless = *renderer;
    // Declared outside the block, since it is still read after the exporter is gone.
    int finishedCount = 0;
    {
        // Declared before the exporter, so it outlives the exporter's thread.
        LogLine::Capture capture;
        SampleExporter exporter (std::move (renderer), 44100.0, 24, target);
        exporter.finished.connect ([&] { ++finishedCount; });
        exporter.startThread();
        // Waits for more than ten blocks, so the export is under way when it is destroyed. The
        // renderer never ends by itself, so only the destructor can stop the thread.
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return endless.rendered.load() > 10 * 256; }));
        // destroyed here, while it renders
        (void) capture;
    }
    // A signal still queued at destruction would be delivered now; the count has to stay 0.
    vantor::test::pumpFor (50);
    EXPECT_EQ (finishedCount, 0);
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (everythingIn (folder.get()).size(), 1);
}

TEST (SampleExporterThreaded, PadExportIsTheVoiceRenderedDirectly)
{
    // The processor runs at 48 kHz while the sample has 44.1 kHz: the file must take the sample's
    // rate and depth, not the processor's.
    AudioProcessor processor { false, false };
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    auto element = SampledSound::makeSoundTree (0, {});
    // Adding the tree to the state is what makes sound 0 available from the dispatcher below.
    processor.getState().getChildWithName (StateIdentifiers::sounds).appendChild (element, nullptr);
    auto sound = processor.getVoiceDispatcher().getSound (0);
    ASSERT_NE (sound, nullptr);

    // Mono 44.1 kHz 24-bit, with some shaping on the pad.
    auto sample = std::make_shared<juce::AudioBuffer<float>> (WavFixtures::noiseBursts (1, 30000, { 0, 12000 }, 4000, 0.7f));
    sound->completeLoad (SampledSound::LoadedSample { sample, 44100.0, 24, {}, 0, {}, false });
    ASSERT_TRUE (sound->isLoaded());
    for (const auto& [name, value] : { std::pair { "volume", -6.0f }, std::pair { "tuning", 300.0f } })
    {
        auto* p = processor.getParameterState().getParameter (juce::String (0) + ":" + name);
        ASSERT_NE (p, nullptr) << name;
        // The parameter takes a value from 0 to 1, so -6 and 300 are converted from its own range
        // first.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    element.setProperty (StateIdentifiers::sampleStart, 1000, nullptr);

    // The voice rendered directly, in the exporter's blocks.
    const auto direct = VoiceRender { .rate = 44100.0, .block = 256 }.play (sound);
    // Guards the comparison below, which two empty or silent renders would pass as well.
    ASSERT_GT (direct.getNumSamples(), 0);
    ASSERT_GT (direct.getMagnitude (0, direct.getNumSamples()), 0.01f);

    ScopedTempFolder folder;
    const auto target = folder / "pad.wav";
    SampleExporter exporter (sound, target);
    const auto run = exportAndWait (exporter);
    EXPECT_EQ (run.finishedCount, 1);

    double rate = 0.0;
    const auto written = WavFixtures::read (target, &rate);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (rate, 44100.0);
    // The sample is mono but the voice is stereo, and so is the file.
    ASSERT_EQ (written.getNumChannels(), 2);
    ASSERT_EQ (written.getNumSamples(), direct.getNumSamples());
    EXPECT_LE (maxDifference (written, direct, direct.getNumSamples()), quantum24);
}

// The export is the pad's voice through its chain, whatever the sample's length: a run of the
// voice that ended on one of the exporter's block boundaries must not play again. The voice as
// the exporter plays it against its chain over every residue of the block, and the file itself
// for a few lengths.
TEST (SampleExporterThreaded, ExportsOfEveryLengthAreTheVoiceThroughItsChain)
{
    AudioProcessor processor { false, false };
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    auto element = SampledSound::makeSoundTree (0, {});
    processor.getState().getChildWithName (StateIdentifiers::sounds).appendChild (element, nullptr);
    auto sound = processor.getVoiceDispatcher().getSound (0);
    ASSERT_NE (sound, nullptr);
    ScopedTempFolder folder;
    constexpr int block = SampleExporter::blockSize;

    // Renders the same pad with or without mixing in step. The limit of 48000 frames lies far
    // above the longest sample, so it only ends a voice that does not stop by itself.
    const auto play = [&] (bool inStep) {
        return VoiceRender { .rate = 48000.0, .block = block, .offline = true, .mixesInStep = inStep, .maxFrames = 48000 }.play (sound);
    };

    // As many lengths in a row as a block has frames, so the sample ends once at each position
    // within a block.
    for (int length = 4096; length < 4096 + block; ++length)
    {
        // One burst as long as the sample, so there is signal up to its end and a part played
        // twice would show.
        auto sample = std::make_shared<juce::AudioBuffer<float>> (WavFixtures::noiseBursts (2, length, { 0 }, length, 0.7f));
        sound->completeLoad (SampledSound::LoadedSample { sample, 48000.0, 24, {}, 0, {}, false });
        ASSERT_TRUE (sound->isLoaded());
        element.setProperty (StateIdentifiers::sampleStart, 0, nullptr);
        // The end is set anew for each length, or the pad would keep the end of the previous
        // sample.
        element.setProperty (StateIdentifiers::sampleEnd, length, nullptr);

        const auto chain = play (false);
        const auto inStep = play (true);
        // The sample's frames, up to the resampler's look-ahead, in whole blocks.
        ASSERT_LT (chain.getNumSamples(), length + block) << length;
        // A length of 4097 may end at 4096, one frame short, or fill the next block up to 4352;
        // another block after that would be a replay.
        ASSERT_GE (chain.getNumSamples(), length - 2) << length;
        ASSERT_EQ (inStep.getNumSamples(), chain.getNumSamples()) << length;
        EXPECT_LE (maxDifference (inStep, chain, chain.getNumSamples()), 1.0e-6f) << length;

        // Writes a file for every 64th length only, the first being 4099, as each one takes a
        // thread and a wait.
        if (length % 64 != 3)
            continue;

        const auto target = folder / ("pad" + juce::String (length) + ".wav");
        SampleExporter exporter (sound, target);
        EXPECT_EQ (exportAndWait (exporter).finishedCount, 1) << length;
        const auto written = WavFixtures::read (target);
        ASSERT_EQ (written.getNumSamples(), chain.getNumSamples()) << length;
        // Mixed in step, its gains' product rounds apart from the chain's by a float's step.
        EXPECT_LE (maxDifference (written, chain, chain.getNumSamples()), 2.0f * quantum24) << length;
    }
}
