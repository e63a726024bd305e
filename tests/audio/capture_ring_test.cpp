// The capture ring reads whole 16-bit samples only.
#include "audio/capture_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/ring_buffer.h"

namespace capture_ring_test {

TEST(AudioCapture, ReadsWholeSamplesOnly)
{
    RingBuffer ring(64);
    const int16_t samples[3] = {100, -200, 300};
    ring.Write(samples, 5);  // two whole samples and one byte of the third
    EXPECT_EQ(AudioCapture_AvailableSamples(ring), 2);

    int16_t out[4] = {};
    EXPECT_EQ(AudioCapture_ReadSamples(ring, out, 4), 4u);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], -200);
    EXPECT_EQ(ring.Available(), 1u);  // the odd byte waits for the rest of its sample

    ring.Write(reinterpret_cast<const uint8_t*>(samples) + 5, 1);
    EXPECT_EQ(AudioCapture_ReadSamples(ring, out, 1), 2u);
    EXPECT_EQ(out[0], 300);
    EXPECT_EQ(AudioCapture_ReadSamples(ring, out, 0), 0u);
}

// Packets past one conversion's limits: a large packet goes in pieces of at most 8192 bytes, a piece
// that would give more than 2048 samples gives none, and a full ring drops what does not fit.
TEST(AudioCapture, LargePacketsGoInPiecesAndAFullRingDropsTheRest)
{
    struct Case {
        const char* what;
        AudioCaptureFormat format;
        uint32_t frames;
        uint64_t ringBytes;
        int samples;
    };
    const Case cases[] = {
        {"5000 float frames at 16000 Hz", {16000, 1, 32, AudioCaptureSample::kFloat}, 5000, 64000, 5000},
        {"2048 float frames at 8000 Hz: too many samples", {8000, 1, 32, AudioCaptureSample::kFloat}, 2048, 64000, 0},
        {"1000 float frames at 8000 Hz: two samples a frame", {8000, 1, 32, AudioCaptureSample::kFloat}, 1000, 64000, 2000},
        {"6000 16-bit frames", {16000, 1, 16, AudioCaptureSample::kInteger}, 6000, 64000, 6000},
        {"80 16-bit frames into 101 bytes", {16000, 1, 16, AudioCaptureSample::kInteger}, 80, 101, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> packet(static_cast<size_t>(c.frames) * c.format.FrameBytes());
        RingBuffer ring(c.ringBytes);
        AudioCapture_WritePacket(ring, c.format, packet.data(), c.frames, false);
        EXPECT_EQ(AudioCapture_AvailableSamples(ring), c.samples);
        EXPECT_EQ(ring.Available() % 2, 0u);
    }
}

}  // namespace capture_ring_test
