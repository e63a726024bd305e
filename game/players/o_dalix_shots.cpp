// o_dalix's gun: the aim scheme of `try_shot` and the shot states of its three families, on the
// ground (`shot` ...), in the air (`ashot` ...) and on a ladder (`cshot` ...). Each family has
// thirteen aims: five principal ones (forward, straight up and down, 45 degrees up and down), which
// show two frames of 4 steps, and eight intermediate ones at 30 and 60 degrees, which show one
// frame of 5 steps and carry a turning aim on to the next principal one. Entering or restarting a
// state fires one bullet: the normal one, or the strong one once the burst's count has reached
// `powerCnt`.
#include "game/code/actor_states.h"
#include "game/players/moves.h"
#include "game/players/o_dalix.h"

using namespace game;
using namespace game::moves;

namespace {

const Text kStand{"stand"};
const Text kStand2{"stand2"};
const Text kWalk{"walk"};
const Text kJump{"jump"};
const Text kFall{"fall"};
const Text kFall2{"fall2"};
const Text kFloat{"float"};
const Text kClimb{"climb"};
const Text kClimb2{"climb2"};

const Text kShot{"shot"};
const Text kShotUp{"shot_up"};
const Text kShotDown{"shot_down"};
const Text kShotUp45{"shot_up45"};
const Text kShotDown45{"shot_down45"};
const Text kShotUp30{"shot_up30"};
const Text kShotUp30a{"shot_up30a"};
const Text kShotDown30{"shot_down30"};
const Text kShotDown30a{"shot_down30a"};
const Text kShotUp60{"shot_up60"};
const Text kShotUp60a{"shot_up60a"};
const Text kShotDown60{"shot_down60"};
const Text kShotDown60a{"shot_down60a"};

const Text kAshot{"ashot"};
const Text kAshotUp{"ashot_up"};
const Text kAshotUp45{"ashot_up45"};
const Text kAshotDown{"ashot_down"};
const Text kAshotDown45{"ashot_down45"};
const Text kAshotUp30{"ashot_up30"};
const Text kAshotUp30a{"ashot_up30a"};
const Text kAshotDown30{"ashot_down30"};
const Text kAshotDown30a{"ashot_down30a"};
const Text kAshotUp60{"ashot_up60"};
const Text kAshotUp60a{"ashot_up60a"};
const Text kAshotDown60{"ashot_down60"};
const Text kAshotDown60a{"ashot_down60a"};

const Text kCshot{"cshot"};
const Text kCshotUp{"cshot_up"};
const Text kCshotUp45{"cshot_up45"};
const Text kCshotDown{"cshot_down"};
const Text kCshotDown45{"cshot_down45"};
const Text kCshotUp30{"cshot_up30"};
const Text kCshotUp30a{"cshot_up30a"};
const Text kCshotDown30{"cshot_down30"};
const Text kCshotDown30a{"cshot_down30a"};
const Text kCshotUp60{"cshot_up60"};
const Text kCshotUp60a{"cshot_up60a"};
const Text kCshotDown60{"cshot_down60"};
const Text kCshotDown60a{"cshot_down60a"};

// The normal and the strong bullet.
constexpr double kNormal = 198, kStrong = 108;
// Steps between two shots.
constexpr double kShotWait = 5;

// ---- the aim scheme ----

// One side of a family's aims, up (`yd` -1) or down (`yd` 1): straight, 45 degrees, and the
// intermediate aims passed turning away from the horizontal (30, 60) and back toward it (60a, 30a).
struct Slope {
    double yd;
    const Text& straight;
    const Text& d45;
    const Text& d30;
    const Text& d60;
    const Text& d30a;
    const Text& d60a;
};
struct Family {
    const Text& forward;
    Slope up, down;
};
const Family kFamilies[] = {
    {kShot,
     {-1, kShotUp, kShotUp45, kShotUp30, kShotUp60, kShotUp30a, kShotUp60a},
     {1, kShotDown, kShotDown45, kShotDown30, kShotDown60, kShotDown30a, kShotDown60a}},
    {kAshot,
     {-1, kAshotUp, kAshotUp45, kAshotUp30, kAshotUp60, kAshotUp30a, kAshotUp60a},
     {1, kAshotDown, kAshotDown45, kAshotDown30, kAshotDown60, kAshotDown30a, kAshotDown60a}},
    {kCshot,
     {-1, kCshotUp, kCshotUp45, kCshotUp30, kCshotUp60, kCshotUp30a, kCshotUp60a},
     {1, kCshotDown, kCshotDown45, kCshotDown30, kCshotDown60, kCshotDown30a, kCshotDown60a}},
};
enum { kGround, kAir, kLadder, kFamilyCount };
enum { kIdle, kForward, kUp, kDown, kUp45, kDown45 };

// The character with the directions held and its facing, read once for the rules: a rule that
// turns the character tests nothing after the turn.
struct Held {
    explicit Held(const Code& code) : c(code), xd(code[v_xd]), yd(code[v_yd]), xs(code[v_image_xscale]) {}
    void Turn() const { c[v_image_xscale] = xd; }
    void Enter(const Text& state) const { c.run(mvl_Script_anim_switch, state); }
    void Restart() const { c.run(mvl_Script_anim_restart); }
    bool Backward() const { return xd == -xs; }
    bool Forward() const { return xd == xs; }
    const Code& c;
    const Value xd, yd, xs;
};

// The first aim of a burst: straight up or down with no horizontal direction, 45 degrees toward the
// one held, else forward (turned to a held direction).
void FromIdle(const Held& h, const Family& f)
{
    for (const Slope* s : {&f.up, &f.down}) {
        if (h.yd != s->yd) continue;
        if (h.xd == 0) {
            h.Enter(s->straight);
        } else {
            h.Turn();
            h.Enter(s->d45);
        }
        return;
    }
    if (h.xd != 0) h.Turn();
    h.Enter(f.forward);
}

// Forward turns to a held backward direction and goes on; a vertical direction starts turning.
void FromForward(const Held& h, const Family& f)
{
    if (h.Backward()) h.Turn();
    if (h.yd == f.up.yd) h.Enter(f.up.d30);
    else if (h.yd == f.down.yd) h.Enter(f.down.d30);
    else h.Restart();
}

// Straight up or down: the opposite vertical direction or forward turns back.
void FromStraight(const Held& h, const Slope& s)
{
    if (h.Backward()) {
        h.Turn();
        h.Restart();
    } else if (h.yd == -s.yd || h.Forward()) {
        h.Enter(s.d60a);
    } else {
        h.Restart();
    }
}

// 45 degrees: its own vertical direction alone turns further, with forward it holds; the opposite
// one or forward alone turns back.
void FromDiagonal(const Held& h, const Slope& s)
{
    if (h.Backward()) {
        h.Turn();
        h.Restart();
    } else if (h.yd == s.yd) {
        if (!h.Forward()) h.Enter(s.d60);
        else h.Restart();
    } else if (h.yd == -s.yd || h.Forward()) {
        h.Enter(s.d30a);
    } else {
        h.Restart();
    }
}

int Branch(int group, int family) { return group * kFamilyCount + family; }

}  // namespace

