// The state rows and method rows of the actors.
#include "game/code/actor_states.h"

#include "game/link/entries.h"
#include "game/scripts/main.h"

namespace game::actor {

namespace {

constexpr double kStage = 138;
constexpr double kSolid = 66;
constexpr double kMaxFall = 6;

// A solid in one row under the box's columns, never the caller itself.
bool SolidInRow(const Code& c, const Value& row)
{
    // The box is 2 * `hw` columns wide, so the last column is one short of x + `hw`: x 100 with
    // `hw` 6 tests columns 94 to 105.
    return c.call(fn_collision_rectangle, c[v_x] - c[v_hw], row, c[v_x] + c[v_hw] - 1, row, kSolid, false, true).truthy();
}

// An AnimState struct: `event` and `image`, and `time`, `start` and `update` only when given.
RValue& mvl_Script_AnimState(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_AnimState");
    c[v_event] = c.arg(0);
    c[v_image] = c.arg(1);
    const CodeLinkVariable* optional[] = {&v_time, &v_start, &v_update};
    // `k` pairs this list with arguments 2 to 4, so the list's order must match the parameter
    // order of NewState.
    for (int k = 0; k < 3; ++k)
        if (!c.arg(2 + k).isUndefined()) c[*optional[k]] = c.arg(2 + k);
    return c.ret();
}

}  // namespace

Value NewState(const Code& c, const Value& event, const Value& image, const Value& time, const Value& start, const Value& update)
{
    return c.construct(mvl_Script_AnimState, event, image, time, start, update);
}

void AddState(const Code& c, const StateRow& row)
{
    const Value time = row.time.size() ? Value::Array(row.time) : Value();
    // The methods are read from self at registration, so BindMethods must have filled these
    // variables before the row is added.
    const Value start = row.start ? c[*row.start].get() : Value();
    const Value update = row.update ? c[*row.update].get() : Value();
    c.run(mvl_Script_anim_add, row.name, NewState(c, row.event, Value::Array(row.image), time, start, update));
    if (row.end) c.run(mvl_Script_anim_end, row.name, c[*row.end]);
}

void AddStates(const Code& c, std::span<const StateRow> rows)
{
    for (const StateRow& row : rows) AddState(c, row);
}

void BindMethods(const Code& c, std::initializer_list<MethodRow> rows)
{
    for (const MethodRow& m : rows) c[m.variable] = c.method(m.fn);
}

Value BoxCentreX(const Code& c) { return c[v_bbox_left] + (c[v_bbox_right] - c[v_bbox_left]) / 2; }
Value BoxCentreY(const Code& c) { return c[v_bbox_top] + (c[v_bbox_bottom] - c[v_bbox_top]) / 2; }

bool WakeWhenCome(const Code& c)
{
    if (!IsCome(c)) return false;
    c[v_visible] = true;
    c[v_miss] = 0;
    c[v_met] = 1;
    return true;
}

bool WakeFacingView(const Code& c)
{
    if (!WakeWhenCome(c)) return false;
    c.run(mvl_Script_view_dir);
    return true;
}

// Only the speed changes here; the caller still has to move. At `yspd` 5.9 and `grav` 0.25 the sum
// 6.15 is cut to 6.
void Fall(const Code& c) { c[v_yspd] = c.call(fn_min, c[v_yspd] + c[v_grav], kMaxFall); }

bool OnSolid(const Code& c) { return SolidInRow(c, c.floor(c[v_y]) + 1); }

bool MoveYOntoSolids(const Code& c)
{
    if (!(c[v_yspd] > 0)) return c.run(mvl_Script_move_y).truthy();
    // Taken before move_y changes `y`, since the scan below needs the row the feet started from.
    const Value feet = c.floor(c[v_y]);
    const bool landed = c.run(mvl_Script_move_y).truthy();
    // The first row the move took the feet into that holds a solid puts them back above it.
    const Value reached = c.floor(c[v_y]);
    // Going row by row keeps a fast fall from skipping a thin solid. From row 100 to 104 with a
    // solid at 103, rows 101 to 103 are tested and `y` becomes 102. A solid already in the
    // starting row is ignored, and a move that enters no new row leaves the answer to move_y.
    for (Value row = feet + 1; row <= reached; row += 1) {
        if (!SolidInRow(c, row)) continue;
        c[v_y] = row - 1;
        c[v_yspd] = 0;
        return true;
    }
    return landed;
}

bool GoneBelowStage(const Code& c, double below)
{
    // The limit itself still counts as inside: with `max_y` 240 and `below` 16, y 256 stays and
    // 257 goes.
    if (!(c[v_y] > c.at(kStage)[v_max_y] + below)) return false;
    c.call(fn_instance_destroy);
    return true;
}

}  // namespace game::actor
