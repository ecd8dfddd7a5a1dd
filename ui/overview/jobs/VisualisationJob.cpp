/*
 * Renders a pad's range the way a voice would play it and turns the result into a thumbnail and,
 * for compression, a gain curve. The constructor collects the audio, envelopes and settings from
 * the sound, so the pool thread works from the job's own members. There runJob calls render block
 * by block and posts the results to the message thread. replaceJobs is the way in: it cancels a
 * viewer's earlier jobs of the same kind before queueing the new one.
 */
#include "ui/overview/jobs/VisualisationJob.h"

#include <algorithm>
#include <new>

#include "engine/dsp/ShapeEnvelope.h"
#include "engine/pads/SampledSound.h"
#include "ui/overview/thumbnails/AntiAliasedThumbnail.h"

VisualisationJob::VisualisationJob (const void* v, std::shared_ptr<SampledSound> s, int columns, float shape,
                                    float compression, bool compressing)
    : juce::ThreadPoolJob ("Compression Visualisation"), viewer (v), sound (std::move (s)), width (columns),
      shapeAmount (shape), compressionAmount (compression), compress (compressing)
{
    if (sound == nullptr || ! sound->isLoaded())
        return;

    resource = sound->getResource();
    audio = sound->renderRange();
    reversed = sound->isReversed();
    rate = sound->getSampleRate();
    length = audio.getNumSamples();
    const double duration = rate > 0.0 ? length / rate : 0.0;

    shapeEnvelope = makeShapeEnvelope (shapeAmount, (float) duration);

    // As the voice starts it: the analysed make-up for the shape, easing to 1 after the first peak.
    const auto makeup = sound->getShapeMakeupEnvelope();
    const float k = makeup != nullptr ? makeup->valueAt (shapeAmount) : 1.0f;
    const double peak = sound->getFirstPeakTime();
    // With a peak at 0.01 s and k = 1.4 the gain stays 1.4 up to 0.01 s and then moves to 1 at the
    // end. Without a peak it stays at k throughout. The repeated last point just fills the fourth
    // place.
    if (peak > 0.0)
        makeupFade.points = { { { 0.0, k, 1.0 }, { peak, k, 3.0 }, { duration, 1.0f, 1.0 }, { duration, 1.0f, 1.0 } } };
    else
        makeupFade.points = { { { 0.0, k, 1.0 }, { 0.0, k, 1.0 }, { duration, k, 1.0 }, { duration, k, 1.0 } } };

    const auto range = sound->getPlayableRange();
    // A range that stops before the sample's end would be cut off abruptly, so its last 5 ms fade
    // to 0: a 2 s range starts fading at 1.995 s. A range shorter than 5 ms fades over its whole
    // length.
    if (range.end < sound->getLength())
    {
        hasEndFade = true;
        endFade.points = { { { 0.0, 1.0f, 1.0 }, { duration - std::min (duration, 0.005), 1.0f, 2.5 }, { duration, 0.0f, 1.0 } } };
    }

    // The smallest normal float serves as the threshold for "not zero". render makes the same
    // test, so it uses the settings only when they were filled in here.
    if (compress && compressionAmount >= std::numeric_limits<float>::min())
        compressorSettings = sound->getCompressorParameters (compressionAmount);
}

