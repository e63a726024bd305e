// The whole game recorded and replayed: a scripted run from the first room with its keyboard
// recorded, then the recording played in a new game, must end in the same room with the same
// random generator and the same globals.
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

constexpr int kFrames = 300;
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
        // A player's first seconds: presses and holds of the keys the game reads.
        const int32_t keys[] = {13, 87, 83, 65, 68, 74, 75, 76, 32};
        int frame = 2;
        for (int32_t key : keys) {
            h.KeyDown(frame, key);
            h.KeyUp(frame + 3 + key % 5, key);
            frame += 17;
        }
        h.StartGame();
        EXPECT_EQ(h.Run(kFrames), kFrames);
        recorded = Capture();
        ASSERT_TRUE(IO_SaveRecording(kRecording));
        std::ifstream in(h.SaveArea() / kRecording, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(bytes.empty());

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

}  // namespace replay_test
