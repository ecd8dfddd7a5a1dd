#include "engine/voices/SampledVoice.h"

#include <cmath>
#include <limits>

#include "engine/AudioProcessor.h"
#include "engine/core/ApproximatelyEqual.h"
#include "engine/dsp/CurveTable.h"
#include "engine/dsp/PanLaw.h"
#include "engine/dsp/ShapeEnvelope.h"
#include "engine/dsp/VoiceMix.h"
#include "engine/pads/MuteState.h"
#include "engine/pads/PadParameterWatch.h"
#include "engine/pads/SampledSound.h"

namespace
{
// Source samples per output sample rounded to six places, as the tuning knob's steps are heard.
double tuningRatio (float cents)
{
    return std::round (std::pow (2.0, cents / 1200.0) * 1.0e6) / 1.0e6;
}

bool near (float a, float b) noexcept
{
    return approximatelyEqual (a, b);
}

// No run, copied over the lane's where one ends: a blank assigned in place is built on the stack
// first, its zeroing a string instruction slow to start, at every block in step that begins none.
const VoiceLane::Run noRun {};
} // namespace

SampledVoice::SampledVoice (int channels, VoiceLane* givenLane)
    : lane (givenLane != nullptr ? *givenLane : ownLane),
      startOffset (lane.startOffset),
      releaseOffset (lane.releaseOffset),
      run (lane.run),
      channelCount (juce::jlimit (1, 2, channels)),
      resampler (&makeupFade, juce::jlimit (1, 2, channels))
{
    lane.reset();
    shapeFade.input = &source;
    endFade.input = &shapeFade;
    makeupFade.input = &shapeFade;
}

SampledVoice::~SampledVoice() = default;

void SampledVoice::prepareToPlay (double newSampleRate, int blockSize)
{
    endRun();
    sampleRate = newSampleRate;
    tone.prepare ({ newSampleRate, (juce::uint32) juce::jmax (1, blockSize), (juce::uint32) channelCount });
    // The resampler's memory is taken here; a note start only flushes it.
    resampler.prepareToPlay (juce::jmax (1024, blockSize), newSampleRate);
}

void SampledVoice::setSound (std::shared_ptr<SampledSound> newSound)
{
    // The published identity changes before the voice lets go, so a view never sees a dead sound as playing.
    soundIdentity.store (newSound.get(), std::memory_order_release);
    sound = std::move (newSound);
}

void SampledVoice::followParameters() noexcept
{
    if (followed.count != nullptr && followed.count->load (std::memory_order_acquire) == followed.seen)
        return;

    // The count before the values: a value that moves after it was read shows in the count.
    auto* watch = sound->getProcessor().getPadParameterWatch();
    followed.pad = sound->getSlot();
    followed.count = watch != nullptr ? watch->getCount (followed.pad) : nullptr;
    followed.seen = followed.count != nullptr ? followed.count->load (std::memory_order_acquire) : 0;
    followed.mute = &sound->getProcessor().getMuteState();
    followed.volumeDb = sound->getVolume();
    followed.cents = sound->getTuning();
    followed.compression = sound->getCompression();
    followed.tone = sound->getTone();
    followed.pan = sound->getPan();
}

float SampledVoice::computeVolumeTarget() noexcept
{
    if (followed.mute->isSilenced (followed.pad))
        return 0.0f;

    // The power only when the volume moved.
    const float db = followed.volumeDb;

    if (db != lastVolumeDb)
    {
        lastVolumeDb = db;
        lastVolumeGain = SampledSound::gainForVolume (db);
    }

    return lastVolumeGain;
}

