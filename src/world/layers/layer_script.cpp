// Script values of layers: the begin and end scripts, the effect, their collector proxy and the
// layer-script instance.
#include "world/layers/layer_script.h"

#include "core/gc.h"
#include "core/value_convert.h"
#include "script/error.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer_internal.h"
#include "world/instances/object_table.h"
#include "world/rooms/world_state.h"

namespace layersys {

namespace {

void PushScriptInstance(void*)
{
    CInstance* inst = g_World.layers.scriptInstance;
    if (inst && Room_IsCurrent()) GC_PushRoot(inst);
}

bool IsScriptFunctionRef(const RValue& v) { return RValue_GetKind(&v) == KIND_OBJECT && v.obj && v.obj->objectKind == OBJKIND_METHOD; }

// A script index of 0 or more from a number, or a script function reference. Other kinds (texts
// included) name no script.
bool IsRunnable(const RValue& v)
{
    switch (RValue_GetKind(&v)) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL: return RValue_ToInt32(&v) >= 0;
        case KIND_OBJECT: return IsScriptFunctionRef(v);
        default: return false;
    }
}

// Stores the value into one of the layer's fields under its proxy (made for an object value).
void StoreValue(CLayer* layer, RValue* field, const RValue& value)
{
    if (RValue_GetKind(&value) == KIND_OBJECT && !layer->gcProxy) layer->gcProxy = new Layer_GCProxy(layer);
    GC_PushContext(layer->gcProxy);
    RValue_Assign(field, &value);
    GC_PopContext(1);
}

void SetScript(CLayer* layer, RValue* field, const RValue& value, const char* context)
{
    switch (RValue_GetKind(&value)) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL: break;
        default:
            if (!IsScriptFunctionRef(value)) Error_Report("%s :: invalid script reference", context);
            break;
    }
    StoreValue(layer, field, value);
}

}  // namespace

// ---- proxy ------------------------------------------------------------------------------------------

Layer_GCProxy::Layer_GCProxy(CLayer* owner) : QZObjectBase(0, KIND_UNSET), layer(owner)
{
    RegisterWithCollector();
    objectKind = OBJKIND_CONTAINER;
    GC_AddRoot(this);
}

bool Layer_GCProxy::Mark(uint32_t* markBits, int bitCount)
{
    const bool marked = QZObjectBase::Mark(markBits, bitCount);
    if (marked && layer) {
        RValue_QueueMark(&layer->beginScript);
        RValue_QueueMark(&layer->endScript);
        RValue_QueueMark(&layer->effect);
    }
    return marked;
}

void Layer_GCProxy::Free(bool keepSmallMap)
{
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void Layer_GCProxy::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}

void Layer_GCProxy::Detach(Layer_GCProxy* proxy)
{
    if (!proxy) return;
    proxy->layer = nullptr;
    GC_RemoveRoot(proxy);
}

void LayerScript_DetachProxy(CLayer* layer)
{
    Layer_GCProxy::Detach(layer->gcProxy);
    layer->gcProxy = nullptr;
}

// ---- layer values --------------------------------------------------------------------------------------

void CLayer::SetBeginScript(const RValue& value) { SetScript(this, &beginScript, value, "layer_script_begin"); }
void CLayer::SetEndScript(const RValue& value) { SetScript(this, &endScript, value, "layer_script_end"); }
bool CLayer::HasBeginScript() const { return IsRunnable(beginScript); }
bool CLayer::HasEndScript() const { return IsRunnable(endScript); }

void Layer_SetEffectValue(CLayer* layer, const RValue& value)
{
    if (layer) StoreValue(layer, &layer->effect, value);
}

// ---- layer-script instance -------------------------------------------------------------------------------

CInstance* LayerScript_Instance() { return g_World.layers.scriptInstance; }

void LayerScript_EnsureFor(const CLayer* layer)
{
    LayersState& s = g_World.layers;
    if (s.scriptInstance || !layer || !(layer->HasBeginScript() || layer->HasEndScript())) return;
    if (!s.enumeratorAdded) {
        GC_AddRootEnumerator(PushScriptInstance, nullptr);
        s.enumeratorAdded = true;
    }
    s.scriptInstance = new CInstance(0, Object_InternalIndex());
    s.scriptInstance->InitPosition(0, 0);
}

// The collector is always on in this build: the instance is only forgotten, and freed by the
// collector once nothing refers to it.
void LayerScript_Drop() { g_World.layers.scriptInstance = nullptr; }
void LayerScript_DropInstance() { LayerScript_Drop(); }

void LayerScript_Reset()
{
    LayerScript_Drop();
    LayersState& s = g_World.layers;
    if (s.enumeratorAdded) GC_RemoveRootEnumerator(PushScriptInstance, nullptr);
    s.enumeratorAdded = false;
}

}  // namespace layersys
