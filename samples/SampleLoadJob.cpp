#include "samples/SampleLoadJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/ScopedAction.h"
#include "samples/SampleInputStream.h"
#include "samples/SampleResource.h"

namespace
{
bool isPcmFormat (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
}

bool isDecodedDepth (unsigned int bitsPerSample)
{
    return bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
}

// The frames the stream can really hold. An uncompressed format's header may claim any length
// (streaming writers leave 0xFFFFFFFF): the bytes after the data's start bound it. Reading the first
// frame puts the stream just past it, which tells where the data starts. Empty when the claim is
// impossible: it asks for frames of which not even two are there.
std::optional<juce::int64> boundLength (juce::AudioFormatReader& reader, juce::InputStream& input, juce::int64 totalBytes)
{
    const auto claimed = reader.lengthInSamples;
    if (! isPcmFormat (reader) || totalBytes <= 0)
        return claimed;

    const auto bytesPerFrame = (juce::int64) reader.numChannels * reader.bitsPerSample / 8;
    if (bytesPerFrame <= 0)
        return std::nullopt;

    juce::AudioBuffer<float> first ((int) reader.numChannels, 1);
    reader.read (&first, 0, 1, 0, true, true);
    const auto afterFirst = input.getPosition();
    const auto available = afterFirst < totalBytes ? (totalBytes - (afterFirst - bytesPerFrame)) / bytesPerFrame : 1;

    if (claimed <= available)
        return claimed;

    return available >= 2 ? std::optional<juce::int64> (available) : std::nullopt;
}

// False for an AIFF whose marker or comment chunk counts more entries than its bytes can hold: the
// framework's reader builds metadata for every entry counted (up to 65,535 a chunk), which takes
// seconds for a file of a few hundred bytes. The stream is left at its start.
bool aiffCountsFitTheirChunks (juce::InputStream& input)
{
    const auto total = input.getTotalLength();
    char header[12] = {};
    const bool isAiff = input.setPosition (0) && input.read (header, 12) == 12 && std::memcmp (header, "FORM", 4) == 0
                        && (std::memcmp (header + 8, "AIFF", 4) == 0 || std::memcmp (header + 8, "AIFC", 4) == 0);
    bool fits = true;
    // Each chunk is at least 8 bytes, so the walk ends within the bytes that are there.
    for (auto chunk = (juce::int64) 12; isAiff && fits && total > 0 && chunk + 8 <= total;)
    {
        char id[4] = {};
        if (! input.setPosition (chunk) || input.read (id, 4) != 4)
            break;
        const auto length = (juce::int64) (juce::uint32) input.readIntBigEndian();
        if (std::memcmp (id, "MARK", 4) == 0 || std::memcmp (id, "COMT", 4) == 0)
        {
            // A marker takes at least 8 bytes, a comment at least 8.
            const auto count = (juce::int64) (juce::uint16) input.readShortBigEndian();
            fits = count * 8 <= juce::jmin (length, total - chunk - 8) - 2 || count == 0;
        }
        chunk += 8 + length + (length & 1);
    }
    input.setPosition (0);
    return fits;
}

// Reads the stream to its end into bytes (at most expected of them): false when it cannot be held.
// Reads into the block from its start and gives how many bytes arrived (0 when allocation fails);
// the block only ever grows, so the room it had stays for the next read.
size_t readWhole (juce::InputStream& stream, juce::int64 expected, juce::MemoryBlock& bytes)
{
    // A kit entry's length is only what its archive claims: the block grows with what really
    // arrives, from a first step no larger than a megabyte. Reads go straight into the block, in
    // pieces as large as the room left, so a stored entry takes a few system calls.
    constexpr juce::int64 firstStep = 1 << 20;
    constexpr int largestRead = 1 << 30;
    juce::int64 got = 0;
    try
    {
        bytes.ensureSize ((size_t) std::min (expected, firstStep), false);
        while (got < expected)
        {
            if (got == (juce::int64) bytes.getSize())
                bytes.ensureSize ((size_t) std::min (expected, 2 * got), false);
            const auto room = (int) std::min<juce::int64> (std::min ((juce::int64) bytes.getSize(), expected) - got, largestRead);
            const int n = stream.read (static_cast<char*> (bytes.getData()) + got, room);
            if (n <= 0)
                break;
            got += n;
        }
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }

    // A file that shrank meanwhile gives what it has.
    return (size_t) juce::jmax<juce::int64> (0, got);
}

enum class Decoding { done, stopped, failed };

// Decodes block by block into a buffer that grows with what really decodes, so a length claimed by a
// compressed stream costs memory only for the audio that is there. Such a stream ends where its input
// is used up and only digital silence still comes out: the decoders pad with zeros for ever.
Decoding decode (juce::AudioBuffer<float>& buffer, std::atomic<juce::int64>& samplesRead, std::mutex& bufferLock,
                 juce::AudioFormatReader& reader, juce::InputStream& input, int length,
                 const std::function<bool()>& shouldStop, const std::function<bool()>& damaged)
{
    // Views copy published frames while this runs; every change of the allocation is under the lock.
    auto resize = [&] (int numChannels, int frames, bool keep)
    {
        const std::lock_guard<std::mutex> guard (bufferLock);
        buffer.setSize (numChannels, frames, keep, false, false);
    };

    constexpr int block = 512;
    const auto channels = (int) reader.numChannels;
    const bool pcm = isPcmFormat (reader);
    // Ten seconds of silence past the stream's end, bounded in samples over all channels: a header
    // claiming many channels at a high rate would otherwise have a few bytes decode to gigabytes of zeros.
    const auto perChannelCap = std::max (1 << 16, (int) (1.0e7 / channels));
    const auto silenceLimit = (juce::int64) std::min (perChannelCap, std::max (1 << 19, (int) std::min (reader.sampleRate * 10.0, 1.0e7)));

    // Uncompressed lengths are bounded by the bytes: those are allocated at once.
    int capacity = pcm ? length : std::min (length, 1 << 18);
    try
    {
        resize (channels, capacity, false);
    }
    catch (const std::bad_alloc&)
    {
        resize (0, 0, false);
        return Decoding::failed;
    }

    int end = length;
    juce::int64 silentRun = 0;

    for (int p = 0; p < end; p += block)
    {
        if (shouldStop())
            return Decoding::stopped;

        const int n = std::min (block, end - p);
        if (p + n > capacity)
        {
            capacity = (int) std::min<juce::int64> (length, (juce::int64) capacity * 2);
            try
            {
                resize (channels, capacity, true);
            }
            catch (const std::bad_alloc&)
            {
                resize (0, 0, false);
                return Decoding::failed;
            }
        }

        reader.read (&buffer, p, n, p, true, true);
        samplesRead.store (p + n, std::memory_order_release);

        if (damaged())
        {
            resize (0, 0, false);
            return Decoding::failed;
        }

        if (! pcm && ! input.isExhausted())
        {
            silentRun = 0;
        }
        else if (! pcm)
        {
            bool silent = true;
            for (int c = 0; c < channels && silent; ++c)
            {
                const auto* data = buffer.getReadPointer (c, p);
                silent = std::all_of (data, data + n, [] (float x) { return x == 0.0f; });
            }

            silentRun = silent ? silentRun + n : 0;
            if (silentRun >= silenceLimit)
                end = (int) (p + n - silentRun);
        }
    }

    if (end < 1)
    {
        resize (0, 0, false);
        return Decoding::failed;
    }

    if (end != buffer.getNumSamples())
        resize (channels, end, true);

    return Decoding::done;
}
} // namespace

