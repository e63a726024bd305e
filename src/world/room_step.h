#pragma once
// The room's own per-frame work outside the instances: scrolling the legacy background slots and,
// in the layer format, stepping the layers.
#include <array>

struct CRoomBackground;
namespace layersys {
struct CLayerSet;
}

// Every slot, visible or not and in every mode, moves by its hspeed and vspeed.
void Room_ScrollBackgrounds(std::array<CRoomBackground, 8>& backgrounds);
// In the layer format only: scrolls the layers and animates their elements at the current game
// speed (CLayerManager::UpdateLayers). Does nothing outside it.
void Room_UpdateLayers(layersys::CLayerSet& layers);
