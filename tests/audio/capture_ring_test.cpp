// The capture ring reads whole 16-bit samples only.
#include "audio/capture_ring.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace capture_ring_test
