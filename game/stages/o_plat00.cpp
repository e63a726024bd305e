// o_plat00: the breakable block, and its look-alikes o_plat03, o_plat10 and o_plat13, which only
// throw other debris. A strong shot (attack power 3 or more) or any melee hit breaks it into four
// pieces of its debris object `eft` that fly apart.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kBreakSound = 11;
constexpr double kStrongShot = 3;

// The debris of each block.
constexpr double kDebris00 = 162, kDebris03 = 173, kDebris13 = 129;

// The four pieces, from the corners of the block's 16-pixel quarters: the upper ones nearly
// straight up, the lower ones slower and more to the sides.
struct Piece {
    double dx, dy, speed, direction;
};
constexpr Piece kPieces[] = {{0, 0, 3, 100}, {16, 0, 3, 80}, {0, 16, 2.5, 120}, {16, 16, 2.5, 60}};

// The block goes (its position is still read), with its sound and its debris.
void Break(const Code& c)
{
    c.run(mvl_Script_play_sound, kBreakSound, 3);
    c.call(fn_instance_destroy);
    for (const Piece& p : kPieces) {
        const Value piece = c.run(mvl_Script_create, c[v_x] + p.dx, c[v_y] + p.dy, c[v_eft]);
        c.invoke(c.at(piece)[v_init], p.speed, p.direction);
    }
}

void Debris(const Code& c, double eft)
{
    c.call(fn_event_inherited);
    c[v_eft] = eft;
}

}  // namespace

void mvl_Object_o_plat00_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Debris(c, kDebris00);
}

// A weak shot does nothing, to the block or to itself; a strong one breaks it and is used up
// unless it pierces.
void mvl_Object_o_plat00_Collision_o_bullet_p(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Code::Target shot = c.at(other);
    if (shot[v_ap] < kStrongShot) return;
    Break(c);
    if (shot[v_once]) c.call(fn_instance_destroy, shot[v_id]);
}

// Any melee hit breaks the block; the hitbox stays.
void mvl_Object_o_plat00_Collision_o_hitbox_p(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Break(c);
}

void mvl_Object_o_plat03_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Debris(c, kDebris03);
}

void mvl_Object_o_plat10_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Debris(c, kDebris03);
}

void mvl_Object_o_plat13_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Debris(c, kDebris13);
}
