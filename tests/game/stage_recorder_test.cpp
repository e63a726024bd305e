// Not a check but the recorder of the stage segments of the whole-game route: it plays a stage from
// a plan (one move a line, each watching the game until it is done) and writes the keys it pressed
// as a route segment. It runs only when asked:
//
//   ORV_RECORD_PLAN=tests/game/route/stage1.plan ORV_RECORD_STAGE=1 ORV_RECORD_OUT=out.route
//   ./build/test/test_game --source=stage_recorder_test.cpp    (with those three in the environment)
//
// (ORV_RECORD_LOG=n also prints the player's state every n steps, and the boss's once it is there;
// ORV_RECORD_OBJ=object adds the instances of that object within 200 px of the player;
// ORV_RECORD_BORN=n starts the stage from its checkpoint n to try a later part of a plan;
// ORV_RECORD_TEAM="a b" plays the stage with the team of characters a and b (0 x, 1 sovek, 2 dalix,
// 3 x2; "0 1" by default, the select's default team); the route
// file's comments are
// written by hand above the holds). The stage is entered as
// stage_routes_test enters it; the segment ends on the step the room changes.
//
// In the run: with ORV_RECORD_AFTER=tests/game/route/orvandel.route (in place of ORV_RECORD_STAGE)
// the recorder starts the game as the whole-game replay does (a fresh save area, the first room,
// the pinned seed), presses the route's keys at their steps up to the route's last step, then plays
// the plan from there; the section's steps count from the step after the route's end, and it is
// named ORV_RECORD_SECTION (stage<N> by default). When the route has a section of that name, the
// run stops before it instead, so that a section of the route is recorded again in its place. A
// fight recorded so meets the random draws the whole run brings to it, so its keys win it in the
// run every time (and only there: a change to the game before it changes those draws, and the
// section must be recorded again).
// ORV_RECORD_VARY="name=value ..." sets the numbers a plan line names $name (the shell can search
// over a fight's variants with it); ORV_RECORD_SALT=n makes the searched fights draw other
// variants (another try at a fight lost by a hair). A stage with long fights is recorded in the
// run in several sections, so that each fight can be tried again alone: its plan marks them with
// `section NAME` lines, and ORV_RECORD_SECTION=NAME plays only that section's lines (and those
// above the first mark). Plan lines:
//   player                      wait for the character to arrive
//   fire 0|1                    hold attack throughout (a shot every 8 steps) or not
//   walkto X                    walk to x X and stand
//   jumpto X [RISE]             jump (jump held RISE steps, 25 by default), steered to land at X
//   board MINX [AIR REACH DASH] wait until the track platform whose track starts at MINX will be
//                               within REACH px AIR steps later, then jump (a dash jump) onto it
//   ride MINX X [SIDE]          ride that platform, kept SIDE px right of its left end, until its x
//                               reaches X
//   hold KEYS N                 hold KEYS (A+D+..., - none) N steps
//   wait_t T                    hold nothing until the segment's step T
//   until_x X KEYS              hold KEYS until the character's x reaches X (until_xl: down to X)
//   until_y_below Y KEYS        hold KEYS until the character stands at y Y or lower
//   until_step S KEYS           hold KEYS until the stage controller's step reaches S
//   safejump X [RISE]           jumpto X once no flyer's ring is due or flies near and no crawler
//                               stands where it lands
//   dashto X                    dash right again and again until the character's x reaches X
//   fight_hopping C R A...      fight as `fight` does, and in each cycle of C steps from the
//                               fight's start jump (held R steps) at each of its steps A
//   change_hurt                 `fight` also changes to a healthier partner after each hurt (the
//                               hurt member heals half of it back while it rests)
//   shoot_every N               `fight` attacks every N steps (10), the special shot between
//   change_at H                 `fight` changes to a partner with more than H + 8 health at H (12)
//   changes S...                the next fight_hopping changes the character at its steps S
//                               (and not at 12 health)
//   fight_dodging TOP HALF QUIET LEAD [AWAY STEER REACH KEEP]  fight as `fight` does (with `changes`), and dodge the
//                               boss's shots: each is followed ahead along its line, the character
//                               taken as a box HALF px either side and TOP px above its feet; a
//                               shot that would hit it standing within QUIET steps stops the
//                               attacks, and one due within LEAD steps makes it jump, where the
//                               jump clears every shot, or else (AWAY 1) walk or (AWAY 2) dash
//                               away from the boss, or (AWAY 3) dash toward it, low under the shot,
//                               or (AWAY 4) the dash either way that meets a shot latest
//                               (a jump is steered toward the boss with STEER 1, away with -1;
//                               REACH: walk up to within REACH px of the boss to attack; KEEP:
//                               walk away from it while it is nearer, under its steep shots); a beaten team (the stage back at its checkpoint) ends the
//                               plan with the least health the boss had
//   shots O...                  the objects of the straight shots `fight_dodging` and
//                               `fight_search` dodge (178, the boss shot, by default)
//   fight                       shoot at the boss until it is beaten (the special shot on a full
//                               gauge, the change at 12 health)
//   jumpfight A B C             attack held until the boss is beaten; a jump A and B steps after
//                               its body shows, the special shot C steps after (stage 6)
//   clear                       wait for the room change
// Stage 9 (the block of its own below):
//   ladder_wait Y               climb the ladder to y Y, wait there until every flyer has seen
//                               the character, then climb off the top
//   rematch                     shoot at a rematch boss until it is beaten, then wait for the hub
//   shooter N, sovek N          N steps of a fight pattern that follows the step alone
//   change                      the change to the other member
//   rematch_search ...          fight_search's numbers, for a rematch: over when won (the
//                               controller at 7) or lost (before 5); then wait for the hub
//   final_fight C V L W MIN ... the final fight from its first part to the victory, searched as
//                               `fight_search` is (C V L W) with a policy of its own: the melee
//                               member dashes and starts its skill in each dash's slide, the dash
//                               chosen to keep clear of the shells and eye shots it foresees; the
//                               shooter fights (`fight_dodging`'s numbers after MIN) only while the
//                               melee member has MIN health or less. ORV_RECORD_FINAL_HP="a b"
//                               (development only) lowers the members' health first
//   weaker                      change to the partner when it has less health (a pickup heals
//                               the active member)
//   hop_shot N                  the dodging fight jumps whenever no shot is due and attacks on
//                               the jump's step N (0: off), for a boss part above a standing shot
//   ending                      wait for the room change to the ending
// Stage 5 (the block of its own below):
//   climb_search X Y C V L      walk to the ladder at x X and climb it to y Y: each stretch of C
//                               steps the plain climb, or where that is hurt within L steps more
//                               the best of V tries (climb, hold, climb down, attack)
// Stage 7 (its block below):
//   member N                    change to the team's member N (0: the one the stage starts with)
//   arena_search C V L W ...    `fight_search` (the same numbers) against an arena's mid-boss:
//                               won when its death moves the controller's step on
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/gc.h"
#include "route/route_script.h"
#include "script/error_report.h"
#include "support/stage_run.h"

