// Ogg Vorbis decoding: sounds in the data file decode as vorbisfile decodes their files, damaged
// streams end with a console line, the in-memory reader, result texts and file opening.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/ogg_decoder.h"
#include "support/audio_fixture.h"
#include "support/console_capture.h"
#include "support/ogg_fixture.h"

namespace ogg_decoder_test {

namespace fs = std::filesystem;

// Encoded on the first call and kept for the rest of the run, so the tests share one copy and must
// damage copies of its bytes, not the bytes themselves.
const OggFile& Mono()
{
    static const OggFile f = OggFixture_Encode(1, 44100, 44100);
    return f;
}
const OggFile& Stereo()
{
    // Two channels, 44100 frames, 22050 Hz: twice the playing time of the mono file for the same
    // frame count, so a mix-up of frames, samples and seconds shows.
    static const OggFile f = OggFixture_Encode(2, 44100, 22050);
    return f;
}

// Points the sound at the caller's bytes without copying them, so the vector must outlive the
// sound and whatever decodes from it. The name set here is the text the console check looks for
// when a stream does not open.
cAudio_Sound* MemorySound(cAudio_Sound& s, const std::vector<uint8_t>& bytes)
{
    s.fileName = "damaged";
    s.compressedData = bytes.data();
    s.compressedSize = static_cast<uint32_t>(bytes.size());
    return &s;
}

class OggDecoderTest : public AudioTest {};

TEST_F(OggDecoderTest, DataFileSoundsDecodeAsVorbisfileDecodesTheirFiles)
{
    struct Case {
        const OggFile* file;
        int32_t format, rate, bytes, channels;
    };
    // Expected bytes are frames x channels x 2 for 16-bit samples: 44100 x 1 x 2 = 88200 and 44100
    // x 2 x 2 = 176400.
    const Case cases[] = {{&Mono(), AL_FORMAT_MONO16, 44100, 88200, 1}, {&Stereo(), AL_FORMAT_STEREO16, 22050, 176400, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file->path);
        gamedata::SoundRecord decompress, compressed;
        decompress.name = "onload";
        decompress.kind = SOUND_KIND_DECOMPRESS;
        compressed.name = "played";
        compressed.kind = SOUND_KIND_COMPRESSED;
        compressed.audioIndex = 0;
        LoadRecords({decompress, compressed}, {c.file->bytes});

        const cAudio_Sound* s = g_Audio.assets[0].get();
        ASSERT_GT(s->alBuffer, 0);
        const ALBuffer* b = g_Audio.context->FindBuffer(static_cast<uint32_t>(s->alBuffer));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->format, c.format);
        EXPECT_EQ(b->frequency, c.rate);
        ASSERT_EQ(b->size, static_cast<uint32_t>(c.bytes));
        const std::vector<uint8_t> expected = OggFixture_Reference(c.file->path);
        // Equal sizes are asserted first, so the comparison below stays inside both blocks.
        ASSERT_EQ(expected.size(), b->size);
        EXPECT_EQ(std::memcmp(b->data, expected.data(), b->size), 0);

        cAudio_Sound* played = g_Audio.assets[1].get();
        Ogg_QuerySoundInfo(played);
        // Length is in seconds, 44100 / 44100 = 1 for mono and 44100 / 22050 = 2 for stereo, while
        // the sample total counts frames and stays 44100 for both.
        EXPECT_FLOAT_EQ(played->length, 44100.0f / static_cast<float>(c.rate));
        EXPECT_EQ(played->sampleRate, c.rate);
        EXPECT_EQ(played->channels, c.channels);
        EXPECT_EQ(played->totalSamples, 44100);
        StartAudio();
    }
}

