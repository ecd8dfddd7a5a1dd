/*
 * Builds the archives, kit documents, audio bytes and state trees that tests load, and reads or
 * alters archive bytes directly. The helpers that return a memory block supply the contents for
 * zip items, while the deflate bomb takes a generated stream instead and then has its directory
 * entry rewritten. Nothing is shared between calls except the file on disk, so an archive has to
 * be written and closed before its headers are listed or its sizes patched.
 */
#include "KitFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "state/document/StateIdentifiers.h"
#include "support/WavFixtures.h"

namespace ids = StateIdentifiers;

namespace vantor::test
{
namespace
{
// Zip fields are little-endian and can start at any offset, so the value is put together byte by
// byte: 50 4b 03 04 gives 0x04034b50. Each byte is widened to unsigned first, since a shift by 24
// could otherwise reach the sign bit of an int. There is no bounds check; the caller ensures that
// four bytes follow the offset.
juce::uint32 u32 (const juce::MemoryBlock& b, size_t at)
{
    auto* p = static_cast<const juce::uint8*> (b.getData()) + at;
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

// The result lies between 0 and 65535, so callers can convert it to size_t without meeting a
// negative value.
int u16 (const juce::MemoryBlock& b, size_t at)
{
    auto* p = static_cast<const juce::uint8*> (b.getData()) + at;
    return p[0] | (p[1] << 8);
}
} // namespace

bool KitFixtures::writeZip (const juce::File& file, const std::vector<ZipItem>& items)
{
    juce::ZipFile::Builder builder;
    // Level 0 stores the bytes uncompressed. Each stream keeps its own copy of the item's bytes,
    // and the builder takes ownership of the stream.
    for (const auto& item : items)
        builder.addEntry (new juce::MemoryInputStream (item.bytes, true), 0, item.name, juce::Time::getCurrentTime());

    // A FileOutputStream on an existing file starts at its end, so without the delete a new
    // archive would be appended to the old one.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    return out.openedOk() && builder.writeToStream (out, nullptr);
}

juce::String KitFixtures::manifest (const std::vector<juce::NamedValueSet>& sounds, int version)
{
    juce::XmlElement root ("vantor");
    root.setAttribute ("version", version);
    root.setAttribute ("minorVersion", 1);
    root.setAttribute ("creator", "Vantor 2.1.1");
    auto* kit = root.createNewChildElement ("kit");
    kit->setAttribute ("label", "Fixture");
    auto* soundsElement = kit->createNewChildElement ("sounds");
    for (const auto& properties : sounds)
    {
        // Each property set becomes one element, with its values written as text. The slot is not
        // derived from the position in the vector, so a caller that needs one must put it in the
        // set.
        auto* sound = soundsElement->createNewChildElement ("sound");
        for (const auto& property : properties)
            sound->setAttribute (property.name, property.value.toString());
    }
    kit->createNewChildElement ("meta")->setAttribute ("creator", "Fixture Maker");
    return root.toString();
}

// The byte count leaves out the terminating null, so the block holds just the text.
juce::MemoryBlock KitFixtures::text (const juce::String& s)
{
    return { s.toRawUTF8(), s.getNumBytesAsUTF8() };
}

juce::MemoryBlock KitFixtures::wav (int seed, int frames)
{
    const auto buffer = WavFixtures::noiseBursts (2, frames, { 0 }, frames, 0.5f, seed);
    // The temporary file is deleted when this object goes out of scope, so the bytes have to be
    // loaded before the return.
    juce::TemporaryFile temporary (".wav");
    WavFixtures::write (temporary.getFile(), buffer, 48000.0, 16);
    juce::MemoryBlock bytes;
    temporary.getFile().loadFileAsData (bytes);
    return bytes;
}

// The position in the array becomes the slot, so two locations give slots 0 and 1, and an empty
// array gives a "sounds" node without children. Here "meta" stands beside "kit", whereas
// manifest() nests it inside.
juce::ValueTree KitFixtures::state (const juce::StringArray& locations)
{
    juce::ValueTree root (ids::state);
    juce::ValueTree sounds (ids::sounds);
    for (int i = 0; i < locations.size(); ++i)
        sounds.appendChild (juce::ValueTree (ids::sound, { { ids::slot, i }, { ids::location, locations[i] } }), nullptr);
    root.appendChild (sounds, nullptr);
    root.appendChild (juce::ValueTree (ids::kit, { { ids::label, "Live" } }), nullptr);
    root.appendChild (juce::ValueTree (ids::meta, { { ids::creator, "Tester" } }), nullptr);
    return root;
}

// Walks from header to header and stops at the first position without a local signature, normally
// the start of the central directory. An unreadable file gives an empty list.
std::vector<KitFixtures::LocalHeader> KitFixtures::localHeaders (const juce::File& file)
{
    std::vector<LocalHeader> headers;
    juce::MemoryBlock b;
    if (! file.loadFileAsData (b))
        return headers;

    size_t pos = 0;
    // 30 bytes is the fixed part of a local header; checking for it first keeps the field reads
    // below inside the block.
    while (pos + 30 <= b.getSize() && u32 (b, pos) == 0x04034b50)
    {
        const int method = u16 (b, pos + 8);
        const auto compressed = u32 (b, pos + 18);
        const auto nameLength = (size_t) u16 (b, pos + 26);
        const auto extraLength = (size_t) u16 (b, pos + 28);
        headers.push_back ({ juce::String::fromUTF8 (static_cast<const char*> (b.getData()) + pos + 30, (int) nameLength), method });
        // The step relies on the compressed size held in the local header itself. With an 8-byte
        // name, no extra field and 100 bytes of data, the next header is 30 + 8 + 0 + 100 = 138
        // bytes further on.
        pos += 30 + nameLength + extraLength + compressed;
    }
    return headers;
}

// Changes the central directory alone, so the local headers keep the real sizes. The scan goes on
// after a match, so entries with the same name are all patched. If none matches, the result is
// false and the file is not rewritten.
bool KitFixtures::patchDeclaredSize (const juce::File& file, const juce::String& entryName, juce::uint32 size, bool compressedToo)
{
    juce::MemoryBlock b;
    if (! file.loadFileAsData (b))
        return false;

    bool patched = false;
    // The sum is on the left because subtracting 46 from the size of a shorter file would wrap
    // around.
    for (size_t pos = 0; pos + 46 <= b.getSize(); ++pos)
    {
        if (u32 (b, pos) != 0x02014b50)
            continue;
        const auto nameLength = (size_t) u16 (b, pos + 28);
        const auto name = juce::String::fromUTF8 (static_cast<const char*> (b.getData()) + pos + 46, (int) nameLength);
        if (name != entryName)
            continue;
        auto* p = static_cast<juce::uint8*> (b.getData()) + pos;
        // Writes the size lowest byte first: 1000 is 0x3e8 and becomes e8 03 00 00.
        for (int i = 0; i < 4; ++i)
        {
            if (compressedToo)
                p[20 + i] = (juce::uint8) (size >> (8 * i)); // compressed
            p[24 + i] = (juce::uint8) (size >> (8 * i)); // uncompressed
        }
        patched = true;
    }
    return patched && file.replaceWithData (b.getData(), b.getSize());
}

// The declared size and the frames written are independent: dataBytes 1000 with 10 frames gives a
// header that promises 1000 bytes, followed by 40.
juce::MemoryBlock KitFixtures::wavWithDeclaredData (juce::uint32 dataBytes, int frames)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
    // data.
    out.writeInt ((int) (dataBytes + 36));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);          // PCM
    out.writeShort (2);          // channels
    out.writeInt (48000);
    out.writeInt (48000 * 4);
    out.writeShort (4);          // bytes per frame
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    // The fixed seed makes equal arguments give equal bytes; samples range from -8000 to 7999.
    juce::Random random (7);
    for (int i = 0; i < frames * 2; ++i)
        out.writeShort ((short) (random.nextInt (16000) - 8000));
    return out.getMemoryBlock();
}

