// o_boss09: its values, the seven patterns in their fixed order after walks of 90 to 120 steps,
// the jump weight, the jump at the player and its landing, the turn at a wall, its drawing, and the
// patterns as one table (what each fires, when, from where and with which init), with a player and
// without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/boss_room.h"
#include "support/draw_spy.h"
#include "support/sound_priority.h"

namespace boss09_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kBoss = 102, kBossSprite = 127, kHurtSprite = 160, kLandSound = 67;

const Text kJumpState{"jump"};
const Text kShotState{"shot"};

// The states a pattern or move may enter, by name.
const Text kStates[] = {Text{"shot"},  Text{"shot2"}, Text{"shot3"}, Text{"shot4"},
                        Text{"shot5"}, Text{"shot6"}, Text{"shot7"}, Text{"wait"}};

void Enter(const Value& boss, const std::string& state)
{
    for (const Text& t : kStates)
        if (state == t.text()) {
            Self(boss).run(mvl_Script_anim_switch, t);
            return;
        }
    FAIL() << "no state " << state;
}

double Deg(double d) { return d * M_PI / 180; }

// Create: 45 points, the body's 4, visible from the start, waiting, the cycle at its start.
TEST(Boss09, CreateGivesItsOwnHealthAndItWaits)
{
    BossRoom room(0);
    const Value boss = BossRoom::Make(kBoss, 250, 200);
    const Code::Target b = kCode.at(boss);
    room.Run(80);
    EXPECT_EQ(b[v_hp].real(), 45);
    EXPECT_EQ(b[v_ap].real(), 4);
    EXPECT_TRUE(b[v_visible].get().truthy());
    EXPECT_EQ(b[v_mask_index].real(), 171);
    EXPECT_EQ(b[v_hw].real(), 6);
    EXPECT_EQ(b[v_hh].real(), 21);
    EXPECT_EQ(b[v_ai].real(), 0);
    EXPECT_EQ(b[v_jrate].real(), 0);
    EXPECT_NEAR(b[v_walk_spd].real(), 1.4, 1e-9);
    EXPECT_EQ(Anim(b), "wait");
    EXPECT_EQ(b[v_x].real(), 250) << "the wait stands still";
    EXPECT_EQ(b[v_y].real(), 199);
}

// Without a player every pattern is followed by a walk, `jrate` growing by 0.4 each time. The first
// walk lasts ceil(act_time), 90 to 120 steps; the patterns come in the order shot, shot2, shot4,
// shot3, shot5, shot6, shot7 and then shot again.
TEST(Boss09, ThePatternsComeInTheirFixedOrderBetweenWalks)
{
    BossRoom room(0);
    const Value boss = room.Boss(kBoss, 250, 45);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    EXPECT_EQ(Anim(b), "walk");
    EXPECT_EQ(b[v_miss].real(), 0);
    EXPECT_EQ(b[v_image_xscale].real(), -1);
    const double walk = b[v_act_time].real();
    EXPECT_GE(walk, 90);
    EXPECT_LT(walk, 120);
    const double x0 = b[v_x].real();
    const int walked = room.RunUntil(b, "shot", 200);
    EXPECT_EQ(walked, static_cast<int>(std::ceil(walk)));
    EXPECT_NEAR(b[v_x].real(), x0 - 1.4 * walked, 0.01);

    std::vector<std::string> order{"shot"};
    std::vector<double> rates;
    std::string last = "shot";
    for (int i = 0; i < 600 && order.size() < 8; ++i) {
        room.Run(1);
        const std::string now = Anim(b);
        if (now == last) continue;
        if (now == "walk") {
            rates.push_back(b[v_jrate].real());
            b[v_act_time] = 1;
        } else {
            order.push_back(now);
        }
        last = now;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"shot", "shot2", "shot4", "shot3", "shot5", "shot6", "shot7", "shot"}));
    ASSERT_EQ(rates.size(), 7u);
    for (size_t k = 0; k < rates.size(); ++k) EXPECT_NEAR(rates[k], 0.4 * (k + 1), 1e-9) << k;
    EXPECT_EQ(b[v_ai].real(), 1);
}

