/*
 * Checks what SampleLoadJob::load makes of audio files and kit entries: the frames, the details
 * and the error it leaves in its Result. The tests build the bytes in memory, some with a header
 * that claims something untrue, write them to a temporary folder and pass the file to loadFile,
 * which runs the job and hands back the Result. The comparison of whole and streamed reads calls
 * the job directly, as it needs two Results from one source. Damaged input must end as a reported
 * failure, without a long or endless read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "samples/SampleLoadJob.h"
#include "state/kits/Kit.h"
#include "state/KitFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WavFixtures.h"

using vantor::test::KitFixtures;
using vantor::test::ScopedTempFolder;

namespace
{
// The return value of load is expected to be true even for a damaged file, so callers must look at
// loaded, failed and loadError to learn how it went. The callback answers false throughout. The
// Result comes back by pointer, so a test reads the very object that the job filled.
std::unique_ptr<SampleLoadJob::Result> loadFile (const juce::File& file)
{
    auto result = std::make_unique<SampleLoadJob::Result>();
    result->source = SampleSource (FilePath (file));
    vantor::test::finishesWithin (20000, "loading", [&] { EXPECT_TRUE (SampleLoadJob::load (*result, [] { return false; })); });
    return result;
}
} // namespace

// A WAV header may claim any data length: the frames are what the file can hold.
TEST (SampleLoadJob, ClaimedLengthsAreBoundedByTheBytes)
{
    // A frame is 4 bytes here, two channels of 2 bytes, so declaredBytes / 4 is the number of
    // frames claimed, while frames is the number written. In the last row a claim of 400 bytes
    // gives 100 frames although 4800 are there. The row with 1u << 30 bytes claims 268435456
    // frames and holds one: it is expected to fail, not to load that single frame.
    struct Case
    {
        const char* what;
        juce::uint32 declaredBytes;
        int frames;
        int expectedFrames; // 0: fails as damaged
    };

    const Case cases[] = {
        { "true length", 4800 * 4, 4800, 4800 },
        { "streaming writer's unknown length", 0xffffffffu, 4800, 4800 },
        { "header alone claiming 512 MiB", 512u * 1024u * 1024u, 0, 0 },
        { "header claiming 16 GiB worth", 0xfffffffcu, 0, 0 },
        { "one frame claiming a gigabyte", 1u << 30, 1, 0 },
        { "claim shorter than the data", 100 * 4, 4800, 100 },
    };

    ScopedTempFolder temp;
    for (const auto& c : cases)
    {
        const auto file = temp / "claim.wav";
        const auto bytes = KitFixtures::wavWithDeclaredData (c.declaredBytes, c.frames);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto loaded = loadFile (file);
        const auto& result = *loaded;
        // A refused file must leave the buffer empty, neither sized by the claim nor partly
        // filled.
        if (c.expectedFrames == 0)
        {
            EXPECT_TRUE (result.failed) << c.what;
            EXPECT_EQ (result.loadError, SampleSource::LoadErrorType::entryUnreadable) << c.what;
            EXPECT_EQ (result.buffer.getNumSamples(), 0) << c.what;
        }
        else
        {
            ASSERT_TRUE (result.loaded) << c.what;
            EXPECT_EQ (result.details.length, c.expectedFrames) << c.what;
            EXPECT_EQ (result.buffer.getNumSamples(), c.expectedFrames) << c.what;
            EXPECT_EQ (result.buffer.getNumChannels(), 2) << c.what;
            EXPECT_GT (result.buffer.getMagnitude (0, c.expectedFrames - 1, 1), 0.0f) << c.what; // the last frame is real audio
            // The size counts the whole file, header included, even where the claim cuts the audio
            // short: the last row loads 100 frames but reports the bytes of all 4800.
            EXPECT_EQ (result.details.fileSize, (juce::int64) bytes.getSize()) << c.what;
        }
    }
}

// A compressed file decodes into a buffer that grows with it: the decoded audio matches the file.
TEST (SampleLoadJob, CompressedSamplesDecodeWhole)
{
    ScopedTempFolder temp;
    for (const int frames : { 1, 511, 4800, 300000 })
    {
        const auto file = temp / "snare.flac";
        const auto bytes = KitFixtures::flac (frames);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto loaded = loadFile (file);
        const auto& result = *loaded;
        ASSERT_TRUE (result.loaded) << frames;
        const auto expected = vantor::test::WavFixtures::read (file);
        // These checks stop the test before the loops below, which index both buffers up to frames
        // and would read past the end of a shorter one. FLAC is lossless and both sides decode the
        // same file, so the samples are compared without a tolerance.
        ASSERT_EQ (result.buffer.getNumSamples(), expected.getNumSamples()) << frames;
        ASSERT_EQ (result.buffer.getNumSamples(), frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ (result.buffer.getSample (c, i), expected.getSample (c, i)) << frames << " " << i;
    }
}

// A compressed header may claim any length too: past the stream's end the decoder gives silence, which
// ends the sample. How much of it is decoded first is bounded over all channels, so that a claim of
// many channels at a high rate costs no more than stereo at a usual one.
TEST (SampleLoadJob, SilencePastACompressedStreamIsBoundedOverAllChannels)
{
    ScopedTempFolder temp;
    constexpr int channels = 8, frames = 1000;
    juce::MemoryBlock bytes;
    {
        // The inner block matters: the encoder completes the stream when the writer is destroyed,
        // so the bytes may be patched only after it closes. The writer owns the output stream and
        // deletes it too.
        juce::FlacAudioFormat format;
        auto* out = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 384000.0, channels, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto noise = vantor::test::WavFixtures::noiseBursts (channels, frames, { 0 }, frames, 0.5f, 3);
        writer->writeFromAudioSampleBuffer (noise, 0, frames);
    }

    // The stream information's 36-bit total begins 4 bits into byte 21 of the file.
    auto* data = static_cast<unsigned char*> (bytes.getData());
    ASSERT_EQ (std::memcmp (data, "fLaC", 4), 0);
    // This is 1598029824 frames, over an hour at 384000 Hz, where 1000 exist. The type has 64 bits
    // because the value is shifted right by 32 below, which a 32-bit type does not allow.
    const juce::uint64 claimed = 0x5f400000u;
    // The upper half of this byte belongs to the bit depth and must survive; the lower half takes
    // the top 4 bits of the total, which are 0 here. The loop then writes the other 32 bits,
    // highest byte first: 0x5f, 0x40, 0, 0.
    data[21] = (unsigned char) ((data[21] & 0xf0) | ((claimed >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        data[22 + i] = (unsigned char) (claimed >> (24 - 8 * i));

    const auto file = temp / "claim.flac";
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto loaded = loadFile (file);
    ASSERT_TRUE (loaded->loaded);
    EXPECT_EQ (loaded->buffer.getNumChannels(), channels);
    EXPECT_GE (loaded->buffer.getNumSamples(), frames); // the silence is cut in whole blocks
    // A silent tail shorter than 512 frames is accepted, so 1000 to 1511 frames pass.
    EXPECT_LT (loaded->buffer.getNumSamples(), frames + 512);
    // The limit is for all channels together, hence the multiplication. With 8 channels it allows
    // 1375000 frames, about 3.6 seconds at this rate, where the full claim would mean more than 12
    // billion values.
    EXPECT_LE (loaded->samplesRead.load() * channels, (juce::int64) 11000000);
}

// Reading a sample whole before decoding it against streaming it: random formats, depths, channel
// counts and lengths, as files and as kit entries, decode to the same frames, digest and details.
TEST (SampleLoadJob, WholeReadsMatchStreamedReads)
{
    ScopedTempFolder temp;
    // The seed is fixed, so that a failing round can be repeated.
    juce::Random random (39);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    for (int round = 0; round < 24; ++round)
    {
        juce::AudioFormat* formats[] = { &wav, &aiff, &flac };
        auto* format = formats[round % 3];
        const auto depths = format->getPossibleBitDepths();
        const int bits = depths[random.nextInt (depths.size())];
        const int channels = 1 + random.nextInt (2);
        // nextInt leaves out its upper bound, so adding 1 gives 1 to 600 or 1 to 120000 frames and
        // never an empty file.
        const int frames = 1 + random.nextInt (random.nextBool() ? 600 : 120000);
        auto audio = vantor::test::WavFixtures::noiseBursts (channels, frames, { random.nextInt (frames) }, 1 + random.nextInt (frames), 0.8f, round + 1);
        const auto what = format->getFormatName() + " " + juce::String (bits) + "-bit, " + juce::String (channels) + " ch, " + juce::String (frames) + " frames";

        juce::MemoryBlock bytes;
        {
            // The writer has to be gone before bytes is used, since it completes the header when
            // it is destroyed.
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0,
                                                                                      (unsigned) channels, bits, {}, 0));
            ASSERT_NE (writer, nullptr) << what;
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, frames)) << what;
        }

        const auto file = temp / ("sample" + juce::String (round) + format->getFileExtensions()[0]);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto kitFile = temp / ("kit" + juce::String (round) + ".vantor");
        // The manifest and the archive below must give the entry the same name, because the source
        // made from the kit asks for it by that name.
        const auto entry = "Samples/s" + format->getFileExtensions()[0];
        ASSERT_TRUE (KitFixtures::writeZip (kitFile, { { "kit1.xml", KitFixtures::text (KitFixtures::manifest ({ { { "slot", 0 }, { "internal", entry } } })) },
                                                       { entry, bytes } }));
        auto kit = std::make_shared<Kit> (kitFile);
        ASSERT_TRUE (kit->load (nullptr, false)) << what;

        for (const auto& source : { SampleSource (FilePath (file)), SampleSource (kit, entry) })
        {
            SampleLoadJob::Result whole, streamed;
            whole.source = streamed.source = source;
            // The two calls differ only in the last argument, so a mismatch below comes from the
            // way of reading and not from the source.
            ASSERT_TRUE (SampleLoadJob::load (whole, [] { return false; })) << what;
            ASSERT_TRUE (SampleLoadJob::load (streamed, [] { return false; }, 0)) << what;

            // Two failed loads would also agree with each other, so success is asserted before the
            // comparison.
            ASSERT_TRUE (whole.loaded) << what;
            ASSERT_EQ (whole.loaded, streamed.loaded) << what;
            EXPECT_EQ (whole.details.md5, streamed.details.md5) << what;
            EXPECT_EQ (whole.details.fileSize, streamed.details.fileSize) << what;
            EXPECT_EQ (whole.details.length, streamed.details.length) << what;
            EXPECT_EQ (whole.details.bitsPerSample, streamed.details.bitsPerSample) << what;
            EXPECT_EQ (whole.details.sampleRate, streamed.details.sampleRate) << what;
            EXPECT_EQ (whole.leadingSilence, streamed.leadingSilence) << what;
            // Channels and frames must match before the loops, which take their bounds from whole
            // and index streamed with them.
            ASSERT_EQ (whole.buffer.getNumChannels(), streamed.buffer.getNumChannels()) << what;
            ASSERT_EQ (whole.buffer.getNumSamples(), streamed.buffer.getNumSamples()) << what;
            for (int c = 0; c < whole.buffer.getNumChannels(); ++c)
                for (int i = 0; i < whole.buffer.getNumSamples(); ++i)
                    ASSERT_EQ (whole.buffer.getSample (c, i), streamed.buffer.getSample (c, i)) << what << " channel " << c << " frame " << i;
        }
    }
}

namespace
{
// An uncompressed file of silence, written by hand so that its header may say what no writer would.
juce::MemoryBlock pcmFile (bool aiff, int bits, int channels, int frames, const juce::MemoryBlock& extraChunk = {})
{
    // Depths are rounded up to whole bytes: 12 bits take 2 bytes, 4 bits take 1 and 40 bits take
    // 5. At 64495 bits a mono frame is 8062 bytes, so 100 frames make 806200.
    const auto dataBytes = (juce::uint32) (frames * channels * ((bits + 7) / 8));
    juce::MemoryOutputStream out;
    if (aiff)
    {
        out.write ("FORM", 4);
        // The size leaves out the 8 bytes of the FORM header itself. For 100 mono frames of 16
        // bits and no extra chunk it is 4 + 26 + 16 + 200 = 246, in a file of 254 bytes. An extra
        // chunk is counted with its real size, so the container stays consistent even when the
        // chunk's own count is false.
        out.writeIntBigEndian ((int) (4 + 8 + 18 + extraChunk.getSize() + 8 + 8 + dataBytes));
        out.write ("AIFF", 4);
        out << extraChunk;
        out.write ("COMM", 4);
        // The 18 bytes are 2 for the channels, 4 for the frames, 2 for the depth and 10 for the
        // sample rate.
        out.writeIntBigEndian (18);
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian (frames);
        // The cast keeps the low 16 bits, so 64495 reaches the file with its bit pattern intact
        // although it is negative as a short.
        out.writeShortBigEndian ((short) bits);
        const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        out.write (rate44100, sizeof (rate44100));
        out.write ("SSND", 4);
        // The 8 bytes on top of the audio are the offset and block size fields, both zero, so the
        // audio starts right after them.
        out.writeIntBigEndian ((int) (8 + dataBytes));
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
    }
    else
    {
        // One frame in bytes: 24-bit stereo gives 6, and so 264600 bytes a second.
        const auto blockAlign = (short) (channels * ((bits + 7) / 8));
        out.write ("RIFF", 4);
        // As in the AIFF branch, the first 8 bytes are not counted: 100 frames of 24-bit stereo
        // give 4 + 8 + 16 + 8 + 600 = 636. The extra chunk is left out of WAV files.
        out.writeInt ((int) (4 + 8 + 16 + 8 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt (44100);
        out.writeInt (44100 * blockAlign);
        out.writeShort (blockAlign);
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
    }
    out.writeRepeatedByte (0, dataBytes);
    return out.getMemoryBlock();
}
} // namespace

// The framework's readers decode four depths; a header naming another is refused before a frame is
// read (a frame wider than their read buffer made them loop for ever).
TEST (SampleLoadJob, OnlyDepthsTheReadersDecodeAreLoaded)
{
    // The rows with 12 and 4 bits must fail although pcmFile pads their samples to whole bytes.
    // The row with 32767 bits and 64 channels makes a single frame of 262144 bytes.
    const struct
    {
        bool aiff;
        int bits, channels;
        bool loads;
    } cases[] = {
        { true, 16, 1, true },     { false, 24, 2, true },   { false, 32, 2, true },
        { true, 64495, 1, false }, { true, 12, 1, false },  { false, 40, 2, false },
        { true, 32767, 64, false }, { false, 4, 1, false },
    };

    ScopedTempFolder temp;
    for (const auto& c : cases)
    {
        const auto file = temp / (c.aiff ? "depth.aif" : "depth.wav");
        const auto bytes = pcmFile (c.aiff, c.bits, c.channels, 100);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto what = juce::String (c.aiff ? "AIFF " : "WAV ") + juce::String (c.bits) + " bits";

        const auto loaded = loadFile (file);
        EXPECT_EQ (loaded->loaded, c.loads) << what;
        if (c.loads)
            EXPECT_EQ (loaded->buffer.getNumSamples(), 100) << what;
        else
            EXPECT_EQ (loaded->loadError, SampleSource::LoadErrorType::entryUnreadable) << what;
        file.deleteFile();
    }
}

// A comment or marker chunk counting more entries than it holds is refused: the framework's reader
// would build metadata for each of them, seconds of work for a file of a few hundred bytes.
TEST (SampleLoadJob, AiffChunksCountingMoreThanTheyHoldAreRefused)
{
    // count is what the chunk says and notes is what it holds. Keeping them apart lets a row lie
    // about the count while the chunk's size stays true: for 3 and 2 the size is 2 + 2 * 8 = 18
    // bytes, with a count of 3 in front of two entries.
    const auto chunk = [] (const char* id, int count, int notes) {
        juce::MemoryOutputStream out;
        out.write (id, 4);
        out.writeIntBigEndian (2 + notes * 8);
        out.writeShortBigEndian ((short) count);
        for (int i = 0; i < notes; ++i)
        {
            out.writeIntBigEndian (0);      // time stamp, or marker id and position
            out.writeShortBigEndian (1);
            out.writeShortBigEndian (0);    // an empty text
        }
        return out.getMemoryBlock();
    };

    // The first row is the control: an honest comment chunk loads, so the refusals come from the
    // count and not from the chunk being there. The third row is off by just one.
    const struct
    {
        juce::MemoryBlock extra;
        bool loads;
    } cases[] = {
        { chunk ("COMT", 2, 2), true },
        { chunk ("COMT", 0xffff, 0), false },
        { chunk ("COMT", 3, 2), false },
        { chunk ("MARK", 0xfffe, 1), false },
    };

    ScopedTempFolder temp;
    // The cases carry no label, so failure messages name them by position, from 0.
    int row = 0;
    for (const auto& c : cases)
    {
        const auto file = temp / "notes.aif";
        const auto bytes = pcmFile (true, 16, 1, 100, c.extra);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto loaded = loadFile (file);
        EXPECT_EQ (loaded->loaded, c.loads) << "row " << row;
        if (! c.loads)
            EXPECT_EQ (loaded->loadError, SampleSource::LoadErrorType::entryUnreadable) << "row " << row;
        ++row;
    }
}
