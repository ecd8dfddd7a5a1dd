#include <gtest/gtest.h>

#include "state/kits/KitArchiveWriter.h"

namespace
{
// Streams that hand out their bytes in odd pieces, as entry and file streams may.
class ChoppyStream : public juce::MemoryInputStream
{
public:
    ChoppyStream (const juce::MemoryBlock& b, int pieceSize) : juce::MemoryInputStream (b, false), piece (pieceSize) {}
    int read (void* dest, int wanted) override { return juce::MemoryInputStream::read (dest, std::min (wanted, piece)); }

private:
    int piece;
};
} // namespace

TEST (KitArchiveWriter, Crc32OfTheCheckValue)
{
    EXPECT_EQ (KitArchiveWriter::crc32 (0, "123456789", 9), 0xcbf43926u);
    EXPECT_EQ (KitArchiveWriter::crc32 (KitArchiveWriter::crc32 (0, "1234", 4), "56789", 5), 0xcbf43926u);
}

// Randomized against the framework's builder: the streamed archive is the same, byte for byte.
TEST (KitArchiveWriter, WritesWhatTheFrameworksBuilderWrites)
{
    juce::Random random (2024);
    for (int round = 0; round < 40; ++round)
    {
        const int count = random.nextInt (5);
        std::vector<std::pair<juce::String, juce::MemoryBlock>> items;
        for (int i = 0; i < count; ++i)
        {
            juce::MemoryBlock bytes ((size_t) random.nextInt (i == 0 ? 200000 : 3000));
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
            items.emplace_back ("Samples/" + juce::String (i) + (random.nextBool() ? juce::String::fromUTF8 ("_\xc3\xa9") : juce::String()) + ".wav", bytes);
        }
        const auto time = juce::Time (2023, random.nextInt (12), 1 + random.nextInt (28), random.nextInt (24), random.nextInt (60), random.nextInt (60));

        juce::ZipFile::Builder builder;
        for (const auto& [name, bytes] : items)
            builder.addEntry (new juce::MemoryInputStream (bytes, false), 0, name, time);
        juce::MemoryOutputStream expected;
        ASSERT_TRUE (builder.writeToStream (expected, nullptr));

        juce::MemoryOutputStream streamed;
        KitArchiveWriter writer (streamed);
        for (const auto& [name, bytes] : items)
        {
            ChoppyStream source (bytes, 1 + random.nextInt (70000));
            ASSERT_TRUE (writer.addEntry (source, name, time));
        }
        ASSERT_TRUE (writer.finish());

        ASSERT_EQ (streamed.getDataSize(), expected.getDataSize()) << round;
        EXPECT_EQ (std::memcmp (streamed.getData(), expected.getData(), expected.getDataSize()), 0) << round;
    }
}

TEST (KitArchiveWriter, StreamsThatStopGivingEndTheEntry)
{
    struct Stalled : juce::InputStream
    {
        juce::int64 getTotalLength() override { return 1 << 20; }
        bool isExhausted() override { return false; }
        int read (void* dest, int wanted) override
        {
            const int n = given < 100 ? std::min (wanted, 100 - given) : 0;
            std::memset (dest, 'x', (size_t) n);
            given += n;
            return n;
        }
        juce::int64 getPosition() override { return given; }
        bool setPosition (juce::int64) override { return false; }
        int given = 0;
    } stalled;

    juce::MemoryOutputStream out;
    KitArchiveWriter writer (out);
    ASSERT_TRUE (writer.addEntry (stalled, "Samples/a.wav", juce::Time::getCurrentTime()));
    ASSERT_TRUE (writer.finish());
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    juce::ZipFile zip (in);
    ASSERT_EQ (zip.getNumEntries(), 1);
    EXPECT_EQ (zip.getEntry (0)->uncompressedSize, 100);
}
