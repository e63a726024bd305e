// Box-masked sprites in the sprite table for instance and collision tests.
#include "support/sprite_fixture.h"

#include <memory>

#include "gfx/sprite.h"
#include "world/collision/collision.h"

int32_t TestSprite_AddBox(int w, int h, int ox, int oy, int frames, bool precise)
{
    auto s = std::make_unique<CSprite>();
    s->width = w;
    s->height = h;
    s->xoffset = ox;
    s->yoffset = oy;
    // The edges are the last pixels inside the box, not one past it: a 16 x 8 sprite gets right 15
    // and bottom 7.
    s->bboxRight = static_cast<float>(w - 1);
    s->bboxBottom = static_cast<float>(h - 1);
    s->frames = frames;
    s->precise = precise;
    return Sprite_Add(std::move(s));
}

int32_t TestSprite_ResetWithBox(int w, int h, int ox, int oy, int frames)
{
    // Has to come before the add, since clearing afterwards would drop the sprite just made.
    Sprite_ClearTable();
    const int32_t index = TestSprite_AddBox(w, h, ox, oy, frames);
    Instance_UseSpriteTable();
    return index;
}
