// The ending screen of room 16: the ending music replaces the track playing, the picture and its
// four lines, and a screen that stays whatever is pressed.
#include <gtest/gtest.h>

#include <string>

#include "game/link/entries.h"
#include "support/draw_spy.h"
#include "support/script_room.h"

namespace end_test {

using namespace game;

constexpr int32_t kView = 47, kAudio = 57, kInput = 120, kGame = 150, kEnd = 161;
constexpr int32_t kEndRoom = 16;
constexpr double kEndingMusic = 69;
constexpr int32_t kEnter = 13, kJump = 75, kAttack = 74, kRight = 68;

double Track()
{
    // The controller is looked up again on each call, so the reading after the room change comes
    // from the instance that exists then.
    CInstance* audio = GameHarness::First(kAudio);
    return Code(audio, audio)[v_PrimaryTrack][4].real();
}

TEST(End, TheEndingPlaysItsMusicDrawsItsLinesAndStays)
{
    ScriptRoom room;
    for (int32_t controller : {kView, kInput, kGame, kAudio}) room.Put(controller);
    room.Begin();
    CInstance* audio = GameHarness::First(kAudio);
    // Sound 55 is started first so that there is a track to replace; without it the later check
    // that 55 is silent would prove nothing.
    Code(audio, audio).invoke(Code(audio, audio)[v_bgm_play], 55);
    // Set to 1 here so that the 0 read after the room change must come from the change itself.
    global(v_play) = 1;
    draw_spy::Install();
    ScriptRoom::Builtin("room_goto", {kEndRoom});
    room.Run(1);
    ASSERT_EQ(GameHarness::CurrentRoom(), kEndRoom);
    EXPECT_EQ(GameHarness::Global("play").real(), 0);
    EXPECT_EQ(Track(), kEndingMusic);
    EXPECT_TRUE(ScriptRoom::Builtin("audio_is_playing", {kEndingMusic}).truthy());
    EXPECT_FALSE(ScriptRoom::Builtin("audio_is_playing", {55}).truthy());

    room.Run(1);  // the room's first frame drawn
    EXPECT_EQ(draw_spy::Calls("draw_self").size(), 1u) << "its picture";
    struct Line {
        const char* text;
        // Colours carry blue in the high byte: 255 is red, 65280 green, 16776960 (0xFFFF00) cyan
        // and 65535 yellow. An halign of 1 centres the text on x 160, the middle of a 320 px view.
        double x, y, halign, colour, scale;
    } lines[] = {
        {"THE END", 112, 24, 0, 255, 3},
        {"感谢你的游玩！下个游戏再见！", 160, 168, 1, 65280, 1},
        {"ORVANDEL BY THE ORVANDEL TEAM", 160, 192, 1, 16776960, 1},
        {"video.example.com/@orvandel", 160, 216, 1, 65535, 1},
    };
    const std::vector<draw_spy::Call> texts = draw_spy::Texts();
    // Stops the test on a wrong count, since the loop below indexes lines by the position in
    // texts.
    ASSERT_EQ(texts.size(), std::size(lines));
    for (size_t i = 0; i < texts.size(); ++i) {
        const Line& l = lines[i];
        SCOPED_TRACE(l.text);
        // draw_text_transformed_color(x, y, text, xscale, yscale, angle, c1, c2, c3, c4, alpha)
        EXPECT_EQ(texts[i].text, l.text);
        EXPECT_EQ(texts[i].args[0], l.x);
        EXPECT_EQ(texts[i].args[1], l.y);
        EXPECT_EQ(texts[i].halign, l.halign);
        // The text keeps its slot at index 2, so the scales are 3 and 4, the angle 5 and the first
        // corner's colour 6.
        EXPECT_EQ(texts[i].args[3], l.scale);
        EXPECT_EQ(texts[i].args[4], l.scale);
        EXPECT_EQ(texts[i].args[6], l.colour);
    }

    // Keys do nothing; the room stays.
    for (int32_t key : {kEnter, kJump, kAttack, kRight}) {
        // No frame runs inside this loop, so all four keys go down together on the next frame and
        // come up two frames later, during the 120-step run below.
        room.KeyDown(room.Frame() + 1, key);
        room.KeyUp(room.Frame() + 3, key);
    }
    room.Run(120);
    EXPECT_EQ(GameHarness::CurrentRoom(), kEndRoom);
    EXPECT_EQ(GameHarness::Count(kEnd), 1);
    EXPECT_EQ(Track(), kEndingMusic);
}

}  // namespace end_test
