#include "ui/overview/OverviewFixture.h"

#include "engine/pads/PadParameters.h"
#include "samples/UIProcessingThreadPool.h"
#include "support/VoiceRender.h"
#include "ui/overview/thumbnails/AntiAliasedThumbnail.h"
#include "ui/overview/jobs/CompressionVisualisationJob.h"
#include "ui/overview/jobs/ShapeVisualisationJob.h"

namespace ids = StateIdentifiers;
using vantor::test::OverviewFixture;
using vantor::test::VoiceRender;
using vantor::test::WavFixtures;

namespace
{

class VisualisationJobTest : public OverviewFixture
{
protected:
    // The pad as the engine plays it, rendered offline like an export: left channel.
    static std::vector<float> renderOffline (const std::shared_ptr<SampledSound>& sound)
    {
        const auto played = VoiceRender { .rate = sound->getSampleRate(), .block = 512, .offline = true, .maxFrames = 10'000'000 }.play (sound);
        return { played.getReadPointer (0), played.getReadPointer (0) + played.getNumSamples() };
    }

    // Largest magnitude per column of a thumbnail and of a plain signal over the same columns.
    static std::vector<float> columnPeaks (AntiAliasedThumbnail& t)
    {
        std::vector<float> peaks;
        for (int c = 0; c < t.getNumColumns(); ++c)
            peaks.push_back (std::max (std::abs (t.getColumn (c).getStart()), std::abs (t.getColumn (c).getEnd())));
        return peaks;
    }

    static std::vector<float> columnPeaks (const std::vector<float>& x, int columns, int perColumn)
    {
        std::vector<float> peaks ((size_t) columns, 0.0f);
        for (int c = 0; c < columns; ++c)
            for (int i = c * perColumn; i < std::min ((int) x.size(), (c + 1) * perColumn); ++i)
                peaks[(size_t) c] = std::max (peaks[(size_t) c], std::abs (x[(size_t) i]));
        return peaks;
    }

    static void normalise (std::vector<float>& v)
    {
        const float m = *std::max_element (v.begin(), v.end());
        for (auto& x : v)
            x /= m > 0.0f ? m : 1.0f;
    }
};

// The pictures follow the sound: the same chain as the voice, column by column.
TEST_F (VisualisationJobTest, PicturesAgreeWithTheOfflineRender)
{
    // Decaying tones: their column peaks do not hang on single samples as noise's do.
    auto audio = WavFixtures::sine (1, 48000, 310.0, 48000.0, 0.9f);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, audio.getSample (0, i) * (float) std::exp (-((i % 12000) / 3000.0)));

    struct Case
    {
        const char* what;
        float shape, compression;
        bool reversed;
    };
    const Case cases[] {
        { "short shape", 0.2f, 0.0f, false },
        { "fade-in shape", 0.8f, 0.0f, false },
        { "compressed", 0.5f, 0.7f, false },
        { "compressed and shaped, reversed", 0.3f, 0.5f, true },
    };
    int pad = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto s = loadPad (pad, audio, 1000, 45000);
        s->getState().setProperty (ids::reversed, c.reversed, nullptr);
        setParameter (pad, "shape", c.shape);
        setParameter (pad, "compression", c.compression);
        ASSERT_NEAR (s->getShape(), c.shape, 1.0e-4f);
        // The make-up curves the voice uses come from the analyses: both sides take the same ones.
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return s->isAnalysed (false); }, 10000));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        std::unique_ptr<VisualisationJob> job;
        if (c.compression > 0.0f)
            job = std::make_unique<CompressionVisualisationJob> (this, s, 200, c.compression);
        else
            job = std::make_unique<ShapeVisualisationJob> (this, s, 200, c.shape);
        std::shared_ptr<AntiAliasedThumbnail> picture;
        juce::Path gains;
        ASSERT_TRUE (job->render (picture, gains));

        auto drawn = columnPeaks (*picture);
        auto heard = columnPeaks (renderOffline (s), picture->getNumColumns(), picture->getSamplesPerColumn());
        normalise (drawn);
        normalise (heard);
        for (size_t i = 0; i < drawn.size(); ++i)
            ASSERT_NEAR (drawn[i], heard[i], 0.05f) << "column " << i;
        ++pad;
    }
}

TEST_F (VisualisationJobTest, GainCurvesOfShortRangesAndNoCompression)
{
    auto s = loadPad (0, WavFixtures::sine (1, 4800, 200.0, 48000.0, 0.9f), 0, 150);
    std::shared_ptr<AntiAliasedThumbnail> picture;
    juce::Path gains;
    // Shorter than the width: one block, one point after the start.
    CompressionVisualisationJob shortJob (this, s, 300, 0.8f);
    ASSERT_TRUE (shortJob.render (picture, gains));
    int points = 0;
    for (juce::Path::Iterator it (gains); it.next();)
        ++points;
    EXPECT_EQ (points, 2);

    s->getState().setProperty (ids::sampleEnd, 4800, nullptr);
    CompressionVisualisationJob flat (this, s, 100, 0.0f);
    ASSERT_TRUE (flat.render (picture, gains));
    EXPECT_FLOAT_EQ (gains.getBounds().getY(), 0.0f);
    EXPECT_FLOAT_EQ (gains.getBounds().getBottom(), 1.0f) << "gain 1 at every block";
    EXPECT_EQ (picture->getNumFilled(), picture->getNumColumns());
}

// A job told to exit on a long sample stops at its next block, long before the wait runs out.
TEST_F (VisualisationJobTest, RemovedJobOnALongSampleStopsThreaded)
{
    auto s = loadPad (0, WavFixtures::noiseBursts (1, 48000 * 60, { 0, 48000 * 30 }, 48000 * 20), 0, -1);
    ASSERT_NE (s, nullptr);
    auto* pool = UIProcessingThreadPool::getInstance();
    int delivered = 0;
    auto job = std::make_unique<CompressionVisualisationJob> (this, s, 400, 0.9f);
    job->onThumbnail = [&] (std::shared_ptr<AntiAliasedThumbnail>) { ++delivered; };
    const auto* running = job.get();
    VisualisationJob::replaceJobs (pool->pool, this, true, std::move (job));
    // Told to exit as soon as it runs: a fast machine renders the whole sample in a few
    // milliseconds, so a fixed pause could let it finish first.
    for (int i = 0; i < 2000 && ! pool->pool.isJobRunning (running); ++i)
        juce::Thread::sleep (1);
    ASSERT_TRUE (pool->pool.isJobRunning (running));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    VisualisationJob::replaceJobs (pool->pool, this, true, nullptr, 500);
    const double waited = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_LT (waited, 100.0);
    EXPECT_EQ (pool->pool.getNumJobs(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (delivered, 0) << "a job told to exit posts nothing";
    UIProcessingThreadPool::release();
}

} // namespace