void SampledVoice::startNote (std::shared_ptr<SampledSound> newSound, float velocity, const TriggerData& newTrigger)
{
    trigger = newTrigger;
    run = noRun;

    if (newSound == nullptr || ! newSound->isLoaded())
    {
        // A stolen voice must not play on its old note for a sound that cannot play.
        source.setSample (nullptr, false);
        active = releasing = false;
        lane.progress.store (0, std::memory_order_relaxed);
        setSound (nullptr);
        return;
    }

    setSound (std::move (newSound));
    followed.count = nullptr;
    followParameters();
    const double soundRate = sound->getSampleRate();
    const int length = juce::jmax (0, sound->getLength());

    source.setSample (std::shared_ptr<const juce::AudioBuffer<float>> (sound, &sound->getBuffer()), sound->isReversed());

    int start = sound->getSampleStart();
    int end = sound->getSampleEnd();

    if (sound->isSliced())
        end = juce::jmax (start, start + juce::jmax (0, end - start - (int) std::nearbyint (0.015 * soundRate)));

    const int ownEnd = end;
    const double ownDuration = soundRate > 0.0 ? (ownEnd - start) / soundRate : 0.0;

    if (trigger.rangeStart != trigger.rangeEnd)
    {
        start = juce::jmax (0, (int) trigger.rangeStart);
        end = juce::jmax (start, juce::jmin ((int) trigger.rangeEnd, length));
    }

    source.setRange (start, end);
    rangeStart = source.getRangeStart();
    rangeEnd = source.getRangeEnd();
    const double duration = soundRate > 0.0 ? (end - start) / soundRate : 0.0;

    if (ownEnd < length)
    {
        endFade.envelope.points = { { { 0.0, 1.0f, 1.0 },
                                      { ownDuration - juce::jmin (ownDuration, 0.005), 1.0f, 2.5 },
                                      { ownDuration, 0.0f, 1.0 } } };
        endFade.position = 0;
        endFade.input = &shapeFade;
        makeupFade.input = &endFade;
    }
    else
    {
        makeupFade.input = &shapeFade;
    }

    endFade.sampleRate = shapeFade.sampleRate = makeupFade.sampleRate = soundRate > 0.0 ? soundRate : 44100.0;

    const float shapeAmount = trigger.neutral != 0 ? 0.5f : sound->getShape();
    shapeFade.envelope = makeShapeEnvelope (shapeAmount, (float) duration);
    shapeFade.position = 0;

    endPosition = end;
    source.setNextReadPosition (start);

    resampler.flushBuffers();
    workChannels = sound->getBuffer().getNumChannels() == 1 ? 1 : channelCount;
    resampler.setActiveChannels (workChannels);
    baseRatio = sampleRate > 0.0 ? soundRate / sampleRate : 1.0;
    resampler.setResamplingRatio (baseRatio);

    active = true;
    releasing = false;

    panPosition = panTarget = (sound->getPan() + 50.0f) / 100.0f;
    panRampRemaining = 0;

    compressor.prepare (sampleRate);
    lastCompressionAmount = -1.0f;
    const int glide = (int) std::floor (0.005 * sampleRate);
    compression.setCurrentAndTargetValue (trigger.neutral != 0 ? 0.0f : sound->getCompression());
    compression.reset (glide);

    tone.getState().tone = trigger.neutral != 0 ? 0.5f : sound->getTone();
    auto& toneHandover = sound->getToneResultHandover();
    auto& shapeHandover = sound->getShapeMakeupHandover();

    if (! offline)
    {
        const bool tookTone = toneHandover.acquire();
        const bool tookShape = shapeHandover.acquire();

        if (tookTone || tookShape)
            sound->postReclaim();
    }

    // Offline the voice runs on a pool thread and keeps the value alive itself.
    const auto keptTone = offline ? toneHandover.getEnvelopeOrDefault() : nullptr;
    if (const auto* r = offline ? keptTone.get() : toneHandover.getCurrent())
        tone.getMapping().setFrequencies (r->lowFrequency, r->lowMidFrequency, r->highMidFrequency, r->highFrequency);
    else
        tone.getMapping().setFrequencies (40.0, 400.0, 4000.0, 10000.0);

    tone.reset();

    const auto keptShape = offline ? shapeHandover.getEnvelopeOrDefault() : nullptr;
    const auto* makeup = offline ? keptShape.get() : shapeHandover.getCurrent();
    const float k = makeup != nullptr ? makeup->valueAt (sound->getShape()) : 1.0f;
    const double peak = sound->getFirstPeakTime();

    if (peak > 0.0)
        makeupFade.envelope.points = { { { 0.0, k, 1.0 }, { peak, k, 3.0 }, { duration, 1.0f, 1.0 }, { duration, 1.0f, 1.0 } } };
    else
        makeupFade.envelope.points = { { { 0.0, k, 1.0 }, { 0.0, k, 1.0 }, { duration, k, 1.0 }, { duration, k, 1.0 } } };

    makeupFade.position = 0;

    // The first block may then go from the sample into the mix already.
    shapeFade.prepareFlatStretch();
    makeupFade.prepareFlatStretch();
    if (makeupFade.input == &endFade)
        endFade.prepareFlatStretch();

    velocityGain = velocity * velocity;

    const float target = computeVolumeTarget();
    volume.reset (glide);
    volume.setCurrentAndTargetValue (target);

    updateProgress();

    if (offline)
        return;

    if (trigger.audition)
        sound->postAuditionStarted();
    else
        sound->postVoiceStarted();
}

