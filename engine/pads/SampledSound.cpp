/*
 * Turns one pad's state element into a playable sample and keeps the two in step. The constructor
 * reads the element, connects signals for later edits and calls load(), which gets a shared
 * resource; resourceFinished() packs its data and completeLoad() publishes it, clamps the trim
 * range and starts the analyses. Threshold, shape make-up and tone run independently, while
 * compression make-up waits for the threshold. Results reach voices through handovers and atomics,
 * so the order in which values are stored matters. The settings trees at the end describe the
 * results, or the document's saved settings until the analyses are done.
 */
#include "engine/pads/SampledSound.h"

#include "engine/pads/PadParameterWatch.h"

#include <cmath>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/AudioProcessor.h"
#include "engine/core/ApproximatelyEqual.h"
#include "engine/core/LogLine.h"
#include "engine/dsp/ShapeEnvelope.h"
#include "engine/dsp/ToneMapping.h"
#include "engine/pads/PadParameters.h"
#include "samples/SampleResource.h"
#include "state/document/DocumentNumbers.h"
#include "state/document/StateIdentifiers.h"
#include "state/document/StateVersion.h"
#include "state/files/ApplicationFolders.h"
#include "state/files/PersistentRecentFilesList.h"
#include "state/locations/PathHelpers.h"
#include "state/locations/SampleResourceRegistry.h"
#include "state/files/FileDigest.h"

namespace ids = StateIdentifiers;

namespace
{
// These texts become part of the parameter ids built in bindParameters(). Tone and pan are looked
// up as "reserved1" and "reserved0", so renaming the texts to match the variables would look up
// different parameters.
const juce::Identifier volumeId ("volume"), tuningId ("tuning"), toneId ("reserved1"), shapeId ("shape"),
    compressionId ("compression"), panId ("reserved0");
const juce::Identifier gatedText ("gated");

// Converts a linear gain with a floor of -100 dB: 1.0 gives 0, 0.5 about -6.02, and zero or a
// negative gain gives -100 without reaching the logarithm.
float gainToDecibels (float v)
{
    return v > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (v)) : -100.0f;
}
} // namespace

// The ValueTree is a shared handle, so properties set on state change the caller's element too.
// All four analyzers run on the processor's analysis pool.
SampledSound::SampledSound (juce::ValueTree sound, AudioProcessor& owner)
    : processor (owner),
      state (sound),
      thresholdAnalyzer (&owner.getAnalysisPool()),
      compressionMakeupAnalyzer (&owner.getAnalysisPool()),
      shapeMakeupAnalyzer (&owner.getAnalysisPool()),
      toneAnalyzer (&owner.getAnalysisPool())
{
    // The slot comes first because the masks and the parameter bindings below are built from
    // getSlot(). An element without a slot gets -1, which leaves the parameters unbound.
    slot.store (state.getProperty (ids::slot, -1));
    reversed.store (state.getProperty (ids::reversed, false));
    sliced.store (state.getProperty (ids::sliced, false));
    // Any text other than "gated" counts as not gated, including a missing property, which reads
    // as "oneShot".
    gated.store (state.getProperty (ids::playbackMode, "oneShot").toString() == gatedText.toString());

    auto location = state.getProperty (ids::location).toString();

    // The original location replaces the current one only if the current one cannot be opened and
    // the original can. If neither opens, the current one stays and load() deals with it.
    if (state.hasProperty (ids::locationOriginal) && resolve (location).createInputStream() == nullptr)
    {
        const auto original = state.getProperty (ids::locationOriginal).toString();

        if (resolve (original).createInputStream() != nullptr)
        {
            location = original;
            // A restored fallback is no edit of the kit.
            state.setPropertyExcludingListener (&processor.getUnsavedChangesListener(), ids::location, location, nullptr);
        }
    }

    // Each group's tree is set before its mask is built, since the rebuild methods read the tree
    // from the signaler. An element without the group yields an empty mask.
    triggerGroupSignaler.setTree (state.getChildWithName (ids::triggerGroup));
    evaluateShapeCompatibility();
    rebuildTriggerMask();
    chokeGroupSignaler.setTree (state.getChildWithName (ids::chokeGroup));
    rebuildChokeMask();
    source = resolve (location);

    if (source.isFile())
        source = SampleSource (FilePath (source.getFilePath().path));

    // Connected only after the initial values have been read; from here on an edit of the element
    // arrives through handlePropertyChanged().
    soundSignaler.setTree (state);
    soundSignaler.propertyChanged.connect<&SampledSound::handlePropertyChanged> (this);
    triggerGroupSignaler.changed.connect<&SampledSound::rebuildTriggerMask> (this);
    chokeGroupSignaler.changed.connect<&SampledSound::rebuildChokeMask> (this);

    processor.getUIChannelConsumer().addChannel (&channel);
    bindParameters();

    // Both curves run over the compression amount. The threshold goes from 0 dB at amount 0 to -20
    // dB at 1, and that end value is replaced by the analysed threshold in getThresholdCurve().
    // The ratio rises from 2 at amount 0.5 to 6 at 1.
    thresholdCurve.points = { { { 0.0, 0.0f, 2.25 }, { 1.0, -20.0f, 1.0 } } };
    ratioCurve.points = { { { 0.5, 2.0f, 1.0 }, { 1.0, 6.0f, 1.0 } } };

    // Results are published before the completeness check, so a listener of analysed reads
    // the newest ones.
    thresholdAnalyzer.finished.connect (this, [this] {
        emitAnalysedIfComplete();
        startCompressionMakeupAnalysis();
    });
    compressionMakeupAnalyzer.finished.connect (this, [this] {
        compressionMakeup.publish (std::make_shared<MSEGEnvelope<10>> (compressionMakeupAnalyzer.getMakeupCurve()));
        emitAnalysedIfComplete();
    });
    shapeMakeupAnalyzer.finished.connect (this, [this] {
        shapeMakeup.publish (std::make_shared<MSEGEnvelope<10>> (shapeMakeupAnalyzer.getMakeupCurve()));
        emitAnalysedIfComplete();
    });
    toneAnalyzer.finished.connect (this, [this] {
        toneResult.publish (std::make_shared<ToneParametersAnalyzer::Result> (toneAnalyzer.getResult()));
        emitAnalysedIfComplete();
    });

    // The origin must be known before load(), which may hand originFile to the resource through
    // getEffectiveSource(). A new sample also forces a retry, so an earlier failure of the same
    // shared resource does not stand.
    evaluateOrigin();
    forceReload = state.getProperty (ids::newSample, false);
    // Comes last because a resource that is already loaded completes inside this call and starts
    // the analyses, whose finished handlers must be connected by then. In that case loaded fires
    // before the creator can connect to it; isLoaded() tells the outcome.
    load();
}

