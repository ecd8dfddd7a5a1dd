#include "samples/SampleExporter.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/LogLine.h"
#include "engine/core/ScopedAction.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/SampledVoice.h"
#include "engine/voices/VoiceScratchBuffer.h"

namespace
{
// The pad's voice, on the exporter's thread beside the engine's voices.
class VoiceRenderer : public SampleExporter::Renderer
{
public:
    explicit VoiceRenderer (std::shared_ptr<SampledSound> soundToPlay) : sound (std::move (soundToPlay)) {}

    void prepare (double rate, int maximumBlockSize) override
    {
        scratch.prepare (maximumBlockSize, 2);
        voice.setRendersOffline (true);
        voice.prepareToPlay (rate, maximumBlockSize);
    }

    void start() override { voice.startNote (sound, 1.0f, {}); }
    bool isActive() const override { return voice.isActive(); }
    void renderNextBlock (juce::AudioBuffer<float>& block) override { voice.renderNextBlock (block, scratch, 0, block.getNumSamples()); }

private:
    std::shared_ptr<SampledSound> sound;
    SampledVoice voice { 2 };
    VoiceScratchBuffer scratch;
};

// A file stream that remembers any failed write, seek or flush, including the last flush when the
// writer closes it, so the exporter can tell a complete file from a truncated one.
class CheckedFileStream : public juce::OutputStream
{
public:
    CheckedFileStream (const juce::File& file, std::shared_ptr<std::atomic<bool>> failureFlag)
        : inner (file, SampleExporter::streamBufferSize), failed (std::move (failureFlag))
    {
    }

    ~CheckedFileStream() override { flush(); }

    bool openedOk() const { return inner.openedOk(); }

    void flush() override
    {
        inner.flush();
        check (true);
    }

    bool setPosition (juce::int64 position) override { return check (inner.setPosition (position)); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return check (inner.write (data, numBytes)); }

private:
    bool check (bool succeeded)
    {
        if (! succeeded || inner.getStatus().failed())
            failed->store (true);
        return succeeded;
    }

    juce::FileOutputStream inner;
    std::shared_ptr<std::atomic<bool>> failed;
};

double rateOf (const std::shared_ptr<SampledSound>& sound) { return sound != nullptr ? sound->getSampleRate() : 0.0; }
int bitsOf (const std::shared_ptr<SampledSound>& sound) { return sound != nullptr ? sound->getBitsPerSample() : 0; }
} // namespace

SampleExporter::SampleExporter (std::shared_ptr<SampledSound> soundToExport, juce::File targetFile)
    : SampleExporter (std::make_unique<VoiceRenderer> (soundToExport), rateOf (soundToExport), bitsOf (soundToExport), std::move (targetFile))
{
    sound = std::move (soundToExport);
}

SampleExporter::SampleExporter (std::unique_ptr<Renderer> rendererToUse, double rate, int bits, juce::File targetFile)
    : juce::Thread ("SampleExporter"), renderer (std::move (rendererToUse)), sampleRate (rate), bitsPerSample (bits), target (std::move (targetFile))
{
}

SampleExporter::~SampleExporter()
{
    stopThread (-1);
    cancelPendingUpdate();
}

void SampleExporter::run()
{
    // A sound whose sample never loaded has no rate: there is nothing to play and no valid header.
    if (sampleRate <= 0.0 || renderer == nullptr)
    {
        VANTOR_LOG (2) << "Sample not loaded";
        return;
    }

    // A private folder beside the target: on the same file system, so the finished file can be
    // renamed onto the target in one step, and only ours to write.
    auto pattern = target.getParentDirectory().getChildFile (".vantor-export-XXXXXX").getFullPathName().toStdString();
    if (target.getFileName().isEmpty() || ::mkdtemp (pattern.data()) == nullptr)
    {
        VANTOR_LOG (2) << "Couldn't create output stream";
        return;
    }

    const juce::File folder (juce::String (pattern.c_str()));

    {
        // The folder is gone before the export is announced as finished.
        const ScopedAction removeFolder ([&folder] { folder.deleteRecursively(); });
        const auto temporary = folder.getChildFile (target.getFileName());

        if (! writeTemporary (temporary))
            return;

        if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            VANTOR_LOG (2) << "Couldn't replace target";
            return;
        }
    }

    VANTOR_LOG (0) << "Writing finished";
    triggerAsyncUpdate();
}

bool SampleExporter::writeTemporary (const juce::File& temporary)
{
    const auto failed = std::make_shared<std::atomic<bool>> (false);
    auto stream = std::make_unique<CheckedFileStream> (temporary, failed);

    if (! stream->openedOk())
    {
        VANTOR_LOG (2) << "Couldn't create output stream";
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, juce::AudioChannelSet::stereo(),
                                                                          bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        VANTOR_LOG (2) << "Couldn't create writer";
        return false;
    }

    stream.release(); // the writer owns it now
    writer->flush();

    juce::AudioBuffer<float> block (2, blockSize);
    renderer->prepare (sampleRate, blockSize);

    if (threadShouldExit())
        return false;

    renderer->start();

    while (renderer->isActive())
    {
        if (threadShouldExit())
            return false;

        block.clear();
        renderer->renderNextBlock (block);

        if (! writer->writeFromAudioSampleBuffer (block, 0, blockSize))
        {
            VANTOR_LOG (2) << "Couldn't write samples";
            return false;
        }
    }

    // Closing writes the header and the last buffered bytes.
    writer.reset();

    if (failed->load())
    {
        VANTOR_LOG (2) << "Couldn't write samples";
        return false;
    }

    return true;
}

void SampleExporter::handleAsyncUpdate()
{
    finished.fire();
}
