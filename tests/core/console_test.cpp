// Consoles: the error stream's pieces, the global consoles and their log files.
#include "core/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/console_capture.h"

namespace console_test {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ErrStreamConsole, CollectsPiecesAndReturnsWhereEachStarts)
{
    TErrStreamConsole c;
    EXPECT_STREQ(c.Text(), "");
    EXPECT_EQ(c.Capacity(), 102400u);
    char* a = c.Output("%s\n", "a");
    char* b = c.Output("%s\n", "b");
    EXPECT_STREQ(c.Text(), "a\nb\n");
    EXPECT_EQ(a, c.Text());
    EXPECT_EQ(b, c.Text() + 2);
    EXPECT_STREQ(b, "b\n");
}

TEST(ErrStreamConsole, GrowsOnlyWhenThePieceAndTwoBytesReachTheCapacity)
{
    struct Case {
        uint32_t slack;  // capacity - (collected + piece)
        bool grows;
    };
    for (const Case& k : {Case{2, true}, Case{3, false}}) {
        TErrStreamConsole c;
        const std::string filler(1000, 'x');
        while (c.Length() + 1000 + 4000 < c.Capacity()) c.Output("%s", filler.c_str());
        const uint32_t cap = c.Capacity();
        const uint32_t n = cap - c.Length() - k.slack;
        const std::string piece(n, 'p');
        c.Output("%s", piece.c_str());
        EXPECT_EQ(c.Capacity(), k.grows ? cap + n + 1024 : cap) << "slack " << k.slack;
        EXPECT_EQ(c.Length(), std::string(c.Text()).size());
        EXPECT_EQ(std::string(c.Text()).substr(c.Length() - n), piece);
    }
}

TEST(ErrStreamConsole, CutsAPieceTo16383CharactersAndReachesPastTheFirstBlock)
{
    TErrStreamConsole c;
    const std::string big(20000, 'z');
    for (int i = 0; i < 8; ++i) c.Output("%s", big.c_str());
    EXPECT_EQ(c.Length(), 8u * 16383u);
    EXPECT_GT(c.Capacity(), 102400u);
    EXPECT_EQ(std::string(c.Text()), std::string(8 * 16383, 'z'));
}

class GlobalConsoles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One pair of files per process: CTest runs the tests of this fixture in parallel.
        const std::string tag = std::to_string(::getpid());
        out_ = ::testing::TempDir() + "console_test_output_" + tag + ".txt";
        debug_ = ::testing::TempDir() + "console_test_debug_" + tag + ".txt";
        std::remove(out_.c_str());
        std::remove(debug_.c_str());
    }
    void TearDown() override
    {
        Console_SetOutputFile(nullptr);
        Console_SetDebugOutputFile(nullptr);
        std::remove(out_.c_str());
        std::remove(debug_.c_str());
    }
    std::string out_, debug_;
};

TEST_F(GlobalConsoles, DebugConsoleIsSilentUntilDebugOutputIsNamed)
{
    ::testing::internal::CaptureStdout();
    DebugConsole->Output("hidden %d\n", 1);
    Debug_ConsoleOutput("hidden %d\n", 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    Console_SetDebugOutputFile(debug_.c_str());
    ::testing::internal::CaptureStdout();
    DebugConsole->Output("shown %d\n", 3);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "shown 3\n");
    EXPECT_EQ(ReadFile(debug_), "shown 3\n");

    Console_SetDebugOutputFile(nullptr);
    ::testing::internal::CaptureStdout();
    DebugConsole->Output("hidden again\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(GlobalConsoles, EachConsoleWritesItsStreamAndTheLogFileOfItsKind)
{
    Console_SetOutputFile(out_.c_str());
    Console_SetDebugOutputFile(debug_.c_str());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ReleaseConsole->Output("release\n");
    ErrorConsole->Output("error\n");
    DebugConsole->Output("debug\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "release\ndebug\n");
    EXPECT_EQ(ReadFile(out_), "release\n");
    EXPECT_EQ(ReadFile(debug_), "error\ndebug\n");
}

TEST_F(GlobalConsoles, LongLinesAreCut)
{
    Console_SetOutputFile(out_.c_str());
    Console_SetDebugOutputFile(debug_.c_str());
    const std::string line(5000, 'q');
    ::testing::internal::CaptureStdout();
    ReleaseConsole->Output("%s", line.c_str());
    Debug_ConsoleOutput("%s", line.c_str());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile(out_), std::string(4095, 'q'));
    EXPECT_EQ(ReadFile(debug_), std::string(1023, 'q'));
}

TEST(ConsoleCaptureScope, TakesTheGlobalsPlaceAndGivesItBack)
{
    tagIConsole* before = ErrorConsole;
    {
        ConsoleCapture capture(ErrorConsole);
        ErrorConsole->Output("%s=%d\n", "x", 4);
        EXPECT_EQ(capture.text(), "x=4\n");
    }
    EXPECT_EQ(ErrorConsole, before);
}

}  // namespace console_test