SampledSound::~SampledSound()
{
    // Set only while a load is pending. The resource is shared and can outlive this sound, so its
    // signals must stop pointing here.
    if (connectedResource != nullptr)
    {
        connectedResource->sampleLoaded.disconnect<&SampledSound::resourceFinished> (this);
        connectedResource->loadFailed.disconnect<&SampledSound::resourceFinished> (this);
    }

    processor.getUIChannelConsumer().removeChannel (&channel);
    channel.setTarget (nullptr);
}

// Caches pointers to the processor's parameter values so that voices can read them without looking
// up an id. A slot that is no valid pad stores null, and the getters then return their fallbacks,
// such as 0.5 for shape. Must run again whenever the slot changes.
void SampledSound::bindParameters()
{
    const int pad = getSlot();
    auto bind = [this, pad] (std::atomic<std::atomic<float>*>& target, const juce::Identifier& id) {
        target.store (PadParameters::isValidPad (pad) ? processor.getRawParameterValue (makePadParameterId (pad, id)) : nullptr,
                      std::memory_order_release);
    };

    bind (volumeValue, volumeId);
    bind (tuningValue, tuningId);
    bind (toneValue, toneId);
    bind (shapeValue, shapeId);
    bind (compressionValue, compressionId);
    bind (panValue, panId);
}

// Sets one bit per listed pad. With items 2 and 5 and own slot 2, the result is 36 (4 + 32) when
// the own slot is kept and 32 when it is not. Children of another type and indices that are no
// valid pad are skipped, and a repeated index changes nothing.
std::uint16_t SampledSound::buildMask (const juce::ValueTree& group, int ownSlot, bool keepOwnSlot)
{
    std::uint16_t mask = 0;

    for (const auto& item : group)
    {
        if (! item.hasType (ids::item))
            continue;

        const int n = item.getProperty (ids::index, -1);

        if (n == ownSlot && ! keepOwnSlot)
            continue;

        if (PadParameters::isValidPad (n))
            mask |= (std::uint16_t) (1u << n);
    }

    return mask;
}

void SampledSound::rebuildTriggerMask()
{
    triggerMask.store (buildMask (triggerGroupSignaler.getTree(), getSlot(), false));
}

// Unlike the trigger mask, this keeps the pad's own bit: a pad that lists itself cuts off its own
// earlier voices, which is what makeSoundTree() sets up.
void SampledSound::rebuildChokeMask()
{
    chokeMask.store (buildMask (chokeGroupSignaler.getTree(), getSlot(), true));
}