namespace stage_recorder_test {

using namespace game;
using namespace stage_run;

constexpr int kW = 87, kS = 83, kA = 65, kD = 68, kJ = 74, kI = kJumpKey, kL = 76, kH = 72, kSpace = 32;
constexpr int32_t kTrackPlatform = 18, kCrossing = 133;
const Code kCode(nullptr, nullptr);

const char* KeyName(int k)
{
    switch (k) {
        case kW: return "W";
        case kS: return "S";
        case kA: return "A";
        case kD: return "D";
        case kJ: return "J";
        case kI: return "I";
        case kL: return "L";
        case kH: return "H";
        case kSpace: return "SPACE";
    }
    return "?";
}
int KeyOf(const std::string& n) { return n == "SPACE" ? kSpace : n.size() == 1 ? n[0] : 0; }
std::set<int> Keys(const std::string& list)
{
    std::set<int> k;
    if (list == "-") return k;
    std::stringstream ss(list);
    std::string w;
    while (std::getline(ss, w, '+')) k.insert(KeyOf(w));
    return k;
}

// ---- what the recorder watches ----

struct Player {
    bool ok = false;
    double x = 0, y = 0, hp = 0;
    std::string anim;
    int face = 1;
};
Player Me()
{
    Player p;
    CInstance* i = GameHarness::First(kPlayer);
    if (!i) return p;
    const Code c(i, i);
    p.ok = true;
    p.x = c[v_x].real();
    p.y = c[v_y].real();
    p.anim = c[v_anim].get().isString() ? c[v_anim].get().text() : "";
    p.face = c[v_image_xscale].real() < 0 ? -1 : 1;
    p.hp = GameHarness::Global("hp")[GameHarness::Global("ri").i()].real();
    return p;
}
bool OnGround(const Player& p) { return p.anim == "stand" || p.anim == "walk" || p.anim == "shot" || p.anim == "stand2"; }
Code Ctl()
{
    CInstance* c = GameHarness::First(kStage);
    return Code(c, c);
}
int CtlStep() { return GameHarness::First(kStage) ? Ctl()[v_step].i() : -99; }
// The stage won: its controller's `clear` set once the boss is beaten.
bool StageWon() { return GameHarness::First(kStage) && Ctl()[v_clear].get().truthy(); }

struct Boss {
    bool ok = false;
    double x = 0;
};
Boss TheBoss()
{
    if (!GameHarness::First(kStage) || !Ctl()[v_boss].exists()) return {};
    const Value b = Ctl()[v_boss];
    if (!kCode.call(fn_instance_exists, b).truthy()) return {};
    return {true, kCode.at(b)[v_x].real()};
}

// A track platform, found by the start of its track (its crossing form stands in over a marker).
struct Plat {
    bool ok = false;
    double x = 0, xspd = 0, minX = 0, maxX = 0;
};
std::map<double, Plat> g_seen;
Plat FindPlat(double minX)
{
    Plat r;
    kCode.with(kTrackPlatform, [&](Code& p) {
        if (p[v_step].real() == 1 && p[v_min_x].real() == minX) r = {true, p[v_x].real(), p[v_xspd].real(), minX, p[v_max_x].real()};
    });
    if (r.ok) return g_seen[minX] = r;
    if (!g_seen.count(minX)) return r;
    const Plat last = g_seen[minX];
    kCode.with(kCrossing, [&](Code& p) {
        if (p[v_x].real() >= last.minX - 4 && p[v_x].real() <= last.maxX + 4) r = {true, p[v_x].real(), p[v_xspd].real(), last.minX, last.maxX};
    });
    return r;
}
// Its x n steps from now.
double Predict(const Plat& p, int n)
{
    double x = p.x, v = p.xspd;
    for (int i = 0; i < n; ++i) {
        if ((v < 0 && x <= p.minX) || (v > 0 && x >= p.maxX)) v = -v;
        x += v;
    }
    return x;
}

// ---- the recorder ----

// The whole game from its first room (a fresh save area, the pinned seed) with the route's keys
// pressed at their steps, run to the step `last`. `first` is the frame of the step after it; keys
// held through `last` are let go on it.
class RouteRun : public GameHarness {
public:
    RouteRun(const route::Script& script, int last)
    {
        std::filesystem::create_directories(SaveArea());
        for (const route::KeyEvent& e : script.events) {
            if (e.step <= last) e.down ? KeyDown(e.step, e.key) : KeyUp(e.step, e.key);
            else if (!e.down && e.step == last + 1) KeyUp(e.step, e.key), held.push_back(e.key);
        }
        StartGame();
        Error_ResetState();
        EXPECT_EQ(Run(last), last);
        first = Frame() + 1;
    }
    ~RouteRun() { EXPECT_FALSE(Error_Occurred()) << Error_GetLastText(); }

    int first = 0;
    std::vector<int> held;
};

class Recorder {
public:
    Recorder(int stage, uint32_t seed, int log, double born, const stage_run::Team& team)
        : stage_(std::make_unique<StageRun>(stage, seed, born, team)), run_(*stage_), first_(stage_->first), log_(log)
    {
    }
    // In the run: from the step after the route's step `last`. Keys the route holds through it are
    // let go on the section's first step, so none is pressed again before the next.
    Recorder(const route::Script& script, int last, int log)
        : route_(std::make_unique<RouteRun>(script, last)), run_(*route_), first_(route_->first), log_(log)
    {
        for (int k : route_->held) upAt_[k] = 0;
    }

    // The segment's step of the next frame.
    int T() const { return run_.Frame() + 1 - first_; }
    bool fire = false;
    std::vector<int> changes;  // `changes`: the fight's steps of the change, in place of the health rule
    double changeAt = 12;      // `change_at`: the health at which `fight` changes to a healthier partner
    int every = 10;            // `shoot_every`: the steps from one attack of `fight` to the next
    bool changeHurt = false;   // `change_hurt`: `fight` changes after each hurt
    bool ok = true;

    // Runs `keys` each step until `done` (at most `limit` steps).
    void Do(const char* what, const std::function<bool()>& done, const std::function<std::set<int>()>& keys, int limit = 3000)
    {
        for (int n = 0; ok && n < limit; ++n) {
            if (done()) return;
            Tick(keys());
        }
        if (ok && !done()) ok = false, std::printf("time out: %s at step %d\n", what, T());
    }
    void WalkTo(double x)
    {
        Do("walk", [x] { const Player p = Me(); return std::abs(p.x - x) <= 1.5 && OnGround(p); }, [x] { return Toward(x); });
        Do("settle", [] { const Player p = Me(); return p.anim == "stand" || p.anim == "stand2"; }, [] { return std::set<int>{}; }, 30);
    }
    void JumpTo(double x, int rise, bool dash = false)
    {
        const int t0 = T();
        Do("jump", [=, this] { return T() > t0 + 3 && OnGround(Me()); }, [=, this] {
            std::set<int> k = Toward(x, 2);
            const int t = T() - t0;
            if (dash && t < 2) k.insert(kL);
            if (t >= (dash ? 1 : 0) && t < rise) k.insert(kI);
            return k;
        }, 200);
    }
    void Board(double minX, int air, double reach, bool dash)
    {
        Do("wait for the platform", [=] {
            const Plat q = FindPlat(minX);
            return q.ok && std::abs(Predict(q, air) + 16 - Me().x) <= reach;
        }, [] { return std::set<int>{}; });
        const int t0 = T();
        Do("board", [=, this] { return T() > t0 + 3 && OnGround(Me()); }, [=, this] {
            const Plat q = FindPlat(minX);
            std::set<int> k = Toward(q.ok ? q.x + 16 : Me().x, 2);
            const int t = T() - t0;
            if (dash && t < 2) k.insert(kL);
            if (t >= (dash ? 1 : 0) && t < 25) k.insert(kI);
            return k;
        }, 200);
    }
    void Ride(double minX, double until, double side)
    {
        Do("ride", [=] { const Plat q = FindPlat(minX); return q.ok && q.x >= until; }, [=] {
            const Plat q = FindPlat(minX);
            return q.ok ? Toward(q.x + side, 3) : std::set<int>{};
        });
    }
    // Dashes right again and again (dash held 22 steps, then 2 steps let go, right held throughout)
    // until the character's x reaches x: faster than walking, and low under what hangs above.
    void DashTo(double x)
    {
        const int t0 = T();
        Do("dash", [x] { return Me().x >= x; }, [=, this] {
            std::set<int> k{kD};
            if ((T() - t0) % 24 < 22) k.insert(kL);
            return k;
        }, 6000);
    }
    // The fight of `fight`, with jumps at fixed steps of each cycle of `cycle` steps from the
    // fight's first step: jump held `rise` steps from each step in `at`. A boss that fires at fixed
    // steps of its own cycle aims at where the character stands when it fires.
    std::set<int> ShootAndHop(int t0, int cycle, int rise, const std::vector<int>& at)
    {
        std::set<int> k = Shoot();
        const int phase = (T() - t0) % cycle;
        for (int a : at)
            if (phase >= a && phase < a + rise) k.insert(kI);
        for (int a : changes)
            if (T() - t0 == a) k.insert(kSpace);
        return k;
    }
    // Faces the boss, shoots every 10 steps, the special shot on a full gauge, the change to a
    // healthy partner at 12 health.
    std::set<int> Shoot(int t0 = -1)
    {
        std::set<int> k;
        const Player p = Me();
        const Boss b = TheBoss();
        const int want = b.x > p.x ? 1 : -1;
        if (b.ok && want != p.face) k.insert(want > 0 ? kD : kA);
        const int ri = GameHarness::Global("ri").i();
        if (T() % every == 0) k.insert(kJ);
        if (T() % every == every / 2 && GameHarness::Global("mp")[ri].real() >= 70) k.insert(kH);
        for (int a : changes)
            if (t0 >= 0 && T() - t0 == a) k.insert(kSpace);
        if (changes.empty() && T() % 10 == 3 && p.hp <= changeAt && GameHarness::Global("hp")[1 - ri].real() > changeAt + 8)
            k.insert(kSpace);
        // `change_hurt`: a member hurt rests (and heals half the hurt back) while its partner is healthier
        if (ri != hurtRi_) hurt_ = false;
        if (changeHurt && p.hp < hurtHp_ && p.hp > 0) hurt_ = true, hurtRi_ = ri;
        hurtHp_ = p.hp;
        if (hurt_ && T() % 10 == 3 && GameHarness::Global("hp")[1 - ri].real() > p.hp) k.insert(kSpace);
        return k;
    }
    // The route text: the section and one line per hold.
    std::string Route(const std::string& name)
    {
        for (int k : std::set<int>(held_)) holds_.push_back({k, downAt_[k], T() - 1});
        std::sort(holds_.begin(), holds_.end(), [](const Hold& a, const Hold& b) { return a.from != b.from ? a.from < b.from : a.key < b.key; });
        std::ostringstream o;
        o << "section " << name << " " << T() << "\n";
        for (const Hold& h : holds_) {
            o << h.from;
            if (h.to != h.from) o << "-" << h.to;
            o << " " << KeyName(h.key) << "\n";
        }
        return o.str();
    }

private:
    struct Hold {
        int key, from, to;
    };