TEST_F(OggDecoderTest, DamagedStreamsDecodeWhatTheyCanAndSaySo)
{
    const std::vector<uint8_t>& whole = Stereo().bytes;
    const std::vector<uint8_t> reference = OggFixture_Reference(Stereo().path);
    const size_t n = whole.size();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens;
        bool cut;  // only the end is missing: what decodes is the sound's own start
    };
    std::vector<uint8_t> scrambled = whole, overwritten = whole, zeroed = whole;
    // The XOR with a non-zero value changes each byte it touches: every seventh one from two
    // thirds of the file on, leaving the headers and the start intact.
    for (size_t i = n * 2 / 3; i < n; i += 7) scrambled[i] ^= 0x5a;
    std::memset(overwritten.data() + n / 2, 0xff, n / 8);
    // The count is written as n minus the start because integer division rounds down: with n = 10
    // the start is 7 and 3 bytes remain, where n / 4 would give 2.
    std::memset(zeroed.data() + n * 3 / 4, 0, n - n * 3 / 4);
    // The overwritten middle opens but is not marked as cut: intact data follows the damage, so
    // its output need not be a prefix of the reference.
    const Case cases[] = {
        {"twenty bytes", {whole.begin(), whole.begin() + 20}, false, false},
        {"headers cut", {whole.begin(), whole.begin() + 3000}, false, false},
        {"half", {whole.begin(), whole.begin() + static_cast<long>(n / 2)}, true, true},
        {"last byte gone", {whole.begin(), whole.end() - 1}, true, true},
        {"scrambled tail", scrambled, true, true},
        {"overwritten middle", overwritten, true, false},
        {"zeroed tail", zeroed, true, true},
        {"not ogg", std::vector<uint8_t>(5000, 'x'), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps one stream's messages from satisfying the next one's
        // checks.
        ConsoleCapture console(OutputConsole);
        cAudio_Sound s;
        OggPcm pcm;
        EXPECT_EQ(Ogg_DecodeAll(MemorySound(s, c.bytes), &pcm), c.opens);
        if (!c.opens) {
            EXPECT_NE(console.text().find("damaged"), std::string::npos) << console.text();
            EXPECT_EQ(DecompressOgg(&s), 0);
            continue;
        }
        ASSERT_LE(pcm.bytes, reference.size());
        // An expected count of zero means the length is unknown and has its own message; the size
        // test below could not catch it, since no byte count is less than 0. Otherwise a stereo
        // 16-bit frame takes 4 bytes, so fewer than expectedFrames x 4 bytes must be reported.
        if (pcm.expectedFrames == 0) {
            EXPECT_NE(console.text().find("does not tell its length"), std::string::npos) << console.text();
        } else if (pcm.bytes < pcm.expectedFrames * 4) {
            EXPECT_NE(console.text().find("Ogg unexpected decompressed size"), std::string::npos) << console.text();
        }
        if (c.cut) {
            // Comparing zero bytes would succeed, so some output is required first.
            EXPECT_GT(pcm.bytes, 0u) << console.text();
            EXPECT_EQ(std::memcmp(pcm.data.get(), reference.data(), pcm.bytes), 0);
        }
    }
    // A cut stream still plays the start it has.
    cAudio_Sound s;
    // Named rather than passed as a temporary, because the sound only keeps a pointer into it.
    const std::vector<uint8_t> half(whole.begin(), whole.begin() + static_cast<long>(n / 2));
    const int buffer = DecompressOgg(MemorySound(s, half));
    ASSERT_GT(buffer, 0);
    const ALBuffer* b = g_Audio.context->FindBuffer(static_cast<uint32_t>(buffer));
    EXPECT_GT(b->size, 0u);
    EXPECT_LT(b->size, reference.size());
    EXPECT_EQ(std::memcmp(b->data, reference.data(), b->size), 0);
}

