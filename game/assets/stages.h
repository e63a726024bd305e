#pragma once
// The stage layouts: rows of spans (floors, walls, ladders, ice, zones) and of placed things
// (creation-code instances, gates, markers), expanded into room instances by Rooms().
#include <cstdint>
#include <span>

namespace game::assets {

// kind: 'G' floor (a ground top along the top edge over a solid body), 'I' ice floor (the same
// with an ice top), 'T' one-way ledge (a ground top only), 'W' solid wall or ceiling, 'L' ladder
// (16 wide, from y down h pixels), 'Z' slowing zone. Sizes are multiples of 16 (heights of walls
// and bodies multiples of 8).
struct Span {
    char kind;
    int32_t x, y, w, h;
};

struct Thing {
    const char* object;
    int32_t x, y;
    int16_t code = -1;  // creation code n of the room
};

struct StageLayout {
    const char* room;
    int32_t width, height;
    uint32_t colour;
    const char* controller;
    std::span<const Span> spans;
    std::span<const Thing> things;
};

std::span<const StageLayout> StageLayouts();

}  // namespace game::assets
