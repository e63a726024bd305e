// o_plat01: the boss gate, and through its look-alike children (one per stage) every gate of the
// game. A closed gate stands 16 slices of 4 pixels high. When the player walks up to it on the
// ground it takes control of the player, opens, walks the player 48 pixels through while pushing
// the camera into the room behind, and makes a second gate of its own object that closes behind
// the player; when that one is shut the player gets control back and the stage controller hears
// of it (its user event 0).
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/draw_rows.h"
#include "game/scripts/main.h"

using namespace game;

namespace {

constexpr double kPlayer = 172;
constexpr double kStage = 138;
constexpr double kGateSound = 70;
constexpr double kSlices = 16;      // a closed gate
constexpr double kSliceHeight = 4;  // pixels of one slice
constexpr double kDrawMargin = 64;  // beyond its box by more than this, nothing the gate draws shows
constexpr double kOpenRate = 4;     // slices per step while opening
constexpr double kWalk = 48;        // pixels the player is walked through
constexpr double kReach = 6;        // how far left of the gate the player may stand to trigger it
constexpr double kCameraStep = 9;   // the camera's left limit slides at most this far per step
constexpr double kBehind = 16;      // the second gate, and the camera's final left limit, from x

// The states of `step`.
constexpr int kWaiting = 0, kOpening = 1, kWalking = 2, kOpen = 3, kClosing = 4, kClosed = 5;

const Text kWalkState{"walk"};
const Text kFall{"fall"};

// The second gate of a pair: one slice high, closing.
RValue& mvl_Script_close_mvl_Object_o_plat01_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_close_mvl_Object_o_plat01_Create_0");
    c.run(mvl_Script_play_sound, kGateSound, 3);
    c[v_image_yscale] = 1;
    c[v_step] = kClosing;
    return c.ret();
}

// The player at the gate on the ground, alive and not more than 6 pixels left of it. Run only
// while a player exists, so its x is read before the place test, which most steps then skip (the
// test changes nothing that reading the x would see).
bool Triggered(const Code& c)
{
    const Code::Target p = c.at(kPlayer);
    if (!(p[v_x] >= c[v_x] - kReach)) return false;
    if (!c.call(fn_place_meeting, c[v_x] - 2, c[v_y], kPlayer).truthy()) return false;
    if (!(global(v_hp)[global(v_ri)] > 0)) return false;
    return p[v_anim_event] == 2;
}

void Trigger(const Code& c)
{
    c.with(kPlayer, [](Code& p) {
        p[v_miss] = 0;
        p[v_auto] = 1;
        p[v_image_xscale] = 1;
        p.invoke(p[v_stand]);
    });
    c[v_tx] = c.at(kPlayer)[v_x] + kWalk;
    c.run(mvl_Script_clean_stage);
    c[v_step] = kOpening;
    c.run(mvl_Script_play_sound, kGateSound, 3);
    c.with(kStage, [](Code& s) { s[v_min_x] = s[v_max_x]; });
}

// One pixel of the walk; the camera pushed into the room behind; at tx the second gate.
void Walk(const Code& c)
{
    const Value x = c.at(kPlayer)[v_x] + 1;
    c.with(kPlayer, [&](Code& p) { p[v_x] = x; });
    const Value edge = c[v_x] + kBehind;
    c.with(kStage, [&](Code& s) {
        if (s[v_min_x] < edge) {
            s[v_min_x] = s.call(fn_min, edge, s[v_min_x] + kCameraStep);
            s[v_max_x] = s[v_min_x];
        }
    });
    if (!(c.at(kPlayer)[v_x] >= c[v_tx])) return;
    const Value tx = c[v_tx];
    c.with(kPlayer, [&](Code& p) { p[v_x] = tx; });
    c.with(kPlayer, [](Code& p) {
        p[v_xspd] = 0;
        p.invoke(p[v_stand]);
    });
    c[v_step] = kOpen;
    const Value gate = c.run(mvl_Script_create, c[v_x] + kBehind, c[v_y], c[v_object_index]);
    c.invoke(c.at(gate)[v_close]);
}

// The second gate is shut: control back (a player in the air starts to fall), then the stage.
void Shut(const Code& c)
{
    c[v_step] = kClosed;
    c.with(kPlayer, [](Code& p) {
        p[v_auto] = 0;
        if (!OnLand(p)) {
            p[v_y] += 1;
            p.run(mvl_Script_anim_switch, kFall);
        }
    });
    c.with(kStage, [](Code& s) { s.call(fn_event_user, 0); });
}

}  // namespace

void mvl_Object_o_plat01_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 9;
    c[v_step] = kWaiting;
    c[v_image_yscale] = kSlices;
    c[v_close] = c.method(mvl_Script_close_mvl_Object_o_plat01_Create_0);
}

// The gate holds still while there is no living player. An open or shut gate has nothing to do
// either way, so it asks for no player (the test changes nothing).
void mvl_Object_o_plat01_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const int step = c[v_step].i();
    if (step != kWaiting && step != kOpening && step != kWalking && step != kClosing) return;
    if (!HasPlayer(c)) return;
    switch (step) {
        case kWaiting:
            if (Triggered(c)) Trigger(c);
            break;
        case kOpening:
            c[v_image_yscale] -= kOpenRate;
            if (c[v_image_yscale] == 0) {
                c[v_step] = kWalking;
                c.with(kPlayer, [](Code& p) { p.run(mvl_Script_anim_switch, kWalkState); });
            }
            break;
        case kWalking: Walk(c); break;
        case kClosing:
            c[v_image_yscale] += 1;
            if (c[v_image_yscale] >= kSlices) Shut(c);
            break;
        default: break;
    }
}

// One slice of the sprite per 4 pixels of height, top down: the gate's box; far out of view
// nothing shows.
void mvl_Object_o_plat01_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (FarOutsideView(c, kDrawMargin)) return;
    // Drawing changes none of the gate's variables: they are read once.
    const Value slices = c[v_image_yscale], sprite = c[v_sprite_index], x = c[v_x], y = c[v_y];
    DrawRow(c, sprite, 0, 0, slices, x, y, kSliceHeight, Along::kY);
}
