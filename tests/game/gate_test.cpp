// The boss gate: what triggers it, the opening, the walk through with the camera pushed into the
// room behind, the second gate closing behind the player, the hand-off to the stage controller,
// and a gate that a stage controller makes closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/draw_spy.h"
#include "support/player_room.h"

namespace gate_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kD = 68;
constexpr int32_t kX = 97;
constexpr int32_t kGate = 87;  // stage 0's look
constexpr int32_t kGroundTop = 185;
constexpr int32_t kGateSound = 70;
constexpr double kFloor = 160, kOnFloor = kFloor - 1;
constexpr double kGateX = 400, kGateY = kFloor - 64;

const Code kCode(nullptr, nullptr);
bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }

int g_handoffs = 0;

// A floor across the room, the stage controller (a child of the stage parent that counts its user
// event 0 and otherwise stays still) and a gate at (400, 96), 64 pixels high down to the floor.
struct GateRoom : PlayerRoom {
    GateRoom()
    {
        g_handoffs = 0;
        const int32_t stage = AddObject("t_stage", kStage);
        On(stage, 7, 10, [](CInstance*) { ++g_handoffs; });
        for (auto [type, sub] : {std::pair{0, 0}, {3, 2}, {8, 0}, {8, 64}}) On(stage, type, sub);
        ctl = Put(stage);
        Put(57);
        Start();
        for (double x = 0; x < 640; x += 16) Create(x, kFloor, kGroundTop);
        gate = Create(kGateX, kGateY, kGate);
        kCode.with(kStage, [](Code& s) {  // both controllers: the parent's moves the camera
            s[v_min_x] = 0;
            s[v_max_x] = 100;
        });
        kCode.run(mvl_Script_cam_set_pos, 100, 0);
    }
    Code Ctl() const { return As(ctl); }
    Code::Target Gate() const { return kCode.at(gate); }
    // o_x standing at x on the floor, after a step.
    Value Hero(double x, double y = kOnFloor)
    {
        const Value me = Create(x, y, kX);
        Run(1);
        return me;
    }

    int32_t ctl = -1;
    Value gate;
};

// Walking into the gate: it takes the player over, opens in 4 steps, walks it 1 px per step to
// exactly x + 48 while the camera's left limit slides up to the gate's x + 16, at most 9 px a
// step, the right limit with it; then the second gate, of the gate's own object, closes.
TEST(BossGate, TheWalkThroughOpensWalksAndClosesBehind)
{
    GateRoom room;
    const Value me = room.Hero(350);
    const Code::Target p = kCode.at(me);
    room.KeyDown(room.Frame() + 1, kD);
    int n = 0;
    while (room.Gate()[v_step].real() == 0 && n++ < 60) room.Run(1);
    room.KeyUp(room.Frame() + 1, kD);
    ASSERT_EQ(room.Gate()[v_step].real(), 1);
    const double x0 = p[v_x].real();
    EXPECT_GE(x0, kGateX - 6);
    EXPECT_EQ(room.Gate()[v_tx].real(), x0 + 48);
    EXPECT_EQ(p[v_auto].real(), 1);
    EXPECT_EQ(p[v_image_xscale].real(), 1);
    EXPECT_TRUE(Playing(kGateSound));
    EXPECT_EQ(room.Ctl()[v_min_x].real(), 100) << "the way back is locked";
    EXPECT_EQ(room.Gate()[v_image_yscale].real(), 16);

    std::vector<double> slices;
    for (int i = 0; i < 4; ++i) room.Run(1), slices.push_back(room.Gate()[v_image_yscale].real());
    EXPECT_EQ(slices, (std::vector<double>{12, 8, 4, 0}));
    EXPECT_EQ(room.Gate()[v_step].real(), 2);
    EXPECT_EQ(p[v_anim].get().text(), std::string("walk"));

    ScriptRoom::Builtin("audio_stop_all", {});
    std::vector<double> limits;
    double expectX = x0;
    bool onePixel = true;
    while (room.Gate()[v_step].real() == 2 && limits.size() < 60) {
        room.Run(1);
        expectX += 1;
        onePixel &= p[v_x].real() == std::min(expectX, x0 + 48);
        limits.push_back(room.Ctl()[v_min_x].real());
        EXPECT_EQ(room.Ctl()[v_max_x].real(), room.Ctl()[v_min_x].real());
    }
    EXPECT_TRUE(onePixel);
    EXPECT_EQ(limits.size(), 48u);
    bool slides = true;
    for (size_t k = 0; k < limits.size(); ++k) slides &= limits[k] == std::min(100.0 + 9 * (k + 1), kGateX + 16);
    EXPECT_TRUE(slides) << limits[0] << " " << limits[35] << " " << limits[36];
    EXPECT_EQ(p[v_x].real(), x0 + 48);
    EXPECT_EQ(p[v_xspd].real(), 0);
    ASSERT_EQ(GameHarness::Count(kGate), 2);
    const Code::Target second = kCode.at(ScriptRoom::Builtin("instance_find", {kGate, 1}));
    EXPECT_EQ(second[v_x].real(), kGateX + 16);
    EXPECT_EQ(second[v_step].real(), 4);
    EXPECT_EQ(second[v_image_yscale].real(), 1);
    EXPECT_TRUE(Playing(kGateSound)) << "the second gate's close sounds again";

    room.Run(1);
    int closing = 1;
    while (second[v_step].real() == 4 && closing < 40) room.Run(1), ++closing;
    EXPECT_EQ(closing, 15);
    EXPECT_EQ(second[v_image_yscale].real(), 16);
    EXPECT_EQ(p[v_auto].real(), 0);
    EXPECT_EQ(p[v_y].real(), kOnFloor) << "on the ground it stays";
    EXPECT_EQ(g_handoffs, 1);
    room.Run(30);
    EXPECT_EQ(g_handoffs, 1) << "the hand-off is sent once";
    EXPECT_EQ(room.Gate()[v_step].real(), 3);
    EXPECT_EQ(room.Gate()[v_image_yscale].real(), 0);
}

