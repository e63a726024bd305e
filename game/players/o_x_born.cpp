// o_x_born: the stage-entrance actor of the x character, and through inheritance those of the
// other characters (o_sovek_born, o_dalix_born, o_x2_born). It drops in from 192 pixels above
// the spawn point, and when it lands gameplay starts and the playable character takes its place.
// This is the actor as far as the stage controller needs it; its animation is not drawn yet.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kDropHeight = 192;
constexpr double kDropSpeed = 10;
constexpr double kEntranceSound = 71;

// The playable character each entrance actor brings in.
struct Entrance {
    double actor, character;
};
constexpr Entrance kEntrances[] = {{142, 97}, {188, 7}, {197, 9}, {15, 110}};

}  // namespace

void mvl_Object_o_x_born_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 4;
    c[v_image_speed] = 0;
    c[v_y] = c[v_ystart] - kDropHeight;
    c[v_yspd] = kDropSpeed;
    c.run(mvl_Script_play_sound, kEntranceSound, 3);
}

void mvl_Object_o_x_born_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_y] + c[v_yspd] < c[v_ystart]) {
        c[v_y] += c[v_yspd];
        return;
    }
    c[v_y] = c[v_ystart];
    global(v_play) = 1;
    c.call(fn_instance_destroy);
    for (const Entrance& e : kEntrances)
        if (c[v_object_index] == e.actor) c.run(mvl_Script_create, c[v_x], c[v_y], e.character);
}
