// o_x_born, o_x_come, o_x_leave and o_x_go: the teleport actors of the x character, which bring it
// into a stage, swap it in and out on a character change and take it out at a stage clear; with
// o_x2_born and o_x2_come, which only name o_x2 as the character they bring. They are also the
// parents of sovek's and dalix's actors (o_sovek_born ... o_dalix_go, at the end), which take from
// them what they do not define: their own frames, sounds, the character they bring and the shifts
// of their frames.
//
// Each is an animation actor: Create sets it up and builds its state table through user events 0
// (the state's update method) and 1 (the table), Step runs the animation, and every state's logic
// is user event 2. An arriving actor (born, come) drops from 192 pixels above where it was made
// and lands there; when its landing has played, the character takes its place. A leaving actor
// (leave, go) stands while its beam plays, then rises out of the top of the view.
#include <cstddef>
#include <initializer_list>
#include <string>

#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/players/moves.h"
#include "game/scripts/camera.h"

using namespace game;

namespace {

const Text kDown{"down"};
const Text kLand{"land"};
const Text kStand{"stand"};
const Text kUp{"up"};
const Text kFall{"fall"};
const Text kClimb{"climb"};

constexpr double kX = 97;
constexpr double kX2 = 110;
constexpr double kSovek = 7;
constexpr double kDalix = 9;
constexpr double kDepth = 4;
// Every state's logic is user event 2.
constexpr double kLogic = 2;
// An arriving actor drops from this far above where it lands.
constexpr double kDropHeight = 192;
// A rising actor is gone once this far above the top of the view.
constexpr double kGoneAbove = 8;
// The leaving actor drifts toward the view's centre line as it rises slowly.
constexpr double kDrift = 0.8, kLift = 0.6;
constexpr double kWhite = 16777215;
// How the departing character stood, as its `anim_event` told: in the air, on a ladder.
constexpr double kInAir = 3, kOnLadder = 4;
constexpr double kEntranceSound = 71, kArrivalSound = 40, kLeaveSound = 24, kGoSound = 42;
constexpr double kSovekArrivalSound = 45, kDalixArrivalSound = 1, kSovekLeaveSound = 47, kDalixLeaveSound = 14;

// ---- the state tables ----

// A state of an actor's table. A state with `time` cycles through its frames and calls the update
// method it was built with; one without holds its single frame.
struct StateRow {
    const char* object;  // whose user event 1 builds it
    int number;          // its constructor's number
    const Text& name;
    std::initializer_list<Value> image;
    std::initializer_list<Value> time;  // empty: no `time`, no `update`
};

const StateRow kStates[] = {
    {"o_x_born", 275, kDown, {0}, {}},
    {"o_x_born",
     276,
     kLand,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 76}},
    {"o_x_come", 285, kDown, {0}, {}},
    {"o_x_come", 286, kLand, {1, 3, 4, 5}, {4, 8, 12, 16}},
    {"o_x_go", 312, kStand, {0, 1, 2, 3, 4, 5, 6}, {4, 28, 32, 36, 40, 44, 48}},
    {"o_x_go", 313, kUp, {7}, {}},
    {"o_x_leave", 0, kStand, {3, 4, 5, 6}, {4, 8, 12, 16}},
    {"o_x_leave", 1, kUp, {7}, {}},
    {"o_sovek_born", 0, kDown, {0}, {}},
    {"o_sovek_born", 1, kLand, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {4, 8, 12, 16, 20, 24, 28, 44, 48, 52, 56, 76}},
    {"o_dalix_born", 0, kDown, {0}, {}},
    {"o_dalix_born", 1, kLand, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {4, 8, 12, 16, 20, 24, 28, 36, 40, 44, 64, 70, 76}},
    {"o_sovek_come", 0, kDown, {0}, {}},
    {"o_sovek_come", 1, kLand, {1, 2, 4, 5}, {4, 8, 12, 16}},
    {"o_sovek_leave", 0, kStand, {4, 5, 6, 7}, {4, 8, 12, 16}},
    {"o_sovek_leave", 1, kUp, {8}, {}},
    {"o_dalix_leave", 0, kStand, {4, 5, 6, 7}, {4, 8, 12, 16}},
    {"o_dalix_leave", 1, kUp, {8}, {}},
    {"o_sovek_go", 0, kStand, {0, 1, 2, 3, 4, 5, 6, 7}, {20, 24, 28, 32, 36, 40, 44, 48}},
    {"o_sovek_go", 1, kUp, {8}, {}},
    {"o_dalix_go", 0, kStand, {0, 1, 2, 3, 4, 5, 6, 7}, {12, 24, 28, 32, 36, 40, 44, 48}},
    {"o_dalix_go", 1, kUp, {8}, {}},
};
enum : size_t {
    kBornDown,
    kBornLand,
    kComeDown,
    kComeLand,
    kGoStand,
    kGoUp,
    kLeaveStand,
    kLeaveUp,
    kSovekBornDown,
    kSovekBornLand,
    kDalixBornDown,
    kDalixBornLand,
    kSovekComeDown,
    kSovekComeLand,
    kSovekLeaveStand,
    kSovekLeaveUp,
    kDalixLeaveStand,
    kDalixLeaveUp,
    kSovekGoStand,
    kSovekGoUp,
    kDalixGoStand,
    kDalixGoUp,
};