// The 24 states from which a shot is aimed, each naming its group and family.
const TextSwitch& game::dalix::AimTable()
{
    static const TextSwitch table{
        {kStand, Branch(kIdle, kGround)},      {kStand2, Branch(kIdle, kGround)},
        {kWalk, Branch(kIdle, kGround)},       {kJump, Branch(kIdle, kAir)},
        {kFall, Branch(kIdle, kAir)},          {kFall2, Branch(kIdle, kAir)},
        {kFloat, Branch(kIdle, kAir)},         {kClimb, Branch(kIdle, kLadder)},
        {kClimb2, Branch(kIdle, kLadder)},     {kShot, Branch(kForward, kGround)},
        {kAshot, Branch(kForward, kAir)},      {kCshot, Branch(kForward, kLadder)},
        {kShotUp, Branch(kUp, kGround)},       {kAshotUp, Branch(kUp, kAir)},
        {kCshotUp, Branch(kUp, kLadder)},      {kShotDown, Branch(kDown, kGround)},
        {kAshotDown, Branch(kDown, kAir)},     {kCshotDown, Branch(kDown, kLadder)},
        {kShotUp45, Branch(kUp45, kGround)},   {kAshotUp45, Branch(kUp45, kAir)},
        {kCshotUp45, Branch(kUp45, kLadder)},  {kShotDown45, Branch(kDown45, kGround)},
        {kAshotDown45, Branch(kDown45, kAir)}, {kCshotDown45, Branch(kDown45, kLadder)},
    };
    return table;
}

