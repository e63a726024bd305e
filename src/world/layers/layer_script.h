#pragma once
// Script values of layers and what keeps them alive.
//
// A layer holds three script-visible values (begin script, end script, effect) that may refer to
// collector-managed objects, but layers are pooled records the collector does not know. A
// `Layer_GCProxy`, made for a layer the first time one of its values is given a struct or method,
// is a collector root through which the collector marks those values; it is detached when the
// layer goes back to its pool, and the collector frees it then.
//
// The layer-script instance is the one hidden instance (id 0, the runner's internal object, at
// 0, 0, in no room's lists) that serves as self and other when layer scripts run. It is a
// collector root while a room is current.
#include "core/object.h"
#include "world/layers/layer.h"

namespace layersys {

class Layer_GCProxy : public QZObjectBase {
public:
    CLayer* layer;  // null once detached

    // Registered with the collector, object kind 7, and entered in the root set.
    explicit Layer_GCProxy(CLayer* owner);
    bool Mark(uint32_t* markBits, int bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;

    // Forgets the layer and leaves the root set; the collector frees the proxy later.
    static void Detach(Layer_GCProxy* proxy);
};

// Sets the effect value of a layer as the script setters do (no check): made proxy for an object
// value, old value released, new one stored under the proxy.
void Layer_SetEffectValue(CLayer* layer, const RValue& value);

// The layer-script instance, or null while none exists.
CInstance* LayerScript_Instance();
// Makes the instance when missing and the layer has a runnable begin or end script.
void LayerScript_EnsureFor(const CLayer* layer);
// Drops the instance (the collector frees it once nothing refers to it).
void LayerScript_Drop();
// Drops the instance and takes out the collector enumerator that roots it (a world reset).
void LayerScript_Reset();

}  // namespace layersys