    static std::set<int> Toward(double x, double slack = 1)
    {
        const Player p = Me();
        if (p.x < x - slack) return {kD};
        if (p.x > x + slack) return {kA};
        return {};
    }
    // Holds exactly `keys` over the next step and runs it; a key let go stays up a whole step.
    void Tick(std::set<int> keys)
    {
        if (fire) keys.insert(kJ);
        const int t = T(), f = run_.Frame() + 1;
        for (int k : std::set<int>(held_)) {
            if (keys.count(k)) continue;
            run_.KeyUp(f, k);
            holds_.push_back({k, downAt_[k], t - 1});
            upAt_[k] = t;
            held_.erase(k);
        }
        for (int k : keys) {
            if (held_.count(k) || (upAt_.count(k) && upAt_[k] == t)) continue;
            run_.KeyDown(f, k);
            downAt_[k] = t;
            held_.insert(k);
        }
        run_.Run(1);
        if (log_ && T() % log_ == 0) {
            const Player p = Me();
            std::printf("step %d: room %d, stage step %d, player (%.1f, %.1f) %s, health %.0f", T(), GameHarness::CurrentRoom(),
                        CtlStep(), p.x, p.y, p.anim.c_str(), p.hp);
            if (TheBoss().ok) {
                const auto b = kCode.at(Ctl()[v_boss]);
                std::printf(" | boss (%.1f, %.1f) %s hp %.0f", b[v_x].real(), b[v_y].real(),
                            b[v_anim].get().isString() ? b[v_anim].get().text() : "", b[v_hp].real());
            }
            if (const char* o = std::getenv("ORV_RECORD_OBJ")) {
                kCode.with(std::atoi(o), [p](Code& b) {
                    if (std::abs(b[v_x].real() - p.x) < 200) std::printf(" obj(%.0f,%.0f)", b[v_x].real(), b[v_y].real());
                });
            }
            std::printf("\n");
        }
    }