namespace {

void Aim(const Code& c, int branch)
{
    if (branch < 0) return;  // an intermediate aim, a dash, a dodge, a recoil...: no shot
    const Family& f = kFamilies[branch % kFamilyCount];
    const Held h(c);
    switch (branch / kFamilyCount) {
        case kIdle: FromIdle(h, f); break;
        case kForward: FromForward(h, f); break;
        case kUp: FromStraight(h, f.up); break;
        case kDown: FromStraight(h, f.down); break;
        case kUp45: FromDiagonal(h, f.up); break;
        case kDown45: FromDiagonal(h, f.down); break;
        default: break;
    }
}

// ---- the ground family's methods ----

// One bullet from (x + dx along the facing, y + dy), flying at base + k x the facing degrees: the
// strong one once the count has reached `powerCnt`. A principal ladder aim first `Stop`s the climb.
template <double Dx, double Dy, double Base, double K, bool Stop = false>
RValue& Fire(Script& c)
{
    if constexpr (Stop) c[v_yspd] = 0;
    const Value xs = c[v_image_xscale];
    const Value object = c[v_count] >= c[v_powerCnt] ? kStrong : kNormal;
    const Value bullet = c.run(mvl_Script_create, c[v_x] + Dx * xs, c[v_y] + Dy, object);
    c.invoke(c.at(bullet)[v_init], Base + K * xs);
    return c.ret();
}

// Where a family's shot ends: standing on the ground, falling in the air, hanging on the ladder.
void StandUp(const Code& c) { c.invoke(c[v_stand]); }
void FallOn(const Code& c) { c.run(mvl_Script_anim_switch, kFall); }
void HangOn(const Code& c) { c.run(mvl_Script_anim_switch, kClimb); }

// A principal aim fired once ends when its cycle wraps.
template <void (*End)(const Code&)>
RValue& ShotUpdate(Script& c)
{
    if (c.arg(0) == 0) End(c);
    return c.ret();
}

// An intermediate aim ends: the turn goes on to `Next`, which fires, and the next shot waits 5
// steps; where the family has a `LetGo`, only while the attack is held, else `LetGo` ends it.
template <const Text& Next, void (*LetGo)(const Code&)>
RValue& CarryOn(Script& c)
{
    if constexpr (LetGo != nullptr) {
        if (!c[v_at]) {
            LetGo(c);
            return c.ret();
        }
    }
    c[v_shot_tm] = global(v_time) + kShotWait;
    c.run(mvl_Script_anim_switch, Next);
    return c.ret();
}

// ---- the air family's methods ----

// A principal air aim stops the character where it is, then fires as the ground aim `Ground` does.
template <const CodeLinkVariable& Ground>
RValue& AirStart(Script& c)
{
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c.invoke(c[Ground]);
    return c.ret();
}


// ---- the shot states ----

const actor::StateRow kShotStates[] = {
    {kShot, 2, {9, 10}, {4, 8}, &v_shot_start, &v_shot_update},
    {kShotUp, 2, {15, 16}, {4, 8}, &v_shot_up_start, &v_shot_update},
    {kShotDown, 2, {3, 4}, {4, 8}, &v_shot_down_start, &v_shot_update},
    {kShotUp45, 2, {12, 13}, {4, 8}, &v_shot_up45_start, &v_shot_update},
    {kShotDown45, 2, {6, 7}, {4, 8}, &v_shot_down45_start, &v_shot_update},
    {kShotUp30, 2, {11}, {5}, &v_shot_up30_start, &v_shot_up30_update},
    {kShotUp30a, 2, {11}, {5}, &v_shot_up30_start, &v_shot_up30a_update},
    {kShotDown30, 2, {8}, {5}, &v_shot_down30_start, &v_shot_down30_update},
    {kShotDown30a, 2, {8}, {5}, &v_shot_down30_start, &v_shot_down30a_update},
    {kShotUp60, 2, {14}, {5}, &v_shot_up60_start, &v_shot_up60_update},
    {kShotUp60a, 2, {14}, {5}, &v_shot_up60_start, &v_shot_up60a_update},
    {kShotDown60, 2, {5}, {5}, &v_shot_down60_start, &v_shot_down60_update},
    {kShotDown60a, 2, {5}, {5}, &v_shot_down60_start, &v_shot_down60a_update},
    {kAshot, 3, {35, 36}, {4, 8}, &v_ashot_start, &v_ashot_update},
    {kAshotUp, 3, {41, 42}, {4, 8}, &v_ashot_up_start, &v_ashot_update},
    {kAshotUp45, 3, {38, 39}, {4, 8}, &v_ashot_up45_start, &v_ashot_update},
    {kAshotDown, 3, {29, 30}, {4, 8}, &v_ashot_down_start, &v_ashot_update},
    {kAshotDown45, 3, {32, 33}, {4, 8}, &v_ashot_down45_start, &v_ashot_update},
    {kAshotUp30, 3, {37}, {5}, &v_shot_up30_start, &v_ashot_up30_update},
    {kAshotUp30a, 3, {37}, {5}, &v_shot_up30_start, &v_ashot_up30a_update},
    {kAshotDown30, 3, {34}, {5}, &v_shot_down30_start, &v_ashot_down30_update},
    {kAshotDown30a, 3, {34}, {5}, &v_shot_down30_start, &v_ashot_down30a_update},
    {kAshotUp60, 3, {40}, {5}, &v_shot_up60_start, &v_ashot_up60_update},
    {kAshotUp60a, 3, {40}, {5}, &v_shot_up60_start, &v_ashot_up60a_update},
    {kAshotDown60, 3, {31}, {5}, &v_shot_down60_start, &v_ashot_down60_update},
    {kAshotDown60a, 3, {31}, {5}, &v_shot_down60_start, &v_ashot_down60a_update},
    {kCshot, 4, {65, 66}, {4, 8}, &v_cshot_start, &v_cshot_update},
    {kCshotUp, 4, {71, 72}, {4, 8}, &v_cshot_up_start, &v_cshot_update},
    {kCshotUp45, 4, {68, 69}, {4, 8}, &v_cshot_up45_start, &v_cshot_update},
    {kCshotDown, 4, {59, 60}, {4, 8}, &v_cshot_down_start, &v_cshot_update},
    {kCshotDown45, 4, {62, 63}, {4, 8}, &v_cshot_down45_start, &v_cshot_update},
    {kCshotUp30, 4, {67}, {5}, &v_cshot_up30_start, &v_cshot_up30_update},
    {kCshotUp30a, 4, {67}, {5}, &v_cshot_up30_start, &v_cshot_up30a_update},
    {kCshotDown30, 4, {64}, {5}, &v_cshot_down30_start, &v_cshot_down30_update},
    {kCshotDown30a, 4, {64}, {5}, &v_cshot_down30_start, &v_cshot_down30a_update},
    {kCshotUp60, 4, {70}, {5}, &v_cshot_up60_start, &v_cshot_up60_update},
    {kCshotUp60a, 4, {70}, {5}, &v_cshot_up60_start, &v_cshot_up60a_update},
    {kCshotDown60, 4, {61}, {5}, &v_cshot_down60_start, &v_cshot_down60_update},
    {kCshotDown60a, 4, {61}, {5}, &v_cshot_down60_start, &v_cshot_down60a_update},
};

}  // namespace