// Returns false only when the job was told to stop. With no audio it returns true and hands over
// an empty thumbnail and path, which clears the old picture.
bool VisualisationJob::render (std::shared_ptr<AntiAliasedThumbnail>& thumbnail, juce::Path& gainPath)
{
    thumbnail = std::make_shared<AntiAliasedThumbnail> (width);
    thumbnail->setNumSamples (length);
    gainPath.clear();
    if (length <= 0 || rate <= 0.0 || audio.getNumChannels() < 1)
        return true;

    int block;
    // Compression measures one gain per block, about one per column: 48000 samples at width 500
    // give 500 blocks of 96. With fewer samples than columns all of them form one block. Otherwise
    // the thumbnail names its own column size, or takes everything at once when it is raw.
    if (compress)
        block = length < width ? length : std::max (1, length / std::max (1, width));
    else
        block = thumbnail->isRaw() ? length : thumbnail->getSamplesPerColumn();
    block = std::max (1, block);

    const bool compressing = compress && compressionAmount >= std::numeric_limits<float>::min();
    // Lives outside the loop, so its state carries over from block to block as in continuous
    // playback.
    PadCompressor compressor;
    compressor.prepare (rate);
    compressor.updateKnee();
    if (compressing)
    {
        compressor.setParameters (compressorSettings);
        compressor.updateKnee();
    }

    juce::AudioBuffer<float> work (1, block);
    const float* source = audio.getReadPointer (0);
    const int n0 = audio.getNumSamples();
    int h = 0, index = 0;
    while (h < length)
    {
        // Checked once per block, so a cancelled job stops after the block in hand at the latest.
        if (shouldExit())
            return false;
        const int n = std::min (length - h, block);
        float* data = work.getWritePointer (0);
        if (reversed)
        {
            // Takes blocks from the end and flips each one. With 10 samples and blocks of 4, the
            // first copies samples 6 to 9 and turns them into 9, 8, 7, 6; the last copies 0 and 1.
            // The source itself stays untouched.
            std::copy (source + n0 - h - n, source + n0 - h, data);
            std::reverse (data, data + n);
        }
        else
            std::copy (source + h, source + h + n, data);

        const double t0 = h / rate, t1 = (h + n) / rate;
        // The envelopes come before the compressor because it reacts to the level they leave.
        // Times are taken from the playback position, so they hold for reversed audio too.
        shapeEnvelope.renderRange (data, (std::uint64_t) n, t0, t1);
        if (hasEndFade)
            endFade.renderRange (data, (std::uint64_t) n, t0, t1);
        makeupFade.renderRange (data, (std::uint64_t) n, t0, t1);

        if (compress)
        {
            float gain = 1.0f;
            if (compressing)
            {
                // Only wraps the work buffer, so the compressor changes the samples in place and
                // the thumbnail below shows the compressed signal.
                juce::AudioBuffer<float> view (&data, 1, n);
                compressor.process (juce::AudioSourceChannelInfo (&view, 0, n));
                gain = compressor.getMaxGain();
            }
            // The x value is the block's index, not a sample or a time. With an amount of zero the
            // gain stays at 1 and the curve is flat.
            gainPath.lineTo ((float) index, gain);
        }

        thumbnail->addBlock (data, n);
        h += n;
        ++index;
    }
    return true;
}

juce::ThreadPoolJob::JobStatus VisualisationJob::runJob()
{
    std::shared_ptr<AntiAliasedThumbnail> thumbnail;
    juce::Path gainPath;
    try
    {
        if (! render (thumbnail, gainPath))
            return jobHasFinished;
    }
    catch (const std::bad_alloc&)
    {
        // Too little memory for a picture: the viewer keeps what it has.
        return jobHasFinished;
    }

    // Viewers are touched on the message thread only. The callback and result are captured by
    // value, as the pool may delete this job before the message runs.
    if (onThumbnail)
        juce::MessageManager::callAsync ([deliver = onThumbnail, thumbnail] { deliver (thumbnail); });
    if (compress && onGainPath)
        juce::MessageManager::callAsync ([deliver = onGainPath, gainPath] { deliver (gainPath); });
    return jobHasFinished;
}

bool VisualisationJob::Selector::isJobSuitable (juce::ThreadPoolJob* job)
{
    // The cast passes over other kinds of job in the pool. The viewer pointer is only compared,
    // and the kind is checked too, so a shape job does not cancel a compression job.
    auto* v = dynamic_cast<VisualisationJob*> (job);
    return v != nullptr && v->getViewer() == viewer && v->isCompressionJob() == compression;
}

void VisualisationJob::replaceJobs (juce::ThreadPool& pool, const void* viewer, bool compression,
                                    std::unique_ptr<VisualisationJob> job, int waitMs)
{
    Selector selector (viewer, compression);
    // Running jobs are asked to stop and are waited for at most waitMs; queued ones are removed. A
    // null job makes this a plain cancel.
    pool.removeAllJobs (true, waitMs, &selector);
    // From here the pool owns the job and deletes it when it has finished.
    if (job != nullptr)
        pool.addJob (job.release(), true);
}