    bool hurt_ = false;
    int hurtRi_ = -1;
    double hurtHp_ = 0;
    std::unique_ptr<StageRun> stage_;
    std::unique_ptr<RouteRun> route_;
    GameHarness& run_;
    int first_;
    int log_;
    std::set<int> held_;
    std::map<int, int> downAt_, upAt_;
    std::vector<Hold> holds_;
};

// ---- the boss's shots ----

constexpr int32_t kBossShot = 178;
// The objects of the straight shots the dodging follows: `shots` sets them (the boss shot alone
// by default).
std::vector<int32_t> g_shots{kBossShot};
// How far above its feet a jump (jump held kJumpHold steps) lifts the character on each of its
// steps, as the game moves it.
constexpr int kJumpHold = 12;
constexpr double kJumpRise[] = {0,    4.6,  8.9,  13.1, 17.0, 20.7, 24.2, 27.4, 30.5, 33.3, 35.9, 38.3,
                                39.9, 40.6, 40.6, 40.6, 40.6, 40.4, 40.0, 39.3, 38.4, 37.3, 36.0, 34.5,
                                32.7, 30.7, 28.5, 26.1, 23.5, 20.6, 17.5, 14.2, 10.7, 7.0,  3.0,  0};
constexpr int kJumpSteps = static_cast<int>(std::size(kJumpRise));
// The character as the boss's shots meet it: `half` px either side of its x, `top` px above its
// feet (the shot's own size included).
struct Box {
    double top, half;
};
// How the character moves over the next steps: its x speed, a jump from now on, a dash (its top
// `duck` px lower).
struct Course {
    bool jump = false;
    double speed = 0, duck = 0;
};
// The first of the next steps on which a boss shot, flying straight on, meets the character on
// that course (standing by default; a dash is looked at for 24 steps); a large number when none does.
int FirstHit(const Player& p, const Box& box, const Course& course = {})
{
    int first = 1000;
    const int horizon = course.duck > 0 ? 24 : kJumpSteps + 10;
    for (const int32_t object : g_shots) kCode.with(object, [&](Code& s) {
        const double dir = s[v_direction].real() * M_PI / 180, v = s[v_speed].real();
        const double vx = v * std::cos(dir), vy = -v * std::sin(dir);
        for (int t = 0; t < horizon && t < first; ++t) {
            const double x = s[v_x].real() + vx * t, y = s[v_y].real() + vy * t;
            const bool air = course.jump && t < kJumpSteps;
            const double feet = p.y - (air ? kJumpRise[t] : 0);
            const double px = p.x + course.speed * (course.jump ? std::min(t, kJumpSteps) : t);
            if (std::abs(x - px) < box.half && y > feet - box.top + course.duck && y < feet + 4) first = t;
        }
    });
    return first;
}
double PartsHealth(const Value& boss);
// The boss's health; for a boss in parts (stage 9's final machine, which has `gethp`) that of the
// parts still fighting, so that a fight's score counts them all.
double BossHealth()
{
    if (!TheBoss().ok) return 0;
    const Value b = Ctl()[v_boss];
    return kCode.at(b)[v_gethp].exists() ? PartsHealth(b) : kCode.at(b)[v_hp].real();
}

// `hop_shot N`: the dodging fight jumps whenever no shot is due and attacks on the jump's step N,
// near its top, for a boss part above the reach of a standing attack (0: off).
int g_hopShot = 0;

// `fight_dodging`'s numbers.
struct Dodging {
    Box box{36, 16};
    int quiet = 30, lead = 12, away = 0;
    double steer = 0, reach = 0, keep = 0;
};

// The keys of `fight_dodging` for the next step; `from` is the step of the last dodging jump,
// `dashed` that of the last dash.
std::set<int> Dodge(Recorder& r, const Dodging& d, int t0, int& from, int& dashed)
{
    const Player p = Me();
    const int jumping = r.T() - from;
    const int toward = TheBoss().x > p.x ? 1 : -1;
    std::set<int> steering;
    if (d.steer != 0) steering.insert(toward * d.steer > 0 ? kD : kA);
    if (jumping < kJumpHold) return steering.insert(kI), steering;
    if (jumping < kJumpSteps && !OnGround(p)) {
        if (g_hopShot > 0 && jumping == g_hopShot) steering.insert(kJ);
        return steering;
    }
    const int hit = FirstHit(p, d.box);
    if (OnGround(p) && hit <= d.lead && FirstHit(p, d.box, {true, 1.5 * d.steer * toward}) > kJumpSteps) {
        from = r.T();
        return steering.insert(kI), steering;
    }
    const auto dash = [&r, &dashed](std::set<int> k) {
        if (r.T() - dashed >= 24) dashed = r.T();
        if (r.T() - dashed < 2) k.insert(kL);
        return k;
    };
    if (hit <= d.lead && d.away > 3 && OnGround(p)) {
        // no jump clears it: the dash (toward the boss or away) that meets a shot latest
        const int in = FirstHit(p, d.box, {false, 3.6 * toward, 16}), out = FirstHit(p, d.box, {false, -3.6 * toward, 16});
        if (std::max(in, out) > hit) return dash({(in >= out) == (toward > 0) ? kD : kA});
    } else if (hit <= d.lead && d.away > 0) {
        // no jump clears it: away from the boss walking or dashing, or toward it dashing
        const std::set<int> k{(d.away > 2) == (toward > 0) ? kD : kA};
        return d.away > 1 ? dash(k) : k;
    }
    if (g_hopShot > 0 && OnGround(p) && hit > d.lead) {
        // `hop_shot`: jump again at once, the attack kept for the top of the jump
        std::set<int> k = r.Shoot(t0);
        k.erase(kJ);
        from = r.T();
        return k.insert(kI), k;
    }
    if (d.keep > 0 && TheBoss().ok && std::abs(TheBoss().x - p.x) < d.keep) return {toward > 0 ? kA : kD};
    if (hit <= d.quiet || !OnGround(p)) return {};
    std::set<int> k = r.Shoot(t0);
    if (d.reach > 0 && TheBoss().ok && std::abs(TheBoss().x - p.x) > d.reach) k.insert(toward > 0 ? kD : kA);
    return k;
}

// Fights as `fight_dodging` says until the boss is beaten; a beaten team ends the plan. With `log`
// each hit the character takes is printed with the shots of the step before it.
void DodgingFight(Recorder& r, const Dodging& d, bool log)
{
    const int t0 = r.T(), atFight = CtlStep();
    int from = -1000, dashed = -1000;
    double least = 1000, lastHp = 0;
    std::string before;
    r.Do("fight", [&r, &least, atFight] {
        if (TheBoss().ok) least = std::min(least, BossHealth());
        if (CtlStep() < atFight) {
            std::printf("the team was beaten at step %d, the boss's least health %.0f\n", r.T(), least);
            r.ok = false;
        }
        return r.ok && StageWon();
    }, [&] {
        const Player p = Me();
        if (log) {
            if (p.hp < lastHp) std::printf("hit at %d: (%.1f, %.1f) %s, before: %s\n", r.T(), p.x, p.y, p.anim.c_str(), before.c_str());
            char buf[200];
            std::snprintf(buf, sizeof buf, "(%.1f, %.1f) %s", p.x, p.y, p.anim.c_str());
            before = buf;
            for (const int32_t object : g_shots) kCode.with(object, [&](Code& s) {
                std::snprintf(buf, sizeof buf, " shot(%.1f,%.1f %.1f %.0f)", s[v_x].real(), s[v_y].real(), s[v_speed].real(),
                              s[v_direction].real());
                before += buf;
            });
        }
        lastHp = p.hp;
        return Dodge(r, d, t0, from, dashed);
    }, 6000);
}

// ---- the searched fight ----

// `fight_search`: the fight of `fight_dodging`, where every CHUNK steps the recorder tries
// VARIANTS ways to play the next CHUNK steps, each in a copy of the whole process (fork), and keeps
// the one that stands best LOOK steps later (the dodging fight played on after it). Variant 0 is
// the dodging fight itself; the others put moves drawn from their own seed in pieces of it: stand,
// walk, jump or dash either way, or hold nothing, attacking as `fight` does meanwhile. The game runs
// the same from the same keys, so the variant kept is played again in the recorder's own process
// and meets what its copy met.
struct Search {
    int chunk = 30, variants = 24, look = 90;
    double weight = 2;  // a point of the boss's health against one of the team's
};

double TeamHealth() { return GameHarness::Global("hp")[0].real() + GameHarness::Global("hp")[1].real(); }

// One variant's keys: pieces of 4 to 12 steps, each the dodging fight or a move of its own.
class Variant {
public:
    Variant(uint32_t seed, int steps)
    {
        std::mt19937 rng(seed);
        for (int t = 0; t < steps;) {
            const int len = 4 + static_cast<int>(rng() % 9), move = seed % 1000 == 0 || rng() % 2 ? 0 : 1 + static_cast<int>(rng() % 9);
            for (int i = 0; i < len && t < steps; ++i, ++t) moves_.push_back({move, i});
        }
    }
    std::set<int> Keys(Recorder& r, const Dodging& d, int t0, int& from, int& dashed, int i) const
    {
        if (i >= static_cast<int>(moves_.size()) || moves_[i].move == 0) return Dodge(r, d, t0, from, dashed);
        const auto [move, n] = moves_[i];
        std::set<int> k = r.Shoot(t0);
        if (move == 9) return {};
        if (move == 1) return k;
        k.erase(kA), k.erase(kD);
        if (move == 2 || move == 5 || move == 7) k.insert(kA);
        if (move == 3 || move == 6 || move == 8) k.insert(kD);
        if (move >= 4 && move <= 6) k.insert(kI);
        if (move >= 7 && n < 2) k.insert(kL);
        return k;
    }

private:
    struct Piece {
        int move, n;  // the move (0: the dodging fight) and the step within its piece
    };
    std::vector<Piece> moves_;
};

// How a searched fight stands: won, lost (the team beaten) or going on.
struct Outcome {
    std::function<bool()> won, lost;
};

// Copies of the process run at once: ORV_RECORD_LANES, the machine's cores by default.
int Lanes()
{
    const char* n = std::getenv("ORV_RECORD_LANES");
    return std::max(1, n ? std::atoi(n) : static_cast<int>(std::thread::hardware_concurrency()));
}

// The index and score of the best of `n` tries, each `run(i)` played in a copy of the whole
// process (fork) that reports its score; the game runs the same from the same keys, so the caller
// plays the best again in its own process and meets what its copy met.
std::pair<int, double> BestInCopies(int n, const std::function<double(int)>& run)
{
    // A copy of the process holds only the thread that forked it: the collector's thread is stopped
    // meanwhile, so that no copy waits on it or on a lock it held.
    GC_StopThread();
    std::fflush(stdout);
    const int lanes = Lanes();
    std::vector<double> scores(n, -2e9);
    for (int first = 0; first < n; first += lanes) {
        std::vector<std::pair<pid_t, int>> kids;
        for (int v = first; v < std::min(n, first + lanes); ++v) {
            int fd[2];
            if (pipe(fd) != 0) break;
            const pid_t pid = fork();
            if (pid == 0) {
                close(fd[0]);
                const double sc = run(v);
                _exit(write(fd[1], &sc, sizeof sc) == sizeof sc ? 0 : 1);
            }
            close(fd[1]);
            if (pid < 0) {  // no copy: the try keeps the lowest score
                close(fd[0]);
                break;
            }
            kids.push_back({pid, fd[0]});
        }
        for (size_t i = 0; i < kids.size(); ++i) {
            if (read(kids[i].second, &scores[first + i], sizeof(double)) != sizeof(double)) scores[first + i] = -2e9;
            close(kids[i].second);
            waitpid(kids[i].first, nullptr, 0);
        }
    }
    GC_StartThread();
    const auto best = std::max_element(scores.begin(), scores.end());
    return {static_cast<int>(best - scores.begin()), *best};
}

// The searched fight until it is won or lost (a lost fight ends the plan): every `chunk` steps the
// best of `variants` ways to play the next ones, `play(seed, steps)` (seed 0 mod 1000: the fight's
// own policy alone), each judged `look` steps of that policy later.
void Searched(Recorder& r, const Search& s, const Outcome& end, const std::function<void(uint32_t, int)>& play)
{
    const auto score = [&] {
        if (end.won()) return 1e9 - r.T();
        if (end.lost()) return -1e9 + r.T();
        return TeamHealth() - s.weight * BossHealth();
    };
    // ORV_RECORD_SALT draws other variants (a fight lost by a hair may be won with other tries)
    const uint32_t salt = static_cast<uint32_t>(std::atoi(std::getenv("ORV_RECORD_SALT") ? std::getenv("ORV_RECORD_SALT") : "0")) * 100000;
    for (uint32_t chunk = 1 + salt; !end.won() && !end.lost() && r.ok; ++chunk) {
        const auto [best, scored] = BestInCopies(s.variants, [&](int v) {
            play(chunk * 1000 + v, s.chunk);
            play(0, s.look);
            return score();
        });
        play(chunk * 1000 + best, s.chunk);
        std::printf("search step %d: variant %d (%.0f), boss %.0f, team %.0f (%.0f, %.0f)\n", r.T(), best, scored, BossHealth(), TeamHealth(),
                    GameHarness::Global("hp")[0].real(), GameHarness::Global("hp")[1].real());
        std::fflush(stdout);
    }
    if (end.lost()) std::printf("the team was beaten at step %d\n", r.T()), r.ok = false;
}

// Plays the fight, searched as `fight_search` says, its variants pieces of the dodging fight and
// of moves of their own.
void SearchFight(Recorder& r, const Dodging& d, const Search& s, const Outcome& end)
{
    const int t0 = r.T();
    int from = -1000, dashed = -1000;
    Searched(r, s, end, [&](uint32_t seed, int steps) {
        const Variant v(seed, steps);
        const int start = r.T();
        r.Do("fight", [&] { return end.won() || end.lost() || r.T() >= start + steps; },
             [&] { return v.Keys(r, d, t0, from, dashed, r.T() - start); }, steps + 1);
    });
}

// A searched fight's plan line: CHUNK VARIANTS LOOK WEIGHT, then `fight_dodging`'s numbers.
void SearchFight(Recorder& r, std::stringstream& ss, const Outcome& end)
{
    Search sr;
    Dodging d;
    ss >> sr.chunk >> sr.variants >> sr.look >> sr.weight >> d.box.top >> d.box.half >> d.quiet >> d.lead >> d.away >> d.steer >>
        d.reach >> d.keep;
    SearchFight(r, d, sr, end);
}

// ---- the ring-shot flyers and crawlers of stage 3's top section ----

constexpr int32_t kCrawler = 56, kFlyer = 155, kRingShot = 192;
// Steps until the next ring of the nearest flyer in reach (it drifts 60 steps, then fires 20 steps
// into its stop); a large number with none.
int NextRing(const Player& p)
{
    int next = 1000;
    kCode.with(kFlyer, [&](Code& f) {
        if (std::abs(f[v_x].real() - p.x) > 260) return;
        const int t = f[v_anim_time].i();
        const bool moving = f[v_anim].get().isString() && std::string(f[v_anim].get().text()) == "move";
        next = std::min(next, moving ? 60 - t + 20 : t < 20 ? 20 - t : 40 - t + 80);
    });
    return next;
}
// Whether a ring shot still flies at the height of a jump near the character.
bool ShotsNear(const Player& p)
{
    bool near = false;
    kCode.with(kRingShot, [&](Code& s) {
        if (std::abs(s[v_x].real() - p.x) < 220 && s[v_y].real() > 90 && s[v_y].real() < 200) near = true;
    });
    return near;
}
// Whether a crawler is within `reach` of x.
bool CrawlerNear(double x, double reach)
{
    bool near = false;
    kCode.with(kCrawler, [&](Code& e) {
        if (std::abs(e[v_x].real() - x) < reach) near = true;
    });
    return near;
}

// ---- stage 9: the shaft's flyers, the rematches and the ending ----

constexpr int32_t kShaftFlyer = 90;
constexpr int kEndingRoom = 16;

// The shaft's flyers drift up and down at the view's left and fire a pair of side shots 14 steps
// after they see the character level with them (up to 48 px below or 32 px above). Climbing the
// ladder at the view's right edge outruns the shots of those from above, and those from below
// never catch up with a climbing character; at the top they would. So the character holds on
// to the ladder at y Y until every flyer has seen it (when each does follows from where the
// character is, not from the flyers' random x), then climbs off the top, over the shots.
bool FlyerWaiting()
{
    bool waiting = false;
    kCode.with(kShaftFlyer, [&](Code& f) { waiting = waiting || std::string(f[v_anim].get().text()) == "fly"; });
    return waiting;
}

void LadderWait(Recorder& r, double y)
{
    r.Do("climb", [y] { return Me().y <= y; }, [] { return std::set<int>{kW}; });
    r.Do("flyers", [] { return !FlyerWaiting(); }, [] { return std::set<int>{}; }, 600);
    r.Do("off the top", [y] { return Me().y < y && OnGround(Me()); }, [] { return std::set<int>{kW}; });
}

// The rematch is over: its boss beaten, or the team (the stage restarts at its checkpoint).
bool FightOver() { return CtlStep() >= 7 || CtlStep() < 5; }

// Shoots at the boss behind the chosen door until it is beaten, then waits for the hub; a team
// beaten instead restarts the stage at its last checkpoint, which ends the plan.
void Rematch(Recorder& r)
{
    r.Do("rematch", FightOver, [&r] { return r.Shoot(); }, 6000);
    if (CtlStep() < 5) {
        r.ok = false;
        std::printf("the team was beaten at step %d\n", r.T());
        return;
    }
    r.Do("back to the hub", [] { return CtlStep() == 3 || CtlStep() == 9; }, [] { return std::set<int>{}; }, 400);
}

// The fight patterns whose keys follow the step alone, so that the fight does not hang on the
// boss's random draws (stage 0's fight shows them): the shooter fires every 10 steps, tries the
// special shot between and turns right every 40 steps; sovek walks back left 40 steps, then strikes
// every 10 steps turning right and left by turns, the skill tried between. Each runs N steps or
// until the fight is over.
void Pattern(Recorder& r, bool shooter, int n)
{
    const int t0 = r.T();
    r.Do("pattern", [&r, t0, n] { return FightOver() || r.T() >= t0 + n; }, [&r, t0, shooter] {
        const int t = r.T() - t0;
        std::set<int> k;
        if (shooter) {
            if (t % 10 == 0) k.insert(kJ);
            if (t % 10 == 5) k.insert(kH);
            if (t % 40 == 2) k.insert(kD);
        } else if (t < 40) {
            k.insert(kA);
        } else {
            if (t % 10 == 0) k.insert(kJ), k.insert(t % 20 == 0 ? kD : kA);
            if (t % 10 == 5) k.insert(kH);
        }
        return k;
    }, n + 1);
}

// The final machine's parts still fighting: the cannon while it has health, and the eye.
double PartsHealth(const Value& boss)
{
    double hp = 0;
    for (const Value& part : {kCode.at(boss)[v_pao].get(), kCode.at(boss)[v_eye].get()})
        if (kCode.call(fn_instance_exists, part).truthy()) hp += std::max(0.0, kCode.at(part)[v_hp].real());
    return hp;
}

// `rematch_search`: the fight of `fight_search` (its numbers in the same order), over when the
// rematch is won (the controller at 7 or later) or lost (back before 5, the stage restarting at its
// checkpoint); then the character waits for the hub.
void RematchSearch(Recorder& r, std::stringstream& ss)
{
    SearchFight(r, ss, {[] { return CtlStep() >= 7; }, [] { return CtlStep() < 5; }});
    if (r.ok)
        r.Do("back to the hub", [] { return CtlStep() == 3 || CtlStep() == 9; }, [] { return std::set<int>{}; }, 400);
}

// ---- stage 9's final fight: the melee member's skill from the end of a dash ----
//
// The cannon and the eye each take one hit per 25 steps, whatever its damage, so the fight goes
// to the member that lands the heaviest hits most safely: the melee member's skill fans nine
// piercing shots of 3 over the half circle above it, and a press of special in the slide that
// ends a dash starts it whatever the gauge holds. Its shots reach a part anywhere over the floor
// (the low ones far, the steep ones near), so the character only has to keep out of the way: it
// dashes (22 steps), starts the skill in the slide (36 steps on the spot) and dashes on at its end.
// Before each dash the recorder moves the shells and the eye's orbiting shots in flight on as the
// game moves them, and the parts' next shots too (a shell every 30 steps, lobbed to land 42 steps
// later where the character stood as it left the cannon; an eye shot every 120 steps, aimed at
// 12 px above the character's feet), along each course of a wait of up to 30 steps and three
// dashes either way; it takes the first move of the course that keeps clear longest. Without the melee member (or with it too
// weak to take another hit: `final_fight`'s MIN) the shooter fights as `fight_dodging` does, and
// the character changes back to the melee member as soon as that has more health than MIN.

constexpr int32_t kShell = 105, kEyeShot = 112, kEye = 25, kCannon = 109, kMachine = 176;
// The eye fires every 120 steps; its shot circles 20 px about a centre that travels 2.4 px a step,
// turning 20 degrees a step.
constexpr int kEyePeriod = 120;
constexpr double kOrbitRadius = 20, kOrbitSpeed = 2.4, kOrbitTurn = 20;
// Where the machine turns back going left: 128 px right of the view's left edge in the first part,
// 64 in the second; the cannon fires every 30 steps.
constexpr double kMachineLeft1 = 1088, kMachineLeft2 = 1024;
constexpr int kShellPeriod = 30;
// The floor the character keeps to (the arena's walls at 960 and 1264), and a dash's length and
// speed, the skill's and the slide's steps.
constexpr double kArenaLeft = 966, kArenaRight = 1258;
constexpr double kDashSpeed = 3.6;
constexpr int kDashSteps = 22, kSkillSteps = 38, kCycleSteps = kDashSteps + kSkillSteps;

// Whether the final machine's part `object` (its cannon or eye, or the machine itself) is in `state`.
bool Working(int32_t object, const char* state)
{
    if (!kCode.call(fn_instance_exists, kMachine).truthy()) return false;
    const auto m = kCode.at(kMachine);
    const Value part = object == kCannon ? m[v_pao].get() : object == kEye ? m[v_eye].get() : Value(kMachine);
    if (!kCode.call(fn_instance_exists, part).truthy()) return false;
    const Value anim = kCode.at(part)[v_anim];
    return anim.isString() && std::string(anim.text()) == state;
}

// The first of the next steps on which a shell or an eye shot, moved on as the game moves it, meets
// the character standing at path[t] on step t + 1 (a large number when none does).
int FirstMeet(const Player& p, const std::vector<double>& path)
{
    int first = 1000;
    const int n = static_cast<int>(path.size());
    const auto meets = [&](int t, double x, double y) {
        if (std::abs(x - path[t]) < 16 && y > p.y - 34 && y < p.y + 10) first = std::min(first, t + 1);
    };
    kCode.with(kShell, [&](Code& s) {
        double x = s[v_x].real(), y = s[v_y].real(), vy = s[v_yspd].real();
        const double vx = s[v_xspd].real(), g = s[v_grav].real();
        for (int t = 0; t < n && t < first; ++t) {
            x += vx, vy = std::min(vy + g, 6.0), y += vy;
            meets(t, x, y);
        }
    });
    // an eye shot from (x, y) turning `side`, aimed at 12 px above the feet at `to`, from step `t0` on
    const auto orbit = [&](int t0, double x, double y, double side, double to) {
        const double aim = std::atan2(-(p.y - 12 - y), to - x);
        double cx = x + kOrbitRadius * std::cos(aim), cy = y - kOrbitRadius * std::sin(aim), ang = aim * 180 / M_PI + 180;
        for (int t = t0; t < n && t < first; ++t) {
            cx += kOrbitSpeed * std::cos(aim), cy -= kOrbitSpeed * std::sin(aim), ang -= kOrbitTurn * side;
            meets(t, cx + kOrbitRadius * std::cos(ang * M_PI / 180), cy - kOrbitRadius * std::sin(ang * M_PI / 180));
        }
    };
    kCode.with(kEyeShot, [&](Code& s) {
        double cx = s[v_cx].real(), cy = s[v_cy].real(), ang = s[v_ang].real();
        const double dir = s[v_dir].real() * M_PI / 180, spd = s[v_spd].real(), turn = s[v_rspd].real() * s[v_image_xscale].real();
        const double rad = s[v_rad].real();
        for (int t = 0; t < n && t < first; ++t) {
            cx += spd * std::cos(dir), cy -= spd * std::sin(dir), ang -= turn;
            meets(t, cx + rad * std::cos(ang * M_PI / 180), cy - rad * std::sin(ang * M_PI / 180));
        }
    });
    if (!kCode.call(fn_instance_exists, kMachine).truthy()) return first;
    // the parts' next shots, from where the machine will have carried them, at where the path puts
    // the character then
    const auto m = kCode.at(kMachine);
    const bool second = Working(kMachine, "fly2");
    const auto machineX = [&](int due) {
        double x = m[v_x].real(), vx = m[v_xspd].real();
        for (int t = 0; t < due; ++t) {
            x += vx;
            if ((vx < 0 && x <= (second ? kMachineLeft2 : kMachineLeft1)) || (vx > 0 && x >= m[v_xstart].real())) vx = -vx;
        }
        return x;
    };
    if (Working(kEye, "shot")) {
        for (int due = kEyePeriod - kCode.at(m[v_eye])[v_anim_time].i(); due >= 1 && due <= n; due += kEyePeriod) {
            const double x = machineX(due) - 40, to = path[due - 1];
            const double y = m[v_ystart].real() + 16 * std::sin((m[v_swing_time].real() + due) * 2 * M_PI / 180) - 1;
            orbit(due, x, y, to > x ? 1 : -1, to);
        }
    }
    if (Working(kCannon, "shot") && Working(kMachine, "fly")) {
        for (int due = kShellPeriod - kCode.at(m[v_pao])[v_anim_time].i(); due >= 1 && due <= n; due += kShellPeriod) {
            const double cx = machineX(due) - 43, to = path[due - 1], side = to > cx ? 1 : -1;
            double x = cx + side * 6, y = m[v_y].real() + 16 - 7, vy = -5;
            const double vx = side * std::abs(x - to) / 42;
            for (int t = due; t < n && t < first; ++t) {
                x += vx, vy = std::min(vy + 0.3, 6.0), y += vy;
                meets(t, x, y);
            }
        }
    }
    return first;
}

// Where the character stands over the next steps: `wait` steps where it is, then a cycle of each
// dash in `dirs` (1 right, -1 left), kept on the floor.
std::vector<double> DashPath(double x, int wait, std::initializer_list<int> dirs)
{
    std::vector<double> path(wait, x);
    for (const int dir : dirs) {
        for (int t = 1; t <= kCycleSteps; ++t)
            path.push_back(std::clamp(x + dir * kDashSpeed * std::min(t, kDashSteps), kArenaLeft, kArenaRight));
        x = path.back();
    }
    return path;
}

bool MeleeActive() { return GameHarness::Global("role")[GameHarness::Global("ri").i()].i() == 1; }

// `final_fight`'s numbers: the searched fight's, the least health of the melee member to fight
// with, and the dodging of the shooter's fallback.
struct Final {
    Search search;
    double minMelee = 6;
    Dodging dodging;
};

// The keys of one step of the final fight. A variant's `seed` (0 mod 1000: none) changes the
// policy's choices at a standing character: variant 1 takes the other dash at its first choice,
// variants 2 to 7 wait 5 to 30 steps there, and the others replace some of their choices by a dash
// either way or a wait of 1 to 15 steps.
class FinalPolicy {
public:
    FinalPolicy(Recorder& r, const Final& f) : r_(&r), f_(&f), t0_(r.T()) {}