// The constructor of row R: a cyclic state takes its update method as its one argument.
template <size_t R>
RValue& MakeState(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    const StateRow& row = kStates[R];
    static const std::string frame = "mvl_Script____struct___" + std::to_string(row.number) + "_mvl_Object_" + row.object + "_Other_11";
    Script c(self, other, result, argc, args, frame.c_str());
    c[v_event] = kLogic;
    c[v_image] = Value::Array(row.image);
    if (row.time.size()) {
        c[v_time] = Value::Array(row.time);
        c[v_update] = c.arg(0);
    }
    return c.ret();
}

template <size_t R>
void AddState(const Code& c, const CodeLinkVariable& update)
{
    const Value state = kStates[R].time.size() ? c.construct(MakeState<R>, c[update]) : c.construct(MakeState<R>);
    c.run(mvl_Script_anim_add, kStates[R].name, state);
}

// User event 1: both states, the cyclic one with the update method the instance's user event 0
// bound, then the first state.
template <size_t First, size_t Second>
void BuildTable(CInstance* self, CInstance* other, const char* name, const CodeLinkVariable& update)
{
    Event c(self, other, name);
    AddState<First>(c, update);
    AddState<Second>(c, update);
    c.run(mvl_Script_anim_switch, kStates[First].name);
}

// ---- shared events ----

// The set-up every actor's Create begins with; an arriving actor starts above where it lands.
void SetUp(const Code& c, double yspd, bool drops)
{
    c[v_depth] = kDepth;
    c[v_image_speed] = 0;
    if (drops) c[v_y] = c[v_ystart] - kDropHeight;
    c[v_yspd] = yspd;
}

// The animation, bound and built by the instance's own user events.
void Animate(const Code& c)
{
    c.run(mvl_Script_anim_init);
    c.call(fn_event_user, 0);
    c.call(fn_event_user, 1);
}

void Step(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    c.run(mvl_Script_anim_update);
}

void CleanUp(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    c.run(mvl_Script_anim_destroy);
}

// The drop of an arriving actor: it lands where it was made, not below.
void Drop(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    if (c[v_anim] != kDown) return;
    if (c[v_y] + c[v_yspd] < c[v_ystart]) {
        c[v_y] += c[v_yspd];
        return;
    }
    c[v_y] = c[v_ystart];
    c.run(mvl_Script_anim_switch, kLand);
}

// Rising out of the top of the view.
void RiseOut(const Code& c)
{
    c[v_y] -= c[v_yspd];
    if (c[v_y] <= CameraY(c) - kGoneAbove) c.call(fn_instance_destroy);
}

// A shift of the frames from `first` to `last`; an actor's shifts are tested in order.
struct Shift {
    double first, last, dx, dy;
};
using Shifts = std::initializer_list<Shift>;
const Shifts kXArriving{{5, 5, 0, 1}};
const Shifts kXLeaving{{2, 3, 2, 0}};
const Shifts kUnshifted{};
const Shifts kDalixArriving{{5, 5, 0, 1}, {9, 9, 0, -2}, {11, 12, 1, 0}};
const Shifts kSovekLeaving{{4, 5, 1, 0}};
const Shifts kDalixLeave{{3, 5, 3, 0}};
const Shifts kDalixGo{{1, 1, 0, -4}, {3, 5, 3, 0}};