void SampledSound::handlePropertyChanged (const juce::Identifier& property)
{
    if (property == ids::slot)
    {
        // The exchange yields the old slot in the same step, because both the pad left behind and
        // the new one have to be touched below. The parameters are rebound first, so whoever
        // reacts to the touch reads the new pad's values.
        const int previous = slot.exchange (state.getProperty (ids::slot, -1));
        bindParameters();

        // Voices of the sound follow their pad's parameters: those of both pads changed for them.
        if (auto* watch = processor.getPadParameterWatch())
        {
            watch->touch (previous);
            watch->touch (getSlot());
        }
    }
    else if (property == ids::name)
    {
        const int pad = getSlot();

        // The host knows names by note, so the pad is translated through the current note table.
        // Without a table, or for a pad whose note is outside 0 to 127, no name is sent.
        const auto notes = processor.getEventMapper().getNoteTable();
        const int note = notes != nullptr ? notes->getNoteForSlot (pad) : -1;

        if (note >= 0 && note < 128)
            processor.setHostNoteName (note, state.getProperty (ids::name).toString());
    }
    else if (property == ids::sampleStart || property == ids::sampleEnd)
    {
        clampRange();
    }
    else if (property == ids::reversed)
    {
        reversed.store (state.getProperty (ids::reversed, false));
    }
    else if (property == ids::sliced)
    {
        sliced.store (state.getProperty (ids::sliced, false));
    }
    else if (property == ids::playbackMode)
    {
        gated.store (state.getProperty (ids::playbackMode, "oneShot").toString() == gatedText.toString());
    }
    else if (property == ids::shapeCompatibility)
    {
        evaluateShapeCompatibility();
    }
    else if (property == ids::origin)
    {
        evaluateOrigin();
    }
}

// Decides whether the shape make-up is analysed in the legacy way, from the version stored in the
// element. Versions below 5.1 do so: 4.9 and 5.0 turn the mode on, 5.1 and 6.0 turn it off. A
// missing property counts as the current version.
void SampledSound::evaluateShapeCompatibility()
{
    const auto text = state.getProperty (ids::shapeCompatibility, StateVersion::current().toString()).toString();
    const auto version = StateVersion::parseVersionString (text);

    // A text that gives no positive major version leaves the mode as it was.
    if (version.major <= 0)
        return;

    shapeCompatibilityMode = version.major < 5 || (version.major == 5 && version.minor < 1);

    // Only a result made in the other mode is out of date. Before the first run there is nothing
    // to redo, since startAnalysis() will pick up the mode set here.
    if (isLoaded() && shapeModeOfLastRun.has_value() && *shapeModeOfLastRun != shapeCompatibilityMode)
        startShapeMakeupAnalysis();
}

// Removing the property comes back through handlePropertyChanged(), which evaluates the mode again
// against the current version and repeats the shape analysis if the mode has changed.
void SampledSound::clearShapeCompatibility()
{
    if (shapeCompatibilityMode)
        state.removeProperty (ids::shapeCompatibility, nullptr);
}

// Fits the stored trim points to the sample's length and publishes them for the voices. With 1000
// frames, a start of 1200 and an end of -1 (the whole sample), both become 1000 and are written
// back to the element. Does nothing before a sample is loaded, as there is no length to fit to;
// completeLoad() calls it then.
void SampledSound::clampRange()
{
    if (! isLoaded())
        return;

    const int len = getLength();
    const int s = state.getProperty (ids::sampleStart, 0);
    const int e = state.getProperty (ids::sampleEnd, -1);
    int end = juce::jmin (e == -1 ? len : e, len);
    int start;

    if (s < 0)
    {
        start = 0;
        // The corrected value is kept from soundSignaler here and below; otherwise each write
        // would come back through handlePropertyChanged() and enter this method again.
        state.setPropertyExcludingListener (&soundSignaler, ids::sampleStart, start, nullptr);
    }
    else
    {
        start = juce::jmin (s, end);
        if (start != s)
            state.setPropertyExcludingListener (&soundSignaler, ids::sampleStart, start, nullptr);
    }

    if (e != end)
        state.setPropertyExcludingListener (&soundSignaler, ids::sampleEnd, end, nullptr);

    sampleStart.store (start);
    sampleEnd.store (juce::jmax (start, end));
}

SampleSource SampledSound::resolve (const juce::String& location) const
{
    return SampleSource::fromURL (juce::URL (location), &processor.getKitManager());
}

// Takes the origin only if it is a local file. Any other origin leaves originFile as it was.
void SampledSound::evaluateOrigin()
{
    const juce::URL origin (state.getProperty (ids::origin).toString());

    if (isLocalFileUrl (origin))
        originFile = FilePath (fileUrlToPath (origin));
}

// Once a resource is attached its source counts, which can be the alternate or the origin that
// load() fell back to rather than the location in the element.
SampleSource SampledSound::getSource() const
{
    return resource != nullptr ? resource->getSampleSource() : source;
}

// Also true before load() has attached a resource. One that is still loading does not count as
// missing.
bool SampledSound::isMissing() const
{
    return resource == nullptr || resource->hasFailed();
}

