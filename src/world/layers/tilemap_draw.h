#pragma once
// draw_tile (tileset, tile data, frame, x, y) and draw_tilemap (tilemap element id, x, y): both
// return -1 and draw at the forced layer depth when one is set, else at the calling instance's
// depth (the current draw depth for a caller that is not an instance). Their rows belong to the
// layer family's registration (5 and 3 arguments).
#include "core/object.h"

struct RValue;

void F_DrawTile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawTilemap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
