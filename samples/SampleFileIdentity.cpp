/*
 * Compares a file with a recorded size and MD5 digest, cheapest test first: path and file status,
 * then size, then a digest of the whole content. The digest pulls its bytes through a buffered
 * reader and a wrapper that can end the stream early. That early end looks like a normal end of
 * file, so the wrapper's stop flag must be read before the digest is believed.
 */
#include "samples/SampleFileIdentity.h"

#include <sys/stat.h>

#include <juce_cryptography/juce_cryptography.h>

namespace
{
constexpr int chunkBytes = 64 * 1024;

// Reads through to its source until a stop is asked; then it reads as exhausted.
class StoppableStream : public juce::InputStream
{
public:
    StoppableStream (juce::InputStream& inner, const std::function<bool()>& stop) : source (inner), shouldStop (stop) {}

    bool wasStopped() const { return stopped; }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return stopped || source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }

    int read (void* destination, int maxBytes) override
    {
        if (stopped)
            return 0;
        if (sinceCheck >= chunkBytes)
        {
            sinceCheck = 0;
            if (shouldStop && shouldStop())
            {
                stopped = true;
                return 0;
            }
        }
        const int got = source.read (destination, maxBytes);
        sinceCheck += juce::jmax (0, got);
        return got;
    }

private:
    juce::InputStream& source;
    const std::function<bool()>& shouldStop;
    // Starts full so that the first read polls before touching the source; later polls come once
    // at least 65,536 bytes have been returned since the last.
    int sinceCheck = chunkBytes;
    bool stopped = false;
};
} // namespace

bool isRecordedSampleFile (const juce::File& file, juce::int64 recordedSize, const juce::String& md5Hex,
                           const std::function<bool()>& shouldStop)
{
    const auto path = file.getFullPathName();
    if (md5Hex.isEmpty() || path.isEmpty())
        return false;

    // Regular files only: no folder, device or pipe is ever opened.
    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    // A recorded size of 0 or less counts as unknown, and the digest alone decides.
    if (recordedSize >= 1 && recordedSize != (juce::int64) info.st_size)
        return false;

    juce::FileInputStream input (file);
    if (! input.openedOk())
        return false;

    juce::BufferedInputStream buffered (input, chunkBytes);
    StoppableStream stoppable (buffered, shouldStop);
    const juce::MD5 digest (stoppable);
    // The comparison is case-sensitive and the digest prints in lowercase, so md5Hex must be
    // lowercase to match.
    return ! stoppable.wasStopped() && digest.toHexString() == md5Hex;
}