juce::MemoryBlock KitFixtures::flac (int frames)
{
    const auto buffer = WavFixtures::noiseBursts (2, frames, { 0 }, frames, 0.5f, 3);
    juce::MemoryBlock bytes;
    {
        // The inner scope destroys the writer, and with it the stream it owns, before the block is
        // returned. Only then is the FLAC data finished and the block trimmed to its length.
        juce::FlacAudioFormat format;
        auto* out = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 48000.0, 2, 16, {}, 0));
        if (writer == nullptr)
        {
            // The writer owns the stream only if it was created, so on failure the stream is
            // deleted here.
            delete out;
            return {};
        }
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
    return bytes;
}

namespace
{
// A WAV header and then zeros, made as it is read: the inflated bytes never sit in memory.
class BombStream : public juce::InputStream
{
public:
    BombStream (juce::MemoryBlock headerBytes, juce::int64 totalBytes) : header (std::move (headerBytes)), total (totalBytes) {}
    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override { position = juce::jlimit ((juce::int64) 0, total, p); return true; }
    // Copies header bytes while the position is inside the header and gives zeros after it. With a
    // 44-byte header, reading 8 bytes at position 40 gives 4 of each. At the end it returns 0.
    int read (void* dest, int wanted) override
    {
        // The minimum is taken in 64 bits because the remainder may not fit an int; after it, the
        // narrowing cannot exceed the wanted count.
        const auto n = (int) std::min<juce::int64> (wanted, total - position);
        auto* out = static_cast<char*> (dest);
        for (int i = 0; i < n; ++i)
            out[i] = position + i < (juce::int64) header.getSize() ? static_cast<const char*> (header.getData())[position + i] : 0;
        position += n;
        return n;
    }

private:
    juce::MemoryBlock header;
    juce::int64 total;
    // Stays between 0 and total: setPosition clamps to that range and read advances by no more
    // than what remains.
    juce::int64 position = 0;
};
} // namespace

