// The stage controller base: the arrival of the active member at the checkpoint, the camera (dead
// zone, smoothed vertical follow, limits, quake), the checkpoint method, the HUD and the fade.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/link/entries.h"
#include "script/error_report.h"
#include "support/draw_spy.h"
#include "support/script_room.h"

namespace stage_base_test {

using game::Code;
using game::Value;
using namespace game;

constexpr int32_t kGame = 150, kInput = 120, kStage = 138, kPlayer = 172;
constexpr double kStartSound = 62;

// A stage room with the game controller and a bare stage controller (its arrival alarm off unless
// asked for), and, when asked, a body of the player's family that stands where the test puts it.
struct StageRoom : ScriptRoom {
    StageRoom(int32_t width, int32_t height, bool withPlayer, bool arrival = false) : ScriptRoom(GRDeviceBackend::kNull, width, height)
    {
        const int32_t body = AddObject("t_body", kPlayer);
        for (auto [type, sub] : {std::pair{0, 0}, {3, 0}, {3, 1}, {12, 0}}) On(body, type, sub);
        Put(kGame);
        Put(kInput);
        stage = Put(kStage);
        if (withPlayer) player = Put(body, 0, 0);
        Begin();
        Error_ResetState();
        if (!arrival) Stage()[v_alarm][0] = -1;
    }
    ~StageRoom() { EXPECT_FALSE(Error_Occurred()) << Error_GetLastText(); }

    Code Stage() const { return As(stage); }
    static void SetCam(double x, double y) { Code(nullptr, nullptr).run(mvl_Script_cam_set_pos, x, y); }
    static double CamX() { return Code(nullptr, nullptr).run(mvl_Script_cam_x).real(); }
    static double CamY() { return Code(nullptr, nullptr).run(mvl_Script_cam_y).real(); }
    void PlaceBody(double x, double y) const
    {
        const Code p = As(player);
        p[v_x] = x, p[v_y] = y;
    }

    int32_t stage = -1, player = -1;
};

TEST(StageBase, CreateSetsTheStageUpAndTheActiveMemberArrivesAfter70Steps)
{
    StageRoom room(960, 720, false, true);
    const Code c = room.Stage();
    EXPECT_EQ(c[v_step].real(), -1);
    EXPECT_EQ(c[v_max_x].real(), 640);
    EXPECT_EQ(c[v_max_y].real(), 480);
    EXPECT_EQ(c[v_cmin_y].real(), 104);
    EXPECT_EQ(c[v_alpha].real(), 0);
    EXPECT_TRUE(ScriptRoom::Builtin("audio_is_playing", {kStartSound}).truthy());
    global(v_born_step) = 3;
    global(v_role) = Value::Array({0, 2});
    global(v_ri) = 1;
    c[v_born_x] = 200, c[v_born_y] = 300;
    room.Run(69);
    EXPECT_EQ(c[v_step].real(), -1);
    EXPECT_EQ(GameHarness::Count(142), 0);
    room.Run(1);
    EXPECT_EQ(c[v_step].real(), 3);
    ASSERT_EQ(GameHarness::Count(197), 1) << "the entrance actor of character 2";
    const Code actor(GameHarness::First(197), GameHarness::First(197));
    EXPECT_EQ(actor[v_ystart].real(), 300);
    EXPECT_EQ(actor[v_x].real(), 200);

    // A checkpoint is the stage's state; a restart of the room sets play to 0 again.
    c[v_step] = 5;
    c.invoke(c[v_set_born]);
    EXPECT_EQ(GameHarness::Global("born_step").real(), 5);
    global(v_play) = 1;
    ScriptRoom::Builtin("room_restart", {});
    room.Run(1);
    EXPECT_EQ(GameHarness::Global("play").real(), 0);
}

// One end step of the camera from a start position with the player at a place, in a 960 x 720
// room whose limits are the whole room.
TEST(StageBase, TheCameraFollowsThePlayerOutOfTheDeadZoneWithinTheLimits)
{
    struct Case {
        const char* what;
        double camX, camY, px, py, wantX, wantY;
    };
    const Case cases[] = {
        {"right of the dead zone: 192 px left of the player", 100, 100, 350, 228, 158, 100},
        {"left of the dead zone: 128 px left of the player", 300, 100, 350, 228, 222, 100},
        {"inside the dead zone: no move", 100, 100, 260, 228, 100, 100},
        {"dead zone edges are inside", 100, 100, 292, 252, 100, 100},
        {"left limit", 10, 100, 100, 228, 0, 100},
        {"right limit", 600, 100, 950, 228, 640, 100},
        {"below the dead zone: a fifth of the way, on quarter pixels", 100, 100, 260, 302, 260 - 160, 110},
        {"above the dead zone: a fifth of the way", 100, 300, 260, 303, 100, 279.75},
        {"within 2 px the follow lands", 100, 100, 260, 253.5, 100, 101.5},
        {"vertical limit", 100, 470, 260, 900, 100, 480},
    };
    StageRoom room(960, 720, true);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        StageRoom::SetCam(k.camX, k.camY);
        room.PlaceBody(k.px, k.py);
        room.Run(1);
        EXPECT_DOUBLE_EQ(StageRoom::CamX(), k.wantX);
        EXPECT_DOUBLE_EQ(StageRoom::CamY(), k.wantY);
    }
}