    std::set<int> Keys(uint32_t seed)
    {
        const int step = CtlStep();
        if (step != 12 && step != 14) return {};
        const Player p = Me();
        if (const char* log = std::getenv("ORV_RECORD_LOG"); log && std::atoi(log) > 0) {
            // each hit, with the shots still flying (one that hits is gone)
            if (p.hp < lastHp_) {
                std::printf("hurt at %d: (%.1f, %.1f) %s hp %.0f:", r_->T(), p.x, p.y, p.anim.c_str(), p.hp);
                kCode.with(kEyeShot, [](Code& s) { std::printf(" eye shot (%.1f, %.1f)", s[v_x].real(), s[v_y].real()); });
                kCode.with(kShell, [](Code& s) { std::printf(" shell (%.1f, %.1f)", s[v_x].real(), s[v_y].real()); });
                std::printf("\n");
            }
            lastHp_ = p.hp;
        }
        const int ri = GameHarness::Global("ri").i();
        const double partner = GameHarness::Global("hp")[1 - ri].real();
        if (!MeleeActive()) {
            // to the melee member while it has the health to fight (a change needs the full gauge)
            if (partner > f_->minMelee && OnGround(p)) return r_->T() % 2 ? std::set<int>{kSpace} : std::set<int>{};
            return Dodge(*r_, f_->dodging, t0_, from_, dashed_);
        }
        // too weak to take another hit: to the shooter, when it has more
        if (GameHarness::Global("hp")[ri].real() <= f_->minMelee && partner > GameHarness::Global("hp")[ri].real() && OnGround(p))
            return r_->T() % 2 ? std::set<int>{kSpace} : std::set<int>{};
        if (p.anim == "rush") return {dir_ > 0 ? kD : kA};
        if (p.anim == "rush2") return {kH};
        if (!(p.anim == "stand" || p.anim == "stand2" || p.anim == "walk")) return {};
        if (r_->T() < waitUntil_) return {};
        if (r_->T() == pressed_ + 1) return {kL, dir_ > 0 ? kD : kA};  // the press not yet taken
        int dir = Choose(p);
        const int v = static_cast<int>(seed % 1000);
        if (seed != seed_) seed_ = seed, varied_ = false;
        if (v > 0 && v < 8 && !varied_) {
            // the first choice of the stretch: the other dash, or a wait of 5 to 30 steps first
            varied_ = true;
            if (v == 1) dir = dir == 0 ? (kArenaRight - p.x >= p.x - kArenaLeft ? 1 : -1) : -dir;
            else dir = 0, waitUntil_ = r_->T() + 5 * (v - 1);
        } else if (v >= 8) {
            std::mt19937 rng(seed * 7919 + decisions_);
            if (rng() % 3 == 0) {
                const int pick = static_cast<int>(rng() % 4);
                dir = pick == 0 ? 1 : pick == 1 ? -1 : 0;
                if (dir == 0) waitUntil_ = r_->T() + 1 + static_cast<int>(rng() % 15);
            }
        }
        ++decisions_;
        if (dir == 0) return {};
        dir_ = dir;
        pressed_ = r_->T();
        return {kL, dir > 0 ? kD : kA};
    }

private:
    // The first move of the course that keeps clear of the shots longest (up to three cycles): a
    // wait of 0 to 30 steps, then three dashes either way; among equals the shortest wait, then the
    // first dash toward the side with more room (0: wait).
    static int Choose(const Player& p)
    {
        const int toward = kArenaRight - p.x >= p.x - kArenaLeft ? 1 : -1;
        int best = -1, move = 0;
        for (int wait = 0; wait <= 30; wait += 6)
            for (const int first : {toward, -toward})
                for (const int second : {1, -1})
                    for (const int third : {1, -1}) {
                        const int meet = std::min(3 * kCycleSteps, FirstMeet(p, DashPath(p.x, wait, {first, second, third})));
                        if (meet > best) best = meet, move = wait > 0 ? 0 : first;
                    }
        return move;
    }

