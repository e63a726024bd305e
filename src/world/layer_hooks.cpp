// The layer system's connections to instances, particle systems, sequences and the header mode.
#include "shell/clock.h"
#include "world/layer_internal.h"
#include "world/room.h"
#include "world/instance_table.h"

namespace layersys {

namespace {
LayerHooks g_hooks{&Instance_FindById, &Instance_Destroy, nullptr, nullptr, nullptr};
}  // namespace

LayerHooks& Layer_Hooks() { return g_hooks; }

bool Layer_IsLayerMode() { return GameSpeed_IsVersion2Timing(); }

CInstance* Layer_FindInstance(int32_t id) { return id >= 0 && g_hooks.findInstance ? g_hooks.findInstance(id) : nullptr; }

void Layer_DestroyInstanceById(int32_t id)
{
    CInstance* inst = Layer_FindInstance(id);
    if (inst && g_hooks.destroyInstance) g_hooks.destroyInstance(inst);
}

}  // namespace layersys