// The trigger wants the player on the ground, at most 6 px left of the gate: one touching it in the
// air waits for its landing, one standing 7 px left never triggers; a gate made closed (step 5)
// never reacts and draws 16 slices.
TEST(BossGate, OnlyAGroundedPlayerCloseEnoughTriggersIt)
{
    {
        GateRoom room;
        const Value me = room.Hero(kGateX - 6, kOnFloor - 40);
        const Code::Target p = kCode.at(me);
        int n = 0;
        while (p[v_anim_event].real() != 2 && n++ < 60) {
            EXPECT_EQ(room.Gate()[v_step].real(), 0) << "in the air: y " << p[v_y].real();
            room.Run(1);
        }
        room.Run(1);
        EXPECT_EQ(room.Gate()[v_step].real(), 1) << "on landing";
    }
    {
        GateRoom room;
        room.Hero(kGateX - 7);
        EXPECT_TRUE(ScriptRoom::Builtin("place_meeting", {kGateX - 2, kGateY, kPlayer}, ScriptRoom::Inst(room.Gate()[v_id].i())).truthy());
        room.Run(10);
        EXPECT_EQ(room.Gate()[v_step].real(), 0);

        room.Gate()[v_step] = 5;
        kCode.at(kX)[v_x] = kGateX - 4;
        draw_spy::Install();
        room.Run(10);
        EXPECT_EQ(room.Gate()[v_step].real(), 5);
        EXPECT_EQ(draw_spy::Calls("draw_sprite", 111).size(), 16u * 10);
    }
}

// The second gate's end with a player in the air: control back, a pixel down and a fall; without
// a living player the gate holds still.
TEST(BossGate, TheClosedSecondGateDropsAnAirbornePlayerAndHoldsWithoutOne)
{
    GateRoom room;
    const Value me = PlayerRoom::Create(300, 100, room.character);
    const Code::Target p = kCode.at(me);
    p[v_hw] = 6;
    p[v_hh] = 24;
    p[v_auto] = 1;
    const Value second = PlayerRoom::Create(260, kGateY, kGate);
    kCode.invoke(kCode.at(second)[v_close]);
    EXPECT_TRUE(Playing(kGateSound));
    global(v_hp)[0] = 0;
    room.Run(5);
    EXPECT_EQ(kCode.at(second)[v_image_yscale].real(), 1) << "no living player";
    global(v_hp)[0] = 30;
    room.Run(15);
    EXPECT_EQ(kCode.at(second)[v_step].real(), 5);
    EXPECT_EQ(p[v_auto].real(), 0);
    EXPECT_EQ(p[v_y].real(), 101);
    EXPECT_EQ(p[v_anim].get().text(), std::string("fall"));
    EXPECT_EQ(g_handoffs, 1);
}

// Every stage's gate is o_plat01 with its own look.
TEST(BossGate, TheLookAlikesAreGates)
{
    GateRoom room;
    for (int32_t object : {87, 89, 63, 184, 80, 51}) {
        SCOPED_TRACE(object);
        const Code::Target g = kCode.at(PlayerRoom::Create(560, kGateY, object));
        EXPECT_EQ(g[v_step].real(), 0);
        EXPECT_EQ(g[v_image_yscale].real(), 16);
        EXPECT_EQ(g[v_depth].real(), 9);
        EXPECT_TRUE(ScriptRoom::Builtin("object_is_ancestor", {object, 16}).truthy());
    }
}

}  // namespace gate_test