// Picks the first usable source, gets the shared resource for it and either completes at once or
// waits for the resource's signals. A file that does not exist gives way to the element's
// alternate, if it has one. The source member is left alone, so the fallback does not become the
// sound's own location.
void SampledSound::load()
{
    auto src = getSource();

    if (src.isFile() && ! src.getFilePath().exists())
        if (const auto alternate = state.getProperty (ids::alternate).toString(); alternate.isNotEmpty())
            src = resolve (alternate);

    // Tested after the alternate was chosen, so an alternate inside a kit whose file is gone falls
    // back to the origin as well.
    if (src.isKitEntry() && ! juce::File::createFileWithoutCheckingPath (src.getKitFile()).exists())
        if (const auto origin = state.getProperty (ids::origin).toString(); origin.isNotEmpty())
            src = resolve (origin);

    // A file needs only a path here; whether it can be read is for the resource to find out. A kit
    // entry needs a kit that is still alive and an entry name. An invalid source ends the load
    // with a log line and fires no signal.
    const bool valid = src.isFile() ? ! src.getFilePath().isEmpty() : (src.getKit().lock() != nullptr && src.getEntry().isNotEmpty());

    if (! valid)
    {
        VANTOR_LOG (2) << "Invalid source";
        return;
    }

    auto shared = processor.getSampleResources().getOrCreate (src);

    if (shared != resource && resource != nullptr && resource->isLoaded())
        // Voices may still read the old sample; keep it until this sound dies.
        samples.push_back (std::shared_ptr<const juce::AudioBuffer<float>> (resource, &resource->getBuffer()));

    resource = std::move (shared);

    if (resource == nullptr)
    {
        VANTOR_LOG (2) << "Invalid source";
        return;
    }

    // For these sources the resource is told the file the sample came from, so that path can
    // differ from the place the audio is read from.
    if (src.isKitEntry() || src.isInAppDataSamplesFolder())
    {
        const auto f = getEffectiveSource();
        if (f.path != resource->getFile().path)
            resource->setFile (f);
    }

    // A resource shared with another sound may already be done, and then no signal would come, so
    // the completion is called directly. A failed one is tried again only when forced.
    if (resource->isLoaded() || (resource->hasFailed() && ! forceReload))
    {
        resourceFinished();
    }
    else
    {
        // A connection left from an earlier pending load is cut first, so that only the latest
        // resource reports here. The new one is connected before load() so that its completion
        // cannot be missed.
        if (connectedResource != nullptr)
        {
            connectedResource->sampleLoaded.disconnect<&SampledSound::resourceFinished> (this);
            connectedResource->loadFailed.disconnect<&SampledSound::resourceFinished> (this);
        }

        connectedResource = resource;
        resource->sampleLoaded.connect<&SampledSound::resourceFinished> (this);
        resource->loadFailed.connect<&SampledSound::resourceFinished> (this);
        resource->load();
    }

    forceReload = false;
}

// The flag matters only for a resource that has failed: one that is loaded completes again from
// the data it already has, without being read anew.
void SampledSound::reload()
{
    forceReload = true;
    load();
}

// Handles both success and failure, telling them apart by the resource's state rather than by the
// signal. load() also calls it directly for a resource that is already done.
void SampledSound::resourceFinished()
{
    if (connectedResource != nullptr)
    {
        connectedResource->sampleLoaded.disconnect<&SampledSound::resourceFinished> (this);
        connectedResource->loadFailed.disconnect<&SampledSound::resourceFinished> (this);
        connectedResource.reset();
    }

    if (resource == nullptr || ! resource->isLoaded() || resource->hasFailed())
    {
        completeLoad (std::nullopt);
        return;
    }

    LoadedSample sample;
    // The sample lives as long as the resource; the pointer shares the resource's ownership.
    sample.buffer = std::shared_ptr<const juce::AudioBuffer<float>> (resource, &resource->getBuffer());
    sample.sampleRate = resource->getSampleRate();
    sample.bitsPerSample = resource->getBitsPerSample();
    sample.fileSize = resource->getFileSize();
    sample.leadingSilence = resource->getLeadingSilence();
    sample.isFile = getSource().isFile();

    // A digest made of zero bytes only, or an empty one, counts as unknown. md5Hex then stays
    // empty and completeLoad() leaves the element's digest alone.
    const auto digest = resource->getMD5().getRawChecksumData();
    bool allZero = true;
    for (size_t i = 0; i < digest.getSize(); ++i)
        allZero = allZero && static_cast<const juce::uint8*> (digest.getData())[i] == 0;
    if (! allZero && digest.getSize() > 0)
        sample.md5Hex = resource->getMD5().toHexString();

    completeLoad (sample);

    if (sample.isFile)
    {
        // Only samples from files add their folder to the recent list; a kit entry has no folder
        // of its own to offer.
        const auto folder = getSource().getFilePath().getFile().getParentDirectory();

        if (folder != juce::File())
            if (auto recent = PersistentRecentFilesList::createForSampleDirectories())
            {
                recent->addFile (folder);
                recent->save();
            }
    }
}

// For a kit entry or a file in the application's samples folder this is the file it came from,
// which is empty if no local origin is known. The test looks at the sound's own source, not at a
// fallback chosen by load().
FilePath SampledSound::getEffectiveSource() const
{
    if (source.isKitEntry() || (source.isFile() && source.isInAppDataSamplesFolder()))
        return originFile;

    return getSource().getFilePath();
}

