// Input recordings through the frame loop: a run's keyboard recorded with flags 4, then its ten
// mouse devices with flags 3, saved into the save area, then loaded and played in a new game: each
// played step has the recorded tables, loading restores the random generator as it was when the
// recording started, and the end of each recording reaches the game as the System event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "data/file_paths.h"
#include "data/files_state.h"
#include "input/input_recorder.h"
#include "input/io.h"
#include "script/random.h"
#include "support/console_capture.h"
#include "support/ds_map_read.h"
#include "support/frame_driver.h"
#include "support/input_tables.h"
#include "world/events/events.h"

namespace input_recording_test {

namespace {

namespace fs = std::filesystem;

constexpr int kSteps = 8;

bool SameRandom(const RandomState& a, const RandomState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class InputRecordingRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("orv_replay_" + std::to_string(getpid()));
        fs::create_directories(root_);
        const char* home = std::getenv("XDG_DATA_HOME");
        hadHome_ = home != nullptr;
        if (home) oldHome_ = home;
        setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
    }
    void TearDown() override
    {
        game_.reset();
        Files_Reset();
        Buffer_FreeAll();
        Random_Reset();
        if (hadHome_) setenv("XDG_DATA_HOME", oldHome_.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // A new game of one room whose instance logs the "type" of every System event it gets.
    FrameDriver& NewGame()
    {
        game_.reset();
        game_ = std::make_unique<FrameDriver>();
        systemEvents_.clear();
        const int32_t o = game_->AddObject("o_replay");
        RoomTemplate room;
        room.name = "r_replay";
        room.width = 640;
        room.height = 480;
        game_->Place(game_->AddRoom(room), o);
        game_->On(o, EV_OTHER, 75, [this](CInstance*) { systemEvents_.push_back(Test_MapString(g_DS.asyncLoad, "type")); });
        game_->Start();
        LoadSave_SetGame((root_ / "bundle" / "data.win").c_str(), "replay");
        return *game_;
    }
    // Runs the steps one by one; the tables after each.
    std::vector<InputTables> Steps(int n)
    {
        std::vector<InputTables> out;
        for (int i = 0; i < n; ++i) {
            game_->Run(1);
            out.push_back(Input_TakeTables());
        }
        return out;
    }

    std::unique_ptr<FrameDriver> game_;
    std::vector<std::string> systemEvents_;
    ConsoleCapture debug_{DebugConsole};

private:
    fs::path root_;
    bool hadHome_ = false;
    std::string oldHome_;
};

TEST_F(InputRecordingRun, ARecordedRunPlaysBackInANewGame)
{
    // The first game: keys and typing while the keyboard is recorded (frames 1-8), then the mouse
    // and touches of devices 2 and 9 while the ten mice are (frames 9-16).
    FrameDriver& first = NewGame();
    first.KeyDown(1, 65);
    first.Type(2, "ok");
    first.KeyDown(3, 66);
    first.KeyUp(4, 65);
    first.KeyDown(5, 65);
    first.KeyUp(5, 65);
    first.KeyUp(7, 66);
    first.MouseMove(9, 100, 120);
    first.MouseDown(10, 1, 100, 120);
    first.Wheel(11, 1);
    first.MouseUp(12, 1, 110, 130);
    first.MouseDown(12, 2, 110, 130);
    struct Touch {
        int frame;
        WindowEventKind kind;
        int32_t device, x;
    };
    for (const Touch& t : {Touch{10, WindowEventKind::kTouchDown, 2, 40}, Touch{11, WindowEventKind::kTouchMove, 2, 45},
                           Touch{13, WindowEventKind::kTouchUp, 2, 45}, Touch{14, WindowEventKind::kTouchDown, 9, 7}}) {
        WindowEvent e{t.kind};
        e.code = t.device;
        e.x = t.x;
        e.y = t.x + 1;
        first.Queue(t.frame, e);
    }
    Random_SetSeed(2024);
    Random_NextWord();
    RandomState keysRandom, miceRandom;
    Random_GetState(&keysRandom);
    ASSERT_TRUE(IO_StartRecording(IO_RECORD_KEYBOARD));
    const std::vector<InputTables> keys = Steps(kSteps);
    ASSERT_TRUE(IO_SaveRecording("keys.rec"));
    Random_NextWord();
    Random_GetState(&miceRandom);
    ASSERT_TRUE(IO_StartRecording(IO_RECORD_MOUSE | IO_RECORD_MICE));  // 3 records ten mice, as 2 does
    const std::vector<InputTables> mice = Steps(kSteps);
    ASSERT_TRUE(IO_SaveRecording("mice.rec"));
    ASSERT_NE(keys[2].keyboard, keys[0].keyboard);  // the scripted input did reach the tables
    ASSERT_NE(mice[2].mice[2], mice[0].mice[2]);
    ASSERT_NE(mice[kSteps - 1].mice[9], mice[0].mice[9]);

    // A new game plays them back, one after the other.
    NewGame();
    Random_SetSeed(1);
    IO_PlayInputRecording("keys.rec");
    RandomState loaded;
    Random_GetState(&loaded);
    EXPECT_TRUE(SameRandom(loaded, keysRandom));
    const std::vector<InputTables> keysPlayed = Steps(kSteps);
    for (int i = 0; i < kSteps; ++i) EXPECT_EQ(keysPlayed[i].keyboard, keys[i].keyboard) << "step " << i;
    EXPECT_TRUE(systemEvents_.empty());
    Steps(1);
    EXPECT_FALSE(IO_IsPlayingBack());
    EXPECT_EQ(systemEvents_, std::vector<std::string>{"ReplayPlaybackStopped"});

    IO_PlayInputRecording("mice.rec");
    Random_GetState(&loaded);
    EXPECT_TRUE(SameRandom(loaded, miceRandom));
    const std::vector<InputTables> micePlayed = Steps(kSteps);
    for (int i = 0; i < kSteps; ++i) EXPECT_EQ(micePlayed[i].mice, mice[i].mice) << "step " << i;
    Steps(1);
    EXPECT_EQ(systemEvents_, (std::vector<std::string>{"ReplayPlaybackStopped", "ReplayPlaybackStopped"}));
    EXPECT_NE(debug_.text().find("Found input playback of 8 frames \n"), std::string::npos);
}

}  // namespace

}  // namespace input_recording_test
