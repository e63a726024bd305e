// o_end: the ending screen. It starts the ending music (which plays once), draws its picture and its
// lines, and stays until the game is closed: it has no timer and reads no input.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kAudio = 57;
constexpr double kEndingMusic = 69;
constexpr double kMiddle = 160;
constexpr double kRed = 255, kGreen = 65280, kCyan = 16776960, kYellow = 65535;
constexpr double kLeft = 0, kCentre = 1;
constexpr double kTitleScale = 3;

const Text kTheEnd{"THE END"};
const Text kThanks{"感谢你的游玩！下个游戏再见！"};
const Text kCredit{"ORVANDEL BY THE ORVANDEL TEAM"};
const Text kMakerPage{"video.example.com/@orvandel"};

}  // namespace

void mvl_Object_o_end_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    global(v_play) = 0;
    c.invoke(c.at(kAudio)[v_bgm_play], kEndingMusic);
    c[v_w2] = kMiddle;
}

void mvl_Object_o_end_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_draw_self);
    c.run(mvl_Script_show_en_text, 112, 24, kTheEnd, kLeft, kRed, kTitleScale, kTitleScale);
    const Value w2 = c[v_w2];
    c.run(mvl_Script_show_zh_text, w2, 168, kThanks, kCentre, kGreen);
    c.run(mvl_Script_show_en_text, w2, 192, kCredit, kCentre, kCyan);
    c.run(mvl_Script_show_en_text, w2, 216, kMakerPage, kCentre, kYellow);
}
