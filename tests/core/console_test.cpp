// Consoles: the error stream's pieces, the global consoles and their log files.
#include "core/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/debug_log.h"
#include "support/console_capture.h"

namespace console_test {

// Reads in binary mode so that line ends are compared as written; a file that does not exist gives
// an empty string. Tests call this while the file is still set as a log, so a line must have
// reached it by the time Output returns.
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
    // The first piece starts at the beginning of the text. This pointer comparison works because
    // nothing has made the buffer grow, which may move it.
    EXPECT_EQ(a, c.Text());
    // "a\n" is two characters, so the second piece starts at 2, on the terminator of the first.
    EXPECT_EQ(b, c.Text() + 2);
    EXPECT_STREQ(b, "b\n");
}

TEST(ErrStreamConsole, GrowsOnlyWhenThePieceAndTwoBytesReachTheCapacity)
{
    // The buffer grows when collected + piece + 2 reaches the capacity. Slack 2 meets it exactly
    // and grows; slack 3 falls one short and does not.
    struct Case {
        uint32_t slack;  // capacity - (collected + piece)
        bool grows;
    };
    for (const Case& k : {Case{2, true}, Case{3, false}}) {
        TErrStreamConsole c;
        const std::string filler(1000, 'x');
        while (c.Length() + 1000 + 4000 < c.Capacity()) c.Output("%s", filler.c_str());
        const uint32_t cap = c.Capacity();
        // The filler stops at 98000 of 102400, which leaves 4400, so the piece is 4398 or 4397
        // characters long and stays well below the length at which a piece is cut.
        const uint32_t n = cap - c.Length() - k.slack;
        const std::string piece(n, 'p');
        c.Output("%s", piece.c_str());
        // Growth adds the piece and 1024 more to the old capacity: for slack 2 that is 102400 +
        // 4398 + 1024 = 107822.
        EXPECT_EQ(c.Capacity(), k.grows ? cap + n + 1024 : cap) << "slack " << k.slack;
        EXPECT_EQ(c.Length(), std::string(c.Text()).size());
        // Also proves that the piece arrives complete when the buffer had to grow for it.
        EXPECT_EQ(std::string(c.Text()).substr(c.Length() - n), piece);
    }
}

TEST(ErrStreamConsole, CutsAPieceTo16383CharactersAndReachesPastTheFirstBlock)
{
    TErrStreamConsole c;
    const std::string big(20000, 'z');
    for (int i = 0; i < 8; ++i) c.Output("%s", big.c_str());
    // 8 * 16383 is 131064, which is past the first 102400, so the pieces also have to survive a
    // growth.
    EXPECT_EQ(c.Length(), 8u * 16383u);
    EXPECT_GT(c.Capacity(), 102400u);
    // Comparing through Text() shows that no terminator is left between the pieces.
    EXPECT_EQ(std::string(c.Text()), std::string(8 * 16383, 'z'));
}

// Gives each test two log file names with no file behind them yet. The consoles' log settings are
// global, so a test switches on what it needs and TearDown switches both off.
class GlobalConsoles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One pair of files per process: CTest runs the tests of this fixture in parallel.
        const std::string tag = std::to_string(::getpid());
        out_ = ::testing::TempDir() + "console_test_output_" + tag + ".txt";
        debug_ = ::testing::TempDir() + "console_test_debug_" + tag + ".txt";
        // Process numbers are reused, so a file left by an earlier run could carry the same name.
        std::remove(out_.c_str());
        std::remove(debug_.c_str());
    }
    void TearDown() override
    {
        // Both names are taken back before the files are removed, so that no console still has a
        // deleted file as its log.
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
    // The plain function follows the same switch as the console object.
    Debug_ConsoleOutput("hidden %d\n", 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    Console_SetDebugOutputFile(debug_.c_str());
    ::testing::internal::CaptureStdout();
    DebugConsole->Output("shown %d\n", 3);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "shown 3\n");
    EXPECT_EQ(ReadFile(debug_), "shown 3\n");

    // Taking the file name away silences the stream as well, not just the file.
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
    OutputConsole->Output("output\n");
    // Only the error console writes to stderr; the other three share stdout, in call order.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "release\ndebug\noutput\n");
    EXPECT_EQ(ReadFile(out_), "release\n");
    // The error line goes to the debug file although its stream differs, and only the release line
    // goes to the output file.
    EXPECT_EQ(ReadFile(debug_), "error\ndebug\noutput\n");
}

