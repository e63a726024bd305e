// The row kinds of the stages' checkpoint tables and section scripts.
#include "game/stages/sections.h"

#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/main.h"
#include "game/stages/boss_rows.h"
#include "game/stages/spawners.h"

namespace game::stage {

namespace {

constexpr double kPlayer = 172;
constexpr double kClosedGate = 5;
constexpr double kGlideSnap = 1;
constexpr double kGlideRate = 0.2;
constexpr double kFadeRate = 0.03;
constexpr double kFadeEnd = 1.2;
constexpr double kSpawnSteps = 60;

void Assign(const Code& c, const Section& s)
{
    for (const Limit& l : s.limits)
        if (l.var) c[*l.var] = l.value;
}

bool PlayerBeyond(const Code& c, const Section& s)
{
    if (!HasPlayer(c)) return false;
    const Code::Target p = c.at(kPlayer);
    const Value py = p[v_y];
    if (s.test == Test::kClimb) return py < s.y;
    return py > s.y && (s.test != Test::kLower || p[v_x] < s.x);
}

// The x an edge row waits for and then locks the way back at: the row's own, or the right limit.
Value EdgeX(const Code& c, const Section& s) { return s.x != kKeep ? Value(s.x) : c[v_max_x].get(); }

// The transition: `step` first, so that set_born records the new state.
void Advance(const Code& c, const Section& s, const Value& cy)
{
    c[v_step] = s.next;
    switch (s.test) {
        case Test::kEdge: c[v_min_x] = EdgeX(c, s); break;
        case Test::kClimb:
            c[v_max_y] = cy;
            if (s.maxX != kKeep) c[v_max_x] = s.maxX;
            break;
        case Test::kDrop:
            c[v_min_y] = cy;
            if (s.maxX != kKeep) c[v_max_x] = s.maxX;
            break;
        default: break;
    }
    if (s.hold) c.with(kPlayer, [](Code& p) { p[v_auto] = 1; });
    Assign(c, s);
    if (s.clean) c.run(mvl_Script_clean_stage);
    if (s.born) c.invoke(c[v_set_born]);
    if (s.test == Test::kArena) {
        // The mid-boss with an empty bar as wide as its own health.
        c[v_boss] = c.run(mvl_Script_create, s.bossX, s.bossY, s.boss);
        StartBar(c, c.at(c[v_boss])[v_hp]);
    }
    if (s.act) s.act(c);
}

}  // namespace

void StartAtCheckpoint(const Code& c, std::span<const Checkpoint> checkpoints, Corner corner)
{
    const Value born = global(v_born_step);
    for (const Checkpoint& k : checkpoints) {
        if (!(born == k.born)) continue;
        c[v_born_x] = k.x;
        c[v_born_y] = k.y;
        if (k.minX != kKeep) c[v_min_x] = k.minX;
        if (k.maxX != kKeep) c[v_max_x] = k.maxX;
        if (k.minY != kKeep) c[v_min_y] = k.minY;
        if (k.maxY != kKeep) c[v_max_y] = k.maxY;
        if (k.oneScreen) c[v_max_y] = c[v_min_y];
        if (k.floor) c[v_min_y] = c[v_max_y];
        if (k.gate != 0) {
            const Value gate = c.run(mvl_Script_create, c[v_min_x], k.gateY, k.gate);
            c.at(gate)[v_step] = kClosedGate;
        }
        break;
    }
    c.run(mvl_Script_cam_set_pos, c[v_min_x], corner == Corner::kBottomLeft ? c[v_max_y] : c[v_min_y]);
}

void RunSection(const Code& c, std::span<const Section> sections)
{
    const Value step = c[v_step];
    for (const Section& s : sections) {
        if (!(step == s.step)) continue;
        // Only an edge row compares the camera's x, and only a climb or a drop takes its y (into
        // a limit): the one axis is read before anything runs, the other left unread (reading
        // changes nothing).
        Value cx, cy;
        if (s.test == Test::kEdge) cx = CameraX(c);
        if (s.test == Test::kClimb || s.test == Test::kDrop) cy = CameraY(c);
        if (s.glide == Glide::kUp) c[v_max_y] = ViewLerp(c, c[v_max_y], c[v_min_y], kGlideSnap, kGlideRate);
        if (s.glide == Glide::kDown) c[v_min_y] = ViewLerp(c, c[v_min_y], c[v_max_y], kGlideSnap, kGlideRate);
        if (s.each) s.each(c);
        switch (s.test) {
            case Test::kEdge:
                if (cx >= EdgeX(c, s)) Advance(c, s, cy);
                break;
            case Test::kClimb:
            case Test::kDrop:
            case Test::kLower:
                if (PlayerBeyond(c, s)) Advance(c, s, cy);
                break;
            case Test::kArena:
                if (c[v_min_y] == c[v_max_y]) Advance(c, s, cy);
                break;
            case Test::kWhen:
                if (s.when(c)) Advance(c, s, cy);
                break;
            case Test::kBossBar: c[v_boss_hp] = c.at(c[v_boss])[v_hp]; break;
            case Test::kFade:
                c[v_alpha] += kFadeRate;
                if (!(c[v_alpha] > kFadeEnd)) break;
                if (s.act) {
                    s.act(c);
                    break;
                }
                if (s.flag >= 0) global(v_clear)[s.flag] = 1;
                c.call(fn_room_goto, s.room);
                break;
            case Test::kNone: break;
        }
        return;
    }
}

void CountToSpawn(const Code& c, double object, const Value& y)
{
    if (CountTo(c, kSpawnSteps)) c.run(mvl_Script_create, CameraX(c) + kViewWidth, y, object);
}

}  // namespace game::stage
