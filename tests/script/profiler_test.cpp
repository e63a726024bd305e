// The frame profiler: the entry tree and its merged report rows, the debugger's status block, the
// per-frame records and the report file of "-profiledump".
#include "script/profiler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/console_capture.h"

namespace profiler_test {

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t i)
{
    uint32_t v;
    std::memcpy(&v, b.data() + 4 * i, 4);
    return v;
}

class ProfilerTest : public ::testing::Test {
protected:
    void TearDown() override { Profiler::Shutdown(); }
    // One frame: the step, with the markers `body` pushes inside it.
    template <class Fn>
    void Frame(Fn body)
    {
        Profiler::BeginFrame();
        Profiler::BeginStep();
        body();
        Profiler::EndStep();
        Profiler::EndFrame();
    }
    ConsoleCapture output{OutputConsole};
};

TEST_F(ProfilerTest, OneKeyUnderTwoParentsIsTwoEntriesAndOneRow)
{
    Profiler::Start("", 0, true);
    Profiler::SetEnabled(true);
    for (int f = 0; f < 2; ++f) {
        Frame([] {
            Profiler::Push(PROFILE_CATEGORY_RUNNER, PROFILE_HANDLE_STEP);
            Profiler::Push(PROFILE_CATEGORY_BUILTIN, 7);
            Profiler::Pop();
            Profiler::Pop();
            Profiler::Push(PROFILE_CATEGORY_RUNNER, PROFILE_HANDLE_ALARM);
            Profiler::Push(PROFILE_CATEGORY_BUILTIN, 7);
            Profiler::Pop();
            Profiler::Pop();
        });
    }
    // root, DoAStep, HandleStep, built-in 7, HandleAlarm, built-in 7 again.
    const std::vector<ProfilerEntry>& e = Profiler::Entries();
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[3].key, e[5].key);
    EXPECT_EQ(e[3].calls, 2u);
    EXPECT_EQ(e[5].calls, 2u);
    EXPECT_EQ(e[1].firstChild, 2);
    EXPECT_EQ(e[2].nextSibling, 4);
    EXPECT_EQ(e[4].firstChild, 5);
    EXPECT_EQ(Profiler::FrameCount(), 2);
    EXPECT_EQ(Profiler::StackDepth(), 0);

    // One row per key: four rows, the built-in's with 4 calls over 2 frames; DoAStep holds
    // everything and comes first.
    std::istringstream rows(Profiler::ReportText());
    std::vector<std::string> lines;
    for (std::string line; std::getline(rows, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("[DoAStep]", 0), 0u);
    int builtinRows = 0;
    for (const std::string& line : lines) {
        if (line.rfind("<?>", 0) != 0 && line.find("[") != 0) ADD_FAILURE() << line;
        if (line.rfind("<?>", 0) == 0) {
            ++builtinRows;
            EXPECT_NE(line.find(" 2.000"), std::string::npos) << line;  // calls per frame
        }
    }
    EXPECT_EQ(builtinRows, 1);
}

TEST_F(ProfilerTest, StatusBlockIsOneZeroWithoutAMeasuredFrameAndStartsOverAfterIt)
{
    Profiler::Start("", 0, false);  // no file, basic protocol: frames are recorded
    std::vector<uint8_t> out;
    Profiler::WriteToDebugger(out);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0));

    Profiler::SetEnabled(true);
    Frame([] {
        Profiler::Push(PROFILE_CATEGORY_CODE, 12);
        Profiler::Pop();
    });
    out.clear();
    Profiler::WriteToDebugger(out);
    // count, three float totals, n = 3 entries of five words, then 1 and the frame's record:
    // frame time, step time, entry count, and per entry key, time, links.
    ASSERT_EQ(out.size(), 4u * (1 + 3 + 1 + 15 + 1 + 3 + 9));
    EXPECT_EQ(Word(out, 0), 1u);
    EXPECT_EQ(Word(out, 4), 3u);
    EXPECT_EQ(Word(out, 5 + 5), 21u + 600000u);  // DoAStep as id + category x 100000
    EXPECT_EQ(Word(out, 5 + 10), 12u + 100000u);
    EXPECT_EQ(Word(out, 5 + 11), 1u);  // its calls
    EXPECT_EQ(Word(out, 20), 1u);      // records follow
    EXPECT_EQ(Word(out, 23), 3u);      // the record's entry count
    EXPECT_EQ(Word(out, 24 + 3 * 2), 12u + 100000u);
    EXPECT_EQ(Word(out, 24 + 3 * 2 + 2), 0xFFFFFFFFu) << "no sibling, no child";

    out.clear();
    Profiler::WriteToDebugger(out);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0)) << "drained by the last request";
    EXPECT_EQ(Profiler::Entries().size(), 1u);
}

TEST_F(ProfilerTest, ReportWithAZeroIntervalIsWrittenOnlyAtShutdown)
{
    const std::string file = ::testing::TempDir() + "profile_" + std::to_string(::getpid()) + ".txt";
    std::remove(file.c_str());
    Profiler::SetReportTitle("/games/data.win", "Win32");
    Profiler::Start(file.c_str(), 0, false);
    EXPECT_TRUE(Profiler::Enabled());
    for (int f = 0; f < 3; ++f) {
        Frame([] {
            Profiler::Push(PROFILE_CATEGORY_RUNNER, PROFILE_HANDLE_OTHER);
            Profiler::Pop();
        });
    }
    EXPECT_FALSE(std::ifstream(file).good());
    Profiler::DumpIfDue();
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(file.c_str());
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "/games/data.win (Win32)");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Frame Count:" + std::string(19, ' ') + "3");
    EXPECT_EQ(lines[3].rfind("Frame total ms:", 0), 0u);
    EXPECT_EQ(lines[4].rfind("Average frame time(ms):", 0), 0u);
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7].rfind("CALL", 0), 0u);
    EXPECT_NE(lines[7].find("MS/FRAME"), std::string::npos);
    EXPECT_EQ(lines[8].rfind("[DoAStep]", 0), 0u);
    EXPECT_EQ(lines[9].rfind("[HandleOther]", 0), 0u);
    EXPECT_NE(lines[9].find(" 1.000"), std::string::npos) << lines[9];
    EXPECT_EQ(output.text(), "Dumping profile data to " + file + "\n");
}

TEST_F(ProfilerTest, ScopesPushOnlyWhileActive)
{
    Profiler::Start("", 0, true);
    Profiler::BeginFrame();  // not enabled: inactive
    {
        ProfilerScope scope(PROFILE_HANDLE_MOUSE);
        EXPECT_EQ(Profiler::StackDepth(), 0);
    }
    Profiler::SetEnabled(true);
    Profiler::BeginFrame();
    {
        ProfilerScope scope(PROFILE_HANDLE_MOUSE);
        EXPECT_EQ(Profiler::StackDepth(), 1);
    }
    EXPECT_EQ(Profiler::StackDepth(), 0);
    Profiler::SetPaused(true);
    EXPECT_FALSE(Profiler_Active());
    Profiler::EndFrame();
    EXPECT_EQ(Profiler::FrameCount(), 0);
}

}  // namespace

}  // namespace profiler_test