void SampledVoice::stopNote()
{
    if (! active)
        return;

    endRun();

    if (sound != nullptr)
        endPosition = juce::jmin (endPosition, (double) source.getNextReadPosition() + 0.01 * sound->getSampleRate());

    volume.setTargetValue (0.0f);
    active = false;
    releasing = true;
}

void SampledVoice::updateProgress() noexcept
{
    lane.progress.store (VoiceLane::packProgress (source.getNextReadPosition() - rangeStart, rangeEnd - rangeStart), std::memory_order_relaxed);
}

void SampledVoice::finish()
{
    if (sound != nullptr && ! offline)
    {
        if (trigger.audition)
            sound->postAuditionEnded();
        else
            sound->postVoiceEnded();
    }

    active = releasing = false;
    run = noRun;
    source.setSample (nullptr, false);
    lane.progress.store (0, std::memory_order_relaxed);
    setSound (nullptr);
}

void SampledVoice::renderNextBlock (juce::AudioBuffer<float>& output, VoiceScratchBuffer& scratch, int startSample, int numSamples)
{
    if (sound == nullptr || numSamples <= 0)
        return;

    // A run that used up its frames on the last sample of a block ends here too: until it
    // ends, the source, the fades and the resampler are where it began.
    if (run.frames() > 0 || run.mixed() > 0)
    {
        if (continueRun (output, startSample, numSamples))
            return;

        endRun();
    }

    const double ratioNow = juce::jmax (1.0e-9, resampler.getResamplingRatio());
    const double ahead = endPosition - (double) source.getNextReadPosition();
    // Far from the end the exact count of output samples left does not matter, only that it
    // exceeds the block; the quotient is slow and waits at the head of every block.
    const bool farFromEnd = ahead > ((double) numSamples + 2.0) * ratioNow;
    const auto remaining = farFromEnd ? (juce::int64) numSamples + 1 : (juce::int64) (ratioNow == 1.0 ? ahead : ahead / ratioNow);

    if ((! active && ! releasing) || remaining <= 0)
    {
        finish();
        return;
    }

    const int n = (int) juce::jmin ((juce::int64) numSamples, remaining);
    const auto endBlock = [this, ends = remaining <= numSamples] {
        updateProgress();
        if (ends)
            finish();
    };
    const int channels = juce::jmin (output.getNumChannels(), scratch.voice.getNumChannels(), channelCount);
    auto& voiceBuffer = scratch.voice;

    // The pad's parameters are read again only after they changed.
    followParameters();
    const float cents = trigger.neutral != 0 ? 0.0f : followed.cents;

    if (trigger.neutral == 1)
        sound->setPlayheadPosition ((int) source.getNextReadPosition());

    // The power only when the tuning moved.
    if (cents != lastCents)
    {
        lastCents = cents;
        lastTuningRatio = tuningRatio (cents);
    }

    resampler.setResamplingRatio (lastTuningRatio * baseRatio);

    // Compression: settings glide block by block; the compressor stops at once at amount 0.
    if (! offline && sound->getCompressionMakeupHandover().acquire())
    {
        sound->postReclaim();
        lastCompressionAmount = -1.0f;
    }

    const float c = trigger.neutral != 0 ? 0.0f : followed.compression;
    compression.setTargetValue (c);
    const float smoothed = compression.getNextValue();
    const bool compressing = ! approximatelyEqual (c, 0.0f);
    const float toneAmount = trigger.neutral != 0 ? 0.5f : followed.tone;

    // The velocity is a plain gain: where neither the compressor nor the tone filters see the
    // signal it joins the output gain instead of taking a pass of its own.
    const bool gainAtOutput = ! compressing && tone.passesDry (toneAmount);
    float outputGain = gainAtOutput ? velocityGain : 1.0f;

    if (! releasing)
        volume.setTargetValue (computeVolumeTarget());

    const bool stereoOutput = output.getNumChannels() >= 2 && channels >= 2;
    const float panValue = followed.pan;

    if (stereoOutput)
    {
        const float p = (panValue + 50.0f) / 100.0f;

        if (! near (p, panTarget))
        {
            const int rampLength = juce::jmax (2, (int) std::nearbyint (0.005 * sampleRate));
            panTarget = p;
            panRampRemaining = rampLength;
            panStep = (p - panPosition) / (float) (rampLength - 1);
        }
    }

    // A mono sample is rendered once and spread by the pan: its two channels would be alike.
    const int work = juce::jmin (channels, workChannels);

    // A gliding volume (a release, a mute) joins the gains sample by sample.
    const bool volumeGlides = volume.isSmoothing();

    jassert (scratch.ramp.getNumSamples() >= n);

    if (lane.mixesInStep && gainAtOutput && (! stereoOutput || panRampRemaining == 0)
        && mixInStep (output, scratch, startSample, n, channels, work, volumeGlides ? outputGain : outputGain * volume.getCurrentValue(),
                      stereoOutput, volumeGlides))
    {
        tone.passDry (toneAmount);

        // The blocks after it may go the same way with nothing to recompute, for as long as
        // nothing changes; a compression amount still gliding must keep gliding block by block.
        if (run.frames() > 0 && (compression.isSmoothing() || ! (remaining > numSamples)))
            run = noRun;

        if (run.frames() > 0)
            beginRun (output);

        endBlock();
        return;
    }

    juce::AudioBuffer<float> working (voiceBuffer.getArrayOfWritePointers(), juce::jmax (0, work), voiceBuffer.getNumSamples());
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&working, 0, n));

    // A running compressor takes the velocity as it reads the signal, in the same roundings.
    if (! gainAtOutput && ! compressing)
        for (int ch = 0; ch < work; ++ch)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (ch), velocityGain, n);

    // The settings matter only to a compressor that runs, and change only with the amount,
    // the analysed threshold or a new make-up curve.
    if (compressing)
    {
        const float threshold = sound->getAnalysedThreshold();

        if (offline || smoothed != lastCompressionAmount || threshold != lastThreshold)
        {
            compressor.setParameters (offline ? sound->getCompressorParameters (smoothed) : sound->getCompressorParametersForVoice (smoothed));
            lastCompressionAmount = smoothed;
            lastThreshold = threshold;
        }

        compressor.process (juce::AudioSourceChannelInfo (&working, 0, n), velocityGain);
    }

    tone.process (working, work, n, toneAmount);

    if (volume.isSmoothing())
    {
        float* glide = scratch.ramp.getWritePointer (0);
        VoiceLane::takeGlide (volume, glide, n);
        for (int ch = 0; ch < work; ++ch)
            juce::FloatVectorOperations::multiply (voiceBuffer.getWritePointer (ch), glide, n);
    }
    else
    {
        outputGain *= volume.getCurrentValue();
    }

    if (work <= 0)
    {
        endBlock();
        return;
    }

    const float* sources[2] = { voiceBuffer.getReadPointer (0), voiceBuffer.getReadPointer (work > 1 ? 1 : 0) };

    if (stereoOutput)
    {
        float* left = output.getWritePointer (0, startSample);
        float* right = output.getWritePointer (1, startSample);
        int k = 0;

        if (panRampRemaining > 0)
        {
            k = juce::jmin (n, panRampRemaining);
            PanLaw::addRamped (left, right, sources[0], sources[1], panPosition, panStep, outputGain, k);

            panRampRemaining -= k;
            panPosition = panRampRemaining > 0 ? panPosition + (float) k * panStep : panTarget;
        }
        else
        {
            panRampRemaining = 0;
            panPosition = panTarget;
        }

        if (k < n)
        {
            updatePanGains();
            VoiceMix::addScaledPair (left + k, right + k, sources[0] + k, sources[1] + k, panGains[0] * outputGain, panGains[1] * outputGain, n - k);
        }
    }
    else
    {
        for (int ch = 0; ch < channels; ++ch)
            VoiceMix::addScaled (output.getWritePointer (ch, startSample), sources[juce::jmin (ch, 1)], outputGain, n);
    }

    endBlock();
}

