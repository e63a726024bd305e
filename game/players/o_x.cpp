// o_x and o_x2: the two shooters of the team, children of o_player. They are twins: one source
// serves both, and what sets o_x2 apart (its armour) is data in its Twin row: a fourth shot on
// screen, its own special shot and after-image and actors, a slower energy refill, and the air
// moves (the air dash and the hover).
//
// Create runs the player base's Create first (which runs user events 0 and 1 below and stands the
// character), then sets the collision box, the tuning and the shooting and damage methods. User
// event 0 binds the state methods, user event 1 registers the state table. Alarm 0 ends the firing
// pose; o_x2's Alarm 4 is its own energy refill. The ground, air and ladder logic are user events
// 2, 3 and 4.
#include <string>

#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/players/moves.h"
#include "game/players/o_player.h"
#include "game/scripts/main.h"

using namespace game;
using namespace game::moves;

namespace {

const Text kStand{"stand"};
const Text kStand2{"stand2"};
const Text kWalk{"walk"};
const Text kJump{"jump"};
const Text kJump2{"jump2"};
const Text kFall{"fall"};
const Text kFall2{"fall2"};
const Text kRjump{"rjump"};
const Text kRjump2{"rjump2"};
const Text kRfall{"rfall"};
const Text kRfall2{"rfall2"};
const Text kRush{"rush"};
const Text kRush2{"rush2"};
const Text kAirush{"airush"};
const Text kFloat{"float"};
const Text kFloat2{"float2"};
const Text kFloat3{"float3"};
const Text kClimb{"climb"};
const Text kClimb2{"climb2"};
const Text kClimb3{"climb3"};
const Text kClimb4{"climb4"};
const Text kShot{"shot"};
const Text kShot2{"shot2"};
const Text kCshot{"cshot"};
const Text kCshot2{"cshot2"};
const Text kHurt{"hurt"};
const Text kAhurt{"ahurt"};
const Text kDie{"die"};

// What sets the twins apart.
struct Twin {
    const char* object;
    double shotLimit;  // live buster shots at which a normal shot is refused
    double special;    // the special shot's object
    double mpTm;       // steps between two energy points (o_x2's alternates 2 and 3)
    double shadow;     // after-image
    double gobj;       // teleport-out actor at stage clear
    double lobj;       // departure actor of a change
    bool armoured;     // o_x2: the air dash, the hover and the head-room step after a dash
};
constexpr Twin kX{"o_x", 3, 45, 2, 182, 196, 5, false};
constexpr Twin kX2{"o_x2", 4, 193, 3, 177, 186, 84, true};

constexpr double kBuster = 116;
// The standing collision box.
constexpr double kStandMask = 195, kStandHw = 6, kStandHh = 23;
constexpr double kFullMp = 70;
// Steps before the next normal shot, and of the firing pose, after a normal and a special shot.
constexpr double kShotWait = 8, kShotPose = 16;
constexpr double kSpecialWait = 20, kSpecialPose = 26;
constexpr double kHoverSound = 38;
constexpr double kHurtSound = 31;
constexpr double kDieSound = 6;

// ---- methods: one compiled function per twin, named after the method and its event ----

using TwinBody = RValue& (*)(Script&, const Twin&);

template <const Twin& T, Name MethodName, Name EventName, TwinBody B>
RValue& Bound(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    static const std::string frame = std::string("mvl_Script_") + MethodName.s + "_mvl_Object_" + T.object + "_" + EventName.s;
    Script c(self, other, result, argc, args, frame.c_str());
    return B(c, T);
}

// A method the twins share with the other characters.
template <Body B>
RValue& Shared(Script& c, const Twin&)
{
    return B(c);
}

// ---- shooting ----

// The states as shooting sees them.
enum Pose { kOther = -1, kStanding, kShotPose0, kShot2Pose, kCshotPose, kCshot2Pose, kOnLadder, kWalking, kDashing, kAirborne, kHovering };

Pose PoseOf(const Code& c, const Twin& t)
{
    static const TextSwitch poses{
        {kStand, kStanding}, {kStand2, kStanding}, {kShot, kShotPose0}, {kShot2, kShot2Pose}, {kCshot, kCshotPose}, {kCshot2, kCshot2Pose},
        {kClimb, kOnLadder}, {kClimb2, kOnLadder}, {kWalk, kWalking},   {kRush, kDashing},    {kJump, kAirborne},   {kJump2, kAirborne},
        {kFall, kAirborne},  {kFall2, kAirborne},  {kRjump, kAirborne}, {kRjump2, kAirborne}, {kRfall, kAirborne},  {kRfall2, kAirborne},
        {kFloat, kHovering}, {kFloat2, kHovering}, {kFloat3, kHovering}};
    const Pose p = static_cast<Pose>(poses.Select(c[v_anim]));
    return p == kHovering && !t.armoured ? kOther : p;
}

// A shot of `object` from (x, y), sent off along the facing.
void Shoot(const Code& c, const Value& x, const Value& y, double object)
{
    const Value shot = c.run(mvl_Script_create, x, y, object);
    c.invoke(c.at(shot)[v_init], c[v_image_xscale]);
}

// A shot of `object` from the muzzle of a pose that shoots while it moves; none from the other
// poses.
void ShootOnTheMove(const Code& c, Pose pose, double object)
{
    const Value xs = c[v_image_xscale];
    const Value x = c[v_x], y = c[v_y];
    switch (pose) {
        case kWalking: {
            // The arm bobs with the walk: one pixel higher on frames 0, 1, 4 and 5.
            const int32_t f = c[v_anim_index].i();
            Shoot(c, x + 12 * xs, y - (f == 0 || f == 1 || f == 4 || f == 5 ? 13 : 12), object);
            return;
        }
        case kDashing: Shoot(c, x + 16 * xs, y - 7, object); return;
        case kAirborne: Shoot(c, x + 12 * xs, y - 15, object); return;
        case kHovering: Shoot(c, x + 12 * xs, y - 14, object); return;
        default: return;
    }
}

// The firing pose and the wait before the next normal shot.
void Fired(const Code& c, double wait, double pose)
{
    c[v_shot_tm] = global(v_time) + wait;
    c[v_fire] = 1;
    c[v_alarm][0] = pose;
}

RValue& TryShot(Script& c, const Twin& t)
{
    if (global(v_time) < c[v_shot_tm]) return c.ret(false);
    if (c.call(fn_instance_number, kBuster) >= t.shotLimit) return c.ret(false);
    const Pose pose = PoseOf(c, t);
    switch (pose) {
        case kStanding:
        case kShot2Pose: c.run(mvl_Script_anim_switch, kShot); break;
        case kShotPose0:
        case kCshotPose: c.run(mvl_Script_anim_restart); break;
        case kOnLadder:
        case kCshot2Pose: c.run(mvl_Script_anim_switch, kCshot); break;
        default: ShootOnTheMove(c, pose, kBuster); break;
    }
    Fired(c, kShotWait, kShotPose);
    return c.ret(true);
}

// The special shot spends the whole energy gauge; it ignores the normal shot's wait and limit.
RValue& TrySpShot(Script& c, const Twin& t)
{
    const Value i = global(v_ri);
    if (global(v_mp)[i] < kFullMp) return c.ret(false);
    global(v_mp)[i] = 0;
    const Pose pose = PoseOf(c, t);
    switch (pose) {
        case kStanding:
        case kShotPose0: c.run(mvl_Script_anim_switch, kShot2); break;
        case kShot2Pose:
        case kCshot2Pose: c.run(mvl_Script_anim_restart); break;
        case kOnLadder:
        case kCshotPose: c.run(mvl_Script_anim_switch, kCshot2); break;
        default: ShootOnTheMove(c, pose, t.special); break;
    }
    Fired(c, kSpecialWait, kSpecialPose);
    return c.ret(true);
}

// ---- damage, landing, hover ----

// A hit that does not kill: o_x2 loses its air move.
RValue& Hurt(Script& c, const Twin& t)
{
    Flinch(c, kHurtSound, t.armoured);
    return c.ret();
}

// The feet touched ground: a fall ends standing, an air recoil goes on as a ground recoil.
RValue& Landing(Script& c, const Twin&)
{
    static const TextSwitch falls{{kFall, 0}, {kFall2, 0}, {kRfall, 0}, {kRfall2, 0}};
    Land(c, falls);
    return c.ret();
}

// o_x2's hover: its one air move, still in the air for `float_tm` steps.
RValue& Hover(Script& c, const Twin&)
{
    c[v_double] = 0;
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c.run(mvl_Script_play_sound_loop, kHoverSound, 1);
    c[v_act_time] = c[v_float_tm];
    c.run(mvl_Script_anim_switch, kFloat);
    return c.ret();
}

// ---- state methods ----

// The dash: o_x2's air dash also sets off at dash speed and holds its height.
RValue& RushStart(Script& c, const Twin& t)
{
    StartDash(c, t.armoured);
    return c.ret();
}

// o_x2 steps down out of a solid in the head of the standing box after a dash.
RValue& RushEnd(Script& c, const Twin& t)
{
    EndDash(c, kStandMask, t.armoured);
    return c.ret();
}

// Moving between the hover states keeps the hover sound; leaving them stops it.
RValue& FloatEnd(Script& c, const Twin&)
{
    static const TextSwitch hover{{kFloat, 0}, {kFloat2, 0}, {kFloat3, 0}};
    if (hover.Select(c[v_anim_next]) < 0) c.call(fn_audio_stop_sound, kHoverSound);
    return c.ret();
}

// A shot pose fires its shot as it starts; on the ladder the shot goes the held way and the
// climbing stops.
template <bool Ladder, bool Special>
RValue& PoseShot(Script& c, const Twin& t)
{
    if (Ladder) {
        Face(c);
        c[v_yspd] = 0;
    }
    Shoot(c, c[v_x] + c[v_image_xscale] * 11, c[v_y] - 12, Special ? t.special : kBuster);
    return c.ret();
}

// The shot poses end once all their frames were shown.
RValue& ShotUpdate(Script& c, const Twin&)
{
    if (c.arg(0) == 0) c.invoke(c[v_stand]);
    return c.ret();
}

RValue& CshotUpdate(Script& c, const Twin&)
{
    if (c.arg(0) == 0) c.run(mvl_Script_anim_switch, kClimb);
    return c.ret();
}

// ---- the state table ----

struct TwinState {
    actor::StateRow row;
    bool armouredOnly;
};

// Every state of the twins in the order of registration; the rows marked armoured are o_x2's.
const TwinState kStates[] = {
    {kStand, 2, {0, 1, 2, 1}, {150, 154, 158, 162}, &v_stand_start, nullptr, nullptr, false},
    {kStand2, 2, {48, 49, 50, 49, 51, 52, 53, 52}, {15, 30, 45, 60, 75, 90, 105, 120}, &v_stand_start, nullptr, nullptr, false},
    {kWalk, 2, {8, 9, 10, 11, 12, 13, 14, 15}, {4, 8, 12, 16, 20, 24, 28, 32}, nullptr, nullptr, nullptr, false},
    {kJump, 3, {24}, {10}, nullptr, &v_jump_update, nullptr, false},
    {kJump2, 3, {25}, {}, nullptr, nullptr, nullptr, false},
    {kFall, 3, {26}, {8}, nullptr, &v_fall_update, nullptr, false},
    {kFall2, 3, {27}, {}, nullptr, nullptr, nullptr, false},
    {kRjump, 3, {24}, {10}, nullptr, &v_rjump_update, nullptr, false},
    {kRjump2, 3, {25}, {}, nullptr, nullptr, nullptr, false},
    {kRfall, 3, {26}, {8}, nullptr, &v_rfall_update, nullptr, false},
    {kRfall2, 3, {27}, {}, nullptr, nullptr, nullptr, false},
    {kRush, 2, {32}, {22}, &v_rush_start, &v_rush_update, &v_rush_end, false},
    {kRush2, 2, {33}, {7}, nullptr, &v_rush2_update, nullptr, false},
    {kAirush, 3, {32}, {22}, &v_rush_start, &v_airush_update, &v_rush_end, true},
    {kFloat, 3, {56}, {}, nullptr, nullptr, &v_float_end, true},
    {kFloat2, 3, {57}, {}, nullptr, nullptr, &v_float_end, true},
    {kFloat3, 3, {58}, {}, nullptr, nullptr, &v_float_end, true},
    {kClimb, 4, {38}, {}, nullptr, nullptr, nullptr, false},
    {kClimb2, 4, {39, 40, 41, 42, 43, 36, 37, 38}, {4, 8, 12, 16, 20, 24, 28, 32}, nullptr, nullptr, nullptr, false},
    {kClimb3, 4, {44}, {6}, nullptr, &v_climb3_update, nullptr, false},
    {kClimb4, 4, {44}, {6}, nullptr, &v_climb4_update, nullptr, false},
    {kShot, 2, {3, 4}, {8, 16}, &v_shot_start, &v_shot_update, nullptr, false},
    {kShot2, 2, {3, 5, 6, 7}, {8, 16, 21, 26}, &v_shot2_start, &v_shot_update, nullptr, false},
    {kCshot, 4, {45, 46}, {8, 16}, &v_cshot_start, &v_cshot_update, nullptr, false},
    {kCshot2, 4, {45, 47}, {8, 26}, &v_cshot2_start, &v_cshot_update, nullptr, false},
    {kHurt, 2, {54, 54, 54, 54, 54, 54, 54, 54, 54, 54}, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, nullptr, &v_hurt_update, nullptr, false},
    {kAhurt, 3, {54, 54, 54, 54, 54, 54, 54, 54, 54, 54}, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, nullptr, &v_hurt_update, nullptr, false},
    {kDie, 3, {55}, {}, &v_die_start, nullptr, nullptr, false},
};

// ---- ground, air and ladder logic ----

constexpr double kSolid = 66;
// Steering speed of a dash jump.
constexpr double kDashJumpSteer = 2.6;
// Head room a dash jump needs above the origin.
constexpr double kDashJumpRoom = 16;

// The special shot first, then the normal one; both may run in one step.
void Shots(const Code& c)
{
    if (c[v_sp]) c.invoke(c[v_try_sp_shot]);
    if (c[v_at]) c.invoke(c[v_try_shot]);
}

// ---- ground logic ----

// Standing and walking shoot without changing the state.
bool ShotsOnTheWay(const Code& c)
{
    Shots(c);
    return false;
}

// The dash keeps the direction it started in; a jump needs head room and leaves `double` alone.
void RushHandler(const Code& c)
{
    AfterImage(c);
    if (LadderUp(c) || LadderDown(c)) return;
    if (c[v_jp_one]) {
        const Value x = c[v_x], y = c[v_y], hw = c[v_hw];
        if (!c.call(fn_collision_rectangle, x - hw, y, x + hw - 1, y - kDashJumpRoom, kSolid, false, true)) {
            DashJump(c);
            return;
        }
    }
    Shots(c);
    DashSpeed(c);
}

// A plain jump gives o_x2 its air move back.
void ShotPoseHandler(const Code& c, const Twin& t)
{
    Face(c);
    Shots(c);
    if (c[v_jp_one]) Jump(c, t.armoured);
    else WalkOrBrake(c);
}

// User event 2. Under script control nothing happens; off the ground the step ends in the air
// without a horizontal move; otherwise the state's handler, then the horizontal move.
template <const Twin& T>
void GroundLogic(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    if (c[v_auto]) return;
    if (!OnLand(c)) {
        LeaveGround(c, T.armoured);
        return;
    }
    enum { kStands, kWalks, kDashes, kSlides, kShotPoses };
    static const TextSwitch states{{kStand, kStands}, {kStand2, kStands},  {kWalk, kWalks},     {kRush, kDashes},
                                   {kRush2, kSlides}, {kShot, kShotPoses}, {kShot2, kShotPoses}};
    switch (states.Select(c[v_anim])) {
        case kStands: StandOrWalk(c, false, T.armoured, ShotsOnTheWay); break;
        case kWalks: StandOrWalk(c, true, T.armoured, ShotsOnTheWay); break;
        case kDashes: RushHandler(c); break;
        case kSlides: Brake(c, 5); break;
        case kShotPoses: ShotPoseHandler(c, T); break;
        default: break;  // "hurt": the recoil's push plays out
    }
    c.run(mvl_Script_move_x);
}

// ---- air logic ----

// A jump rises slower with the button let go; o_x2's air dash and hover, and the death, have no
// gravity.
void VerticalSpeed(const Code& c, const Twin& t)
{
    static const TextSwitch rising{{kJump, 0}, {kJump2, 0}, {kRjump, 0}, {kRjump2, 0}};
    static const TextSwitch weightless{{kDie, 0}, {kAirush, 1}, {kFloat, 1}, {kFloat2, 1}, {kFloat3, 1}};
    const int w = weightless.Select(c[v_anim]);
    Gravity(c, rising.Select(c[v_anim]) >= 0, w == 0 || (w == 1 && t.armoured));
}

// Up grabs a ladder over the head; from a jump or a fall not while the buster is out.
bool LadderGrab(const Code& c, bool whileFiring)
{
    if (!whileFiring && c[v_fire]) return false;
    return LadderUp(c);
}

// o_x2's one air move: the air dash wins over the hover.
bool AirMove(const Code& c, const Twin& t)
{
    if (!t.armoured || !c[v_double]) return false;
    if (c[v_rs]) {
        c[v_double] = 0;
        c.run(mvl_Script_anim_switch, kAirush);
        return true;
    }
    if (c[v_jp_one]) {
        c.invoke(c[v_float]);
        return true;
    }
    return false;
}

// A jump or a fall, plain or dashed; a rise that turns down becomes its fall.
void JumpOrFall(const Code& c, const Twin& t, bool dashed, const Text* fall)
{
    if (dashed) {
        Steer(c, kDashJumpSteer);
        AfterImage(c);
    } else {
        Steer(c, c[v_walk_spd]);
        if (AirMove(c, t)) return;
    }
    Shots(c);
    if (LadderGrab(c, false)) return;
    if (fall && c[v_yspd] > 0) c.run(mvl_Script_anim_switch, *fall);
}

// The hover ends by itself or at a jump press; it keeps its facing and shows the way it drifts.
void HoverHandler(const Code& c)
{
    c[v_act_time] -= 1;
    if (c[v_act_time] <= 0 || c[v_jp_one]) {
        c.run(mvl_Script_anim_switch, kFall);
        return;
    }
    if (LadderGrab(c, true)) return;
    Shots(c);
    if (c[v_xd] == 0) c.run(mvl_Script_anim_switch, kFloat);
    else if (c[v_xd] == c[v_image_xscale]) c.run(mvl_Script_anim_switch, kFloat2);
    else c.run(mvl_Script_anim_switch, kFloat3);
    c[v_xspd] = c[v_xd] * c[v_float_spd];
}

// User event 3, also under script control: vertical speed, the state's handler, then the moves;
// only a visible character moves vertically and lands.
template <const Twin& T>
void AirLogic(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    VerticalSpeed(c, T);
    enum { kJumps, kFalls, kDashJumps, kDashFalls, kAirDash, kHovers, kDies };
    static const TextSwitch states{{kJump, kJumps},      {kJump2, kJumps},      {kFall, kFalls},      {kFall2, kFalls},
                                   {kRjump, kDashJumps}, {kRjump2, kDashJumps}, {kRfall, kDashFalls}, {kRfall2, kDashFalls},
                                   {kAirush, kAirDash},  {kFloat, kHovers},     {kFloat2, kHovers},   {kFloat3, kHovers},
                                   {kDie, kDies}};
    int state = states.Select(c[v_anim]);
    if (!T.armoured && (state == kAirDash || state == kHovers)) state = -1;
    switch (state) {
        case kJumps: JumpOrFall(c, T, false, &kFall); break;
        case kFalls: JumpOrFall(c, T, false, nullptr); break;
        case kDashJumps: JumpOrFall(c, T, true, &kRfall); break;
        case kDashFalls: JumpOrFall(c, T, true, nullptr); break;
        case kAirDash:
            AfterImage(c);
            LadderGrab(c, true);
            break;
        case kHovers: HoverHandler(c); break;
        case kDies: DeathSequence(c); break;
        default: break;  // "ahurt": the recoil's push and gravity play out
    }
    AirMotion(c);
}

// ---- ladder logic ----

// Letting go of a ladder: the fall.
void Release(const Code& c) { c.run(mvl_Script_anim_switch, kFall); }

// Shots on the ladder: either stops the climb for the step.
bool LadderShots(const Code& c)
{
    if (c[v_sp] && c.invoke(c[v_try_sp_shot])) return true;
    return c[v_at] && c.invoke(c[v_try_shot]);
}

// A ladder shot pose hangs still and keeps its facing; a jump lets go whatever is held.
void LadderShotHandler(const Code& c)
{
    if (c[v_jp_one]) {
        c[v_xspd] = 0;
        c[v_yspd] = 0;
        Release(c);
        return;
    }
    LadderShots(c);
}

// User event 4. "climb3" and "climb4" wait for their update methods.
void LadderLogic(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    static const TextSwitch states{{kClimb, 0}, {kClimb2, 0}, {kCshot, 1}, {kCshot2, 1}};
    switch (states.Select(c[v_anim])) {
        case 0: Climb(c, Release, LadderShots); break;
        case 1: LadderShotHandler(c); break;
        default: break;
    }
}

// ---- the twins' events ----

struct MethodRow {
    const CodeLinkVariable& variable;
    ScriptFunction fn;  // null: the twin has no such method
};

template <const Twin& T>
ScriptFunction OnlyArmoured(ScriptFunction fn)
{
    return T.armoured ? fn : nullptr;
}

template <const Twin& T>
void Create(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kStandMask, kStandHw, kStandHh);
    Tune(c, T.mpTm, T.shadow, T.gobj, T.lobj);
    c[v_shot_tm] = 0;
    if (T.armoured) {
        c[v_double] = 1;
        c[v_float_tm] = 110;
        c[v_float_spd] = 0.9;
    }
    const MethodRow methods[] = {
        {v_try_shot, Bound<T, "try_shot", "Create_0", TryShot>},
        {v_try_sp_shot, Bound<T, "try_sp_shot", "Create_0", TrySpShot>},
        {v_hurt, Bound<T, "hurt", "Create_0", Hurt>},
        {v_land, Bound<T, "land", "Create_0", Landing>},
        {v_float, OnlyArmoured<T>(Bound<T, "float", "Create_0", Hover>)},
    };
    for (const MethodRow& m : methods)
        if (m.fn) c[m.variable] = c.method(m.fn);
}