RValue& game::dalix::TryShot(Script& c)
{
    if (global(v_time) < c[v_shot_tm]) return c.ret(false);
    c[v_count] += 1;
    Aim(c, dalix::AimTable().Select(c[v_anim]));
    c[v_shot_tm] = global(v_time) + kShotWait;
    if (c[v_count] > c[v_powerCnt]) c[v_count] = 0;
    return c.ret(true);
}

game::dalix::ShotKind game::dalix::KindOf(const Value& anim, Family family)
{
    // Twice the family, plus 1 for an intermediate aim.
    static const TextSwitch kinds{
        {kShot, 0},         {kShotUp, 0},        {kShotDown, 0},       {kShotUp45, 0},      {kShotDown45, 0},
        {kShotUp30, 1},     {kShotUp30a, 1},     {kShotDown30, 1},     {kShotDown30a, 1},   {kShotUp60, 1},
        {kShotUp60a, 1},    {kShotDown60, 1},    {kShotDown60a, 1},    {kAshot, 2},         {kAshotUp, 2},
        {kAshotDown, 2},    {kAshotUp45, 2},     {kAshotDown45, 2},    {kAshotUp30, 3},     {kAshotUp30a, 3},
        {kAshotDown30, 3},  {kAshotDown30a, 3},  {kAshotUp60, 3},      {kAshotUp60a, 3},    {kAshotDown60, 3},
        {kAshotDown60a, 3}, {kCshot, 4},         {kCshotUp, 4},        {kCshotDown, 4},     {kCshotUp45, 4},
        {kCshotDown45, 4},  {kCshotUp30, 5},     {kCshotUp30a, 5},     {kCshotDown30, 5},   {kCshotDown30a, 5},
        {kCshotUp60, 5},    {kCshotUp60a, 5},    {kCshotDown60, 5},    {kCshotDown60a, 5},
    };
    const int k = kinds.Select(anim);
    if (k < 0 || k / 2 != family) return kNoShot;
    return k % 2 ? kIntermediateShot : kPrincipalShot;
}

