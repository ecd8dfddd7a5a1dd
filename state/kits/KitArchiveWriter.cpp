/*
 * Writes a ZIP archive of uncompressed entries to a seekable stream, within the 32-bit limits of
 * the plain format. addEntry() writes a provisional header, copies the data while summing it, then
 * goes back to complete the header; finish() writes the directory from the remembered entries and
 * must come last. After a failure while writing an entry, both refuse to go on.
 */
#include "state/kits/KitArchiveWriter.h"

#include <array>

namespace
{
// The largest size or offset that the format's 32-bit fields can hold.
constexpr juce::int64 formatLimit = 0xffffffffLL;

// Eight tables, so that the checksum takes eight bytes a step: it keeps up with copying the samples.
using CrcTables = std::array<std::array<juce::uint32, 256>, 8>;

CrcTables makeCrcTables()
{
    CrcTables tables {};
    for (juce::uint32 i = 0; i < 256; ++i)
    {
        auto c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        tables[0][i] = c;
    }
    // Table t holds the effect of a byte followed by t zero bytes, derived from the table before
    // it.
    for (size_t t = 1; t < 8; ++t)
        for (size_t i = 0; i < 256; ++i)
            tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xff];
    return tables;
}

// The framework's builder writes seconds undivided; kept so that archives read back alike.
void writeTimeAndDate (juce::OutputStream& target, juce::Time t)
{
    target.writeShort ((short) (t.getSeconds() + (t.getMinutes() << 5) + (t.getHours() << 11)));
    target.writeShort ((short) (t.getDayOfMonth() + ((t.getMonth() + 1) << 5) + ((t.getYear() - 1980) << 9)));
}

// Counts bytes, not characters: "ü" counts as two. The length field must match the name bytes
// written.
int utf8Length (const juce::String& s)
{
    return (int) s.getNumBytesAsUTF8();
}
} // namespace

// Offsets are counted from here, so the archive may begin partway through the target.
KitArchiveWriter::KitArchiveWriter (juce::OutputStream& target)
    : out (target), start (target.getPosition())
{
}

// Start with 0 and pass each result to the next call: the inversions at exit and entry cancel out,
// so pieces give the same sum as one pass. Twenty bytes take two steps of eight and four single
// ones.
juce::uint32 KitArchiveWriter::crc32 (juce::uint32 crc, const void* data, size_t size)
{
    static const auto t = makeCrcTables();
    crc ^= 0xffffffffu;
    const auto* p = static_cast<const juce::uint8*> (data);

    for (; size >= 8; size -= 8, p += 8)
    {
        const auto one = juce::ByteOrder::littleEndianInt (p) ^ crc;
        const auto two = juce::ByteOrder::littleEndianInt (p + 4);
        crc = t[7][one & 0xff] ^ t[6][(one >> 8) & 0xff] ^ t[5][(one >> 16) & 0xff] ^ t[4][one >> 24]
            ^ t[3][two & 0xff] ^ t[2][(two >> 8) & 0xff] ^ t[1][(two >> 16) & 0xff] ^ t[0][two >> 24];
    }

    for (; size > 0; --size, ++p)
        crc = t[0][(crc ^ *p) & 0xff] ^ (crc >> 8);

    return crc ^ 0xffffffffu;
}

// Shared by local headers and the directory. Its length is fixed at 26 bytes, so a second pass
// overwrites the first exactly.
void KitArchiveWriter::writeFlagsAndSizes (const Written& entry)
{
    out.writeShort (10);                 // version needed
    out.writeShort ((short) (1 << 11));  // UTF-8 names
    out.writeShort (0);                  // stored
    writeTimeAndDate (out, entry.time);
    out.writeInt ((int) entry.crc);
    out.writeInt ((int) (juce::uint32) entry.size);
    out.writeInt ((int) (juce::uint32) entry.size);
    out.writeShort ((short) utf8Length (entry.name));
    out.writeShort (0);                  // extra field length
}

bool KitArchiveWriter::addEntry (juce::InputStream& source, const juce::String& name, juce::Time time)
{
    const auto fail = [this] { failed = true; return false; };
    // These refusals write nothing, and an empty name or a full archive does not mark the writer
    // as failed. The entry count has 16 bits, hence at most 65535 entries.
    if (failed || name.isEmpty() || entries.size() >= 0xffff)
        return false;

    Written entry { name, time, 0, 0, out.getPosition() - start };
    if (entry.headerStart > formatLimit)
        return fail();

    out.writeInt (0x04034b50);
    writeFlagsAndSizes (entry);
    out.write (name.toRawUTF8(), (size_t) utf8Length (name));
    const auto dataStart = out.getPosition();

    juce::HeapBlock<char> buffer (65536);
    juce::uint32 crc = 0;
    while (! source.isExhausted())
    {
        const int got = source.read (buffer, 65536);
        if (got <= 0)
            break; // a stream that makes no progress is at its end

        crc = crc32 (crc, buffer, (size_t) got);
        entry.size += got;
        if (entry.size > formatLimit || ! out.write (buffer, (size_t) got))
            return fail();
    }

    entry.crc = crc;
    const auto after = out.getPosition();
    // Confirms that the target advanced by the counted bytes, then skips the 4-byte signature to
    // reach the fields to rewrite.
    if (after - dataStart != entry.size || ! out.setPosition (start + entry.headerStart + 4))
        return fail();

    writeFlagsAndSizes (entry);
    // Back to the end of the data, or the next entry would overwrite this one.
    if (! out.setPosition (after))
        return fail();

    entries.push_back (entry);
    return true;
}

bool KitArchiveWriter::finish()
{
    if (failed)
        return false;

    const auto directoryStart = out.getPosition() - start;
    for (const auto& entry : entries)
    {
        out.writeInt (0x02014b50);
        out.writeShort (0x0014);   // version made by
        writeFlagsAndSizes (entry);
        out.writeShort (0);        // comment length
        out.writeShort (0);        // start disk
        out.writeShort (0);        // internal attributes
        out.writeInt (0);          // external attributes
        out.writeInt ((int) (juce::uint32) entry.headerStart);
        out.write (entry.name.toRawUTF8(), (size_t) utf8Length (entry.name));
    }
    // Taken before the end record, so the difference is the directory's size alone.
    const auto directoryEnd = out.getPosition() - start;
    if (directoryEnd > formatLimit)
        return false;

    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) entries.size());
    out.writeShort ((short) entries.size());
    out.writeInt ((int) (directoryEnd - directoryStart));
    out.writeInt ((int) directoryStart);
    out.writeShort (0);
    // The directory writes are not tested here; Kit::save() flushes the stream and checks its
    // status afterwards.
    return true;
}
