/*
 * Follows a sampled sound from its state element through loading and analysis to playback. The
 * tests edit the element's properties and check what the sound makes of them: some effects, such
 * as masks and ranges, are there at once, while loads from files and analyses finish only as the
 * message loop is pumped. Sounds given a ready buffer through addPad skip the file, and the later
 * tests write real WAV files to a temporary folder. Loading also writes back to the element, so
 * both directions are covered.
 */
#include "engine/PadPlaybackFixture.h"

#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

using vantor::test::PadPlayback;
using vantor::test::WavFixtures;
namespace ids = StateIdentifiers;

namespace
{
// A void entry makes an item without an index property, to stand for a damaged state.
juce::ValueTree groupOf (const juce::Identifier& type, std::initializer_list<juce::var> indices)
{
    juce::ValueTree group (type);
    for (auto& index : indices)
    {
        juce::ValueTree item (ids::item);
        if (! index.isVoid())
            item.setProperty (ids::index, index, nullptr);
        group.appendChild (item, nullptr);
    }
    return group;
}

// The location property holds a file URL rather than a path, and comparisons with it need this
// same form.
juce::String fileLocation (const juce::File& f)
{
    return juce::URL (f).toString (false);
}
} // namespace

TEST_F (PadPlayback, GroupMasksSkipOwnTriggerAndBadIndices)
{
    // For pad 3, the trigger mask drops the pad itself and keeps bit 5, while the choke mask keeps
    // bits 3 and 5. 17 lies beyond the 16 pads, and the item without an index must not count as
    // pad 0, the number a void value converts to.
    const std::initializer_list<juce::var> items { 3, 5, 17, juce::var() };
    EXPECT_EQ (SampledSound::buildMask (groupOf (ids::triggerGroup, items), 3, false), 1u << 5);
    EXPECT_EQ (SampledSound::buildMask (groupOf (ids::chokeGroup, items), 3, true), (1u << 3) | (1u << 5));

    // Masks follow edits of the group at once.
    auto sound = addPad (3, constant (0.5f, 100), [] (juce::ValueTree& e) { e.appendChild (groupOf (ids::triggerGroup, { 5 }), nullptr); });
    auto group = sound->getState().getChildWithName (ids::triggerGroup);
    // A tree node can have only one parent, so the item is copied out of its temporary group.
    group.appendChild (groupOf (ids::triggerGroup, { 7 }).getChild (0).createCopy(), nullptr);
    EXPECT_EQ (sound->getTriggerMask(), (1u << 5) | (1u << 7));
}

TEST_F (PadPlayback, RangeIsClampedToTheSample)
{
    // An end of -1 means the sample's length, here 1000. A start of -5 is corrected to 0 and 2000
    // to 1000, both written back to the element, while an absent start counts as 0 and stays
    // absent.
    const struct
    {
        juce::var start, end;
        int expectedStart, expectedEnd;
        juce::var writtenStart;
    } cases[] = {
        { juce::var(), -1, 0, 1000, juce::var() },
        { -5, -1, 0, 1000, 0 },
        { 2000, -1, 1000, 1000, 1000 },
        { 10, 5000, 10, 1000, 10 },
    };

    for (auto& c : cases)
    {
        auto sound = addPad (0, constant (0.5f, 1000), [&c] (juce::ValueTree& e) {
            if (! c.start.isVoid())
                e.setProperty (ids::sampleStart, c.start, nullptr);
            e.setProperty (ids::sampleEnd, c.end, nullptr);
        });
        EXPECT_EQ (sound->getSampleStart(), c.expectedStart);
        EXPECT_EQ (sound->getSampleEnd(), c.expectedEnd);
        EXPECT_EQ (sound->getState().getProperty (ids::sampleStart), c.writtenStart);
        // Empties the pad so that the next case begins with a new sound.
        sounds().removeAllChildren (nullptr);
    }
}

