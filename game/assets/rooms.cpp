// The rooms 0 to 16: the screens around the stages and the stage rooms expanded from their layout.
//
// 0 the logo room, which places the persistent display controller o_view (47) and o_logo; 1 a
// blank room nothing enters; 2 the title; 3 the save-data screen (no switch leads there); 4 stage
// and character select; 5 the boss-intro cutscene; 6 to 15 the stages 0 to 9; 16 the ending.
// Every room is drawn through view 0, a 320 x 240 camera shown on the 960 x 720 surface.
#include "game/assets/assets.h"
#include "game/assets/stages.h"

namespace game::assets {

namespace {

int16_t Object(const char* name) { return static_cast<int16_t>(ObjectIndex(name)); }

PlacedDef Place(const char* object, int32_t x, int32_t y, float xscale = 1, float yscale = 1)
{
    PlacedDef p;
    p.object = Object(object);
    p.x = x, p.y = y, p.xscale = xscale, p.yscale = yscale;
    return p;
}

RoomDef Screen(const char* name, uint32_t colour, std::vector<PlacedDef> instances)
{
    RoomDef r;
    r.name = name;
    r.colour = colour;
    r.instances = std::move(instances);
    return r;
}

// The instances of one span: see StageLayout. Ground tops and ladders are 16 pixels a tile,
// solids 16 x 8 (so a gate's 64 pixels or a wall of yscale 8 are whole tiles).
void Expand(const Span& s, std::vector<PlacedDef>& out)
{
    const float tilesX = static_cast<float>(s.w) / 16.0f;
    switch (s.kind) {
        case 'G':
        case 'I':
            out.push_back(Place(s.kind == 'G' ? "o_ground" : "o_ice", s.x, s.y, tilesX, 1));
            out.push_back(Place("o_solid", s.x, s.y, tilesX, static_cast<float>(s.h) / 8.0f));
            break;
        case 'T': out.push_back(Place("o_ground", s.x, s.y, tilesX, 1)); break;
        case 'W': out.push_back(Place("o_solid", s.x, s.y, tilesX, static_cast<float>(s.h) / 8.0f)); break;
        case 'L': out.push_back(Place("o_ladder", s.x, s.y, tilesX, static_cast<float>(s.h) / 16.0f)); break;
        case 'Z': out.push_back(Place("o_slow_zone", s.x, s.y, tilesX, static_cast<float>(s.h) / 16.0f)); break;
        default: out.push_back(PlacedDef{-1, s.x, s.y}); break;  // an unknown kind: refused by the generator
    }
}

RoomDef Stage(const StageLayout& layout)
{
    RoomDef r;
    r.name = layout.room;
    r.width = layout.width, r.height = layout.height;
    r.colour = layout.colour;
    r.instances.push_back(Place(layout.controller, 0, 0));
    for (const Span& s : layout.spans) Expand(s, r.instances);
    for (const Thing& t : layout.things) {
        PlacedDef p = Place(t.object, t.x, t.y);
        p.code = t.code;
        r.instances.push_back(p);
    }
    return r;
}

}  // namespace

std::vector<RoomDef> Rooms()
{
    std::vector<RoomDef> rooms;
    rooms.push_back(Screen("r_logo", 0x000000, {Place("o_view", 0, 0), Place("o_logo", 160, 48)}));
    rooms.push_back(Screen("r_blank", 0x000000, {}));
    rooms.push_back(Screen("r_title", 0x401808, {Place("o_title", 160, 16)}));
    rooms.push_back(Screen("r_load", 0x000000, {Place("o_load", 0, 0)}));
    rooms.push_back(Screen("r_select", 0x281010, {Place("o_select", 0, 0)}));
    // The cutscene's figure, dropped at (160, 64), lands on a short ledge of ground top (x 144 to 176,
    // 8 px high) whose top is y 120: it stands on the band above the name drawn at y 128.
    rooms.push_back(Screen("r_cutscene", 0x000000, {Place("o_ground", 144, 120, 2, 0.5f), Place("o_cutscene", 0, 0)}));
    for (const StageLayout& layout : StageLayouts()) rooms.push_back(Stage(layout));
    rooms.push_back(Screen("r_end", 0x000000, {Place("o_end", 0, 0)}));
    return rooms;
}

}  // namespace game::assets