// The vertical follow keeps easing until it lands exactly; without a living player the camera is
// only held inside the limits.
TEST(StageBase, TheVerticalFollowLandsAndWithoutAPlayerOnlyTheLimitsHold)
{
    StageRoom room(960, 720, true);
    StageRoom::SetCam(100, 100);
    room.PlaceBody(260, 402);  // the camera's goal is y 250
    std::vector<double> ys;
    for (int i = 0; i < 30 && (ys.empty() || ys.back() != 250); ++i) {
        room.Run(1);
        ys.push_back(StageRoom::CamY());
    }
    ASSERT_EQ(ys.back(), 250);
    EXPECT_LT(ys.size(), 30u);
    for (size_t i = 0; i < ys.size(); ++i) {
        EXPECT_EQ(std::fmod(ys[i] * 4, 1.0), 0) << ys[i];
        if (i > 0) { EXPECT_GT(ys[i], ys[i - 1]); }
    }
    EXPECT_GT(250 - ys[ys.size() - 2], 0);
    EXPECT_LE(250 - ys[ys.size() - 2], 2.5) << "the last ease step before landing is small";

    global(v_hp)[0] = 0;
    StageRoom::SetCam(-50, 900);
    room.PlaceBody(900, 100);
    room.Run(1);
    EXPECT_EQ(StageRoom::CamX(), 0);
    EXPECT_EQ(StageRoom::CamY(), 480);
    room.Run(1);
    EXPECT_EQ(StageRoom::CamX(), 0) << "the player is ignored while the active member is dead";
}

// A 320 x 240 room pins the camera at (0, 0); a quake shakes it at most 2 px past the limits until
// alarm 11 puts it back where it was.
TEST(StageBase, AQuakeShakesTheCameraUntilItsAlarm)
{
    StageRoom room(320, 240, true);
    room.PlaceBody(160, 128);
    room.Run(1);
    EXPECT_EQ(StageRoom::CamX(), 0);
    EXPECT_EQ(StageRoom::CamY(), 0);
    const Code c = room.Stage();
    c.invoke(c[v_set_quake], 30);
    EXPECT_EQ(c[v_quake].real(), 1);
    double most = 0;
    bool moved = false;
    for (int i = 0; i < 29; ++i) {
        room.Run(1);
        most = std::max({most, std::abs(StageRoom::CamX()), std::abs(StageRoom::CamY())});
        moved = moved || StageRoom::CamX() != 0 || StageRoom::CamY() != 0;
        EXPECT_EQ(c[v_vx].real(), 0);
        EXPECT_NEAR(StageRoom::CamX(), c[v_qx].real(), 1e-4);
    }
    EXPECT_TRUE(moved);
    EXPECT_LE(most, 2);
    room.Run(1);
    EXPECT_EQ(c[v_quake].real(), 0);
    EXPECT_EQ(c[v_qx].real(), 0);
    EXPECT_EQ(c[v_qy].real(), 0);
    EXPECT_EQ(StageRoom::CamX(), 0);
    EXPECT_EQ(StageRoom::CamY(), 0);

    // No duration: it shakes until quake is cleared.
    c.invoke(c[v_set_quake]);
    room.Run(40);
    EXPECT_EQ(c[v_quake].real(), 1);
    EXPECT_LT(c[v_alarm][11].real(), 0);
}

