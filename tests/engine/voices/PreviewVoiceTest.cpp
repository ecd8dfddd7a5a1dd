/*
 * Plays short sound files through the voice dispatcher and checks level, length, hand-over, rate
 * conversion and failure. A helper writes the audio to a temporary folder, starts the preview and
 * sleeps while the background reader fills its buffer. From there playback advances only as the
 * test renders blocks, so positions can be given in samples. Constant audio makes the level easy
 * to predict: the file's value times the preview gain. A voice that has ended stays in the
 * dispatcher's list until the next block, so the tests render again before they count.
 */
#include "engine/PadPlaybackFixture.h"

#include "engine/core/LogLine.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

using vantor::test::PadPlayback;
using vantor::test::WavFixtures;

class PreviewPlayback : public PadPlayback
{
protected:
    std::shared_ptr<PreviewVoice> preview (const juce::AudioBuffer<float>& audio, double fileRate = rate)
    {
        // The counter rises before use and starts anew with each test's fixture, so the first file
        // is preview1.wav, a name the rate conversion test opens again.
        const auto file = folder / ("preview" + juce::String (++files) + ".wav");
        EXPECT_TRUE (WavFixtures::write (file, audio, fileRate, 24));
        auto voice = dispatcher().startPreview (SampleSource (FilePath (file)));
        settle();
        return voice;
    }

    // Reads never wait for the disk: give the preview thread time to fill the buffer.
    static void settle() { juce::Thread::sleep (250); }

    // Different values left and right let a test see swapped or folded channels.
    static juce::AudioBuffer<float> constantStereo (float left, float right, int frames)
    {
        juce::AudioBuffer<float> b (2, frames);
        juce::FloatVectorOperations::fill (b.getWritePointer (0), left, frames);
        juce::FloatVectorOperations::fill (b.getWritePointer (1), right, frames);
        return b;
    }

    vantor::test::ScopedTempFolder folder;
    int files = 0;
};

TEST_F (PreviewPlayback, PlaysAtTheDeviceRateUntilItsEnd)
{
    auto voice = preview (constantStereo (0.5f, 0.25f, 1000));
    ASSERT_TRUE (voice->isValid());
    bool announced = false;
    voice->finished.connect ([&] { announced = true; });

    // 512 of the 1000 frames play here, so the voice is still going; the second block needs only
    // the remaining 488 and reaches the end inside it.
    auto out = render (512);
    EXPECT_NEAR (out.getSample (0, 100), 0.5f * PreviewVoice::gain, 1.0e-3f);
    EXPECT_NEAR (out.getSample (1, 100), 0.25f * PreviewVoice::gain, 1.0e-3f);
    EXPECT_EQ (out.getMagnitude (2, 0, 512), 0.0f);
    EXPECT_TRUE (voice->isPlaying());

    render (512);
    EXPECT_FALSE (voice->isPlaying());
    EXPECT_FLOAT_EQ (voice->getProgress(), 1.0f);
    // The signal arrives through the message loop, so the test has to pump it before the flag can
    // change.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return announced; }));
    render (512);
    EXPECT_EQ (dispatcher().getNumPreviews(), 0);
}

TEST_F (PreviewPlayback, MonoFilesFeedBothChannelsAlsoWithMultiOut)
{
    // With multi-out on, the preview must still reach the first two outputs.
    sounds().setProperty (StateIdentifiers::multiOut, true, nullptr);
    auto voice = preview (*constant (0.5f, 4800));
    auto out = render (512);
    EXPECT_NEAR (out.getSample (0, 200), 0.5f * PreviewVoice::gain, 1.0e-3f);
    EXPECT_NEAR (out.getSample (1, 200), 0.5f * PreviewVoice::gain, 1.0e-3f);
}

TEST_F (PreviewPlayback, ASecondPreviewFadesTheFirstOut)
{
    auto first = preview (constantStereo (0.5f, 0.5f, 48000));
    render (512);
    // The second file is silent, so whatever is heard in the next block is the first preview's
    // fade. No block runs while the helper sleeps, so the fade starts at sample 0 of that block.
    auto second = preview (constantStereo (0.0f, 0.0f, 48000));
    auto out = render (512);

    // The first fades over 240 samples (5 ms) and ends; the second plays on.
    EXPECT_GT (out.getSample (0, 10), 0.2f);
    EXPECT_LT (out.getSample (0, 230), 0.02f);
    EXPECT_EQ (out.getSample (0, 300), 0.0f);
    render (512);
    EXPECT_FALSE (first->isPlaying());
    EXPECT_TRUE (second->isPlaying());
    render (512); // a finished preview leaves the list at the next block
    EXPECT_EQ (dispatcher().getNumPreviews(), 1);
}