// Gives a file's name, or "entry in kit" for a kit entry, where the kit is cut to the part after
// its last separator. A file in the application's samples folder is shown under its origin's name,
// or as empty text without an origin.
juce::String SampledSound::getSampleDescription() const
{
    const auto src = getSource();

    if (! src.isValid())
        return {};

    if (src.isFile())
    {
        if (src.isInAppDataSamplesFolder())
        {
            const auto origin = state.getProperty (ids::origin).toString();
            return origin.isEmpty() ? juce::String() : resolve (origin).getFileName();
        }

        return src.getFileName();
    }

    const auto kitFile = src.getKitFile();
    const int cut = kitFile.lastIndexOfChar (juce::File::getSeparatorChar());
    return src.getFileName() + " in " + (cut >= 0 ? kitFile.substring (cut + 1) : kitFile);
}

// Substitutes count only when the sample could not be opened; a load that failed for another
// reason gives false even if the element lists some.
bool SampledSound::hasSubstituteLocations() const
{
    const auto substitutes = state.getChildWithName ("substituteLocations");
    return resource != nullptr && resource->getLoadErrorType() == SampleSource::LoadErrorType::cannotOpen
           && substitutes.isValid() && substitutes.getNumChildren() > 0;
}

// The cheap tests come first because the digest has to read the whole file. A size below 1 means
// none was recorded and skips the comparison, but without a recorded digest the answer is always
// false.
bool isSameSampleFile (const juce::File& file, juce::int64 size, const juce::String& md5Hex)
{
    if (md5Hex.isEmpty() || file.getFullPathName().isEmpty() || file.isDirectory() || ! file.existsAsFile())
        return false;

    if (size >= 1 && size != file.getSize())
        return false;

    return FileDigest::ofFile (file).toHexString() == md5Hex;
}

bool SampledSound::checkFileIdentity (const SampleSource& candidate) const
{
    const juce::int64 size = state.getProperty (ids::fileSize, -1);
    const auto md5 = state.getProperty (ids::md5).toString();

    if (candidate.isFile())
        return isSameSampleFile (candidate.getFilePath().getFile(), size, md5);

    if (md5.isEmpty())
        return false;

    // If this stream cannot be opened the size test is passed over, and the second attempt below
    // gives the answer. The digest uses a stream of its own, starting at the first byte.
    if (size > 0)
        if (auto stream = candidate.createInputStream(); stream != nullptr && stream->getTotalLength() != size)
            return false;

    auto stream = candidate.createInputStream();
    return stream != nullptr && FileDigest::ofStream (*stream).toHexString() == md5;
}

// Points the sound and its resource at another place for the same sample. Nothing is decoded
// again: handlePropertyChanged() has no case for the location.
void SampledSound::changeSource (const SampleSource& newSource)
{
    if (resource != nullptr)
        resource->setSampleSource (newSource);

    // When a file's sample moves into a kit and both hold the same bytes, the file is remembered
    // as the origin. This must happen before source is overwritten below, since it reads the old
    // one.
    if (source.isFile() && newSource.isKitEntry())
    {
        auto a = source.createInputStream();
        auto b = newSource.createInputStream();

        if (a != nullptr && b != nullptr && FileDigest::ofStream (*a) == FileDigest::ofStream (*b))
        {
            originFile = source.getFilePath();
            state.setProperty (ids::origin, juce::URL (source.getFilePath().getFile()).toString (false), nullptr);
        }
    }

    source = newSource;
    state.setProperty (ids::location, newSource.toURLText(), nullptr);
}

// Writes the whole decoded sample at its own rate and bit depth; trim, slicing and reversal are
// not applied. Returns false if nothing is loaded, the file cannot be opened or the format refuses
// the settings.
bool SampledSound::writeWavFile (const juce::File& target) const
{
    if (resource == nullptr || ! resource->isLoaded())
        return false;

    auto stream = std::make_unique<juce::FileOutputStream> (target, 16384);

    if (stream->failedToOpen())
        return false;

    const auto& b = resource->getBuffer();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), getSampleRate(),
                                                                          juce::AudioChannelSet::canonicalChannelSet (b.getNumChannels()),
                                                                          bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    // Ownership passes only when a writer was created. On the null return above, the unique_ptr
    // still frees the stream; releasing earlier would leak it, and not releasing would delete it
    // twice.
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