TEST(OggMemoryReader, ReadsSeeksAndTellsWithinTheBytes)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    cAudio_Sound s;
    OggDecoder d(MemorySound(s, bytes));
    struct Seek {
        int64_t offset;
        int whence;
        int result;
        long position;
    };
    // The rows run in order, each from the position the last one left. From 4, three on is 7. A
    // target past the end fails and leaves the position at the end (2 + 9 = 11 gives 10), one
    // before the start fails and leaves it alone (2 - 5 stays at 2), and the end itself is a valid
    // target.
    const Seek seeks[] = {
        {4, SEEK_SET, 0, 4}, {3, SEEK_CUR, 0, 7},   {0, SEEK_END, 0, 10},  {-2, SEEK_END, 0, 8}, {11, SEEK_SET, -1, 10},
        {2, SEEK_SET, 0, 2}, {-5, SEEK_CUR, -1, 2}, {9, SEEK_CUR, -1, 10}, {1, 7, -1, 10},       {10, SEEK_SET, 0, 10},
    };
    for (const Seek& k : seeks) {
        SCOPED_TRACE(k.offset);
        EXPECT_EQ(OggMemory_Seek(&d, k.offset, k.whence), k.result);
        EXPECT_EQ(OggMemory_Tell(&d), k.position);
    }
    uint8_t out[16] = {};
    // The last seek left the position at the end, where a read gives nothing.
    EXPECT_EQ(OggMemory_Read(out, 1, 4, &d), 0u);
    OggMemory_Seek(&d, 7, SEEK_SET);
    // Asks for 2 x 8 = 16 bytes with only 3 left after offset 7. The result counts bytes, not
    // whole two-byte items, which would give 1.
    EXPECT_EQ(OggMemory_Read(out, 2, 8, &d), 3u);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(OggMemory_Tell(&d), 10);
}

TEST(OggErrorText, NamesTheDecoderCodes)
{
    const std::pair<int, const char*> cases[] = {
        {-138, "Bitstream is not seekable."},
        {-133, "Invalid Vorbis bitstream header."},
        {-132, "Bitstream/page/packet is not Vorbis data."},
        {-128, "A read from media returned an error."},
        {-1, "The call returned a 'false' status."},
        {-2, "Unknown return/error code."},
        {0, "Unknown return/error code."},
    };
    for (const auto& [code, text] : cases) EXPECT_STREQ(Ogg_ErrorText(code), text) << code;
    // Finding the text at position 0 makes this a prefix check; the rest of the message is left
    // open.
    EXPECT_EQ(std::string(Ogg_ErrorText(-3)).rfind("There was an interruption in the data", 0), 0u);
}

TEST(OggOpenFile, ReportsToTheWorkerAndOpensRealFiles)
{
    // Text already present shows that a failure appends to the worker's string instead of
    // replacing it.
    std::string errors = "earlier\n";
    OggDecoder d;
    EXPECT_FALSE(Ogg_OpenFile("/nonexistent/none.ogg", d, &errors));
    EXPECT_EQ(errors, "earlier\nCould not open Ogg file /nonexistent/none.ogg\n");
    EXPECT_EQ(d.opened, OGG_CLOSED);

    const fs::path notOgg = fs::temp_directory_path() / ("orv_not_ogg_" + std::to_string(getpid()));
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the file is opened below.
    std::ofstream(notOgg, std::ios::binary) << std::string(300, 'z');
    errors.clear();
    EXPECT_FALSE(Ogg_OpenFile(notOgg.c_str(), d, &errors));
    EXPECT_EQ(errors.rfind("ov_open returned -", 0), 0u) << errors;
    fs::remove(notOgg);

    // The decoder that failed twice above is reused here, so a failed opening must leave it fit
    // for another.
    ASSERT_TRUE(Ogg_OpenFile(Mono().path.c_str(), d, nullptr));
    EXPECT_EQ(d.opened, OGG_OPENED);
    EXPECT_EQ(ov_pcm_total(&d.file, -1), 44100);
    d.Close();
    EXPECT_EQ(d.opened, OGG_CLOSED);
}

}  // namespace ogg_decoder_test