// The firing pose ends 16 steps after a normal shot, 26 after a special one.
void EndFiring(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    c[v_fire] = 0;
}

// User event 0: the state methods, bound in table order.
template <const Twin& T>
void BindStateMethods(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    const MethodRow methods[] = {
        {v_stand_start, Bound<T, "stand_start", "Other_10", Shared<StandStart>>},
        {v_jump_update, Bound<T, "jump_update", "Other_10", Shared<SwitchTo<kJump2>>>},
        {v_rjump_update, Bound<T, "rjump_update", "Other_10", Shared<SwitchTo<kRjump2>>>},
        {v_fall_update, Bound<T, "fall_update", "Other_10", Shared<SwitchTo<kFall2>>>},
        {v_rfall_update, Bound<T, "rfall_update", "Other_10", Shared<SwitchTo<kRfall2>>>},
        {v_rush_start, Bound<T, "rush_start", "Other_10", RushStart>},
        {v_rush_update, Bound<T, "rush_update", "Other_10", Shared<SwitchTo<kRush2>>>},
        {v_airush_update, OnlyArmoured<T>(Bound<T, "airush_update", "Other_10", Shared<SwitchTo<kFall>>>)},
        {v_rush_end, Bound<T, "rush_end", "Other_10", RushEnd>},
        {v_rush2_update, Bound<T, "rush2_update", "Other_10", Shared<Stand>>},
        {v_float_end, OnlyArmoured<T>(Bound<T, "float_end", "Other_10", FloatEnd>)},
        {v_climb3_update, Bound<T, "climb3_update", "Other_10", Shared<Stand>>},
        {v_climb4_update, Bound<T, "climb4_update", "Other_10", Shared<Climb4Update>>},
        {v_shot_start, Bound<T, "shot_start", "Other_10", PoseShot<false, false>>},
        {v_shot_update, Bound<T, "shot_update", "Other_10", ShotUpdate>},
        {v_shot2_start, Bound<T, "shot2_start", "Other_10", PoseShot<false, true>>},
        {v_cshot_start, Bound<T, "cshot_start", "Other_10", PoseShot<true, false>>},
        {v_cshot_update, Bound<T, "cshot_update", "Other_10", CshotUpdate>},
        {v_cshot2_start, Bound<T, "cshot2_start", "Other_10", PoseShot<true, true>>},
        {v_hurt_update, Bound<T, "hurt_update", "Other_10", Shared<HurtUpdate>>},
        {v_die_start, Bound<T, "die_start", "Other_10", Shared<DieStart<kDieSound>>>},
    };
    for (const MethodRow& m : methods)
        if (m.fn) c[m.variable] = c.method(m.fn);
}

