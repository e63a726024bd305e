// The frame file of -record and -playback: one 5146-byte record of the step copy per step, written
// after the step's work; playing it replaces the window's input step by step and keeps the last
// record's held states once the file has ended; with both switches the file is only played.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/io.h"
#include "platform/window/window.h"
#include "support/console_capture.h"
#include "support/input_tables.h"

namespace frame_file_test {

namespace {

namespace fs = std::filesystem;

constexpr size_t kRecord = 5146;
constexpr int32_t kA = 65, kB = 66, kC = 67;

class FrameFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("orv_frames_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "frames.bin").string();
    }
    void TearDown() override
    {
        IO_ResetState();
        Window_ClearEvents();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static void Start(const IO_FrameFileRequest& request)
    {
        Window_ClearEvents();
        IO_ResetState();
        IO_Init(request);
    }
    static void Push(WindowEventKind kind, int32_t code, int32_t x = 0, int32_t y = 0)
    {
        WindowEvent e{kind};
        e.code = code;
        e.x = x;
        e.y = y;
        Window_PushEvent(e);
    }
    // Three steps of window input: A down with a mouse press at (30, 40) and "x" typed; held; B
    // down and A up. The tables of each step.
    std::vector<InputTables> RecordThreeSteps()
    {
        Start({true, false, path_});
        std::vector<InputTables> steps;
        Push(WindowEventKind::kKeyDown, kA);
        Push(WindowEventKind::kChar, 'x');
        Push(WindowEventKind::kMouseMove, 0, 30, 40);
        Push(WindowEventKind::kMouseDown, 1, 30, 40);
        IO_Update();
        steps.push_back(Input_TakeTables());
        IO_Update();
        steps.push_back(Input_TakeTables());
        Push(WindowEventKind::kKeyDown, kB);
        Push(WindowEventKind::kKeyUp, kA);
        IO_Update();
        steps.push_back(Input_TakeTables());
        IO_Shutdown();
        return steps;
    }
    std::string Bytes() const
    {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
    std::string path_;
};

int32_t IntAt(const std::string& bytes, size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

TEST_F(FrameFileTest, RecordingWritesTheStepCopyOnceAStep)
{
    RecordThreeSteps();
    const std::string bytes = Bytes();
    ASSERT_EQ(bytes.size(), 3 * kRecord);
    struct Field {
        size_t step, offset;
        int32_t value;  // a byte field when offset lies in a byte table
        bool isByte;
    };
    const Field fields[] = {
        {0, 0, 'x', false},       // keyboard_lastchar
        {0, 4, 'x', false},       // keyboard_string's first code point
        {0, 8, 0, false},         // and its terminator
        {0, 4104, kA, false},     // keyboard_lastkey
        {0, 4108, kA, false},     // keyboard_key
        {0, 4112 + kA, 1, true},  // held
        {0, 4624 + kA, 1, true},  // pressed
        {1, 4624 + kA, 0, true},  // pressed lasts one step
        {1, 4112 + kA, 1, true},  // held stays
        {2, 4368 + kA, 1, true},  // released
        {2, 4104, kB, false},     // last key
        {0, 4880, 1, false},      // mouse_lastbutton of device 0
        {0, 4920, 1, false},      // mouse_button
        {0, 4960, 1, true},       // button 1 held
        {0, 5060, 1, true},       // button 1 pressed
        {0, 5138, 30, false},     // window mouse x
        {0, 5142, 40, false},     // window mouse y
    };
    for (const Field& f : fields) {
        const size_t at = f.step * kRecord + f.offset;
        EXPECT_EQ(f.isByte ? static_cast<uint8_t>(bytes[at]) : IntAt(bytes, at), f.value) << "step " << f.step << " offset " << f.offset;
    }
}

TEST_F(FrameFileTest, PlayingReplacesTheWindowAndKeepsTheLastHeldStatesPastTheEnd)
{
    const std::vector<InputTables> recorded = RecordThreeSteps();
    Start({false, true, path_});
    for (size_t i = 0; i < recorded.size(); ++i) {
        // Live input is not read while the file plays.
        Push(WindowEventKind::kKeyDown, kC);
        Push(WindowEventKind::kMouseMove, 0, 300, 300);
        IO_Update();
        const InputTables played = Input_TakeTables();
        EXPECT_EQ(played.keyboard, recorded[i].keyboard) << "step " << i;
        EXPECT_EQ(played.mice, recorded[i].mice) << "step " << i;
        EXPECT_STREQ(IO_GetKeyboardString(), "x");
    }
    for (int extra = 0; extra < 2; ++extra) {
        IO_Update();
        EXPECT_TRUE(IO_KeyDown(kB));
        EXPECT_TRUE(IO_ButtonDown(1, 0));
        EXPECT_FALSE(IO_KeyboardCheckPressed(1));
        EXPECT_FALSE(IO_KeyboardCheckReleased(1));
        EXPECT_FALSE(IO_MouseCheckPressed(-1, 0));
        EXPECT_FALSE(IO_KeyDown(kC));
        EXPECT_EQ(IO_GetRawMouseX(0), 30);
        EXPECT_STREQ(IO_GetKeyboardString(), "x");
    }
}

TEST_F(FrameFileTest, WithBothSwitchesTheFileIsPlayedAndNothingRecorded)
{
    const std::vector<InputTables> recorded = RecordThreeSteps();
    const std::string before = Bytes();
    Start({true, true, path_});
    for (const InputTables& step : recorded) {
        IO_Update();
        EXPECT_EQ(Input_TakeTables().keyboard, step.keyboard);
    }
    IO_Update();
    IO_Shutdown();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(FrameFileTest, AFileThatCannotBeOpenedLeavesTheInputLive)
{
    ConsoleCapture errors(ErrorConsole);
    const std::string missing = (dir_ / "absent.bin").string();
    Start({false, true, missing});
    EXPECT_EQ(errors.text(), "Unable to open the input frame file '" + missing + "'\n");
    Push(WindowEventKind::kKeyDown, kA);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(kA));
}

}  // namespace

}  // namespace frame_file_test
