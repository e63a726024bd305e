/*
 * Moves the background slots by their speeds and updates the layers; each function works on the
 * set it is handed, and the caller decides their order.
 */
#include "world/room_step.h"

#include "shell/clock.h"
#include "world/layer.h"
#include "world/room.h"

static_assert(ROOM_SLOT_COUNT == 8, "the room has eight background slots");

void Room_ScrollBackgrounds(std::array<CRoomBackground, 8>& backgrounds)
{
    for (CRoomBackground& slot : backgrounds) {
        slot.x += slot.hspeed;
        slot.y += slot.vspeed;
    }
}

void Room_UpdateLayers(layersys::CLayerSet& layers)
{
    if (!layersys::Layer_IsLayerMode()) return;
    layersys::CLayerManager::UpdateLayers(&layers, GameSpeed_GetFPS());
}
