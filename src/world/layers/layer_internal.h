#pragma once
// Shared pieces of the layer system's source files: list links, pool returns, and the seam through
// which the layer code reads and writes instances.
#include <cstdint>

#include "world/instances/instance.h"
#include "world/layers/layer.h"

namespace layersys {

// Layer list of a set: `before` null appends.
void LinkLayerBefore(CLayerSet* room, CLayer* layer, CLayer* before);
void UnlinkLayer(CLayerSet* room, CLayer* layer);
// Element list of a layer (count kept); `before` null appends. Sets the element's layer.
void LinkElementBefore(CLayer* layer, CLayerElement* element, CLayerElement* before);
// Out of its layer's list (the element keeps its layer pointer).
void UnlinkElement(CLayerElement* element);
// Resets the element and returns it to its kind's pool.
void ReturnElement(CLayerElement* element);
// Out of the element map (when mapped to this element) and the last-hit cache.
void ForgetElement(CLayerSet* room, CLayerElement* element);
// Out of the instance-element map when mapped to this element.
void ForgetInstanceElement(CLayerSet* room, CLayerInstanceElement* element);

// A memory-manager copy of a text (null for null).
char* Layer_CopyText(const char* text);

// The layer-script instance and the layers' collector proxies (layer_script.cpp).
void LayerScript_DropInstance();
void LayerScript_DetachProxy(CLayer* layer);

// ---- instance seam ----
inline bool Layer_IsOnLayer(const CInstance* inst) { return inst->HasFlag(INSTANCE_FLAG_ON_LAYER); }
inline bool Layer_IsDeactivated(const CInstance* inst) { return inst->HasFlag(INSTANCE_FLAG_DEACTIVATED); }
// Sits in the room's deactivated list.
inline bool Layer_InDeactivatedList(const CInstance* inst) { return inst && inst->HasFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST); }
inline void Layer_SetInstanceLayerId(CInstance* inst, int32_t id) { inst->layer = id; }
inline void Layer_BindInstance(CInstance* inst, const CLayer* layer)
{
    inst->SetFlag(INSTANCE_FLAG_ON_LAYER, true);
    inst->layer = layer->id;
}
inline void Layer_ClearInstanceLayer(CInstance* inst)
{
    inst->SetFlag(INSTANCE_FLAG_ON_LAYER, false);
    inst->layer = -1;
}
CInstance* Layer_FindInstance(int32_t id);
void Layer_DestroyInstanceById(int32_t id);

}  // namespace layersys