void SampledVoice::updatePanGains() noexcept
{
    // A pan at rest keeps its gains.
    if (panPosition != panGainsPosition)
    {
        panGainsPosition = panPosition;
        panGains[0] = PanLaw::left.lookup (panPosition);
        panGains[1] = PanLaw::right.lookup (panPosition);
    }
}

bool SampledVoice::mixInStep (juce::AudioBuffer<float>& output, VoiceScratchBuffer& scratch, int startSample, int n,
                              int channels, int work, float gain, bool stereoOutput, bool volumeGlides) noexcept
{
    // Sample frames in step with the output, every stage after the resampler a plain gain and
    // every fade flat: the frames can go from the sample into the mix with one gain, as the
    // chain would compute them (up to the rounding of the gains' product).
    const auto& sample = source.getSample();

    if (sample == nullptr || source.isReversed() || work <= 0 || ! resampler.isInStep() || resampler.getActiveChannels() != work
        || sample->getNumChannels() != work || scratch.voice.getNumChannels() < work)
        return false;

    const int fromStore = juce::jmin (resampler.getHeld(), n);
    const int direct = n - fromStore;
    // The look-ahead of two that a block in step leaves in the resampler.
    const int ahead = juce::jmax (0, 2 - (resampler.getHeld() - fromStore));
    const int span = direct + ahead;
    const auto readPosition = source.getNextReadPosition();

    if (readPosition + span > juce::jmin (source.getRangeEnd(), sample->getNumSamples()))
        return false;

    const bool throughEndFade = makeupFade.input == &endFade;
    // How far each fade stays flat from here, looked up once for the block and the run after it.
    float shapeValue = 1.0f, endValue = 1.0f, makeupValue = 1.0f;
    const std::int64_t shapeFlat = shapeFade.flatAhead (shapeValue), makeupFlat = makeupFade.flatAhead (makeupValue);
    const std::int64_t endFlat = throughEndFade ? endFade.flatAhead (endValue) : std::numeric_limits<std::int64_t>::max();
    const bool flat = shapeFlat >= span && endFlat >= span && makeupFlat >= span;

    // Fades that move (an attack, a slice's end) join the mix as a gain per sample; with a
    // gliding volume as well the block goes through the chain.
    if (! flat && volumeGlides)
        return false;

    jassert (scratch.fades.getNumSamples() >= span);

    const float fade = shapeValue * endValue * makeupValue;

    // The volume's glide over the block, taken from it as the chain would take it.
    float* glide = volumeGlides ? scratch.ramp.getWritePointer (0) : nullptr;

    if (glide != nullptr)
        VoiceLane::takeGlide (volume, glide, n);

    // Each moving fade's gains over the span in a row of its own, as the chain would apply them,
    // and their product for the mix.
    const float *shapeGains = nullptr, *endGains = nullptr, *makeupGains = nullptr;
    float* fadeGains = nullptr;

    if (! flat)
    {
        float* rows[4] = { scratch.fades.getWritePointer (0), scratch.fades.getWritePointer (1), scratch.fades.getWritePointer (2),
                           scratch.fades.getWritePointer (3) };
        // In the amounts the resampler reads: the frames for this block, then its look-ahead.
        for (const auto& [from, count] : { std::pair { 0, direct }, std::pair { direct, ahead } })
        {
            shapeFade.takeGains (rows[0] + from, count);
            if (throughEndFade)
                endFade.takeGains (rows[1] + from, count);
            makeupFade.takeGains (rows[2] + from, count);
        }
        shapeGains = rows[0];
        endGains = throughEndFade ? rows[1] : nullptr;
        makeupGains = rows[2];
        fadeGains = rows[3];

        if (throughEndFade)
        {
            juce::FloatVectorOperations::multiply (fadeGains, shapeGains, endGains, span);
            juce::FloatVectorOperations::multiply (fadeGains, makeupGains, span);
        }
        else
        {
            juce::FloatVectorOperations::multiply (fadeGains, shapeGains, makeupGains, span);
        }
    }

    // Frame j of the span as the chain computes it, fade by fade.
    const auto chainValue = [&] (int ch, int j) {
        float v = sample->getSample (ch, (int) readPosition + j) * (flat ? shapeValue : shapeGains[j]);
        if (throughEndFade)
            v *= flat ? endValue : endGains[j];
        return v * (flat ? makeupValue : makeupGains[j]);
    };

    // The frames the resampler holds come first, then the sample's own.
    float* held[2] = { scratch.voice.getWritePointer (0), scratch.voice.getWritePointer (work > 1 ? 1 : 0) };
    resampler.takeHeld (held, fromStore);

    const int outputs = stereoOutput ? 2 : juce::jmin (channels, 1);
    float gains[2] = { gain, gain };

    if (stereoOutput)
    {
        panRampRemaining = 0;
        panPosition = panTarget;
        updatePanGains();
        gains[0] *= panGains[0];
        gains[1] *= panGains[1];
    }

    const auto mix = [&] (int offset, const float* const* from, const float* g, int count) {
        if (count <= 0)
            return;
        if (outputs == 2)
            VoiceMix::addScaledPair (output.getWritePointer (0, startSample + offset), output.getWritePointer (1, startSample + offset), from[0], from[1], g[0], g[1], count);
        else if (outputs == 1)
            VoiceMix::addScaled (output.getWritePointer (0, startSample + offset), from[0], g[0], count);
    };

    const int second = work > 1 ? 1 : 0;
    const float* direct2[2] = { sample->getReadPointer (0) + readPosition, sample->getReadPointer (second) + readPosition };
    const float* held2[2] = { held[0], held[second] };
    const float faded[2] = { gains[0] * fade, gains[1] * fade };

    if (glide == nullptr && flat)
    {
        mix (0, held2, gains, fromStore);
        mix (fromStore, direct2, faded, direct);
    }
    else if (glide == nullptr)
    {
        mix (0, held2, gains, fromStore);
        for (int ch = 0; ch < outputs; ++ch)
            VoiceMix::addRamped (output.getWritePointer (ch, startSample + fromStore), direct2[ch], fadeGains, gains[ch], direct);
    }
    else
    {
        for (int ch = 0; ch < outputs; ++ch)
        {
            float* out = output.getWritePointer (ch, startSample);
            VoiceMix::addRamped (out, held2[ch], glide, gains[ch], fromStore);
            VoiceMix::addRamped (out + fromStore, direct2[ch], glide + fromStore, faded[ch], direct);
        }
    }

    // The resampler's view of its last two outputs, for a filter engaged later.
    for (int ch = 0; ch < work; ++ch)
    {
        const auto outputAt = [&] (int i) {
            i = juce::jmax (0, i);
            if (i < fromStore)
                return held[ch][i];
            return flat ? sample->getSample (ch, (int) readPosition + i - fromStore) * fade : chainValue (ch, i - fromStore);
        };
        resampler.keepHistory (ch, outputAt (n - 2), outputAt (n - 1));
    }

    // The look-ahead as the chain computes it, fade by fade.
    float aheadValues[2][2] {};
    const float* aheadChannels[2] = { aheadValues[0], aheadValues[1] };

    for (int ch = 0; ch < work; ++ch)
        for (int j = 0; j < ahead; ++j)
            aheadValues[ch][j] = chainValue (ch, direct + j);

    resampler.appendHeld (aheadChannels, ahead);

    source.setNextReadPosition (readPosition + span);

    // Moving fades moved on as their gains were taken.
    if (flat)
    {
        shapeFade.skip (span);
        endFade.skip (throughEndFade ? span : 0);
        makeupFade.skip (span);
    }

    // A run can follow where the resampler now holds just the look-ahead this block computed.
    run = noRun;

    // The gains of a block whose fades moved are not those of the blocks after it: a run would
    // play its look-ahead again at new ones. A gliding volume goes on gliding in the run.
    if (ahead == 2 && resampler.getHeld() == 2 && flat)
    {
        const std::int64_t next = readPosition + span;
        // The fades stay flat for what their stretches have left past this block's span.
        std::int64_t frames = juce::jmin<std::int64_t> (juce::jmin (source.getRangeEnd(), sample->getNumSamples()) - next,
                                                        (std::int64_t) (endPosition - (double) next) - 1);
        frames = juce::jmin (frames, shapeFlat - span, makeupFlat - span, endFlat - span);

        if (frames > 0)
        {
            run.position = run.first = readPosition + direct;
            run.stop = run.position + frames;
            run.gains[0] = gains[0] * fade;
            run.gains[1] = gains[1] * fade;
            run.shape = shapeValue;
            run.end = endValue;
            run.makeup = makeupValue;
            // A voice at volume 0 (released, or silenced) adds nothing: it only moves on.
            run.audibleOutputs = (std::int8_t) (run.gains[0] == 0.0f && run.gains[1] == 0.0f ? 0 : outputs);
            run.work = (std::int8_t) work;
            run.throughEndFade = throughEndFade;
            run.glides = glide != nullptr;
            if (run.glides)
                run.glide = volume;
        }
    }

    return true;
}

