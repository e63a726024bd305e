#pragma once
// Particle systems on room layers: every system is drawn as a particle-system element of the
// current room, and the element follows it through creation, clearing, depth and layer changes and
// room changes. The tables themselves are fx/particle.h; this is the part that needs rooms.
//
// Systems exist only with layered game data (Layer_IsLayerMode); otherwise every creation gives -1.
// Whenever an element is removed here, its layer goes too when it was made for a depth and is now
// empty. Main thread only.
#include <cstdint>

namespace layersys {
struct CLayerParticleElement;
}

// A new system bound to `element` (already placed): owned by the room unless persistent; with a
// layer id other than -1 it takes that layer's depth. Its index.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent, layersys::CLayerParticleElement* element);
// A new system on a new element: with layer -1 at depth 0 of the current room (on a layer made for
// that depth), else on the layer of that id in the target room of the layer built-ins (at depth 0
// of the current room when the target is another room). -1 without layered data, without a room or
// for a layer that is not found.
int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent);
// A system with the emitters of a system asset (last first; bursts fire at once): for the room
// element given, else placed as by ParticleSystem_CreateOnLayer. -1 for a failure.
int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent, layersys::CLayerParticleElement* element);
// The room's element of an asset: a system owned by the room (nothing for an unknown asset).
void ParticleSystem_CreateForElement(layersys::CLayerParticleElement* element);

// Frees particles and emitters and resets the fields; with `rehome` the element moves to depth 0
// of the current room unless it already sits on a layer of depth 0.
void ParticleSystem_Clear(int32_t index, bool rehome);
// The system and its element go; the slot empties.
void ParticleSystem_Destroy(int32_t index);
void ParticleSystem_DestroyAll();
// Stores the depth; the element moves to a layer of that depth at the next deferred flush.
void ParticleSystem_SetDepth(int32_t index, float depth);
// The element moves to the current room at the system's depth (on a layer made when needed).
void ParticleSystem_RemoveElement(int32_t index);
// The id of the layer holding the system's element; -1 when none.
int32_t ParticleSystem_GetLayer(int32_t index);
// Onto the layer of that id in the current room (taking its depth), else to the system's depth.
void ParticleSystem_MoveToLayer(int32_t index, int32_t layerId);

// Room end: elements leave the room, systems owned by it are destroyed, and persistent systems on a
// named layer remember that name. Room start: each unbound system goes back onto the layer of its
// name (made at its depth when missing), else onto its depth.
void ParticleSystem_DetachFromLayers();
void ParticleSystem_AttachToLayers();