// The actors' sprite as it stands, never mirrored, with the shift of the frame shown.
void DrawShifted(CInstance* self, CInstance* other, const char* name, const Shifts& shifts)
{
    Event c(self, other, name);
    const Value f = c[v_image_index];
    double dx = 0, dy = 0;
    for (const Shift& s : shifts) {
        if (f >= s.first && f <= s.last) {
            dx = s.dx, dy = s.dy;
            break;
        }
    }
    c.call(fn_draw_sprite_ext, c[v_sprite_index], f, c[v_x] + dx, c[v_y] + dy, 1, 1, 0, kWhite, 1);
}

// A departure's Create: its drift toward the view's centre line is chosen once.
void Leave(CInstance* self, CInstance* other, const char* name, double sound)
{
    Event c(self, other, name);
    SetUp(c, 12, false);
    Animate(c);
    c[v_xspd] = CameraX(c) + kViewWidth / 2 > c[v_x] ? kDrift : -kDrift;
    c.run(mvl_Script_play_sound, sound, 3);
}

// ---- the update methods ----

// The entrance's end: gameplay starts and the character stands where the actor landed.
RValue& Enter(Script& c, double character, double sound = kArrivalSound)
{
    if (c.arg(0) != 0) return c.ret();
    global(v_play) = 1;
    c.run(mvl_Script_play_sound, sound, 3);
    c.call(fn_instance_destroy);
    c.run(mvl_Script_create, c[v_x], c[v_y], character);
    return c.ret();
}

// The change's end: the hidden departing character goes, and the arriving one takes over where
// the actor landed, facing as the departing one did, still in the air or on the ladder when it was.
// Sovek and dalix arriving in the air have spent their extra air action.
RValue& TakeOver(Script& c, double character, bool spendsAirAction = false)
{
    if (c.arg(0) != 0) return c.ret();
    c.call(fn_instance_destroy, c[v_pre]);
    c.call(fn_instance_destroy);
    const Value made = c.run(mvl_Script_create, c[v_x], c[v_y], character);
    c.at(made)[v_image_xscale] = c[v_image_xscale];
    const Text* state = c[v_ae] == kInAir ? &kFall : c[v_ae] == kOnLadder ? &kClimb : nullptr;
    if (!state) return c.ret();
    const bool spends = spendsAirAction && state == &kFall;
    c.with(made, [state, spends](Code& w) {
        if (spends) w[v_double] = 0;
        w.run(mvl_Script_anim_switch, *state);
    });
    return c.ret();
}

RValue& mvl_Script_land_update_mvl_Object_o_x_born_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_land_update_mvl_Object_o_x_born_Other_10");
    return Enter(c, kX);
}

RValue& mvl_Script_land_update_mvl_Object_o_x2_born_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_land_update_mvl_Object_o_x2_born_Other_10");
    return Enter(c, kX2);
}

RValue& mvl_Script_land_update_mvl_Object_o_x_come_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_land_update_mvl_Object_o_x_come_Other_10");
    return TakeOver(c, kX);
}

RValue& mvl_Script_land_update_mvl_Object_o_x2_come_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_land_update_mvl_Object_o_x2_come_Other_10");
    return TakeOver(c, kX2);
}

template <double Character, double Sound>
RValue& EnterWith(Script& c)
{
    return Enter(c, Character, Sound);
}

template <double Character>
RValue& TakeOverWith(Script& c)
{
    return TakeOver(c, Character, true);
}

// The exit's stand: the teleport-out sounds as frame index `SoundAt` begins, and the actor rises
// when the last frame has been shown.
template <int SoundAt>
RValue& GoStand(Script& c)
{
    if (c.arg(0) == 0) c.run(mvl_Script_anim_switch, kUp);
    else if (c.arg(0) == SoundAt) c.run(mvl_Script_play_sound, kGoSound, 3);
    return c.ret();
}

// The departure's beam has played: up and away.
RValue& mvl_Script_stand_update_mvl_Object_o_x_leave_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_stand_update_mvl_Object_o_x_leave_Other_10");
    if (c.arg(0) == 0) c.run(mvl_Script_anim_switch, kUp);
    return c.ret();
}


// User event 0 of each actor: its update method.
void Bind(CInstance* self, CInstance* other, const char* name, const CodeLinkVariable& variable, ScriptFunction fn)
{
    Event c(self, other, name);
    c[variable] = c.method(fn);
}

}  // namespace

// ---- o_x_born ----

void mvl_Object_o_x_born_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    SetUp(c, 10, true);
    c.run(mvl_Script_play_sound, kEntranceSound, 3);
    Animate(c);
}

