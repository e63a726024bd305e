// Shared support routines: folders of paths, powers of two, the text hash, the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/support.h"

namespace support_test {

// The folder ends at the last '/' or '\', and true keeps that separator: "/c" gives "/" with it
// and an empty text without. A path with no separator, or a null one, gives an empty text either
// way.
TEST(Support, FolderOfAPath)
{
    EXPECT_EQ(Filename_GetDirectory("a/b/c.txt", false), "a/b");
    EXPECT_EQ(Filename_GetDirectory("a/b/c.txt", true), "a/b/");
    EXPECT_EQ(Filename_GetDirectory("a\\b/c", false), "a\\b");
    EXPECT_EQ(Filename_GetDirectory("/c", false), "");
    EXPECT_EQ(Filename_GetDirectory("/c", true), "/");
    EXPECT_EQ(Filename_GetDirectory("c", true), "");
    EXPECT_EQ(Filename_GetDirectory(nullptr, true), "");
}

TEST(Support, NextPowerOfTwo)
{
    // Exact powers stay and others round up, as 5 to 8. 0x80000000 reads as INT32_MIN in the
    // signed result; above it no power fits in 32 bits, so the result is 0.
    const uint32_t in[] = {0, 1, 2, 5, 64, 65, 0x80000000u, 0x80000001u, 0xFFFFFFFFu};
    const int32_t want[] = {0, 1, 2, 8, 64, 128, INT32_MIN, 0, 0};
    for (size_t i = 0; i < std::size(in); ++i) EXPECT_EQ(NextPowerOfTwo(in[i]), want[i]) << in[i];
}

TEST(Support, TextHashIsMurmur3WithSeedZero)
{
    EXPECT_EQ(String_Hash(""), 0u);
    EXPECT_EQ(String_Hash("hello"), 0x248bfa47u);
    EXPECT_EQ(String_Hash("The quick brown fox jumps over the lazy dog"), 0x2e4ff723u);
}

TEST(Support, Environment)
{
    setenv("ORV_SUPPORT_TEST", "value", 1);
    // The fallback "?" turns a missing variable into a plain mismatch.
    EXPECT_EQ(Environment_GetVariable("ORV_SUPPORT_TEST").value_or("?"), "value");
    unsetenv("ORV_SUPPORT_TEST");
    EXPECT_FALSE(Environment_GetVariable("ORV_SUPPORT_TEST").has_value());
    EXPECT_FALSE(Environment_GetVariable(nullptr).has_value());
}

}  // namespace support_test
