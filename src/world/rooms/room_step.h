#pragma once
// The room's own per-frame work outside the instances: scrolling the legacy background slots and,
// in the layer format, stepping the layers.
namespace layersys {
struct CLayerSet;
}

// Every slot, visible or not and in every mode, moves by its hspeed and vspeed (the room's own
// slots, or the live copy scripts change while the room is current).
template <class Slots>
void Room_ScrollBackgrounds(Slots& backgrounds)
{
    for (auto& slot : backgrounds) {
        slot.x += slot.hspeed;
        slot.y += slot.vspeed;
    }
}
// In the layer format only: scrolls the layers and animates their elements at the current game
// speed (CLayerManager::UpdateLayers). Does nothing outside it.
void Room_UpdateLayers(layersys::CLayerSet& layers);