void mvl_Object_o_x_born_Step_0(CInstance* self, CInstance* other) { Step(self, other, __func__); }

void mvl_Object_o_x_born_Other_10(CInstance* self, CInstance* other)
{
    Bind(self, other, __func__, v_land_update, mvl_Script_land_update_mvl_Object_o_x_born_Other_10);
}

void mvl_Object_o_x_born_Other_11(CInstance* self, CInstance* other)
{
    BuildTable<kBornDown, kBornLand>(self, other, __func__, v_land_update);
}
void mvl_Object_o_x_born_Other_12(CInstance* self, CInstance* other) { Drop(self, other, __func__); }
void mvl_Object_o_x_born_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kXArriving); }
void mvl_Object_o_x_born_CleanUp_0(CInstance* self, CInstance* other) { CleanUp(self, other, __func__); }

// ---- o_x_come ----

void mvl_Object_o_x_come_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    SetUp(c, 12, true);
    Animate(c);
}

void mvl_Object_o_x_come_Step_0(CInstance* self, CInstance* other) { Step(self, other, __func__); }

void mvl_Object_o_x_come_Other_10(CInstance* self, CInstance* other)
{
    Bind(self, other, __func__, v_land_update, mvl_Script_land_update_mvl_Object_o_x_come_Other_10);
}

void mvl_Object_o_x_come_Other_11(CInstance* self, CInstance* other)
{
    BuildTable<kComeDown, kComeLand>(self, other, __func__, v_land_update);
}
void mvl_Object_o_x_come_Other_12(CInstance* self, CInstance* other) { Drop(self, other, __func__); }
void mvl_Object_o_x_come_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kXArriving); }
void mvl_Object_o_x_come_CleanUp_0(CInstance* self, CInstance* other) { CleanUp(self, other, __func__); }

// ---- o_x_go ----

void mvl_Object_o_x_go_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    SetUp(c, 10, false);
    Animate(c);
}

void mvl_Object_o_x_go_Step_0(CInstance* self, CInstance* other) { Step(self, other, __func__); }

void mvl_Object_o_x_go_Other_10(CInstance* self, CInstance* other)
{
    Bind(self, other, __func__, v_stand_update, moves::Method<"mvl_Script_stand_update_mvl_Object_o_x_go_Other_10", GoStand<6>>);
}

void mvl_Object_o_x_go_Other_11(CInstance* self, CInstance* other) { BuildTable<kGoStand, kGoUp>(self, other, __func__, v_stand_update); }

// It stands still while its beam plays.
void mvl_Object_o_x_go_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] == kUp) RiseOut(c);
}

void mvl_Object_o_x_go_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kXLeaving); }
void mvl_Object_o_x_go_CleanUp_0(CInstance* self, CInstance* other) { CleanUp(self, other, __func__); }

// ---- o_x_leave ----

// A departure left of the view's centre line drifts right; one on it or right of it drifts left.
void mvl_Object_o_x_leave_Create_0(CInstance* self, CInstance* other) { Leave(self, other, __func__, kLeaveSound); }

void mvl_Object_o_x_leave_Step_0(CInstance* self, CInstance* other) { Step(self, other, __func__); }

void mvl_Object_o_x_leave_Other_10(CInstance* self, CInstance* other)
{
    Bind(self, other, __func__, v_stand_update, mvl_Script_stand_update_mvl_Object_o_x_leave_Other_10);
}

void mvl_Object_o_x_leave_Other_11(CInstance* self, CInstance* other)
{
    BuildTable<kLeaveStand, kLeaveUp>(self, other, __func__, v_stand_update);
}

void mvl_Object_o_x_leave_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] == kUp) {
        RiseOut(c);
        return;
    }
    c[v_x] += c[v_xspd];
    c[v_y] -= kLift;
}

void mvl_Object_o_x_leave_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kXLeaving); }
void mvl_Object_o_x_leave_CleanUp_0(CInstance* self, CInstance* other) { CleanUp(self, other, __func__); }

// ---- o_x2_born, o_x2_come: the same actors bringing o_x2 ----

void mvl_Object_o_x2_born_Other_10(CInstance* self, CInstance* other)
{
    Bind(self, other, __func__, v_land_update, mvl_Script_land_update_mvl_Object_o_x2_born_Other_10);
}