// A failed load only fires loadFailed; a sample loaded earlier stays in place and playable.
void SampledSound::completeLoad (const std::optional<LoadedSample>& sample)
{
    if (! sample.has_value() || sample->buffer == nullptr)
    {
        loadFailed.fire();
        return;
    }

    // The owning pointer is stored before the raw one is published, so the buffer that voices read
    // is always held by this sound. sampleLoaded is set last with release order: a thread that
    // sees it turn true also sees the buffer, rate and length written before it.
    samples.push_back (sample->buffer);
    buffer.store (sample->buffer.get(), std::memory_order_release);
    bitsPerSample = sample->bitsPerSample;
    sampleRate.store (sample->sampleRate);
    length.store (sample->buffer->getNumSamples());
    sampleLoaded.store (true, std::memory_order_release);

    // The first known digest is recorded. A file that no longer matches its record replaces it and
    // sets md5Changed, while a kit entry that differs keeps the recorded digest.
    if (sample->md5Hex.isNotEmpty())
    {
        const auto recorded = state.getProperty (ids::md5).toString();

        if (recorded.isEmpty())
            state.setProperty (ids::md5, sample->md5Hex, nullptr);
        else if (sample->isFile && recorded != sample->md5Hex)
        {
            state.setProperty (ids::md5, sample->md5Hex, nullptr);
            md5Changed = true;
        }
    }

    if (sample->fileSize > 0 && (juce::int64) state.getProperty (ids::fileSize, -1) != sample->fileSize)
        state.setProperty (ids::fileSize, sample->fileSize, nullptr);

    // A freshly assigned sample starts after its leading silence, if that is known, and ends at
    // its full length. Removing the flag makes this happen once, so later loads keep the trim
    // points the user has set.
    if ((bool) state.getProperty (ids::newSample, false))
    {
        if (sample->leadingSilence.has_value())
            state.setProperty (ids::sampleStart, *sample->leadingSilence, nullptr);
        state.setProperty (ids::sampleEnd, getLength(), nullptr);
        state.removeProperty (ids::newSample, nullptr);
    }

    // The range must be settled before the analyses start, because getAnalysisRange() reads it.
    // loaded fires last, when its listeners can read the complete new state.
    clampRange();
    computeFirstPeakTime();
    startAnalysis();
    loaded.fire();
}

// Finds the first frame of the first channel above 0.01 and stores its time from the sample's
// beginning, not from the trim start: frame 480 at 48000 Hz gives 0.01 s. If no frame passes, the
// stored time is left unchanged; it starts out as -1.
void SampledSound::computeFirstPeakTime()
{
    if (! isLoaded() || getSampleRate() <= 0.0)
        return;

    const auto& b = getBuffer();

    if (b.getNumChannels() < 1)
        return;

    const float* data = b.getReadPointer (0);

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        if (data[i] > 0.01f)
        {
            firstPeakTime.store (i / getSampleRate());
            return;
        }
    }
}

// Works on a deep copy from here on, so later edits of the document no longer reach this sound and
// its own writes no longer reach the document. All three signalers have to move to the copy
// together.
void SampledSound::detachState()
{
    state = state.createCopy();
    soundSignaler.setTree (state);
    triggerGroupSignaler.setTree (state.getChildWithName (ids::triggerGroup));
    chokeGroupSignaler.setTree (state.getChildWithName (ids::chokeGroup));
}

float SampledSound::getVolumeGain() const noexcept
{
    return gainForVolume (getVolume());
}