TEST_F (PadPlayback, SlicedSoundsLeaveOutTheirLastFifteenMilliseconds)
{
    auto configure = [] (int end) {
        return [end] (juce::ValueTree& e) {
            e.setProperty (ids::sliced, true, nullptr);
            e.setProperty (ids::sampleEnd, end, nullptr);
        };
    };

    auto s = addPad (0, constant (0.5f, 20000), configure (100));
    s->completeLoad (SampledSound::LoadedSample { constant (0.5f, 20000), 44100.0, 16, {}, 0, {}, false });
    // 15 ms is longer than the 100 samples asked for, so the end stops at 0 instead of going
    // negative.
    EXPECT_EQ (s->getPlayableRange().end, 0);
    s->getState().setProperty (ids::sampleEnd, 10000, nullptr);
    // At 44100 Hz, 15 ms is 661.5 samples: 10000 - 661.5 = 9338.5, which ends up as 9338.
    EXPECT_EQ (s->getPlayableRange().end, 9338);
}

TEST_F (PadPlayback, ShapeCompatibilityFollowsTheVersionText)
{
    auto sound = addPad (0);

    const struct
    {
        const char* text;
        bool before, after;
    } cases[] = { { "4.9", false, true }, { "5.0", false, true }, { "5.1", true, false }, { "6", true, false },
                  { "", true, true }, { "abc", false, false }, { "5.1.2", false, true } };

    for (auto& c : cases)
    {
        // Puts the mode into a known state first, 4.0 for on and 5.1 for off. In the rows where
        // before and after differ, the result can then only come from the second text.
        sound->getState().setProperty (ids::shapeCompatibility, c.before ? "4.0" : "5.1", nullptr);
        sound->getState().setProperty (ids::shapeCompatibility, c.text, nullptr);
        EXPECT_EQ (sound->isShapeCompatibilityMode(), c.after) << c.text;
    }
}

TEST_F (PadPlayback, WavFileLoadsPlaysAndAnalyses)
{
    vantor::test::ScopedTempFolder folder;
    const auto file = folder / "hit.wav";
    auto audio = WavFixtures::silence (1, 48000);
    // The 250 silent samples in front are what the load has to find and skip.
    for (int i = 250; i < 48000; ++i)
        audio.setSample (0, i, 0.5f);
    ASSERT_TRUE (WavFixtures::write (file, audio, 48000.0, 24));

    auto element = SampledSound::makeSoundTree (2, fileLocation (file));
    // Marks the sample as new, which makes the load set the start to the first sound, 250, and the
    // end to 48000, and then remove the mark.
    element.setProperty (ids::newSample, true, nullptr);
    sounds().appendChild (element, nullptr);
    auto sound = dispatcher().getSound (2);
    ASSERT_NE (sound, nullptr);

    bool resultsBeforeAnalysed = false;
    // Looks at the results from inside the handler, because a check after the wait could not tell
    // whether they were there when the signal came.
    sound->analysed.connect ([&] { resultsBeforeAnalysed = sound->getShapeMakeupEnvelope() != nullptr && sound->getToneResult() != nullptr; });

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return sound->isLoaded(); }));
    // The element shares its data with the node in the state, so what the load wrote can be read
    // through it.
    EXPECT_EQ ((int) element.getProperty (ids::sampleStart), 250);
    EXPECT_EQ ((int) element.getProperty (ids::sampleEnd), 48000);
    EXPECT_FALSE (element.hasProperty (ids::newSample));
    EXPECT_EQ (element.getProperty (ids::md5).toString(), juce::MD5 (file).toHexString());
    EXPECT_EQ (sound->getSampleDescription(), "hit.wav");

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return sound->isAnalysed (false); }, 20000));
    vantor::test::pumpFor (50);
    EXPECT_TRUE (resultsBeforeAnalysed);

    auto midi = noteOn (2);
    auto out = render (midi, 512);
    EXPECT_GT (out.getMagnitude (0, 0, 512), 0.1f);

    // A new location releases the old voice and plays the new sample at the next hit.
    const auto other = folder / "other.wav";
    ASSERT_TRUE (WavFixtures::write (other, WavFixtures::sine (1, 4800, 440.0, 48000.0), 48000.0, 16));
    element.setProperty (ids::location, fileLocation (other), nullptr);
    EXPECT_NE (dispatcher().getSound (2), sound);
    // One block has to pass before the voices are checked, since the old one is let go during
    // rendering.
    render (512);
    for (auto& v : dispatcher().getVoices())
        EXPECT_FALSE (v->isActive());
}