// move(): with a living player a draw of random(10) below `jrate` jumps (jrate - 3, at least 0),
// otherwise it walks (jrate + 0.4, at most 5); at 0 it always walks; without a player never a jump.
// A hit it survives adds 0.1 (at most 5), one in the hurt window nothing.
TEST(Boss09, TheJumpWeightRisesWithWalksAndHitsAndDropsWithJumps)
{
    BossRoom room(100);
    const Value boss = room.Boss(kBoss, 250, 45);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    const auto move = [&](double rate) {
        Enter(boss, "shot");
        b[v_jrate] = rate;
        kCode.invoke(b[v_move]);
        return std::pair{Anim(b), b[v_jrate].real()};
    };
    int jumps = 0, walks = 0;
    for (int i = 0; i < 100; ++i) {
        const auto [state, rate] = move(1);
        if (state == "jump") {
            ++jumps;
            EXPECT_EQ(rate, 0);
        } else {
            ++walks;
            EXPECT_EQ(state, "walk");
            EXPECT_NEAR(rate, 1.4, 1e-9);
        }
    }
    EXPECT_GT(jumps, 0);
    EXPECT_GT(walks, jumps);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(move(0).first, "walk");
    EXPECT_NEAR(move(0).second, 0.4, 1e-9);
    EXPECT_EQ(move(12).second, 9) << "a sure jump: 3 less";

    // Hits: 0.1 each outside the window, to at most 5.
    Enter(boss, "wait");
    b[v_jrate] = 4.85;
    for (double want : {4.95, 5.0}) {
        BossRoom::ShotAt(b[v_x].real(), b[v_y].real() - 10, 1);
        room.Run(1);
        EXPECT_NEAR(b[v_jrate].real(), want, 1e-9);
        BossRoom::ShotAt(b[v_x].real(), b[v_y].real() - 10, 1);
        room.Run(1);
        EXPECT_NEAR(b[v_jrate].real(), want, 1e-9) << "in the window";
        room.Run(34);
    }
    EXPECT_EQ(b[v_hp].real(), 43);

    BossRoom none(0);
    const Value alone = none.Boss(kBoss, 250, 45);
    BossRoom::Work(alone);
    Self(alone).run(mvl_Script_anim_switch, kShotState);
    kCode.at(alone)[v_jrate] = 12;
    kCode.invoke(kCode.at(alone)[v_move]);
    EXPECT_EQ(Anim(kCode.at(alone)), "walk") << "no jump without a player";
    EXPECT_EQ(kCode.at(alone)[v_jrate].real(), 5);
}

