// o_stage: the parent of the stage controllers. It brings the active member's character in at the
// checkpoint 70 steps after the room starts, keeps the game camera on the player inside the
// stage's camera limits (a dead zone, a smoothed vertical follow, the quake's shake), records
// checkpoints, and draws the team's HUD and the stage's black fade. The children add the stage's
// checkpoint table, section script, boss entrance and clear.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/draw_rows.h"
#include "game/scripts/main.h"
#include "game/scripts/maths.h"

using namespace game;

namespace {

constexpr double kPlayer = 172;
constexpr double kStartSound = 62;
constexpr double kArrivalSteps = 70;
// The dead zone inside the view: the camera follows once the player leaves it.
constexpr double kDeadLeft = 128;
constexpr double kDeadRight = 192;
constexpr double kDeadTop = 104;
constexpr double kDeadBottom = 152;
// The vertical follow: a fifth of the way per step, landing once within 2 pixels.
constexpr double kFollowSnap = 2;
constexpr double kFollowRate = 0.2;
// How far the quake shakes the camera either way.
constexpr double kShake = 2;
// The change gauge's sprite, 8 x 18, full at 18.
constexpr double kGaugeSprite = 154;
constexpr double kGaugeWidth = 8;
constexpr double kGaugeFull = 18;

// A quake of `duration` steps (none, or 0 or less: until `quake` is cleared); the camera's place
// without the shake is kept in (vx, vy).
RValue& mvl_Script_set_quake_mvl_Object_o_stage_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_set_quake_mvl_Object_o_stage_Create_0");
    c[v_quake] = 1;
    c[v_vx] = CameraX(c);
    c[v_vy] = CameraY(c);
    if (c.arg(0) > 0) c[v_alarm][11] = c.arg(0);
    return c.ret();
}

// A checkpoint: a restart of the room brings the player back at this state of the stage.
RValue& mvl_Script_set_born_mvl_Object_o_stage_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_set_born_mvl_Object_o_stage_Create_0");
    global(v_born_step) = c[v_step];
    return c.ret();
}

}  // namespace

void mvl_Object_o_stage_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    global(v_play) = 0;
    c[v_step] = -1;
    c[v_alpha] = 0;
    c[v_quake] = 0;
    c[v_min_x] = 0;
    c[v_min_y] = 0;
    c[v_max_x] = global(v_room_width) - kViewWidth;
    c[v_max_y] = global(v_room_height) - kViewHeight;
    c[v_cmin_x] = kDeadLeft;
    c[v_cmax_x] = kDeadRight;
    c[v_cmin_y] = kDeadTop;
    c[v_cmax_y] = kDeadBottom;
    c[v_clear] = 0;
    c[v_alarm][0] = kArrivalSteps;
    c[v_role_born] = Value::Array({142, 188, 197, 15});
    c[v_role_come] = Value::Array({154, 117, 124, 2});
    c.run(mvl_Script_play_sound, kStartSound, 3);
    c[v_set_quake] = c.method(mvl_Script_set_quake_mvl_Object_o_stage_Create_0);
    c[v_set_born] = c.method(mvl_Script_set_born_mvl_Object_o_stage_Create_0);
}

// The entrance actor of the active member's character at the spawn point; the section script
// resumes at the checkpoint.
void mvl_Object_o_stage_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_create, c[v_born_x], c[v_born_y], c[v_role_born][global(v_role)[global(v_ri)]]);
    c[v_step] = global(v_born_step);
}

// The end of a quake: the camera back at its place without the shake.
void mvl_Object_o_stage_Alarm_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_quake] = 0;
    c.run(mvl_Script_cam_set_pos, c[v_vx], c[v_vy]);
}

