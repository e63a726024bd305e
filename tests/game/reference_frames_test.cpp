// Three frames of the game drawn offscreen and compared with the pictures stored in
// tests/game/route/frames/: the title's menu, the stage 0 boss fight with its health bar, and the
// ending. When the placeholder art or the drawing changes on purpose, write them again with
//   ORV_WRITE_REFERENCE=1 ./build/test/test_game --source=reference_frames_test.cpp
// and look at the new pictures before committing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/link/entries.h"
#include "gfx/image_decode.h"
#include "imagecodec/image_writers.h"
#include "support/stage_room.h"

namespace reference_frames_test {

using namespace game;
using stage_room::StageRoom;

constexpr int32_t kView = 47, kAudio = 57, kInput = 120, kGame = 150, kTitle = 147, kX = 97, kEnemy = 24;
constexpr int32_t kTitleRoom = 2, kEndRoom = 16;
constexpr int32_t kEnter = 13, kD = 68;
// A channel may differ this much from the stored picture (rounding of the software rasteriser).
constexpr int kTolerance = 6;

const std::filesystem::path kFolder = std::filesystem::path(ORV_ROUTE_DIR) / "frames";

// The frame as RGBA bytes, or the stored picture's.
std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> out;
    out.reserve(words.size() * 4);
    for (uint32_t w : words)
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(w >> shift));
    return out;
}

// Compares the frame with the stored picture, or stores it when asked to.
void ExpectLikeReference(const FrameDriver& driver, const char* name, int32_t width, int32_t height)
{
    const std::vector<uint8_t> frame = Bytes(driver.FramePixels());
    ASSERT_EQ(frame.size(), size_t(width) * size_t(height) * 4) << name;
    const std::filesystem::path file = kFolder / (std::string(name) + ".png");
    if (std::getenv("ORV_WRITE_REFERENCE")) {
        const std::vector<uint8_t> png = imagecodec::EncodePngRgba(width, height, frame);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        return;
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
    const PixelBlock stored = Image_Decode(png.data(), png.size(), false);
    ASSERT_TRUE(stored) << file << " is missing or unreadable";
    ASSERT_EQ(stored.width, width) << name;
    ASSERT_EQ(stored.height, height) << name;
    int worst = 0, far = 0, first = -1;
    for (size_t i = 0; i < frame.size(); ++i) {
        const int d = std::abs(int(frame[i]) - int(stored.pixels[i]));
        worst = std::max(worst, d);
        if (d > kTolerance && far++ == 0) first = static_cast<int>(i / 4);
    }
    EXPECT_EQ(far, 0) << name << ": " << far << " channels differ by more than " << kTolerance << " (worst " << worst
                      << "), the first at (" << first % width << ", " << first / width << ")";
}

template <typename Done>
int RunUntil(FrameDriver& driver, Done done, int limit)
{
    int n = 0;
    while (!done() && n < limit) driver.Run(1), ++n;
    return n;
}

// From the logo: the title's intro, Enter at the prompt, and the main menu forty steps later.
TEST(ReferenceFrames, TheTitleMenu)
{
    GameHarness h(GRDeviceBackend::kOffscreen);
    h.StartGame();
    auto title = [] { return GameHarness::First(kTitle); };
    auto step = [&] { return title() ? GameHarness::Var(title(), "step").real() : -1; };
    ASSERT_LT(RunUntil(h, [&] { return step() == 1; }, 900), 900) << "the prompt";
    h.KeyDown(h.Frame() + 1, kEnter);
    h.KeyUp(h.Frame() + 2, kEnter);
    ASSERT_LT(RunUntil(h, [&] { return step() == 3; }, 100), 100) << "the menu";
    h.Run(2);  // the menu's first frame drawn
    EXPECT_EQ(GameHarness::CurrentRoom(), kTitleRoom);
    ExpectLikeReference(h, "title_menu", 960, 720);
}

// Stage 0 from its last checkpoint: the character walks through the boss gate and the frame is
// taken with the boss's bar full and the fight begun.
TEST(ReferenceFrames, TheStage0BossFightWithItsBar)
{
    StageRoom room(0, 7, {}, true, GRDeviceBackend::kOffscreen);
    // The corridor's crawlers are gone, as in the route's clean run to the gate.
    Code(nullptr, nullptr).with(kEnemy, [](Code& e) { e.call(fn_instance_destroy); });
    const Code c = StageRoom::Ctl();
    ASSERT_LT(room.RunUntil([] { return GameHarness::Count(kX) > 0; }, 300), 300);
    room.KeyDown(room.Frame() + 1, kD);
    ASSERT_LT(room.RunUntil([&] { return c[v_step].real() == 8; }, 900), 900) << "through the gate";
    room.KeyUp(room.Frame() + 1, kD);
    ASSERT_LT(room.RunUntil([&] { return c[v_step].real() == 10; }, 400), 400) << "warning and bar";
    room.Run(20);
    ExpectLikeReference(room, "stage0_boss", 960, 720);
}

// The ending, its first frames drawn.
TEST(ReferenceFrames, TheEnding)
{
    ScriptRoom room(GRDeviceBackend::kOffscreen);
    for (int32_t controller : {kView, kInput, kGame, kAudio}) room.Put(controller);
    room.Begin();
    ScriptRoom::Builtin("room_goto", {kEndRoom});
    room.Run(3);
    ASSERT_EQ(GameHarness::CurrentRoom(), kEndRoom);
    ExpectLikeReference(room, "ending", 960, 720);
}

}  // namespace reference_frames_test