bool KitFixtures::writeDeflateBomb (const juce::File& file, const juce::String& entryName, juce::int64 inflatedBytes,
                                    juce::uint32 declaredBytes, const juce::String& manifestText)
{
    juce::ZipFile::Builder builder;
    // The header declares the stream length less its own 44 bytes, so the WAV agrees with what is
    // really inflated: 1000044 bytes declare 1000000 of data. inflatedBytes must therefore be at
    // least 44, and the difference must fit 32 bits.
    builder.addEntry (new BombStream (wavWithDeclaredData ((juce::uint32) (inflatedBytes - 44), 0), inflatedBytes), 9, entryName,
                      juce::Time::getCurrentTime());
    builder.addEntry (new juce::MemoryInputStream (text (manifestText), true), 0, "kit1.xml", juce::Time::getCurrentTime());

    file.deleteFile();
    file.getParentDirectory().createDirectory();
    {
        // This scope closes the output, so that patchDeclaredSize reads a complete file.
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! builder.writeToStream (out, nullptr))
            return false;
    }
    // Only the inflated size is changed; the compressed size stays true, so the entry's data can
    // still be delimited.
    return patchDeclaredSize (file, entryName, declaredBytes, false);
}

// Depth 2 gives <x><x></x></x> between "sounds" and "meta", and depth 0 gives nothing there.
// Joining text avoids building a tree of nested elements first.
juce::String KitFixtures::nestedManifest (int depth)
{
    juce::String open, close;
    open.preallocateBytes ((size_t) depth * 3);
    close.preallocateBytes ((size_t) depth * 4);
    for (int i = 0; i < depth; ++i)
    {
        open << "<x>";
        close << "</x>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<vantor version=\"5\" minorVersion=\"1\" creator=\"Vantor 2.1.1\">"
           "<kit label=\"Deep\"><sounds/>" + open + close + "<meta creator=\"Deep Maker\"/></kit></vantor>";
}
} // namespace vantor::test
