// The ground probes and the pixel-exact motion against solids (66, 16 x 8) and ground tops (185,
// 16 x 16), both with their origin on the top-left corner. Each case stands in its own strip of
// one room, around an origin O; the mover's box is 12 x 23 (hw 6, hh 23).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/link/entries.h"
#include "game/scripts/main.h"
#include "support/script_room.h"

namespace motion_test {

using game::Code;
using game::Value;
using namespace game;

namespace {

// Pieces hang from their top-left corner: a solid put at x = 4 has its first column at 4 and its
// last at 19.
constexpr int32_t kSolid = 66;
constexpr int32_t kGroundTop = 185;
// The parent given to `t_player`, so that the platform scripts take that object for a player.
constexpr int32_t kPlayer = 172;

struct Piece {
    int32_t object;
    double dx, dy;  // from O
};

// One row of the motion table. Positions are offsets from O, so a row reads the same in whichever
// strip it runs.
struct Move {
    const char* name;
    std::vector<Piece> level;
    double x, y;  // the mover, from O
    // move_x travels (xspd + xspd_ex) * rate: 1 and 2 at rate 0.5 give 1.5 px. move_y uses yspd
    // alone.
    double xspd, xspd_ex, rate, yspd;
    bool vertical;  // move_y, else move_x
    // What the script returns: 1 when the move ends in contact or a landing. A rise stopped by a
    // ceiling gives 0, and so does a free move that merely ends flush against a wall.
    double result;
    // endX and endY are offsets from O; endYspd is a speed, compared as it stands.
    double endX, endY, endYspd;  // from O
};

// A mover with no sprite and no code of its own.
int32_t AddMover(ScriptRoom& room) { return room.AddObject("t_mover"); }

// Places the mover and gives it the box the scripts read, which the test objects have no code to
// set. At a whole position the box covers columns x - 6 .. x + 5 and rows y - 22 .. y, so standing
// on a top at row 100 means y = 99.
void SetBox(const Code& c, double x, double y)
{
    c[v_x] = x;
    c[v_y] = y;
    c[v_hw] = 6;
    c[v_hh] = 23;
}

}  // namespace

TEST(Motion, MovesStopAtSolidsAndLandOnGroundTops)
{
    // Contact is checked to the pixel. Moving right toward a solid at 4, the mover ends at -2, its
    // last column being -2 + 5 = 3. Moving left toward one covering -11 .. 4, it ends at 11, its
    // first column being 11 - 6 = 5. Under a ceiling covering rows -31 .. -24 it ends at -1, its
    // top row being -1 - 22 = -23.
    const Move moves[] = {
        {"sp 0.3 with a solid within a pixel: x floored, contact", {{kSolid, 4, -7}}, -1.5, 0, 0.3, 0, 1, 0, false, 1, -2, 0, 0},
        {"sp 4: steps to contact", {{kSolid, 4, -7}}, -3, 0, 4, 0, 1, 0, false, 1, -2, 0, 0},
        {"sp -0.3 from 10.6 with a solid ahead starts at 11", {{kSolid, -11, -7}}, 10.6, 0, -0.3, 0, 1, 0, false, 1, 11, 0, 0},
        {"sp -4 steps to contact on the left", {{kSolid, -11, -7}}, 13, 0, -4, 0, 1, 0, false, 1, 11, 0, 0},
        {"a free move that ends next to a wall gives 0", {{kSolid, 4, -7}}, -2.5, 0, 0.5, 0, 1, 0, false, 0, -2, 0, 0},
        {"the rate scales xspd and xspd_ex together", {}, 0, 0, 1, 2, 0.5, 0, false, 0, 1.5, 0, 0},
        {"xspd = -xspd_ex: no move", {{kSolid, 4, -7}}, -1.5, 0, 2, -2, 1, 0, false, 0, -1.5, 0, 0},
        {"a solid under the feet does not stop a horizontal move", {{kSolid, -8, 1}}, 0, 0, 3, 0, 1, 0, false, 0, 3, 0, 0},
        {"yspd 2.5 in the open falls 1 + 1 + 0.5", {}, 0, 0, 0, 0, 1, 2.5, true, 0, 0, 2.5, 2.5},
        {"yspd 2.5 lands on a ground top two rows down after one pixel", {{kGroundTop, -8, 2}}, 0, 0, 0, 0, 1, 2.5, true, 1, 0, 1, 0},
        {"yspd 0.5 over a ground top lands at once", {{kGroundTop, -8, 1}}, 0, 0, 0, 0, 1, 0.5, true, 1, 0, 0, 0},
        {"a fall starting inside a ground top passes through", {{kGroundTop, -8, -2}}, 0, 0, 0, 0, 1, 2, true, 0, 0, 2, 2},
        {"a fall is never stopped by a solid", {{kSolid, -8, 1}}, 0, 0, 0, 0, 1, 3, true, 0, 0, 3, 3},
        {"a ceiling stops a rise under it: yspd 0, result 0", {{kSolid, -8, -31}}, 0, 0, 0, 0, 1, -3, true, 0, 0, -1, 0},
        {"a free rise moves at once", {}, 0, 0, 0, 0, 1, -3.5, true, 0, 0, -3.5, -3.5},
        {"a ground top never stops a rise", {{kGroundTop, -8, -40}}, 0, 0, 0, 0, 1, -3, true, 0, 0, -3, -3},
    };
    // Each case gets 300 px of height: the 16 moves need 300 * 16 + 200 = 5000, and the last O
    // stands at y = 4600.
    ScriptRoom room(GRDeviceBackend::kNull, 640, 300 * static_cast<int32_t>(std::size(moves)) + 200);
    const int32_t mover = AddMover(room);
    std::vector<int32_t> ids;
    for (size_t i = 0; i < std::size(moves); ++i) {
        // Pieces lie at most 40 px from their O, so with 300 px between origins no case touches
        // its neighbour's level.
        const double ox = 200, oy = 100 + 300 * static_cast<double>(i);
        for (const Piece& p : moves[i].level) room.Put(p.object, static_cast<float>(ox + p.dx), static_cast<float>(oy + p.dy));
        // The movers wait at (0, 0), clear of every piece, until their case places them. They are
        // added in table order, so ids[i] belongs to moves[i].
        ids.push_back(room.Put(mover, 0, 0));
    }
    room.Begin();
    for (size_t i = 0; i < std::size(moves); ++i) {
        const Move& m = moves[i];
        SCOPED_TRACE(m.name);
        const double ox = 200, oy = 100 + 300 * static_cast<double>(i);
        const Code c = ScriptRoom::As(ids[i]);
        SetBox(c, ox + m.x, oy + m.y);
        c[v_xspd] = m.xspd;
        c[v_xspd_ex] = m.xspd_ex;
        c[v_xspd_rate] = m.rate;
        c[v_yspd] = m.yspd;
        // The script runs directly on the mover and no room step passes, so the result comes from
        // this one call.
        const Value result = c.run(m.vertical ? mvl_Script_move_y : mvl_Script_move_x);
        EXPECT_EQ(result.real(), m.result);
        EXPECT_DOUBLE_EQ(c[v_x].real() - ox, m.endX);
        EXPECT_DOUBLE_EQ(c[v_y].real() - oy, m.endY);
        EXPECT_DOUBLE_EQ(c[v_yspd].real(), m.endYspd);
        EXPECT_DOUBLE_EQ(c[v_xspd].real(), m.xspd) << "move_x never changes xspd";
    }
}

TEST(Motion, GroundProbesLookFourPixelsBelowEachColumn)
{
    // The two probes reach differently. Ground from column 5 on counts for both, while ground from
    // column 6 on lies past the box and counts for pos_land(1) alone.
    struct Probe {
        const char* name;
        double groundX, groundY;  // the ground top, from the feet at (0, 0)
        bool onLand;
        bool posLandRight, posLandLeft;
    } probes[] = {
        {"ground under the left column only", -20, 1, true, false, true},
        {"ground under the right column only", 5, 1, true, true, false},
        {"ground just past the right column", 6, 1, false, true, false},
        {"ground whose origin is at the feet does not count", -8, 0, false, false, false},
        {"ground whose origin is above the feet does not count", -8, -2, false, false, false},
        {"ground five rows down is out of reach", -8, 5, false, false, false},
    };
    ScriptRoom room(GRDeviceBackend::kNull, 640, 300 * static_cast<int32_t>(std::size(probes)) + 200);
    const int32_t mover = AddMover(room);
    std::vector<int32_t> ids;
    for (size_t i = 0; i < std::size(probes); ++i) {
        room.Put(kGroundTop, static_cast<float>(200 + probes[i].groundX), static_cast<float>(100 + 300 * i + probes[i].groundY));
        ids.push_back(room.Put(mover, 0, 0));
    }
    room.Begin();
    for (size_t i = 0; i < std::size(probes); ++i) {
        const Probe& p = probes[i];
        SCOPED_TRACE(p.name);
        const Code c = ScriptRoom::As(ids[i]);
        SetBox(c, 200, 100 + 300 * static_cast<double>(i));
        EXPECT_EQ(c.run(mvl_Script_on_land).truthy(), p.onLand);
        // Plain ground tops are never ice, even in the rows where on_land answers yes.
        EXPECT_FALSE(c.run(mvl_Script_on_ice).truthy());
        EXPECT_EQ(c.run(mvl_Script_pos_land, 1).truthy(), p.posLandRight);
        EXPECT_EQ(c.run(mvl_Script_pos_land, -1).truthy(), p.posLandLeft);
    }
}

// A ground top whose box covers columns 200 .. 215 and rows 100 .. 115, and a player of the
// player's family without the player's own code; the room begun. Gives the platform's and the
// player's code frames.
std::pair<Code, Code> PlatformAndPlayer(ScriptRoom& room)
{
    // A child of the player's object is still found as a player, while the events given to it here
    // stand in for the inherited ones, which would otherwise change the state the tests set.
    const int32_t player = room.AddObject("t_player", kPlayer);
    for (int32_t type : {0, 3, 8, 12}) room.On(player, type, 0);
    room.On(player, 3, 1), room.On(player, 3, 2);
    const int32_t platform = room.Put(kGroundTop, 200, 100);
    const int32_t p = room.Put(player, 0, 0);
    room.Begin();
    // The platform comes first, the player second; callers unpack the pair in that order.
    return {ScriptRoom::As(platform), ScriptRoom::As(p)};
}

// A platform (a ground top) and a player standing on it or falling onto it.
TEST(Motion, PlatformsTellAPlayerOnThemOrLandingOnThem)
{
    ScriptRoom room;
    const auto [me, pc] = PlatformAndPlayer(room);
    // animEvent 2 is ground logic and 3 air logic. Standing needs logic 2 with the feet on row 99;
    // landing needs logic 3, the feet in the platform and a positive yspd, so at y = 100 a yspd of
    // 1 lands but 0 and -2 do not.
    struct Row {
        const char* name;
        double y, animEvent, yspd;
        bool onMe, landMe;
    } rows[] = {
        {"standing on it in ground logic", 99, 2, 0, true, false},
        {"in air logic above it", 99, 3, 0, false, false},
        {"falling with its two lowest rows in it", 100, 3, 1, false, true},
        {"at the apex of a jump", 100, 3, 0, false, false},
        {"rising through it", 100, 3, -2, false, false},
        {"in ground logic inside it", 100, 2, 1, false, false},
        {"falling far above it", 90, 3, 1, false, false},
    };
    // One pair of instances serves all rows, so each row must set everything that differs between
    // them: position, logic and yspd.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetBox(pc, 208, r.y);
        pc[v_anim_event] = r.animEvent;
        pc[v_yspd] = r.yspd;
        EXPECT_EQ(me.run(mvl_Script_player_on_me).truthy(), r.onMe);
        EXPECT_EQ(me.run(mvl_Script_player_land_me).truthy(), r.landMe);
    }
}