// User event 1: the state table, each state with the methods as user event 0 bound them, then
// the first state through the player base's `stand`.
template <const Twin& T>
void RegisterStates(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    for (const TwinState& s : kStates)
        if (!s.armouredOnly || T.armoured) actor::AddState(c, s.row);
    c.invoke(c[v_stand]);
}

}  // namespace

// ---- o_x ----

void mvl_Object_o_x_Create_0(CInstance* self, CInstance* other) { Create<kX>(self, other, __func__); }
void mvl_Object_o_x_Alarm_0(CInstance* self, CInstance* other) { EndFiring(self, other, __func__); }
void mvl_Object_o_x_Other_10(CInstance* self, CInstance* other) { BindStateMethods<kX>(self, other, __func__); }
void mvl_Object_o_x_Other_11(CInstance* self, CInstance* other) { RegisterStates<kX>(self, other, __func__); }
void mvl_Object_o_x_Other_12(CInstance* self, CInstance* other) { GroundLogic<kX>(self, other, __func__); }
void mvl_Object_o_x_Other_13(CInstance* self, CInstance* other) { AirLogic<kX>(self, other, __func__); }
void mvl_Object_o_x_Other_14(CInstance* self, CInstance* other) { LadderLogic(self, other, __func__); }

// ---- o_x2 ----

void mvl_Object_o_x2_Create_0(CInstance* self, CInstance* other) { Create<kX2>(self, other, __func__); }
void mvl_Object_o_x2_Alarm_0(CInstance* self, CInstance* other) { EndFiring(self, other, __func__); }

// o_x2's own energy refill: the wait alternates 3 and 2 steps, two points every 5 steps.
void mvl_Object_o_x2_Alarm_4(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_mp_tm] = 5 - c[v_mp_tm];
    c[v_alarm][4] = c[v_mp_tm];
    RefillEnergy(c);
}

void mvl_Object_o_x2_Other_10(CInstance* self, CInstance* other) { BindStateMethods<kX2>(self, other, __func__); }
void mvl_Object_o_x2_Other_11(CInstance* self, CInstance* other) { RegisterStates<kX2>(self, other, __func__); }
void mvl_Object_o_x2_Other_12(CInstance* self, CInstance* other) { GroundLogic<kX2>(self, other, __func__); }
void mvl_Object_o_x2_Other_13(CInstance* self, CInstance* other) { AirLogic<kX2>(self, other, __func__); }
void mvl_Object_o_x2_Other_14(CInstance* self, CInstance* other) { LadderLogic(self, other, __func__); }
