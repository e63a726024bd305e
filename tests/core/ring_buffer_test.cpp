// The byte ring: one byte kept free, wrap-around, tiny rings and a producer-consumer stream.
#include "core/ring_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace ring_buffer_test {

// Checks a byte ring whose Write and Read move as many bytes as they can and return that number,
// so a caller has to loop on a short count. A ring of size 8 holds 7 bytes. Most tests fill and
// drain it on one thread; the last streams data between two threads.
TEST(RingBuffer, KeepsOneByteFree)
{
    RingBuffer ring(8);
    const uint8_t in[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(ring.Write(in, 10), 7u);
    EXPECT_EQ(ring.Available(), 7u);
    EXPECT_EQ(ring.Write(in, 1), 0u);

    uint8_t out[10] = {};
    EXPECT_EQ(ring.Read(out, 10), 7u);
    EXPECT_EQ(std::memcmp(out, in, 7), 0);
    EXPECT_EQ(ring.Available(), 0u);
}

TEST(RingBuffer, ReadingEmptyMovesNothing)
{
    RingBuffer ring(8);
    // The filler shows that an empty read leaves the output buffer untouched.
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(ring.Read(out, 4), 0u);
    for (uint8_t b : out) EXPECT_EQ(b, 0xAA);

    // Also after the ring went round once.
    const uint8_t in[5] = {1, 2, 3, 4, 5};
    ring.Write(in, 5);
    ring.Read(out, 4);
    // One byte is left, so this read gets 1 of the 4 asked for. Both positions are then 5, and the
    // ring is empty away from its start.
    ring.Read(out, 4);
    out[0] = 0xAA;
    EXPECT_EQ(ring.Read(out, 4), 0u);
    EXPECT_EQ(out[0], 0xAA);
}

TEST(RingBuffer, WrapsAroundTheEndInBothDirections)
{
    RingBuffer ring(8);
    uint8_t out[8] = {};
    const uint8_t first[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(ring.Write(first, 6), 6u);
    ASSERT_EQ(ring.Read(out, 5), 5u);  // read position 5, one byte (6) left

    const uint8_t second[6] = {7, 8, 9, 10, 11, 12};
    ASSERT_EQ(ring.Write(second, 6), 6u);  // positions 6, 7, then 0..3
    // The byte left over and the 6 new ones make 7, the most this ring holds.
    EXPECT_EQ(ring.Available(), 7u);
    ASSERT_EQ(ring.Read(out, 8), 7u);  // crosses the end again
    const uint8_t want[7] = {6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(std::memcmp(out, want, 7), 0);
}

TEST(RingBuffer, TinyRingsHoldNothing)
{
    for (uint64_t size : {0u, 1u}) {
        SCOPED_TRACE(size);
        RingBuffer ring(size);
        uint8_t b = 1;
        EXPECT_EQ(ring.Write(&b, 1), 0u);
        EXPECT_EQ(ring.Available(), 0u);
        EXPECT_EQ(ring.Read(&b, 1), 0u);
    }
}

TEST(RingBuffer, StreamsInOrderFromProducerToConsumer)
{
    constexpr size_t kTotal = 1 << 16;
    // 61, 23 and 17 are primes, so chunk edges meet the ring's end at shifting places.
    RingBuffer ring(61);
    std::thread producer([&] {
        uint8_t chunk[23];
        size_t sent = 0;
        while (sent < kTotal) {
            const size_t n = std::min(sizeof chunk, kTotal - sent);
            // The value depends only on the position in the stream, so the consumer can compute it
            // again. A slip by one lap of 61 bytes would show, since 61 * 7 is not a multiple of
            // 256.
            for (size_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>((sent + i) * 7);
            size_t done = 0;
            while (done < n) {
                done += ring.Write(chunk + done, n - done);
                // A short write means the ring was full, so the consumer gets a chance to drain
                // it.
                if (done < n) std::this_thread::yield();
            }
            sent += n;
        }
    });

    size_t received = 0;
    bool inOrder = true;
    uint8_t chunk[17];
    while (received < kTotal) {
        const size_t n = ring.Read(chunk, sizeof chunk);
        for (size_t i = 0; i < n; ++i) inOrder &= chunk[i] == static_cast<uint8_t>((received + i) * 7);
        received += n;
        if (n == 0) std::this_thread::yield();
    }
    // Joined before the last checks, so the producer has finished when the ring is found empty.
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.Available(), 0u);
}
}  // namespace ring_buffer_test