// A platform's own probes skip the collision query where its box lies well apart from the probed
// points or rows: they answer as the scripts do all around the box's edges, at whole and
// fractional places, in both logics.
TEST(Motion, PlatformProbesAnswerAsTheScriptsAroundTheBox)
{
    ScriptRoom room;
    const auto [me, pc] = PlatformAndPlayer(room);
    int onMe = 0, landMe = 0, cases = 0;
    // At 186 the player's columns are 180 .. 191 and at 230 they are 224 .. 235, so the sweep
    // starts and ends clear of the platform's 200 .. 215. Steps of 0.5 are exact in a double, so
    // 230 itself is reached.
    for (double x = 186; x <= 230; x += 0.5) {
        for (double y : {90.0, 92.5, 93.0, 94.0, 95.0, 96.0, 97.0, 98.5, 99.0, 100.0, 101.0, 113.0, 114.5, 115.0, 116.0, 117.0, 118.0, 119.0}) {
            for (double animEvent : {2.0, 3.0}) {
                SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y) + " logic " + std::to_string(animEvent));
                SetBox(pc, x, y);
                pc[v_anim_event] = animEvent;
                // Falling throughout, since a player who is not falling would never be landing.
                pc[v_yspd] = 1;
                const bool scriptOn = me.run(mvl_Script_player_on_me).truthy();
                const bool scriptLand = me.run(mvl_Script_player_land_me).truthy();
                // The scripts' answers for the same state are the reference; a change to either
                // side that shifts an edge by half a pixel can show here.
                EXPECT_EQ(PlayerOnMe(me, true), scriptOn);
                EXPECT_EQ(PlayerLandMe(me, true), scriptLand);
                onMe += scriptOn, landMe += scriptLand, ++cases;
            }
        }
    }
    // Both answers occur, so the agreement says something.
    EXPECT_GT(onMe, 0);
    EXPECT_GT(landMe, 0);
    // Fewer yes answers than cases means at least one placement got no from both probes.
    EXPECT_LT(onMe + landMe, cases);
}

TEST(Motion, SetMaskAndInitSpd)
{
    ScriptRoom room;
    const int32_t mover = AddMover(room);
    const int32_t id = room.Put(mover, 10, 10);
    room.Begin();
    const Code c = ScriptRoom::As(id);
    c.run(mvl_Script_set_mask, 206, 6, 15);
    EXPECT_EQ(c[v_mask_index].real(), 206);
    EXPECT_EQ(c[v_hw].real(), 6);
    EXPECT_EQ(c[v_hh].real(), 15);
    // Every value differs from what init_spd leaves, so a variable it skipped would show.
    c[v_xspd] = 3, c[v_yspd] = 4, c[v_xspd_ex] = 5, c[v_xspd_rate] = 0.5;
    c.run(mvl_Script_init_spd);
    for (const CodeLinkVariable* v : {&v_xspd, &v_yspd, &v_xspd_ex}) EXPECT_EQ(c[*v].real(), 0) << v->name;
    // The rate goes back to 1, not 0: it multiplies the horizontal speed, and 0 would hold the
    // mover still.
    EXPECT_EQ(c[v_xspd_rate].real(), 1);
}

}  // namespace motion_test
