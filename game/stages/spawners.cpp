// The spawners of the stage controllers.
#include "game/stages/spawners.h"

#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/main.h"

namespace game::stage {

namespace {

constexpr double kPlayer = 172;
constexpr double kFlyer = 90;
constexpr double kRightEdgePeriod = 60;
constexpr double kAbovePlayer = 28;

}  // namespace

bool CountTo(const Code& c, double period)
{
    c[v_step_time] += 1;
    // The step is counted before the test, so from 0 a period of 60 returns true on the 60th call.
    if (c[v_step_time] < period) return false;
    c[v_step_time] = 0;
    return true;
}

void SendFromRightEdge(const Code& c, double object, const Value& cx)
{
    // The existence test must come first: while an instance lives, CountTo is not reached, so
    // `step_time` stands still instead of running towards the next send.
    if (ObjectExists(c, object) || !CountTo(c, kRightEdgePeriod)) return;
    c.run(mvl_Script_create, cx + kViewWidth, c.at(kPlayer)[v_y] - kAbovePlayer, object);
}

void SendFlyerPair(const Code& c, const Value& cx, const Value& cy, const PairBand& band, bool firstOnTop)
{
    const Value top = cy, bottom = cy + kViewHeight;
    // `firstOnTop` swaps only the heights, and each flyer keeps its own x band: with cy = 100,
    // true puts the first at 100 and the second at 340.
    c.run(mvl_Script_create, c.call(fn_random_range, cx + band.first[0], cx + band.first[1]), firstOnTop ? top : bottom, kFlyer);
    c.run(mvl_Script_create, c.call(fn_random_range, cx + band.second[0], cx + band.second[1]), firstOnTop ? bottom : top, kFlyer);
}

}  // namespace game::stage