TEST_F (PadPlayback, MissingFileFailsAndReloadRetries)
{
    vantor::test::ScopedTempFolder folder;
    const auto file = folder / "later.wav";
    sounds().appendChild (SampledSound::makeSoundTree (0, fileLocation (file)), nullptr);
    auto sound = dispatcher().getSound (0);
    int failures = 0;
    sound->loadFailed.connect ([&] { ++failures; });

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return sound->isMissing(); }));
    vantor::test::pumpFor (50);
    sound->load(); // a failed resource without reload fails again at once
    EXPECT_GE (failures, 1);
    EXPECT_FALSE (sound->isLoaded());

    ASSERT_TRUE (WavFixtures::write (file, WavFixtures::sine (1, 4800, 440.0, 48000.0)));
    // Once a load has failed, the new file is picked up through reload, which tries the location
    // again.
    sound->reload();
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return sound->isLoaded(); }));
}

TEST_F (PadPlayback, UnopenableLocationFallsBackToTheOriginalWithoutAnEdit)
{
    vantor::test::ScopedTempFolder folder;
    const auto original = folder / "original.wav";
    ASSERT_TRUE (WavFixtures::write (original, WavFixtures::sine (1, 4800, 440.0, 48000.0)));

    // An element inside the state that no dispatcher follows, so only the sound writes it.
    juce::ValueTree holder ("holder");
    processor.getState().appendChild (holder, nullptr);
    auto element = SampledSound::makeSoundTree (4, fileLocation (folder / "moved-away.wav"));
    element.setProperty (ids::locationOriginal, fileLocation (original), nullptr);
    holder.appendChild (element, nullptr);
    // Has to follow the edits above, which may themselves mark the state as modified; only what
    // the constructor does should count.
    processor.getUnsavedChangesListener().setModified (false);

    SampledSound sound (element, processor);
    // The fallback happens in the constructor, before the sample has loaded.
    EXPECT_EQ (element.getProperty (ids::location).toString(), fileLocation (original));
    EXPECT_FALSE (processor.getUnsavedChangesListener().isModified());
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return sound.isLoaded(); }));

    // The loaded sample writes back out whole.
    const auto exported = folder / "exported.wav";
    ASSERT_TRUE (sound.writeWavFile (exported));
    EXPECT_EQ (WavFixtures::read (exported).getNumSamples(), 4800);
    EXPECT_TRUE (sound.checkFileIdentity (SampleSource (FilePath (original))));
    const auto different = folder / "different.wav";
    // Same length and format as the original but another pitch, so only the content can tell the
    // two apart.
    ASSERT_TRUE (WavFixtures::write (different, WavFixtures::sine (1, 4800, 660.0, 48000.0)));
    EXPECT_FALSE (sound.checkFileIdentity (SampleSource (FilePath (different))));
    // A folder does not pass as the sample's file, even with the element's md5 given.
    EXPECT_FALSE (isSameSampleFile (folder.get(), -1, element.getProperty (ids::md5).toString()));
}

TEST_F (PadPlayback, CompatibilityChangeRestartsOnlyTheShapeAnalysis)
{
    auto sound = addPad (0, std::make_shared<juce::AudioBuffer<float>> (WavFixtures::noiseBursts (1, 24000, { 100, 12000 }, 2000)));
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return sound->isAnalysed (false); }, 20000));
    // Lets signals from the first analysis run out before the counter below is connected, or they
    // would be counted as well.
    vantor::test::pumpFor (50);

    // The three results are kept to be compared by identity: the shape envelope must be replaced,
    // the other two must be the same objects as before.
    const auto compression = sound->getCompressionMakeupHandover().getEnvelopeOrDefault();
    const auto shape = sound->getShapeMakeupEnvelope();
    const auto tone = sound->getToneResult();
    ASSERT_NE (compression, nullptr);
    ASSERT_NE (shape, nullptr);

    int analysed = 0;
    sound->analysed.connect ([&] { ++analysed; });
    sound->getState().setProperty (ids::shapeCompatibility, "5.0", nullptr);
    EXPECT_TRUE (sound->isShapeCompatibilityMode());
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return analysed > 0; }, 20000));
    // Gives a second signal time to arrive, so that the count of 1 means exactly one.
    vantor::test::pumpFor (100);

    EXPECT_EQ (analysed, 1);
    EXPECT_NE (sound->getShapeMakeupEnvelope(), shape);
    EXPECT_EQ (sound->getCompressionMakeupHandover().getEnvelopeOrDefault(), compression);
    EXPECT_EQ (sound->getToneResult(), tone);
}