    Recorder* r_;
    const Final* f_;
    int t0_;
    int dir_ = 1, pressed_ = -1000, waitUntil_ = -1000, decisions_ = 0;
    int from_ = -1000, dashed_ = -1000;
    double lastHp_ = 0;
    uint32_t seed_ = 0;
    bool varied_ = false;
};

// `final_fight`: the final fight from its first part to the victory, searched as `fight_search`
// searches (CHUNK VARIANTS LOOK WEIGHT), the policy above as variant 0. A beaten team ends the plan.
// ORV_RECORD_FINAL_HP="a b" (development only) first lowers the members' health to a and b.
void FinalFight(Recorder& r, const Final& f)
{
    if (const char* hp = std::getenv("ORV_RECORD_FINAL_HP")) {
        std::stringstream ss(hp);
        for (int i = 0; i < 2; ++i) {
            double v = 0;
            if (ss >> v) global(v_hp)[i] = global(v_rp)[i] = std::min(v, GameHarness::Global("hp")[i].real());
        }
    }
    const auto won = [] { return CtlStep() >= 15 || GameHarness::CurrentRoom() == kEndingRoom; };
    const auto lost = [] { return CtlStep() < 10; };
    FinalPolicy policy(r, f);
    Searched(r, f.search, {won, lost}, [&](uint32_t seed, int steps) {
        const int start = r.T();
        r.Do("final", [&] { return won() || lost() || r.T() >= start + steps; }, [&] { return policy.Keys(seed); }, steps + 1);
    });
}

// The plan lines of stage 9; false when the line is none of them.
bool Stage9Move(Recorder& r, const std::string& cmd, std::stringstream& ss)
{
    double a = 0;
    if (cmd == "ladder_wait") {
        ss >> a;
        LadderWait(r, a);
    } else if (cmd == "rematch") {
        Rematch(r);
    } else if (cmd == "weaker") {
        // a pickup heals the active member: the change to the partner when it has less health
        const auto hp = [](int i) { return GameHarness::Global("hp")[i].real(); };
        const int ri = GameHarness::Global("ri").i();
        if (hp(1 - ri) > 0 && hp(1 - ri) < hp(ri)) {
            const int t0 = r.T();
            r.Do("change", [&r, t0] { return r.T() > t0; }, [] { return std::set<int>{kSpace}; }, 2);
            // a change refused (too soon after the last) leaves the active member as it is
            r.Do("changed", [&r, t0, ri] { return (GameHarness::Global("ri").i() != ri && OnGround(Me())) || r.T() > t0 + 90; },
                 [] { return std::set<int>{}; }, 120);
        }
    } else if (cmd == "hop_shot") {
        ss >> g_hopShot;
    } else if (cmd == "rematch_search") {
        RematchSearch(r, ss);
    } else if (cmd == "shooter" || cmd == "sovek") {
        ss >> a;
        Pattern(r, cmd == "shooter", static_cast<int>(a));
    } else if (cmd == "change") {
        const int t0 = r.T();
        if (!FightOver()) r.Do("change", [&r, t0] { return r.T() > t0; }, [] { return std::set<int>{kSpace}; }, 2);
    } else if (cmd == "final_fight") {
        Final f;
        ss >> f.search.chunk >> f.search.variants >> f.search.look >> f.search.weight >> f.minMelee >> f.dodging.box.top >>
            f.dodging.box.half >> f.dodging.quiet >> f.dodging.lead >> f.dodging.away >> f.dodging.steer >> f.dodging.reach >>
            f.dodging.keep;
        FinalFight(r, f);
    } else if (cmd == "ending") {
        r.Do("ending", [] { return GameHarness::CurrentRoom() == kEndingRoom; }, [] { return std::set<int>{}; }, 2000);
    } else {
        return false;
    }
    return true;
}

// ---- stage 5: the shaft's ladders climbed past the strafers, the boss's heavy shot ----

// `climb_search X Y CHUNK VARIANTS LOOK`: up the ladder at x X until the character stands at y Y or
// higher. The strafers that cross the shaft come at moments and places the random draws pick, and
// a hit throws the climber down, so every CHUNK steps VARIANTS ways to play the next CHUNK steps
// are tried in copies of the process: variant 0 climbs, the others put pieces of climbing,
// holding still, climbing down and attacking (facing either way) in random order. Each is scored
// LOOK steps of climbing later by the team's health and the height reached. A character on the
// ground walks to the ladder first.
struct Climb {
    double x = 0, y = 0;
    int chunk = 20, variants = 12, look = 40;
};

std::set<int> ClimbKeys(const Climb& c, uint32_t seed, int i)
{
    const Player p = Me();
    const bool walking = OnGround(p) && std::abs(p.x - c.x) > 1.5;
    const int toward = p.x < c.x ? kD : kA, away = p.x < c.x ? kA : kD;
    if (seed % 1000 == 0) return walking ? std::set<int>{toward} : std::set<int>{kW};
    // on the ladder: climb, hold still, climb down, attack; on the way to it: walk on, stand,
    // walk back, jump on
    static const std::vector<std::set<int>> kMoves = {{kW}, {}, {kS}, {kW, kJ}, {kJ}, {kA, kJ}, {kD, kJ}};
    const std::vector<std::set<int>> ground = {{toward}, {}, {away}, {toward, kI}, {toward}, {kI}, {away, kI}};
    std::mt19937 rng(seed);
    for (int t = 0;;) {
        const int len = 3 + static_cast<int>(rng() % 8);
        const size_t m = rng() % kMoves.size();
        if (i < t + len) return walking ? ground[m] : kMoves[m];
        t += len;
    }
}

void ClimbSearch(Recorder& r, const Climb& c)
{
    constexpr double kHurt = 1e5;
    const int atStart = CtlStep();
    const auto up = [&c] { const Player p = Me(); return p.ok && p.y <= c.y && OnGround(p); };
    const auto play = [&](uint32_t seed, int steps) {
        const int start = r.T();
        r.Do("climb", [&] { return up() || r.T() >= start + steps; }, [&] { return ClimbKeys(c, seed, r.T() - start); }, steps + 1);
    };
    for (uint32_t chunk = 1; r.ok && !up(); ++chunk) {
        if (chunk > 400 || CtlStep() < atStart) {
            std::printf("the climb failed at step %d\n", r.T());
            r.ok = false;
            return;
        }
        const auto tried = [&](int v) {
            const double health = TeamHealth();
            play(chunk * 1000 + v, c.chunk);
            // the look ahead: a hit later rather than sooner leaves the next stretch more room
            int unhurt = 0;
            const int start = r.T();
            r.Do("climb", [&] { return up() || r.T() >= start + c.look; }, [&] {
                if (TeamHealth() >= health) unhurt = r.T() - start;
                return ClimbKeys(c, 0, 0);
            }, c.look + 1);
            if (CtlStep() < atStart) return -1e9;
            if (up()) unhurt = c.look;
            return 100 * TeamHealth() - Me().y + 2 * unhurt - (unhurt < c.look ? kHurt : 0);
        };
        // the plain climb when it comes through unhurt, else the best of all
        int best = 0;
        if (BestInCopies(1, tried).second < -kHurt / 2) best = BestInCopies(c.variants, tried).first;
        play(chunk * 1000 + best, c.chunk);
        if (std::getenv("ORV_RECORD_LOG"))
            std::printf("climb step %d: variant %d, (%.1f, %.1f) %s, team %.0f\n", r.T(), best, Me().x, Me().y, Me().anim.c_str(), TeamHealth());
    }
}

// The plan lines of stage 5; false when the line is none of them.
bool Stage5Move(Recorder& r, const std::string& cmd, std::stringstream& ss)
{
    if (cmd == "climb_search") {
        Climb c;
        ss >> c.x >> c.y >> c.chunk >> c.variants >> c.look;
        ClimbSearch(r, c);
    } else {
        return false;
    }
    return true;
}

// ---- stage 7: the two arenas and the tower ----

// An arena's mid-boss tells the controller of its death, which moves the controller's step on at
// once (its floor goes and the character falls on); a beaten team starts the stage again at a
// checkpoint before the arena, at a lower step. The mid-boss stands in the controller's `boss`,
// as a stage's own boss does, so the search's score reads its health.
bool Stage7Move(Recorder& r, const std::string& cmd, std::stringstream& ss)
{
    if (cmd == "member") {
        // the walks between the fights are the shooter's: change back to it (while it has health)
        int n = 0;
        ss >> n;
        r.Do("member", [n] { return GameHarness::Global("ri").i() == n || GameHarness::Global("hp")[n].real() <= 0; },
             [&r] { return r.T() % 2 ? std::set<int>{kSpace} : std::set<int>{}; }, 200);
    } else if (cmd == "arena_search") {
        const int atFight = CtlStep();
        SearchFight(r, ss, {[atFight] { return CtlStep() > atFight; }, [atFight] { return CtlStep() < atFight; }});
    } else {
        return false;
    }
    return true;
}

const char* Env(const char* name, const char* fallback = nullptr)
{
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// ORV_RECORD_VARY's "name=value" words.
std::map<std::string, std::string> Vary(const std::string& words)
{
    std::map<std::string, std::string> out;
    std::stringstream ss(words);
    std::string w;
    while (ss >> w)
        if (const size_t eq = w.find('='); eq != std::string::npos) out[w.substr(0, eq)] = w.substr(eq + 1);
    return out;
}
// A plan line with each $name word replaced by its value.
std::string Substitute(const std::string& line, const std::map<std::string, std::string>& vary)
{
    std::stringstream in(line);
    std::string out, w;
    while (in >> w) {
        if (w.size() > 1 && w[0] == '$') {
            const auto it = vary.find(w.substr(1));
            if (it == vary.end()) ADD_FAILURE() << "no value for " << w << " in ORV_RECORD_VARY";
            else w = it->second;
        }
        out += w + " ";
    }
    return out;
}

TEST(StageRecorder, RecordsAPlan)
{
    const char* plan = Env("ORV_RECORD_PLAN");
    if (!plan) GTEST_SKIP() << "ORV_RECORD_PLAN names no plan";
    const int stage = std::atoi(Env("ORV_RECORD_STAGE", "1"));
    const int log = std::atoi(Env("ORV_RECORD_LOG", "0"));
    std::unique_ptr<Recorder> recorder;
    route::Script script;
    if (const char* after = Env("ORV_RECORD_AFTER")) {
        script = route::Load(after);
        ASSERT_EQ(script.error, "");
        // A section of the route by the recorded section's name is recorded again: the run stops
        // before it.
        int last = script.steps;
        for (const route::Section& s : script.sections)
            if (s.name == Env("ORV_RECORD_SECTION", "")) last = s.start - 1;
        recorder = std::make_unique<Recorder>(script, last, log);
    } else {
        stage_run::Team team = stage_run::kDefaultTeam;
        std::stringstream(Env("ORV_RECORD_TEAM", "0 1")) >> team[0] >> team[1];
        recorder = std::make_unique<Recorder>(stage, static_cast<uint32_t>(std::atoi(Env("ORV_RECORD_SEED", "1"))), log,
                                              std::atof(Env("ORV_RECORD_BORN", "0")), team);
    }
    Recorder& r = *recorder;
    const std::map<std::string, std::string> vary = Vary(Env("ORV_RECORD_VARY", ""));
    std::ifstream in(plan);
    ASSERT_TRUE(in) << plan;
    std::string line;
    // A plan in sections (`section NAME` lines) plays, for ORV_RECORD_SECTION, only the lines of
    // that section (and those before the first `section` line); alone, a stage plays them all.
    const char* only = Env("ORV_RECORD_SECTION");
    bool playing = true, sectioned = false, found = false;
    while (r.ok && std::getline(in, line)) {
        std::stringstream ss(Substitute(line.substr(0, line.find('#')), vary));
        std::string cmd, keys;
        double a = 0, b = 0, c = 0, d = 0;
        if (!(ss >> cmd)) continue;
        if (cmd == "section") {
            ss >> keys;
            sectioned = true;
            playing = !only || keys == only;
            found = found || playing;
            continue;
        }
        if (!playing) continue;
        if (cmd == "player") {
            r.Do("player", [] { return Me().ok; }, [] { return std::set<int>{}; }, 600);
        } else if (cmd == "fire") {
            ss >> a;
            r.fire = a != 0;
        } else if (cmd == "walkto") {
            ss >> a;
            r.WalkTo(a);
        } else if (cmd == "jumpto") {
            b = 25;
            ss >> a >> b;
            r.JumpTo(a, static_cast<int>(b));
        } else if (cmd == "board") {
            b = 44, c = 60, d = 0;
            ss >> a >> b >> c >> d;
            r.Board(a, static_cast<int>(b), c, d != 0);
        } else if (cmd == "ride") {
            c = 16;
            ss >> a >> b >> c;
            r.Ride(a, b, c);
        } else if (cmd == "hold") {
            ss >> keys >> a;
            const int t0 = r.T(), n = static_cast<int>(a);
            const std::set<int> k = Keys(keys);
            r.Do("hold", [&r, t0, n] { return r.T() >= t0 + n; }, [k] { return k; }, n + 1);
        } else if (cmd == "wait_t") {
            ss >> a;
            r.Do("wait", [&r, a] { return r.T() >= a; }, [] { return std::set<int>{}; }, 20000);
        } else if (cmd == "until_x" || cmd == "until_xl" || cmd == "until_y_below" || cmd == "until_step") {
            ss >> a >> keys;
            const std::set<int> k = Keys(keys);
            std::function<bool()> done;
            if (cmd == "until_x") done = [a] { return Me().x >= a; };
            if (cmd == "until_xl") done = [a] { return Me().x <= a; };
            if (cmd == "until_y_below") done = [a] { const Player p = Me(); return p.y >= a && OnGround(p); };
            if (cmd == "until_step") done = [a] { return CtlStep() >= a; };
            r.Do(cmd.c_str(), done, [k] { return k; }, 5000);
        } else if (cmd == "safejump") {
            // jumpto X once no ring is due within the jump, none flies near and no crawler waits
            // where it lands (stage 3's pillars)
            b = 25;
            ss >> a >> b;
            r.Do("safe", [a] { const Player p = Me(); return NextRing(p) > 45 && !ShotsNear(p) && !CrawlerNear(a, 60); },
                 [] { return std::set<int>{}; }, 2000);
            r.JumpTo(a, static_cast<int>(b));
        } else if (cmd == "dashto") {
            ss >> a;
            r.DashTo(a);
        } else if (cmd == "change_hurt") {
            r.changeHurt = true;
        } else if (cmd == "shoot_every") {
            ss >> r.every;
        } else if (cmd == "change_at") {
            ss >> r.changeAt;
        } else if (cmd == "changes") {
            int v = 0;
            while (ss >> v) r.changes.push_back(v);
        } else if (cmd == "fight_hopping") {
            std::vector<int> at;
            int cycle = 0, rise = 0, v = 0;
            ss >> cycle >> rise;
            while (ss >> v) at.push_back(v);
            const int t0 = r.T();
            r.Do("fight", StageWon, [&r, t0, cycle, rise, at] { return r.ShootAndHop(t0, cycle, rise, at); }, 6000);
        } else if (cmd == "fight_dodging") {
            Dodging d;
            ss >> d.box.top >> d.box.half >> d.quiet >> d.lead >> d.away >> d.steer >> d.reach >> d.keep;
            DodgingFight(r, d, log != 0);
        } else if (cmd == "shots") {
            g_shots.clear();
            int32_t o = 0;
            while (ss >> o) g_shots.push_back(o);
        } else if (cmd == "fight_search") {
            const int atFight = CtlStep();
            SearchFight(r, ss, {StageWon, [atFight] { return CtlStep() < atFight; }});
        } else if (cmd == "fight") {
            r.Do("fight", StageWon, [&r] { return r.Shoot(); }, 6000);
        } else if (cmd == "jumpfight") {
            // Stage 6's block boss: hurt only while its body shows, where it fires an aimed shot
            // A and B steps after it shows. From a ledge at the body's height: attack held, a jump
            // as each shot leaves (it passes under), the special shot C steps after it shows.
            ss >> a >> b >> c;
            r.fire = true;
            int from = -100, shown = -1;
            r.Do("jumpfight", StageWon, [&] {
                const bool up = TheBoss().ok && kCode.at(Ctl()[v_boss])[v_visible].get().truthy();
                if (!up) shown = -1;
                else if (shown < 0) shown = r.T();
                if (up && (r.T() == shown + a || r.T() == shown + b)) from = r.T();
                std::set<int> k;
                if (r.T() < from + 25) k.insert(kI);
                const int ri = GameHarness::Global("ri").i();
                if (up && r.T() == shown + c && GameHarness::Global("mp")[ri].real() >= 70) k.insert(kH);
                return k;
            }, 20000);
        } else if (cmd == "clear") {
            r.Do("clear", [] { return GameHarness::CurrentRoom() == kSelectRoom; }, [] { return std::set<int>{}; }, 2000);
        } else if (!Stage9Move(r, cmd, ss) && !Stage5Move(r, cmd, ss) && !Stage7Move(r, cmd, ss)) {
            FAIL() << "unknown plan line: " << line;
        }
        const Player p = Me();
        std::printf("%-40s step %d: (%.1f, %.1f) %s, health %.0f\n", line.c_str(), r.T(), p.x, p.y, p.anim.c_str(), p.hp);
    }
    ASSERT_TRUE(!sectioned || found) << "the plan has no section " << only;
    ASSERT_TRUE(r.ok) << "the plan did not play through";
    const std::string route = r.Route(Env("ORV_RECORD_SECTION", ("stage" + std::to_string(stage)).c_str()));
    if (const char* out = Env("ORV_RECORD_OUT")) std::ofstream(out) << route;
    else std::printf("%s", route.c_str());
}

}  // namespace stage_recorder_test