void game::dalix::BindShotMethods(const Code& c)
{
    actor::BindMethods(
        c, {
               {v_shot_start, Method<"mvl_Script_shot_start_mvl_Object_o_dalix_Other_10", Fire<20.0, -17.0, 90.0, -90.0>>},
               {v_shot_update, Method<"mvl_Script_shot_update_mvl_Object_o_dalix_Other_10", ShotUpdate<StandUp>>},
               {v_shot_up_start, Method<"mvl_Script_shot_up_start_mvl_Object_o_dalix_Other_10", Fire<5.0, -33.0, 90.0, 0.0>>},
               {v_shot_down_start, Method<"mvl_Script_shot_down_start_mvl_Object_o_dalix_Other_10", Fire<7.0, 2.0, 270.0, 0.0>>},
               {v_shot_up45_start, Method<"mvl_Script_shot_up45_start_mvl_Object_o_dalix_Other_10", Fire<14.0, -27.0, 90.0, -45.0>>},
               {v_shot_down45_start, Method<"mvl_Script_shot_down45_start_mvl_Object_o_dalix_Other_10", Fire<18.0, -4.0, 270.0, 45.0>>},
               {v_shot_up30_start, Method<"mvl_Script_shot_up30_start_mvl_Object_o_dalix_Other_10", Fire<15.0, -24.0, 90.0, -60.0>>},
               {v_shot_up30_update, Method<"mvl_Script_shot_up30_update_mvl_Object_o_dalix_Other_10", CarryOn<kShotUp45, StandUp>>},
               {v_shot_up30a_update, Method<"mvl_Script_shot_up30a_update_mvl_Object_o_dalix_Other_10", CarryOn<kShot, StandUp>>},
               {v_shot_down30_start, Method<"mvl_Script_shot_down30_start_mvl_Object_o_dalix_Other_10", Fire<19.0, -9.0, 270.0, 60.0>>},
               {v_shot_down30_update, Method<"mvl_Script_shot_down30_update_mvl_Object_o_dalix_Other_10", CarryOn<kShotDown45, StandUp>>},
               {v_shot_down30a_update, Method<"mvl_Script_shot_down30a_update_mvl_Object_o_dalix_Other_10", CarryOn<kShot, StandUp>>},
               {v_shot_up60_start, Method<"mvl_Script_shot_up60_start_mvl_Object_o_dalix_Other_10", Fire<10.0, -30.0, 90.0, -30.0>>},
               {v_shot_up60_update, Method<"mvl_Script_shot_up60_update_mvl_Object_o_dalix_Other_10", CarryOn<kShotUp, StandUp>>},
               {v_shot_up60a_update, Method<"mvl_Script_shot_up60a_update_mvl_Object_o_dalix_Other_10", CarryOn<kShotUp45, StandUp>>},
               {v_shot_down60_start, Method<"mvl_Script_shot_down60_start_mvl_Object_o_dalix_Other_10", Fire<13.0, -6.0, 270.0, 30.0>>},
               {v_shot_down60_update, Method<"mvl_Script_shot_down60_update_mvl_Object_o_dalix_Other_10", CarryOn<kShotDown, StandUp>>},
               {v_shot_down60a_update, Method<"mvl_Script_shot_down60a_update_mvl_Object_o_dalix_Other_10", CarryOn<kShotDown45, StandUp>>},

               {v_ashot_start, Method<"mvl_Script_ashot_start_mvl_Object_o_dalix_Other_10", AirStart<v_shot_start>>},
               {v_ashot_update, Method<"mvl_Script_ashot_update_mvl_Object_o_dalix_Other_10", ShotUpdate<FallOn>>},
               {v_ashot_up_start, Method<"mvl_Script_ashot_up_start_mvl_Object_o_dalix_Other_10", AirStart<v_shot_up_start>>},
               {v_ashot_down_start, Method<"mvl_Script_ashot_down_start_mvl_Object_o_dalix_Other_10", AirStart<v_shot_down_start>>},
               {v_ashot_up45_start, Method<"mvl_Script_ashot_up45_start_mvl_Object_o_dalix_Other_10", AirStart<v_shot_up45_start>>},
               {v_ashot_down45_start, Method<"mvl_Script_ashot_down45_start_mvl_Object_o_dalix_Other_10", AirStart<v_shot_down45_start>>},
               {v_ashot_up30_update, Method<"mvl_Script_ashot_up30_update_mvl_Object_o_dalix_Other_10", CarryOn<kAshotUp45, nullptr>>},
               {v_ashot_up30a_update, Method<"mvl_Script_ashot_up30a_update_mvl_Object_o_dalix_Other_10", CarryOn<kAshot, nullptr>>},
               {v_ashot_up60_update, Method<"mvl_Script_ashot_up60_update_mvl_Object_o_dalix_Other_10", CarryOn<kAshotUp, nullptr>>},
               {v_ashot_up60a_update, Method<"mvl_Script_ashot_up60a_update_mvl_Object_o_dalix_Other_10", CarryOn<kAshotUp45, nullptr>>},
               {v_ashot_down30_update, Method<"mvl_Script_ashot_down30_update_mvl_Object_o_dalix_Other_10", CarryOn<kAshotDown45, nullptr>>},
               {v_ashot_down30a_update, Method<"mvl_Script_ashot_down30a_update_mvl_Object_o_dalix_Other_10", CarryOn<kAshot, nullptr>>},
               {v_ashot_down60_update, Method<"mvl_Script_ashot_down60_update_mvl_Object_o_dalix_Other_10", CarryOn<kAshotDown, nullptr>>},
               {v_ashot_down60a_update, Method<"mvl_Script_ashot_down60a_update_mvl_Object_o_dalix_Other_10", CarryOn<kAshotDown45, nullptr>>},

               {v_cshot_start, Method<"mvl_Script_cshot_start_mvl_Object_o_dalix_Other_10", Fire<20.0, -15.0, 90.0, -90.0, true>>},
               {v_cshot_update, Method<"mvl_Script_cshot_update_mvl_Object_o_dalix_Other_10", ShotUpdate<HangOn>>},
               {v_cshot_up_start, Method<"mvl_Script_cshot_up_start_mvl_Object_o_dalix_Other_10", Fire<2.0, -31.0, 90.0, 0.0, true>>},
               {v_cshot_down_start, Method<"mvl_Script_cshot_down_start_mvl_Object_o_dalix_Other_10", Fire<2.0, 4.0, 270.0, 0.0, true>>},
               {v_cshot_up45_start, Method<"mvl_Script_cshot_up45_start_mvl_Object_o_dalix_Other_10", Fire<11.0, -26.0, 90.0, -45.0, true>>},
               {v_cshot_down45_start, Method<"mvl_Script_cshot_down45_start_mvl_Object_o_dalix_Other_10", Fire<15.0, -4.0, 270.0, 45.0, true>>},
               {v_cshot_up30_start, Method<"mvl_Script_cshot_up30_start_mvl_Object_o_dalix_Other_10", Fire<15.0, -23.0, 90.0, -60.0>>},
               {v_cshot_up30_update, Method<"mvl_Script_cshot_up30_update_mvl_Object_o_dalix_Other_10", CarryOn<kCshotUp45, HangOn>>},
               {v_cshot_up30a_update, Method<"mvl_Script_cshot_up30a_update_mvl_Object_o_dalix_Other_10", CarryOn<kCshot, HangOn>>},
               {v_cshot_up60_start, Method<"mvl_Script_cshot_up60_start_mvl_Object_o_dalix_Other_10", Fire<8.0, -30.0, 90.0, -30.0>>},
               {v_cshot_up60_update, Method<"mvl_Script_cshot_up60_update_mvl_Object_o_dalix_Other_10", CarryOn<kCshotUp, HangOn>>},
               {v_cshot_up60a_update, Method<"mvl_Script_cshot_up60a_update_mvl_Object_o_dalix_Other_10", CarryOn<kCshotUp45, HangOn>>},
               {v_cshot_down30_start, Method<"mvl_Script_cshot_down30_start_mvl_Object_o_dalix_Other_10", Fire<19.0, -6.0, 270.0, 60.0>>},
               {v_cshot_down30_update, Method<"mvl_Script_cshot_down30_update_mvl_Object_o_dalix_Other_10", CarryOn<kCshotDown45, HangOn>>},
               {v_cshot_down30a_update, Method<"mvl_Script_cshot_down30a_update_mvl_Object_o_dalix_Other_10", CarryOn<kCshot, HangOn>>},
               {v_cshot_down60_start, Method<"mvl_Script_cshot_down60_start_mvl_Object_o_dalix_Other_10", Fire<8.0, -3.0, 270.0, 30.0>>},
               {v_cshot_down60_update, Method<"mvl_Script_cshot_down60_update_mvl_Object_o_dalix_Other_10", CarryOn<kCshotDown, HangOn>>},
               {v_cshot_down60a_update, Method<"mvl_Script_cshot_down60a_update_mvl_Object_o_dalix_Other_10", CarryOn<kCshotDown45, HangOn>>},
           });
}

void game::dalix::AddShotStates(const Code& c) { actor::AddStates(c, kShotStates); }