// -60 dB and below are full silence rather than a very small gain; 0 dB gives 1.0 and -6 dB about
// 0.5.
float SampledSound::gainForVolume (float db) noexcept
{
    return db > -60.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

SampledSound::Range SampledSound::getPlayableRange() const noexcept
{
    const int start = getSampleStart();
    int end = getSampleEnd();

    // Slicing takes 15 ms off the end. At 48000 Hz that is 720 frames, so 1000 to 10000 becomes
    // 1000 to 9280. A range no longer than the cut becomes empty at its start.
    if (isSliced())
    {
        const int d = end - start - (int) std::nearbyint (0.015 * getSampleRate());
        end = d > 0 ? start + d : start;
    }

    // Start and end are separate atomics and can change between the two reads, so the end is held
    // at or above the start.
    return { start, juce::jmax (start, end) };
}

double SampledSound::getLengthInSeconds() const noexcept
{
    const double rate = getSampleRate();
    return approximatelyEqual (rate, 0.0) ? 0.0 : getLength() / rate;
}

juce::AudioBuffer<float> SampledSound::renderRange() const
{
    if (! isLoaded())
        return {};

    const auto& b = getBuffer();
    const auto range = getPlayableRange();
    const int len = getLength();
    int start = range.start, end = range.end;

    // For a reversed sound the range is mirrored: of 1000 frames, 100 to 400 becomes 600 to 900.
    // The frames themselves are returned in stored order.
    if (isReversed())
        std::tie (start, end) = std::pair (len - range.end, len - range.start);

    start = juce::jlimit (0, len, start);
    end = juce::jlimit (start, len, end);
    // The cast is only there to satisfy the constructor. The result shares the sample's memory, so
    // callers must not write to it or keep it after this sound is gone.
    return juce::AudioBuffer<float> (const_cast<float* const*> (b.getArrayOfReadPointers()), b.getNumChannels(), start, end - start);
}

MSEGEnvelope<2> SampledSound::getThresholdCurve() const noexcept
{
    // The curve's end point is the analysed threshold, read by voices on other threads: it is
    // kept in an atomic and the curve is copied with it, never changed in place.
    auto curve = thresholdCurve;
    curve.points[1].value = analysedThreshold.load (std::memory_order_relaxed);
    return curve;
}

// Reads both curves at the amount; at 1.0 the threshold is the analysed one and the ratio 6.
// Attack and release are in seconds, 2 ms and 10 ms. The make-up is a linear gain, and 1.0 stands
// in while no curve exists.
PadCompressor::Settings SampledSound::makeCompressorSettings (float amount, const MSEGEnvelope<10>* makeup) const noexcept
{
    const double x = amount;
    PadCompressor::Settings s;
    s.threshold = getThresholdCurve().valueAt (x);
    s.ratio = ratioCurve.valueAt (x);
    s.attack = 0.002f;
    s.release = 0.01f;
    s.knee = 6.0f;
    s.makeup = makeup != nullptr ? makeup->valueAt (x) : 1.0f;
    return s;
}

PadCompressor::Settings SampledSound::getCompressorParameters (float amount) const
{
    // The shared pointer is held until the settings are made, so a newly published curve cannot
    // free this one in between.
    const auto makeup = compressionMakeup.getEnvelopeOrDefault();
    return makeCompressorSettings (amount, makeup.get());
}

PadCompressor::Settings SampledSound::getCompressorParametersForVoice (float amount) const noexcept
{
    return makeCompressorSettings (amount, compressionMakeup.getCurrent());
}

// Covers the trimmed part as a start and a frame count, without the cut that slicing makes in
// getPlayableRange(). It points into the sample, which the samples list keeps alive until this
// sound dies.
AnalysisRange SampledSound::getAnalysisRange() const
{
    if (! isLoaded())
        return {};

    return AnalysisRange { &getBuffer(), getSampleStart(), getSampleEnd() - getSampleStart() };
}

// Starts three of the four analyses. The compression make-up follows from the threshold analyzer's
// finished handler, as it needs the threshold.
void SampledSound::startAnalysis()
{
    if (! isLoaded())
        return;

    computeFirstPeakTime();
    thresholdAnalyzer.analyse (getAnalysisRange(), getSampleRate());
    startShapeMakeupAnalysis();
    toneAnalyzer.analyse (getAnalysisRange(), getSampleRate());
}

void SampledSound::startShapeMakeupAnalysis()
{
    if (! isLoaded())
        return;

    // Remembered so that evaluateShapeCompatibility() can tell whether the last result fits a
    // changed mode.
    shapeModeOfLastRun = shapeCompatibilityMode;
    shapeMakeupAnalyzer.setLegacyShape (shapeCompatibilityMode);
    shapeMakeupAnalyzer.analyse (getAnalysisRange(), getSampleRate());
}

void SampledSound::startCompressionMakeupAnalysis()
{
    // Stored before the analysis starts, because getThresholdCurve() in the next call builds its
    // curve from this value.
    analysedThreshold.store (thresholdAnalyzer.getThreshold(), std::memory_order_relaxed);
    compressionMakeupAnalyzer.analyse (getAnalysisRange(), getSampleRate(), getThresholdCurve(), ratioCurve);
}

// With emit set, analysed fires on every call that finds all four analyzers finished, not just
// once per sample. Callers that only want the answer pass false.
bool SampledSound::isAnalysed (bool emit)
{
    const bool complete = thresholdAnalyzer.isFinished() && compressionMakeupAnalyzer.isFinished()
                          && shapeMakeupAnalyzer.isFinished() && toneAnalyzer.isFinished();

    if (complete && emit)
        analysed.fire();

    return complete;
}

void SampledSound::emitAnalysedIfComplete()
{
    isAnalysed (true);
}

void SampledSound::handleAuditionStarted()
{
    // The flag changes before the signal fires, so a listener that asks isAuditioning() gets the
    // new state.
    auditioning = true;
    auditionStarted.fire();
}

void SampledSound::handleAuditionEnded()
{
    auditioning = false;
    auditionEnded.fire();
}

void SampledSound::reclaimHandovers()
{
    compressionMakeup.reclaim();
    shapeMakeup.reclaim();
    toneResult.reclaim();
}

juce::ValueTree SampledSound::makeSoundTree (int pad, const juce::String& locationText)
{
    juce::ValueTree sound (ids::sound);
    sound.setProperty (ids::slot, pad, nullptr);
    sound.setProperty (ids::location, locationText, nullptr);
    juce::ValueTree choke (ids::chokeGroup);
    juce::ValueTree item (ids::item);
    item.setProperty (ids::index, pad, nullptr);
    choke.appendChild (item, nullptr);
    sound.appendChild (choke, nullptr);
    return sound;
}

// Substitutes stay in place, so hasSubstituteLocations() can still report them if the new source
// cannot be opened.
void SampledSound::setSoundSource (juce::ValueTree sound, const SampleSource& newSource, const juce::String& name)
{
    clearSubstituteLocations (sound, newSource.toURLText(), name, false);
}

// Dropping newSample means the next load keeps the stored trim points. An empty name leaves the
// old one. The location is written last, so a listener to it finds the name and the substitutes
// already settled.
void SampledSound::clearSubstituteLocations (juce::ValueTree sound, const juce::String& location, const juce::String& name, bool removeSubstitutes)
{
    sound.removeProperty (ids::newSample, nullptr);

    if (removeSubstitutes)
        sound.removeChild (sound.getChildWithName ("substituteLocations"), nullptr);

    if (name.isNotEmpty())
        sound.setProperty (ids::name, name, nullptr);

    sound.setProperty (ids::location, location, nullptr);
}

std::vector<juce::Identifier> SampledSound::getSampleSpecificAttributes()
{
    return { ids::alternate, ids::origin, ids::md5, ids::sliced, ids::reversed };
}

// Matches the saved macro value to the amount within 0.000001. Otherwise, or when nothing was
// saved, the result is an element of that type without children. Children are copied because a
// ValueTree can have only one parent.
juce::ValueTree SampledSound::getDocumentSettings (const juce::Identifier& type, float amount) const
{
    juce::ValueTree settings (type);
    const auto element = documentSettings.getChildWithName (type);
    const auto macro = DocumentNumbers::asFinite (element.getProperty (ids::macro));

    if (macro.has_value() && std::abs ((float) *macro - amount) <= 1.0e-6f)
        for (const auto& child : element)
            settings.appendChild (child.createCopy(), nullptr);

    return settings;
}

juce::ValueTree SampledSound::getShapeParametersTree (float amount) const
{
    // Settings made before the analyses would describe an empty sample.
    if (! isLoaded() || ! shapeMakeupAnalyzer.isFinished())
        return getDocumentSettings (ids::shape, amount);

    juce::ValueTree shape ("shape");
    const auto env = makeShapeEnvelope (amount, (float) getLengthInSeconds());
    auto child = [&shape] (const char* type, const char* unit, double value) {
        juce::ValueTree c (type);
        c.setProperty (unit, value, nullptr);
        shape.appendChild (c, nullptr);
    };

    // The envelope's times are points on one timeline in seconds, so hold and decay are
    // differences: points at 0.002, 0.012 and 0.112 give 2, 10 and 100 ms.
    child ("attack", "ms", env.points[1].time * 1000.0);
    child ("hold", "ms", (env.points[2].time - env.points[1].time) * 1000.0);
    child ("decay", "ms", (env.points[3].time - env.points[2].time) * 1000.0);

    if (auto makeup = shapeMakeup.getEnvelopeOrDefault())
        child ("makeup", "db", (double) gainToDecibels (makeup->valueAt (amount)));

    return shape;
}

juce::ValueTree SampledSound::getCompressionParametersTree (float amount) const
{
    juce::ValueTree compression ("compression");

    // Amount 0 is reported as bypassed even before the analyses have finished, since the answer
    // does not depend on them.
    if (approximatelyEqual (amount, 0.0f))
    {
        compression.appendChild (juce::ValueTree ("bypassed"), nullptr);
        return compression;
    }

    if (! thresholdAnalyzer.isFinished() || ! compressionMakeupAnalyzer.isFinished())
        return getDocumentSettings (ids::compression, amount);

    const auto p = getCompressorParameters (amount);
    auto child = [&compression] (const char* type, const char* unit, double value) {
        juce::ValueTree c (type);
        c.setProperty (unit, value, nullptr);
        compression.appendChild (c, nullptr);
    };

    child ("threshold", "db", p.threshold);
    child ("ratio", "oneTo", p.ratio);
    child ("attack", "ms", p.attack * 1000.0);
    child ("release", "ms", p.release * 1000.0);
    child ("makeup", "db", gainToDecibels (p.makeup));
    return compression;
}

juce::ValueTree SampledSound::getToneParametersTree (float amount) const
{
    if (! toneAnalyzer.isFinished())
        return getDocumentSettings (ids::tone, amount);

    ToneMapping mapping;

    // Uses the analysed band frequencies, or fixed ones if no result has been published. They are
    // set before setTone(), after which the filter values are read from the mapping.
    if (auto r = toneResult.getEnvelopeOrDefault())
        mapping.setFrequencies (r->lowFrequency, r->lowMidFrequency, r->highMidFrequency, r->highFrequency);
    else
        mapping.setFrequencies (40.0, 400.0, 4000.0, 10000.0);

    mapping.setTone (amount);

    juce::ValueTree tone ("tone");
    juce::ValueTree lowPass ("lowPass"), notch ("notch"), highPass ("highPass");
    lowPass.setProperty ("hz", mapping.lowPassHz, nullptr);
    lowPass.setProperty ("q", 0.7f, nullptr);
    notch.setProperty ("hz", mapping.notchHz, nullptr);
    notch.setProperty ("gainDb", mapping.notchGainDb, nullptr);
    notch.setProperty ("q", mapping.notchQ, nullptr);
    highPass.setProperty ("hz", mapping.highPassHz, nullptr);
    highPass.setProperty ("q", 0.7f, nullptr);
    tone.appendChild (lowPass, nullptr);
    tone.appendChild (notch, nullptr);
    tone.appendChild (highPass, nullptr);
    return tone;
}