SampleLoadJob::SampleLoadJob (std::shared_ptr<Result> r, juce::String jobName)
    : juce::ThreadPoolJob (std::move (jobName)), result (std::move (r))
{
}

juce::ThreadPoolJob::JobStatus SampleLoadJob::runJob()
{
    if (! load (*result, [this] { return shouldExit(); }))
        return jobHasFinished; // stopped: the resource stays as it was and hears nothing

    const std::lock_guard<std::mutex> guard (result->ownerLock);
    if (result->owner != nullptr)
        result->owner->triggerAsyncUpdate();
    return jobHasFinished;
}

std::optional<int> SampleLoadJob::findLeadingSilence (const juce::AudioBuffer<float>& buffer, double sampleRate, juce::int64 length)
{
    const auto window = (int) std::min<juce::int64> ({ (juce::int64) std::llround (sampleRate * 5000.0), length,
                                                       (juce::int64) buffer.getNumSamples() });
    std::optional<int> first;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* data = buffer.getReadPointer (c);
        for (int i = 0; i < window && (! first || i < *first); ++i)
            if (std::abs (data[i]) > 0.0022f)
            {
                first = i;
                break;
            }
    }
    return first;
}

bool SampleLoadJob::load (Result& r, const std::function<bool()>& shouldStop, juce::int64 wholeReadLimit)
{
    // Neighbours first, so paging works even when the sample itself fails.
    if (r.resolveContext)
    {
        const bool useBound = ! r.source.isFile() || r.source.isInAppDataSamplesFolder();
        const FilePath f = useBound ? r.file : r.source.getFilePath();
        if (! f.isEmpty() && f.exists())
            r.locationContext = makeLocationContext (f, SampleSource (f).getSiblingSamples());
    }

    auto fail = [&r] (SampleSource::LoadErrorType error) {
        r.failed = true;
        r.loaded = false;
        r.loadError = error;
        return true;
    };

    auto error = SampleSource::LoadErrorType::noError;
    auto stream = r.source.createInputStream (&error);
    if (stream == nullptr)
        return fail (error == SampleSource::LoadErrorType::noError ? SampleSource::LoadErrorType::cannotOpen : error);

    const auto totalBytes = stream->getTotalLength();

    // Read once, whole: decoding and the digest share the bytes instead of each reading the file,
    // or inflating the kit entry, in small pieces.
    // The bytes go into a block this thread keeps for the next sample: fresh memory costs a page
    // fault for every page it touches, which is more than reading the bytes. A large block is
    // let go once its sample is decoded.
    thread_local juce::MemoryBlock kept;
    const ScopedAction letGoOfLarge ([] {
        if (kept.getSize() > keptReadBytes)
            kept.reset();
    });

    std::optional<juce::MD5> wholeDigest;
    if (totalBytes > 0 && totalBytes <= wholeReadLimit)
    {
        const auto got = readWhole (*stream, totalBytes, kept);
        if (got == 0)
            return fail (SampleSource::LoadErrorType::entryUnreadable);
        if (const auto* entry = dynamic_cast<SampleInputStream*> (stream.get()); entry != nullptr && entry->isDamaged())
            return fail (SampleSource::LoadErrorType::entryUnreadable);
        wholeDigest = juce::MD5 (kept.getData(), got);
        // The reader that owns this stream is gone before the block is used again.
        stream = std::make_unique<juce::MemoryInputStream> (kept.getData(), got, false);
    }
    const auto boundBytes = stream->getTotalLength();

    // Both stay valid while the reader owns the stream.
    juce::InputStream* input = stream.get();
    const auto* sampleStream = dynamic_cast<SampleInputStream*> (input);
    const auto damaged = [sampleStream] { return sampleStream != nullptr && sampleStream->isDamaged(); };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    if (! aiffCountsFitTheirChunks (*stream))
        return fail (SampleSource::LoadErrorType::entryUnreadable);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr || reader->lengthInSamples < 1 || reader->numChannels < 1 || damaged())
        return fail (SampleSource::LoadErrorType::entryUnreadable);

    if (reader->numChannels > 64 || ! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate))
        return fail (SampleSource::LoadErrorType::entryUnreadable);

    // The framework's WAV and AIFF readers write 8-, 16-, 24- and 32-bit frames only. Another depth
    // decodes to nothing, and one whose frame outgrows their read buffer never advances.
    if (isPcmFormat (*reader) && ! isDecodedDepth (reader->bitsPerSample))
        return fail (SampleSource::LoadErrorType::entryUnreadable);

    const auto length = boundLength (*reader, *input, boundBytes);

    // The buffer and the voices index frames with int.
    if (! length.has_value() || *length < 1 || *length > std::numeric_limits<int>::max())
        return fail (SampleSource::LoadErrorType::entryUnreadable);

    r.expectedLength.store ((int) *length, std::memory_order_release);
    switch (decode (r.buffer, r.samplesRead, r.bufferLock, *reader, *input, (int) *length, shouldStop, damaged))
    {
        case Decoding::stopped: return false;
        case Decoding::failed:  return fail (SampleSource::LoadErrorType::entryUnreadable);
        case Decoding::done:    break;
    }

    r.details.length = r.buffer.getNumSamples();
    r.details.sampleRate = reader->sampleRate;
    r.details.bitsPerSample = (int) reader->bitsPerSample;
    reader.reset();

    // The digest reads the whole entry: a kit entry shorter or longer than its archive says shows here.
    juce::MD5 digest;
    if (wholeDigest.has_value())
    {
        digest = *wholeDigest;
    }
    else if (auto again = r.source.createInputStream (nullptr))
    {
        digest = juce::MD5 (*again);
        if (const auto* entry = dynamic_cast<SampleInputStream*> (again.get()); entry != nullptr && entry->isDamaged())
        {
            const std::lock_guard<std::mutex> guard (r.bufferLock);
            r.buffer.setSize (0, 0);
            return fail (SampleSource::LoadErrorType::entryUnreadable);
        }
    }
    r.details.md5 = digest;
    r.details.fileSize = totalBytes;
    r.leadingSilence = findLeadingSilence (r.buffer, r.details.sampleRate, r.details.length);
    r.failed = false;
    r.loaded = true;
    r.loadError = SampleSource::LoadErrorType::noError;
    return true;
}
