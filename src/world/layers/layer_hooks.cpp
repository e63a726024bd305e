// The layer system's connections to instances, rooms, particle systems, sequences and the header
// mode.
#include "core/clock.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer_internal.h"
#include "world/particles/particle_layer.h"
#include "world/rooms/room.h"
#include "world/sequences/sequence_player.h"
#include "world/rooms/world_state.h"

namespace layersys {

// Fills the table of function pointers through which the layer code reaches instances, particle
// systems and sequences, and hands out the copy held in g_World. Finding or destroying an instance
// by id goes through that table, so an unset hook gives a null result or no action rather than a
// call through a null pointer.
LayerHooks Layer_StartHooks()
{
    LayerHooks h;
    h.findInstance = &Instance_FindById;
    h.destroyInstance = [](CInstance* inst) { inst->DestroyWithEvents(); };
    h.createParticleSystem = &ParticleSystem_CreateForElement;
    h.createSequenceInstance = &SequenceElement_CreateInstance;
    h.releaseSequenceInstance = &SequenceElement_ReleaseInstance;
    return h;
}

LayerHooks& Layer_Hooks() { return g_World.connections.layerHooks; }

bool Layer_IsLayerMode() { return GameSpeed_IsVersion2Timing(); }

CInstance* Layer_FindInstance(int32_t id)
{
    const LayerHooks& hooks = Layer_Hooks();
    // A negative id gives null without reaching the hook.
    return id >= 0 && hooks.findInstance ? hooks.findInstance(id) : nullptr;
}

void Layer_DestroyInstanceById(int32_t id)
{
    CInstance* inst = Layer_FindInstance(id);
    if (inst && Layer_Hooks().destroyInstance) Layer_Hooks().destroyInstance(inst);
}

}  // namespace layersys