TEST_F(GlobalConsoles, OutputConsoleSpeaksWithoutDebugOutput)
{
    ::testing::internal::CaptureStdout();
    // No debug file is named in this test, so this line must not depend on that switch, while the
    // debug console's line below does.
    OutputConsole->Output("###game_end###%d\n", 3);
    DebugConsole->Output("start-up trace\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "###game_end###3\n");
}

TEST_F(GlobalConsoles, LongLinesAreCutForTheFilesButNotForTheStream)
{
    Console_SetOutputFile(out_.c_str());
    Console_SetDebugOutputFile(debug_.c_str());
    const std::string line(5000, 'q');
    ::testing::internal::CaptureStdout();
    ReleaseConsole->Output("%s", line.c_str());
    Debug_ConsoleOutput("%s", line.c_str());
    // The release line reaches the stream with all 5000 characters, but Debug_ConsoleOutput cuts
    // its line to 1023 for the stream as well.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), line + std::string(1023, 'q'));
    EXPECT_EQ(ReadFile(out_), std::string(4095, 'q'));
    EXPECT_EQ(ReadFile(debug_), std::string(1023, 'q'));
}

// The extended protocol folds line-end pairs on the stream (the file keeps them) and cuts the
// stream's line too; forwarding copies each cut line into the debugger's console text, which drops
// a text that would take it past 32,766 characters; the debugger output copy goes to stderr.
TEST_F(GlobalConsoles, ExtendedProtocolForwardingAndTheDebuggerOutputCopy)
{
    // Undoes the global switches however the test is left; the fixture's TearDown knows only about
    // the two files.
    struct Reset {
        ~Reset()
        {
            DebugLog_Reset();
            Console_SetDebuggerOutput(false);
        }
    } reset;
    Console_SetOutputFile(out_.c_str());
    Debug_SetExtendedProtocol(true);
    Debug_SetConsoleForwarding(true);
    Console_SetDebuggerOutput(true);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ReleaseConsole->Output("a\r\nb\n\rc\r\rd\n");
    ReleaseConsole->Output("%s", std::string(5000, 'x').c_str());
    // Both "\r\n" and "\n\r" become one "\n", while "\r\r" is no pair and stays. The long line is
    // cut to 4095 here, though the same console passes 5000 characters when the protocol is off.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "a\nb\nc\r\rd\n" + std::string(4095, 'x'));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "a\r\nb\n\rc\r\rd\n" + std::string(4095, 'x'));
    EXPECT_EQ(ReadFile(out_), "a\r\nb\n\rc\r\rd\n" + std::string(4095, 'x'));
    // Taking the text also empties it, so the limit below is counted from zero.
    EXPECT_EQ(Debug_TakeConsoleText(), "a\r\nb\n\rc\r\rd\n" + std::string(4095, 'x'));

    Debug_SetExtendedProtocol(false);
    Console_SetDebuggerOutput(false);
    // Below the 4095 cut, so each piece is forwarded at its full length.
    const std::string piece(4000, 'y');
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 9; ++i) ReleaseConsole->Output("%s", piece.c_str());  // the ninth does not fit
    ReleaseConsole->Output("%s", std::string(766, 'z').c_str());              // exactly 32,766
    ReleaseConsole->Output("!");
    ::testing::internal::GetCapturedStdout();
    // Eight pieces make 32000. The ninth would make 36000 and is dropped whole, not shortened; 766
    // more reach 32766 exactly, and after that even one character is refused.
    EXPECT_EQ(Debug_TakeConsoleText(), std::string(8 * 4000, 'y') + std::string(766, 'z'));
}

// The debugger's event log keeps 4096 lines of at most 511 characters; the 4097th is dropped and
// flags the overflow until the log is taken.
TEST(DebugEventLog, HoldsItsLimitCutsLinesAndFlagsOverflowUntilTaken)
{
    // The log is global, so lines from other tests would shift the indices and the count below.
    DebugLog_Reset();
    // The text is passed as an argument and contains a format sequence of its own, which must be
    // stored as it stands and not be formatted again.
    Debug_LogEvent(DEBUG_EVENT_DIALOG, "%s", "50%d done");
    Debug_LogEvent(DEBUG_EVENT_FLOW, "Room switch from %s to %s", "a", "b");
    Debug_LogEvent(DEBUG_EVENT_GRAPHICS, "%s", std::string(600, 'g').c_str());
    for (int i = 3; i < kDebugEventLogMax; ++i) Debug_LogEvent(DEBUG_EVENT_FLOW, "line %d", i);
    EXPECT_FALSE(Debug_EventLogOverflowed());
    Debug_LogEvent(DEBUG_EVENT_FLOW, "dropped");
    EXPECT_TRUE(Debug_EventLogOverflowed());
    EXPECT_EQ(Debug_EventLogCount(), 4096);

    bool overflowed = false;
    // Hands over the lines and the overflow flag together and clears both.
    const std::vector<DebugEventLine> lines = Debug_TakeEventLog(&overflowed);
    EXPECT_TRUE(overflowed);
    EXPECT_FALSE(Debug_EventLogOverflowed());
    ASSERT_EQ(lines.size(), 4096u);
    EXPECT_EQ(lines[0].kind, DEBUG_EVENT_DIALOG);
    EXPECT_EQ(lines[0].text, "50%d done");
    EXPECT_EQ(lines[1].text, "Room switch from a to b");
    EXPECT_EQ(lines[2].text, std::string(511, 'g'));
    EXPECT_EQ(lines.back().text, "line 4095");
    EXPECT_EQ(Debug_EventLogCount(), 0);
    // After being taken, the full log accepts lines again.
    Debug_LogEvent(DEBUG_EVENT_FLOW, "kept");
    EXPECT_EQ(Debug_EventLogCount(), 1);
    DebugLog_Reset();
}

TEST(ConsoleCaptureScope, TakesTheGlobalsPlaceAndGivesItBack)
{
    tagIConsole* before = ErrorConsole;
    {
        // Puts itself in the global pointer for the length of the block; its destructor puts the
        // previous console back.
        ConsoleCapture capture(ErrorConsole);
        ErrorConsole->Output("%s=%d\n", "x", 4);
        EXPECT_EQ(capture.text(), "x=4\n");
    }
    EXPECT_EQ(ErrorConsole, before);
}

}  // namespace console_test
