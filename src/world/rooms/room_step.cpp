// The room's own per-frame work: background slot scrolling and layer steps.
#include "world/rooms/room_step.h"

#include "core/clock.h"
#include "world/layers/layer.h"

void Room_UpdateLayers(layersys::CLayerSet& layers)
{
    if (!layersys::Layer_IsLayerMode()) return;
    layersys::CLayerManager::UpdateLayers(&layers, GameSpeed_GetFPS());
}