// The HUD's ticks and gauge, the blinking sign before the arrival and the fade, as drawn.
TEST(StageBase, TheHudDrawsTheGaugesOfBothMembers)
{
    StageRoom room(960, 720, false);
    StageRoom::SetCam(100, 50);
    const Code c = room.Stage();
    global(v_hp) = Value::Array({0, 12});
    global(v_rp) = Value::Array({5, 12});
    global(v_at) = 0;
    draw_spy::Install();
    room.Run(1);
    const double ox = 104, oy = 54;
    // Each row of points is one rectangle of them (flat_rows_test: the same pixels).
    EXPECT_TRUE(draw_spy::Calls("draw_sprite", 186).empty());
    EXPECT_TRUE(draw_spy::Calls("draw_sprite", 32).empty());
    EXPECT_EQ(draw_spy::Calls("draw_sprite_stretched", 186), (std::vector<std::vector<double>>{{186, 1, ox + 24, oy + 4, 15, 6}}))
        << "no health, five recoverable points";
    EXPECT_EQ(draw_spy::Calls("draw_sprite_stretched", 32), (std::vector<std::vector<double>>{{32, 0, ox + 19, oy + 17, 24, 5}}))
        << "the resting member's twelve points, none recoverable";
    ASSERT_EQ(draw_spy::Calls("draw_sprite_part", 154).size(), 1u);
    EXPECT_EQ(draw_spy::Calls("draw_sprite_part", 154)[0][5], 0) << "gauge 0: a part of no height";
    EXPECT_TRUE(draw_spy::Calls("draw_sprite", 154).empty());
    EXPECT_TRUE(draw_spy::Calls("draw_rectangle_color").empty()) << "alpha 0: no fade";

    struct Gauge {
        double at;
        const char* call;
        std::vector<double> args;
    };
    for (const Gauge& g : {Gauge{18, "draw_sprite", {154, 1, ox + 3, oy + 6}},
                           Gauge{5, "draw_sprite_part", {154, 0, 0, 13, 8, 5, ox + 3, oy + 19}}}) {
        global(v_at) = g.at;
        draw_spy::g_calls.clear();
        room.Run(1);
        ASSERT_EQ(draw_spy::Calls(g.call, 154).size(), 1u) << g.at;
        EXPECT_EQ(draw_spy::Calls(g.call, 154)[0], g.args);
    }

    // The sign blinks 10 steps on, 10 off, while the stage waits for the arrival.
    std::vector<int> shown;
    for (int i = 0; i < 40; ++i) {
        draw_spy::g_calls.clear();
        room.Run(1);
        const bool on = !draw_spy::Calls("draw_sprite", 255).empty();
        const bool want = std::fmod(GameHarness::Global("time").real(), 20) < 10;
        EXPECT_EQ(on, want) << GameHarness::Global("time").real();
        if (on) { EXPECT_EQ(draw_spy::Calls("draw_sprite", 255)[0], (std::vector<double>{255, 0, 260, 114})); }
    }
    c[v_step] = 0;
    draw_spy::g_calls.clear();
    room.Run(20);
    EXPECT_TRUE(draw_spy::Calls("draw_sprite", 255).empty());

    for (auto [alpha, fades] : {std::pair{-0.5, false}, {0.0, false}, {0.4, true}}) {
        c[v_alpha] = alpha;
        draw_spy::g_calls.clear();
        room.Run(1);
        EXPECT_EQ(draw_spy::Calls("draw_rectangle_color").size(), fades ? 1u : 0u) << alpha;
    }
}

}  // namespace stage_base_test