// A jump on level ground toward the player's x at take-off: 60 px at the peak and back at the
// take-off height after 49 steps of motion, 49/r of the way there (r the drawn 46 to 50); the next
// step lands it with sound 67 into "land", which lasts 12 steps (the landing's own the first)
// before the next pattern. A player at the boss's x gives a vertical jump facing left.
TEST(Boss09, AJumpLandsAfter49StepsAndThePatternFollows12Later)
{
    struct Case {
        const char* name;
        double px;
        double facing;
    };
    const Case cases[] = {{"player left", 100, -1}, {"player right", 400, 1}, {"player at its x", 250, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BossRoom room(k.px);
        const Value boss = room.Boss(kBoss, 250, 45);
        const Code::Target b = kCode.at(boss);
        BossRoom::Work(boss);
        b[v_image_xscale] = 1;
        b[v_ai] = 5;
        const double x0 = b[v_x].real(), y0 = b[v_y].real();
        Enter(boss, "wait");
        Self(boss).run(mvl_Script_anim_switch, kJumpState);
        EXPECT_EQ(b[v_yspd].real(), -5);
        EXPECT_EQ(b[v_image_xscale].real(), k.facing);
        const double xspd = b[v_xspd].real();
        const double r = std::abs(k.px - x0) / std::abs(xspd);
        if (k.px == x0) {
            EXPECT_EQ(xspd, 0);
        } else {
            EXPECT_EQ(xspd > 0 ? 1 : -1, k.facing);
            EXPECT_GE(r, 46 - 1e-9);
            EXPECT_LT(r, 50);
        }
        ScriptRoom::Builtin("audio_stop_all", {});
        double top = y0;
        for (int i = 0; i < 49; ++i) {
            room.Run(1);
            top = std::min(top, b[v_y].real());
        }
        EXPECT_EQ(Anim(b), "jump");
        EXPECT_FALSE(Playing(kLandSound));
        EXPECT_NEAR(top, y0 - 60, 0.01);
        EXPECT_NEAR(b[v_y].real(), y0, 0.01) << "back at the take-off height";
        EXPECT_NEAR(b[v_x].real(), x0 + 49 * xspd, 0.01);
        room.Run(1);
        EXPECT_EQ(Anim(b), "land");
        EXPECT_TRUE(Playing(kLandSound));
        EXPECT_EQ(SoundPriority(kLandSound), 1);
        EXPECT_EQ(b[v_y].real(), y0);
        EXPECT_EQ(b[v_image_index].real(), 0);
        room.Run(10);
        EXPECT_EQ(Anim(b), "land");
        room.Run(1);
        EXPECT_EQ(Anim(b), "shot6") << "the next pattern, on the 12th step of the landing";
        EXPECT_EQ(b[v_ai].real(), 6);
    }
}

// A wall turns the walk on the step of contact; the walk goes on the other way.
TEST(Boss09, AWallTurnsTheWalk)
{
    BossRoom room(0, {.left = 150});
    const Value boss = room.Boss(kBoss, 200, 45);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    int n = 0;
    while (b[v_xd].real() < 0 && n++ < 100) {
        b[v_act_time] = 1000;
        room.Run(1);
    }
    EXPECT_EQ(b[v_xd].real(), 1);
    EXPECT_EQ(b[v_image_xscale].real(), 1);
    EXPECT_EQ(b[v_x].real() - 6, 150);
    EXPECT_EQ(Anim(b), "walk");
    room.Run(10);
    EXPECT_NEAR(b[v_x].real(), 156 + 14, 0.01);
}

// Frame 2 is drawn 2 px ahead; in the wind-up frame 3 the held thing stands under the body at
// (x + 2f, y - 21) as sprite 93 in "shot4" and at (x + 4f, y - 21) as sprite 69 in "shot5", on the
// flash's steps too.
TEST(Boss09, ItsDrawingLeansAndHoldsWhatItThrows)
{
    BossRoom room(100);
    const Value boss = room.Boss(kBoss, 250, 45);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    draw_spy::Install();
    struct Case {
        const char* state;
        double frame;
        int32_t held;  // -1: none
        double ahead;
    };
    const Case cases[] = {{"shot", 2, -1, 0}, {"shot4", 3, 93, 2}, {"shot5", 3, 69, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        Enter(boss, k.state);
        b[v_hurt_time] = Time() + 100;
        std::string drawn;
        for (int i = 0; i < 4; ++i) {
            draw_spy::g_calls.clear();
            room.Run(1);
            ASSERT_EQ(b[v_image_index].real(), k.frame);
            const double x = b[v_x].real(), y = b[v_y].real();
            const auto held = draw_spy::Calls("draw_sprite_ext", k.held);
            const auto body = draw_spy::Calls("draw_sprite_ext", kBossSprite);
            const bool flash = !draw_spy::Calls("draw_sprite_ext", kHurtSprite).empty();
            drawn += flash ? 'H' : 'B';
            EXPECT_EQ(flash, b[v_hurt_time].real() > Time() && std::fmod(Time(), 4) < 2);
            EXPECT_EQ(body.size(), flash ? 0u : 1u);
            if (!flash) {
                EXPECT_EQ(body[0][2], x - (k.frame == 2 ? 2 : 0)) << "facing left";
            }
            if (k.held < 0) continue;
            ASSERT_EQ(held.size(), 1u);
            EXPECT_EQ(held[0][1], 0);
            EXPECT_EQ(held[0][2], x - k.ahead);
            EXPECT_EQ(held[0][3], y - 21);
            EXPECT_EQ(held[0][4], -1);
            EXPECT_EQ(held[0][5], 1);
        }
        EXPECT_NE(drawn.find('H'), std::string::npos) << drawn;
        EXPECT_NE(drawn.find('B'), std::string::npos) << drawn;
    }
}

// ---- the patterns ----

// One creation of a pattern: the state's count when it comes, the object, and where, ahead of the
// boss in the way it faces (or to its right whichever way it faces) and above its origin.
struct Made {
    int count;
    int32_t object;
    double ahead, up;
    bool rightHand = false;
};
struct Pattern {
    const char* state;
    std::vector<Made> made;
    int end;                  // the count at which `move` ends it; 0: at its landing
    bool aimed = false;       // fires only at a living player
    bool crossing = false;    // the player crosses over after the first shot
};
std::vector<Made> Every19(int n)
{
    std::vector<Made> v;
    for (int i = 0; i < n; ++i) v.push_back({19 * i, 178, 11, 12});
    return v;
}
const Pattern kPatterns[] = {
    {"shot", {{8, 132, 16, 11}, {16, 132, 16, 11}, {24, 132, 16, 11}}, 32, false, true},
    {"shot2", {{0, 85, 0, 11}}, 12},
    {"shot4", {{14, 58, 0, 21}}, 28, true},
    {"shot3", Every19(7), 0},
    {"shot5", {{14, 148, 0, 21}, {14, 148, 0, 21}}, 28, true},
    {"shot6", {{10, 95, 16, 11}, {10, 21, 26, 10, true}}, 20},
    {"shot7", {{20, 96, 18, 18}}, 30},
};
constexpr int32_t kObjects[] = {132, 85, 58, 178, 148, 95, 21, 96};

// What each object's init received, read back from the shot: facing f, straight direction theta,
// the player's side and distance at the firing (dx, ax), the aim of the throw.
void ExpectInit(const Code::Target& s, int32_t object, double f, double ownerId, double dx, double ax, double aim, int nth)
{
    const double theta = 90 - 90 * f;
    switch (object) {
        case 132:
        case 95:
            EXPECT_EQ(s[v_xd].real(), f);
            EXPECT_EQ(s[v_speed].real(), object == 132 ? 4 : 6);
            EXPECT_NEAR(s[v_direction].real(), theta, 1e-9);
            break;
        case 178:
            EXPECT_EQ(s[v_xd].real(), f);
            EXPECT_GE(s[v_speed].real(), 2.5);
            EXPECT_LT(s[v_speed].real(), 3);
            EXPECT_NEAR(s[v_direction].real(), theta, 1e-9);
            break;
        case 85:
            EXPECT_EQ(s[v_owner].real(), ownerId);
            EXPECT_EQ(s[v_image_xscale].real(), f);
            EXPECT_NEAR(Direction(0, 0, s[v_xspd].real(), s[v_yspd].real()), aim, 1e-3);
            EXPECT_EQ(s[v_alarm][0].real(), 45);
            break;
        case 58:
            EXPECT_EQ(s[v_xd].real(), dx);
            EXPECT_NEAR(s[v_xspd].real(), ax / 42 * dx, 1e-9);
            break;
        case 148: {
            EXPECT_EQ(s[v_xd].real(), f);
            EXPECT_EQ(s[v_image_xscale].real(), f);
            const double speed = s[v_xspd].real() * dx;
            EXPECT_GE(speed, nth == 0 ? 1 : 3);
            EXPECT_LT(speed, nth == 0 ? 2 : 5);
            break;
        }
        case 21:
            EXPECT_EQ(s[v_owner].real(), ownerId);
            break;
        case 96:
            EXPECT_EQ(s[v_xd].real(), f);
            break;
    }
}

// Each pattern entered from a walk, the boss at x 250 on the floor: its creations, counted in the
// state's steps, from their places with their inits, and its end in a walk. With the player to
// the left at x 100 the boss faces it (and "shot" keeps its way when the player crosses over);
// without a player the boss keeps facing right, "shot4" and "shot5" throw nothing and "shot2"
// throws straight ahead.
TEST(Boss09, EachPatternFiresItsTable)
{
    for (bool withPlayer : {true, false}) {
        SCOPED_TRACE(withPlayer ? "with a player" : "without a player");
        BossRoom room(withPlayer ? 100 : 0);
        const Value boss = room.Boss(kBoss, 250, 45);
        const Code::Target b = kCode.at(boss);
        BossRoom::Work(boss);
        std::vector<NewOnes> news;
        for (int32_t o : kObjects) news.emplace_back(o);
        const auto take = [&] {
            std::vector<Code::Target> all;
            for (NewOnes& n : news)
                for (const Code::Target& t : n.Take()) all.push_back(t);
            std::sort(all.begin(), all.end(), [](const Code::Target& a, const Code::Target& c) { return a[v_id].real() < c[v_id].real(); });
            return all;
        };
        const Value hero = room.Character();
        for (const Pattern& p : kPatterns) {
            SCOPED_TRACE(p.state);
            if (withPlayer) kCode.at(hero)[v_x] = 100;
            b[v_x] = 250;
            b[v_y] = 199;
            b[v_image_xscale] = 1;
            b[v_jrate] = 0;
            const double f = withPlayer ? -1 : 1;
            const double py = withPlayer ? kCode.at(hero)[v_y].real() : 0;
            Enter(boss, p.state);
            std::vector<Made> want = p.made;
            if (p.aimed && !withPlayer) want.clear();
            size_t got = 0;
            int count = 0, per148 = 0;
            const double oy = b[v_y].real();
            double top = oy;
            for (;;) {
                for (const Code::Target& s : take()) {
                    SCOPED_TRACE(count);
                    ASSERT_LT(got, want.size());
                    const Made& m = want[got++];
                    EXPECT_EQ(count, m.count);
                    EXPECT_EQ(static_cast<int32_t>(s[v_object_index].real()), m.object);
                    EXPECT_EQ(s[v_xstart].real(), b[v_x].real() + (m.rightHand ? m.ahead : f * m.ahead));
                    EXPECT_NEAR(s[v_ystart].real(), b[v_y].real() - m.up, 1e-9);
                    const double aim = withPlayer ? Direction(250, b[v_y].real() - 11, 100, py - 16) : 90 - 90 * f;
                    ExpectInit(s, m.object, f, b[v_id].real(), -1, 150, aim, m.object == 148 ? per148++ : 0);
                    if (p.crossing && withPlayer && got == 1) kCode.at(hero)[v_x] = 400;
                }
                if (Anim(b) != p.state || count > 200) break;
                room.Run(1);
                ++count;
                top = std::min(top, b[v_y].real());
            }
            EXPECT_EQ(got, want.size());
            EXPECT_EQ(Anim(b), "walk");
            if (p.end > 0) {
                EXPECT_EQ(count, p.end);
            } else {
                // Up at 0.8 px per step until it starts a step more than 48 px up (the positions are
                // single-precision, so 60 steps reach it).
                EXPECT_LE(top, oy - 48 + 0.01);
                EXPECT_GT(top, oy - 48.8 - 0.01);
                EXPECT_EQ(b[v_y].real(), oy) << "landed";
            }
            for (int32_t o : kObjects) ScriptRoom::Builtin("instance_destroy", {o});
        }
    }
}

}  // namespace boss09_test