void mvl_Object_o_x2_come_Other_10(CInstance* self, CInstance* other)
{
    Bind(self, other, __func__, v_land_update, mvl_Script_land_update_mvl_Object_o_x2_come_Other_10);
}

// ---- sovek's and dalix's actors: the parent's Create, Step, drop or rise and Clean Up ----

void mvl_Object_o_sovek_born_Other_10(CInstance* self, CInstance* other)
{
    Bind(self, other, __func__, v_land_update,
         moves::Method<"mvl_Script_land_update_mvl_Object_o_sovek_born_Other_10", EnterWith<kSovek, kSovekArrivalSound>>);
}
void mvl_Object_o_sovek_born_Other_11(CInstance* self, CInstance* other)
{
    BuildTable<kSovekBornDown, kSovekBornLand>(self, other, __func__, v_land_update);
}
void mvl_Object_o_sovek_born_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kUnshifted); }

void mvl_Object_o_dalix_born_Other_10(CInstance* self, CInstance* other)
{
    Bind(self, other, __func__, v_land_update,
         moves::Method<"mvl_Script_land_update_mvl_Object_o_dalix_born_Other_10", EnterWith<kDalix, kDalixArrivalSound>>);
}
void mvl_Object_o_dalix_born_Other_11(CInstance* self, CInstance* other)
{
    BuildTable<kDalixBornDown, kDalixBornLand>(self, other, __func__, v_land_update);
}
void mvl_Object_o_dalix_born_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kDalixArriving); }

void mvl_Object_o_sovek_come_Other_10(CInstance* self, CInstance* other)
{
    Bind(self, other, __func__, v_land_update, moves::Method<"mvl_Script_land_update_mvl_Object_o_sovek_come_Other_10", TakeOverWith<kSovek>>);
}
void mvl_Object_o_sovek_come_Other_11(CInstance* self, CInstance* other)
{
    BuildTable<kSovekComeDown, kSovekComeLand>(self, other, __func__, v_land_update);
}
void mvl_Object_o_sovek_come_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kUnshifted); }

// Dalix's arrival keeps the parent's state table.
void mvl_Object_o_dalix_come_Other_10(CInstance* self, CInstance* other)
{
    Bind(self, other, __func__, v_land_update, moves::Method<"mvl_Script_land_update_mvl_Object_o_dalix_come_Other_10", TakeOverWith<kDalix>>);
}
void mvl_Object_o_dalix_come_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kDalixArriving); }

void mvl_Object_o_sovek_leave_Create_0(CInstance* self, CInstance* other) { Leave(self, other, __func__, kSovekLeaveSound); }
void mvl_Object_o_sovek_leave_Other_11(CInstance* self, CInstance* other)
{
    BuildTable<kSovekLeaveStand, kSovekLeaveUp>(self, other, __func__, v_stand_update);
}
void mvl_Object_o_sovek_leave_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kSovekLeaving); }

void mvl_Object_o_dalix_leave_Create_0(CInstance* self, CInstance* other) { Leave(self, other, __func__, kDalixLeaveSound); }
void mvl_Object_o_dalix_leave_Other_11(CInstance* self, CInstance* other)
{
    BuildTable<kDalixLeaveStand, kDalixLeaveUp>(self, other, __func__, v_stand_update);
}
void mvl_Object_o_dalix_leave_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kDalixLeave); }

void mvl_Object_o_sovek_go_Other_10(CInstance* self, CInstance* other)
{
    Bind(self, other, __func__, v_stand_update, moves::Method<"mvl_Script_stand_update_mvl_Object_o_sovek_go_Other_10", GoStand<7>>);
}
void mvl_Object_o_sovek_go_Other_11(CInstance* self, CInstance* other) { BuildTable<kSovekGoStand, kSovekGoUp>(self, other, __func__, v_stand_update); }
void mvl_Object_o_sovek_go_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kSovekLeaving); }

void mvl_Object_o_dalix_go_Other_10(CInstance* self, CInstance* other)
{
    Bind(self, other, __func__, v_stand_update, moves::Method<"mvl_Script_stand_update_mvl_Object_o_dalix_go_Other_10", GoStand<7>>);
}
void mvl_Object_o_dalix_go_Other_11(CInstance* self, CInstance* other) { BuildTable<kDalixGoStand, kDalixGoUp>(self, other, __func__, v_stand_update); }
void mvl_Object_o_dalix_go_Draw_0(CInstance* self, CInstance* other) { DrawShifted(self, other, __func__, kDalixGo); }