// The camera, after every Step of the frame: the player kept inside the dead zone (at once
// horizontally, smoothed vertically), the shake added during a quake, then the limits, which move
// with the shake so that it shows on a limit too.
void mvl_Object_o_stage_Step_2(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    // Nothing before the shake runs game code: `quake` is read once.
    const bool quake = static_cast<bool>(c[v_quake]);
    if (quake) SetCameraPlace(c, c[v_vx], c[v_vy]);
    const Value camera = GameCamera();
    Value cx = CameraX(c, camera);
    Value cy = CameraY(c, camera);
    if (HasPlayer(c)) {
        // Each edge of the dead zone is read once: nothing between its reads writes it.
        const Code::Target p = c.at(kPlayer);
        const Value px = p[v_x], py = p[v_y];
        const Value maxX = c[v_cmax_x];
        if (px > cx + maxX) {
            cx = px - maxX;
        } else {
            const Value minX = c[v_cmin_x];
            if (px < cx + minX) cx = px - minX;
        }
        const Value maxY = c[v_cmax_y];
        if (py > cy + maxY) {
            cy = ViewLerp(c, cy, py - maxY, kFollowSnap, kFollowRate);
        } else {
            const Value minY = c[v_cmin_y];
            if (py < cy + minY) cy = ViewLerp(c, cy, py - minY, kFollowSnap, kFollowRate);
        }
    }
    // The shake is kept in (qx, qy) and used from here as written.
    Value qx = 0, qy = 0;
    c[v_qx] = qx;
    c[v_qy] = qy;
    if (quake) {
        c[v_vx] = cx;
        c[v_vy] = cy;
        qx = c.call(fn_random_range, -kShake, kShake);
        c[v_qx] = qx;
        qy = c.call(fn_random_range, -kShake, kShake);
        c[v_qy] = qy;
        cx = cx + qx;
        cy = cy + qy;
    }
    cx = Clamp(c, cx, c[v_min_x] + qx, c[v_max_x] + qx);
    cy = Clamp(c, cy, c[v_min_y] + qy, c[v_max_y] + qy);
    SetCameraPlace(c, cx, cy);
}

// The HUD in the camera's top-left corner: the frame, both portraits, the active member's health
// (recoverable part after it) and energy, the resting member's health, and the change gauge; until
// the character arrives, a blinking sign at the top of the view. The health points are flat
// colours, 3 x 6 and 2 x 5 pixels side by side: each row of them is one rectangle.
void mvl_Object_o_stage_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    // Drawing moves no camera: its place is read once. A camera's place is always a real, so the
    // HUD's places are plain sums of doubles, the numbers the runtime's real arithmetic gives.
    const CameraViewPlace view = GameCameraPlace();
    const double cx = view.x, cy = view.y;
    if (c[v_step] == -1 && c.run(mvl_Script_less_time, 20, 10).truthy()) c.call(fn_draw_sprite, 255, 0, cx + 160, cy + 64);
    const double ox = cx + 4;
    const double oy = cy + 4;
    c.call(fn_draw_sprite, 60, 0, ox, oy);
    const Value i = global(v_ri);
    const Value rest = 1 - i;
    c.call(fn_draw_sprite, 94, global(v_role)[i], ox + 13, oy + 4);
    c.call(fn_draw_sprite, 22, global(v_role)[rest], ox + 10, oy + 16);
    c.call(fn_draw_sprite_stretched, 221, 0, ox + 24, oy + 3, 90, 8);
    const Value hp = global(v_hp)[i];
    const Value barX = ox + 24, pointY = oy + 4;
    DrawFlatRow(c, 186, 0, 0, hp, barX, pointY, 3, 6);
    DrawFlatRow(c, 186, 1, hp, global(v_rp)[i], barX, pointY, 3, 6);
    c.call(fn_draw_sprite_stretched, 221, 0, ox + 24, oy + 11, 71, 3);
    c.call(fn_draw_sprite_stretched, 129, 0, ox + 24, oy + 11, global(v_mp)[i], 2);
    c.call(fn_draw_sprite_stretched, 221, 0, ox + 19, oy + 16, 60, 7);
    const Value restHp = global(v_hp)[rest];
    const Value restX = ox + 19, restY = oy + 17;
    DrawFlatRow(c, 32, 0, 0, restHp, restX, restY, 2, 5);
    DrawFlatRow(c, 32, 1, restHp, global(v_rp)[rest], restX, restY, 2, 5);
    const Value at = global(v_at);
    if (at < kGaugeFull)
        c.call(fn_draw_sprite_part, kGaugeSprite, 0, 0, kGaugeFull - at, kGaugeWidth, at, ox + 3, Value(oy + 6 + kGaugeFull) - at);
    else
        c.call(fn_draw_sprite, kGaugeSprite, 1, ox + 3, oy + 6);
}

// The stage's fade to black, over the whole GUI.
void mvl_Object_o_stage_Draw_64(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_alpha] > 0) c.run(mvl_Script_draw_black, c[v_alpha]);
}