void SampledVoice::beginRun (const juce::AudioBuffer<float>& output) noexcept
{
    const auto& sample = *source.getSample();

    if (followed.count == nullptr || rangeEnd - rangeStart <= 0)
    {
        run = noRun;
        return;
    }

    // The block that began the run played the values of the followed count, which stays as it
    // is while the run lasts.
    run.silenced = followed.mute->isSilenced (followed.pad);
    run.padBit = followed.pad >= 0 && followed.pad < MuteState::numPads ? (std::uint16_t) (1u << followed.pad) : 0;
    run.outputChannels = (std::int8_t) juce::jmin (output.getNumChannels(), 127);
    run.progressSpan = (std::uint32_t) (rangeEnd - rangeStart);
    run.progressBias = 2 - rangeStart;
    ++lane.runNumber;
    run.count = followed.count;
    run.seen = followed.seen;
    run.mute = followed.mute;
    run.playhead = trigger.neutral == 1 ? sound.get() : nullptr;

    for (int ch = 0; ch < 2; ++ch)
        run.data[ch] = sample.getReadPointer (juce::jmin (ch, run.work - 1));
}

bool SampledVoice::continueRun (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    // A gliding run goes on only in the dispatcher's render loop, which has the ramp for it.
    if (run.glides || ! lane.takes (numSamples, output.getNumChannels()))
        return false;

    const float* left = run.data[0] + run.position;
    const float* right = run.data[1] + run.position;

    if (run.audibleOutputs == 2)
        VoiceMix::addScaledPair (output.getWritePointer (0, startSample), output.getWritePointer (1, startSample), left, right, run.gains[0],
                                 run.gains[1], numSamples);
    else if (run.audibleOutputs == 1)
        VoiceMix::addScaled (output.getWritePointer (0, startSample), left, run.gains[0], numSamples);

    lane.advance (numSamples);
    return true;
}

