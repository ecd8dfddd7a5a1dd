#pragma once

#include <vector>

#include <juce_core/juce_core.h>

// Writes a ZIP archive of stored (uncompressed) entries, copying each entry's bytes straight from
// its stream to the file in small blocks: a kit's samples are never held in memory, however large.
// Each local header is written first and its sizes and checksum filled in once the bytes are copied,
// so the target must be seekable (a file). The layout is the framework's builder's, entry by entry.
class KitArchiveWriter
{
public:
    explicit KitArchiveWriter (juce::OutputStream& target);

    // Copies the stream to its end as one entry; false when writing fails or the archive would pass
    // the format's 4 GiB limits (the archive is then unusable and must be discarded).
    bool addEntry (juce::InputStream& source, const juce::String& name, juce::Time time);

    // Writes the central directory; false when writing fails.
    bool finish();

    static juce::uint32 crc32 (juce::uint32 crc, const void* data, size_t size);

private:
    struct Written
    {
        juce::String name;
        juce::Time time;
        juce::uint32 crc = 0;
        juce::int64 size = 0;
        juce::int64 headerStart = 0;
    };

    void writeFlagsAndSizes (const Written& entry);

    juce::OutputStream& out;
    juce::int64 start = 0;
    std::vector<Written> entries;
    bool failed = false;
};
