// o_plat: the parent of the platforms, which gives them their drawing depth; and the two platforms
// that do nothing after their set-up: o_plat09, an animated strip drawn one 16-pixel tile per unit
// of its width, and o_plat19 (39), which makes and owns a solid block above its origin.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/main.h"
#include "game/stages/platforms.h"

using namespace game;

namespace {

constexpr double kDepth = 9;
constexpr double kTile = 16;
constexpr double kSolid = 66;
constexpr double kPlayer = 172;

}  // namespace

namespace game::stage {

void CarryPlayer(const Code& c, bool onTop)
{
    if (PlayerOnMe(c, true)) CarryFoundPlayer(c, onTop);
}

void CarryFoundPlayer(const Code& c, bool onTop)
{
    const Value own = c.at(kPlayer)[v_xspd];
    c.with(kPlayer, [&](Code& p) {
        p[v_xspd] = c[v_xspd];
        p.run(mvl_Script_move_x);
        p[v_xspd] = own;
        if (onTop) p[v_y] = c[v_y] - 1;
    });
}

}  // namespace game::stage

void mvl_Object_o_plat_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = kDepth;
}

// Behind the other platforms, one frame every 10 steps.
void mvl_Object_o_plat09_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 12;
    c[v_image_speed] = 0.1;
}

// One unscaled tile per started unit of the x scale, all on the same frame: 2.5 draws three, 0 none.
void mvl_Object_o_plat09_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    for (int i = 0; c[v_image_xscale] > i; ++i)
        c.call(fn_draw_sprite, c[v_sprite_index], c[v_image_index], c[v_x] + kTile * i, c[v_y]);
}

// The block: the solid stretched to 4 x 2, 16 pixels left of and 48 above the origin.
void mvl_Object_o_plat19_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_plat] = c.run(mvl_Script_create, c[v_x] - 16, c[v_y] - 48, kSolid);
    const Code::Target block = c.at(c[v_plat]);
    block[v_image_xscale] = 4;
    block[v_image_yscale] = 2;
}

// The block goes with it, whether it is destroyed or its room ends.
void mvl_Object_o_plat19_CleanUp_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_instance_destroy, c[v_plat]);
}