void SampledVoice::endRun() noexcept
{
    // The resampler is left as the chain would have left it: holding the look-ahead of two
    // frames past the mix, with the last two frames it gave out as its history.
    if (run.mixed() > 0 && source.getSample() != nullptr)
    {
        const auto& sample = *source.getSample();
        const int p = (int) run.position;
        const float fade = run.shape * run.end * run.makeup;
        float discarded[2][2] {}, aheadValues[2][2] {};
        float* into[2] = { discarded[0], discarded[1] };
        const float* ahead[2] = { aheadValues[0], aheadValues[1] };
        resampler.takeHeld (into, 2);

        for (int ch = 0; ch < run.work; ++ch)
        {
            resampler.keepHistory (ch, sample.getSample (ch, p - 2) * fade, sample.getSample (ch, p - 1) * fade);

            for (int j = 0; j < 2; ++j)
            {
                float v = sample.getSample (ch, p + j) * run.shape;
                if (run.throughEndFade)
                    v *= run.end;
                aheadValues[ch][j] = v * run.makeup;
            }
        }

        resampler.appendHeld (ahead, 2);
        source.setNextReadPosition (run.position + 2);
        shapeFade.skip ((int) run.mixed());
        endFade.skip (run.throughEndFade ? (int) run.mixed() : 0);
        makeupFade.skip ((int) run.mixed());
    }

    if (run.glides)
        volume = run.glide;

    run = noRun;
}
