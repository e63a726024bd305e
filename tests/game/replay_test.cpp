// The whole game recorded and replayed: a scripted run from the first room with its keyboard
// recorded, then the recording played in a new game, must end in the same room with the same
// random generator and the same globals, and the same game played without it must not.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/variable_names.h"
#include "input/input_recorder.h"
#include "input/io.h"
#include "script/random.h"
#include "support/game_harness.h"

namespace replay_test {

namespace {

constexpr int kFrames = 450;
constexpr int32_t kEnter = 13;
// The title's prompt and its main menu's first entry, "start", answered at these frames (the logo
// lasts 200).
constexpr int kPrompt = 310, kStart = 370;
constexpr int32_t kTitleRoom = 2, kSelectRoom = 4;
constexpr const char* kRecording = "route.rec";

// What a run leaves behind at its last frame.
struct Outcome {
    int32_t room = -1;
    RandomState random{};
    std::vector<std::string> globals;  // every global variable of the game's names, as text
};

Outcome Capture()
{
    Outcome o;
    o.room = GameHarness::CurrentRoom();
    Random_GetState(&o.random);
    for (int32_t slot = 0; slot < Code_Variable_GlobalCount(); ++slot) {
        const char* name = Code_Variable_GlobalName(slot);
        if (!name) continue;
        const game::Value v = GameHarness::Global(name);
        o.globals.push_back(std::string(name) + "=" + (v.isString() ? v.text() : std::to_string(v.isNumber() ? v.real() : -1e300)));
    }
    return o;
}

}  // namespace

TEST(GameReplay, ARecordedRunPlaysBackToTheSameState)
{
    Outcome recorded;
    std::string bytes;
    {
        GameHarness h;
        ASSERT_TRUE(IO_StartRecording(IO_RECORD_KEYBOARD));
        // A player's first seconds: keys in the logo, which reads none, then at the title the
        // prompt answered and "start" chosen from the main menu, which leads to the stage select.
        for (int32_t key : {87, 74, 32}) {
            h.KeyDown(20 + key, key);
            h.KeyUp(25 + key, key);
        }
        for (int frame : {kPrompt, kStart}) {
            h.KeyDown(frame, kEnter);
            h.KeyUp(frame + 2, kEnter);
        }
        h.StartGame();
        EXPECT_EQ(h.Run(kFrames), kFrames);
        recorded = Capture();
        ASSERT_TRUE(IO_SaveRecording(kRecording));
        std::ifstream in(h.SaveArea() / kRecording, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(recorded.room, kSelectRoom);

    // Played back, the run ends where the recorded one did.
    {
        GameHarness h;
        std::filesystem::create_directories(h.SaveArea());
        std::ofstream(h.SaveArea() / kRecording, std::ios::binary) << bytes;
        Random_SetSeed(99);  // whatever the generator held, the recording's state wins
        ASSERT_TRUE(IO_LoadInputPlayback(kRecording));
        ASSERT_TRUE(IO_StartPlayback());
        h.StartGame();
        EXPECT_EQ(h.Run(kFrames), kFrames);
        const Outcome replayed = Capture();
        EXPECT_EQ(replayed.room, recorded.room);
        EXPECT_EQ(std::memcmp(&replayed.random, &recorded.random, sizeof(RandomState)), 0);
        EXPECT_EQ(replayed.globals, recorded.globals);
    }

    // Without the recording the same game stays at the title: what the recording holds decides.
    GameHarness h;
    h.StartGame();
    EXPECT_EQ(h.Run(kFrames), kFrames);
    const Outcome unplayed = Capture();
    EXPECT_EQ(unplayed.room, kTitleRoom);
    EXPECT_NE(unplayed.globals, recorded.globals);
}

}  // namespace replay_test