TEST_F (PreviewPlayback, ConvertsOtherRatesAndWaitsForPreparation)
{
    auto voice = preview (constantStereo (0.5f, 0.5f, 44100), 44100.0);
    render (512);
    // 512 output frames at 48 kHz use 470.4 file frames at 44.1 kHz, about 0.01067 of the 44100 in
    // the file. The tolerance is worth about 9 file frames, room for what the interpolator reads
    // ahead.
    EXPECT_NEAR (voice->getProgress(), 512.0 * 44100.0 / 48000.0 / 44100.0, 2.0e-4);

    // Started before the processor knows its rate: silent until prepared.
    AudioProcessor unprepared { false, false };
    auto early = unprepared.getVoiceDispatcher().startPreview (SampleSource (FilePath (folder / "preview1.wav")));
    ASSERT_TRUE (early->isValid());
    settle();
    juce::AudioBuffer<float> out (32, 256);
    juce::MidiBuffer midi;
    out.clear();
    unprepared.processBlock (out, midi);
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (early->isPlaying());
    // prepareToPlay alone does not set the rate that getSampleRate() returns, so it is stored
    // first, as a host wrapper does.
    unprepared.setRateAndBufferSizeDetails (rate, 256);
    unprepared.prepareToPlay (rate, 256);
    out.clear();
    unprepared.processBlock (out, midi);
    EXPECT_GT (out.getMagnitude (0, 256), 0.2f);
}

TEST_F (PreviewPlayback, UnreadableSourcesNeverPlay)
{
    LogLine::Capture capture;
    auto missing = dispatcher().startPreview (SampleSource (FilePath (folder / "absent.wav")));
    EXPECT_FALSE (missing->isValid());
    // A failed preview still reports playing until a block has run, so callers must ask isValid()
    // to detect the failure. The render below takes both failed voices off the list.
    EXPECT_TRUE (missing->isPlaying());

    const auto text = folder / "text.wav";
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    auto garbage = dispatcher().startPreview (SampleSource (FilePath (text)));
    EXPECT_FALSE (garbage->isValid());
    EXPECT_FLOAT_EQ (garbage->getProgress(), 0.0f);

    render (512);
    EXPECT_EQ (dispatcher().getNumPreviews(), 0);

    std::vector<juce::String> pieces;
    // Other parts may log during the capture, so only this source's lines count. They keep the
    // order of the two starts: the absent file fails at the stream, the text file at the reader.
    for (auto& line : capture.lines())
        if (line.source.contains ("PreviewVoice"))
            pieces.push_back (line.text);
    ASSERT_EQ (pieces.size(), 2u);
    EXPECT_TRUE (pieces[0].endsWith ("Couldn't create input stream"));
    EXPECT_TRUE (pieces[1].endsWith ("Couldn't create reader"));
}

// A host may send a block longer than it announced: the preview plays all of it, in pieces of
// the prepared length, with no gap and nothing played twice.
TEST_F (PreviewPlayback, BlocksLongerThanPreparedPlayWhole)
{
    // Each block of 1024 is four times the prepared length, and four blocks give 4096 frames,
    // enough for the file's 3000 and its end.
    prepare (256);
    auto voice = preview (constantStereo (0.5f, 0.25f, 3000));
    ASSERT_TRUE (voice->isValid());

    int sounding = 0, wrong = 0, firstWrong = -1;
    for (int block = 0; block < 4; ++block)
    {
        const auto out = render (1024);
        for (int i = 0; i < 1024; ++i)
        {
            const int at = block * 1024 + i;
            // The interpolator starts from silence over its first frames.
            if (at >= 4 && at < 2996 && std::abs (out.getSample (0, i) - 0.5f * PreviewVoice::gain) > 1.0e-3f && wrong++ == 0)
                firstWrong = at;
            sounding += out.getSample (1, i) != 0.0f ? 1 : 0;
        }
    }
    EXPECT_EQ (wrong, 0) << "from frame " << firstWrong;
    // A piece played twice would not show in the level of constant audio, but it would lengthen
    // the sound; a gap would shorten it.
    EXPECT_NEAR (sounding, 3000, 4);
    EXPECT_FALSE (voice->isPlaying());
}
