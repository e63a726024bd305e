#pragma once
// Layer effects: effect instances (object kind 22, the script-visible handle of one live effect),
// filter hosts (object kind 21, the runner's own script object of a filter effect) and the effects
// manager that creates effects from descriptors (gfx/effect_descriptor.h), binds the effects named
// by the room data to their layers, steps the effects of the current room once per frame and tells
// them when rooms start and end.
//
// An effect's script object holds its parameter values as members named after the descriptor's
// parameters, and "mvAffectsSingleLayerOnly" (an integer, 0 at creation): a filter in single-layer
// mode draws its layer alone into a temporary surface and blends the filtered result over what is
// below; otherwise it filters everything drawn so far at the end of its layer (filter_host.cpp).
//
// A script effect's object is a struct built by the constructor script named by the descriptor,
// with the manager's construction context (an instance of the internal object) as self.
//
// Main thread only.
#include <cstdint>

#include "core/object.h"
#include "core/rvalue.h"
#include "gfx/effect_descriptor.h"

class CRoom;
namespace layersys {
struct CLayer;
struct CLayerSet;
}  // namespace layersys

constexpr int32_t OBJKIND_FILTER_HOST = 21;
constexpr int32_t OBJKIND_EFFECT_INSTANCE = 22;

class EffectInstance : public QZObjectBase {
public:
    RValue scriptObject;  // the filter host or the struct; followed by the collector
    const EffectDescriptor* descriptor = nullptr;
    int32_t serial = 0;
    int32_t stepStamp = -1;  // the manager step in which the effect last stepped

    EffectInstance();
    ~EffectInstance() override;
    bool Mark(uint32_t* markBits, int bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;
    void DetachWeakRefs() override;

    QZObjectBase* Object() const { return RValue_GetKind(&scriptObject) == KIND_OBJECT ? scriptObject.obj : nullptr; }
    // Members named after the descriptor's parameters, from their defaults.
    void InitParameters();
    // One parameter's member from values of a type (1 floats, 2 32-bit integers, 3 bytes, 4 sprite
    // names): a single value for a count below 2, else an array.
    void SetParameter(const char* name, int32_t type, int32_t count, const void* data);
};

// The descriptor of a key: the map's, else one parsed from the global variable key + "_info",
// else one made up from the key; stored in the map either way. Null for a null key.
const EffectDescriptor* Effects_GetDescriptor(const char* key);
// A new effect instance, or null (kind 0, no such constructor script or shader).
EffectInstance* Effects_Create(const char* key);
bool Effect_IsInstance(const RValue* value);
// The script object of a value holding an effect instance, else null.
QZObjectBase* EffectInstance_GetScriptObject(const RValue* value);

// Calls the object's member of that name when it holds a method, with the object as self.
void Effect_CallScriptMethod(QZObjectBase* object, const char* name, int argc, RValue* args);
// The same on the effect of every layer in the room's effect list (skipping invisible layers with
// visibleOnly). Null room: the current one.
void Effect_CallScriptMethodOnLayers(const char* name, CRoom* room, bool visibleOnly);

// A method value calling a native routine with `self` bound (null: unbound).
void Effect_NativeMethod(RValue* out, BuiltinRoutine routine, QZObjectBase* self);
// A member of an object as a boolean (false when missing).
bool Effect_MemberIsTrue(QZObjectBase* object, const char* name);
// Sets a member to a 32-bit integer.
void Effect_SetIntMember(QZObjectBase* object, const char* name, int32_t value);

// The layer's effect value, with the layer's collector proxy made first for an object.
void Effect_SetLayerEffect(layersys::CLayer* layer, const RValue& value);
// The layer-set's effect list (no duplicates).
void Effect_AddLayer(layersys::CLayerSet* room, int32_t layerId);
void Effect_RemoveLayer(layersys::CLayerSet* room, int32_t layerId);

// Game start: binds the effects of every room's layers (once per game).
void Effects_Init();
// Once per frame: effects of the room's effect list step once each (an effect shared by several
// layers once), enabled flags follow what layer_enable_fx asked, and the temporary surfaces age.
// Null room: the current one.
void Effects_Step(CRoom* room);
// Game end: every room's layer effects undefined, construction context released, pooled surfaces
// freed; a restarted game initialises again.
void Effects_Shutdown();
// Everything back to the start of a run (tests).
void Effects_Reset();
