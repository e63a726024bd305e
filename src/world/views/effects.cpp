// Effect instances, the effects manager's creation of effects, its binding of room layers, its
// step and the room start and end broadcasts.
#include "world/views/effects.h"

#include <cstring>
#include <string>

#include "core/array.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "gfx/effect_surfaces.h"
#include "gfx/shader.h"
#include "gfx/sprite.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/variables.h"
#include "world/views/filter_host.h"
#include "world/instances/instance.h"
#include "world/layers/layer.h"
#include "world/layers/layer_script.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/rooms/world_state.h"

using layersys::CLayer;
using layersys::CLayerManager;
using layersys::CLayerSet;
using layersys::LayerEffectInfo;
using layersys::LayerEffectParam;

namespace {

// Creates effects, ties them to room layers and runs their script methods. Effects_GetDescriptor
// turns a name into a stored descriptor, and Effects_Create uses it to build a script object or a
// FilterHost and wraps that in an EffectInstance with its default parameters. A layer holds its
// effect as a value, while its layer set keeps a list of effect layer ids that the step and the
// broadcasts walk. Effects_Init binds the layers of the room templates, Effects_Shutdown detaches
// effects again, and Effects_Reset also drops the descriptors. The state here is shared by all
// effects: the instance that script effects are constructed under, and the serial counter.
struct EffectsState {
    CInstance* constructionContext = nullptr;  // a collector root while set
    int32_t nextSerial = 0;
    bool initialised = false;
};
EffectsState g_Effects;

// Writes over the value without releasing it, so it must own nothing at that point; where it
// might, as in DetachWeakRefs, RValue_Destroy comes first.
void MakeUndefined(RValue* v)
{
    v->i64 = 0;
    v->flags = 0;
    v->kind = KIND_UNDEFINED;
}

void SetInt(RValue* v, int32_t n)
{
    // Clears all 64 bits before the 32-bit number goes in, so no stale upper half is left in the
    // payload.
    v->i64 = 0;
    v->i32 = n;
    v->flags = 0;
    v->kind = KIND_INT32;
}

// Sets a member of the object (made when missing) to a copy of the value.
void SetMember(QZObjectBase* object, const char* name, RValue* value)
{
    // Null objects are let through quietly, so callers can pass an effect's script object without
    // testing it first.
    if (!object || !name) return;
    Variable_SetSlot(object, Code_Variable_FindOrAdd(object, name), ARRAY_INDEX_WHOLE, value);
}

int32_t SpriteIndexByName(const char* name)
{
    if (!name) return -1;
    // Walks the whole sprite table and takes the first match; empty slots and unnamed sprites are
    // skipped. A sampler parameter whose sprite is not found therefore holds -1.
    for (int32_t i = 0; i < Sprite_Count(); ++i)
        if (const CSprite* s = Sprite_Get(i); s && s->name && std::strcmp(s->name, name) == 0) return i;
    return -1;
}

// A parameter member from `count` values read by `at`: one value below 2, else an array.
template <typename At>
void StoreValues(QZObjectBase* object, const char* name, int32_t count, At at)
{
    RValue value{};
    // A count of 1 stores the bare value, 3 stores an array of three, and 0 or less stores
    // nothing, so the member keeps whatever it had.
    if (count < 2) {
        if (count < 1) return;
        at(0, &value);
        SetMember(object, name, &value);
        RValue_Destroy(&value);
        return;
    }
    MakeUndefined(&value);
    RValue_SetNewArray(&value, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        RValue element{};
        at(i, &element);
        // The array has stored the element by the time the temporary is released on the next line.
        Array_SetValue(&value, &element, nullptr, i);
        RValue_Destroy(&element);
    }
    SetMember(object, name, &value);
    RValue_Destroy(&value);
}

bool StartsWith(const char* text, const char* prefix) { return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The built-in that builds structs the way `new` does, looked up once per table.
int32_t NewObjectRow()
{
    int32_t row = -1;
    // The row stays -1 if the lookup fails, which MakeScriptEffect takes as a reason to give up.
    Code_Function_Find("@@NewMVLObject@@", &row);
    return row;
}

// "@@Dispose@@" of a script effect: its "cleanup" method, when it has one.
void F_ScriptEffectDispose(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    // Here self is the effect's script object, which Effect_NativeMethod bound to this routine,
    // and not a room instance; hence the cast back.
    Effect_CallScriptMethod(reinterpret_cast<QZObjectBase*>(self), "cleanup", 0, nullptr);
}

QZObjectBase* MakeScriptEffect(const EffectDescriptor& d)
{
    const int32_t script = Script_FindFunction(d.target.c_str());
    const int32_t row = NewObjectRow();
    // Checked before the construction context is made, so a missing script function leaves no
    // instance or root behind.
    if (script < 0 || row < 0) return nullptr;
    // The construction context is made with the first script effect: an instance of the internal
    // object, a collector root until the game ends.
    if (!g_Effects.constructionContext) {
        g_Effects.constructionContext = new CInstance(0, Object_InternalIndex());
        GC_AddRoot(reinterpret_cast<QZObjectBase*>(g_Effects.constructionContext));
    }
    RValue argument{};
    RValue_FromReal(&argument, script);
    RValue result{};
    MakeUndefined(&result);
    // The constructor's function index goes in as the one argument, as a real, and the shared
    // context serves as both self and other.
    Code_Function_Call(row, result, g_Effects.constructionContext, g_Effects.constructionContext, 1, &argument);
    // Construction may yield something other than an object. The result is released and the effect
    // counts as not created.
    if (RValue_GetKind(&result) != KIND_OBJECT || !result.obj) {
        RValue_Destroy(&result);
        return nullptr;
    }
    QZObjectBase* object = result.obj;
    RValue dispose{};
    // The routine is bound to the object it is stored on, so when it is called it knows which
    // script object to clean up.
    Effect_NativeMethod(&dispose, F_ScriptEffectDispose, object);
    SetMember(object, "@@Dispose@@", &dispose);
    RValue_Destroy(&dispose);
    RValue_Destroy(&result);  // the instance takes the object before the collector next runs
    return object;
}

CLayerSet* LayersOf(CRoom* room)
{
    // A null room stands for the current one, and the result is null when there is no current room
    // either.
    if (!room) room = Room_Current();
    return room ? &room->layers : nullptr;
}

EffectInstance* InstanceOf(const RValue* value)
{
    if (!Effect_IsInstance(value)) return nullptr;
    return static_cast<EffectInstance*>(value->obj);
}

// Room-data parameters applied to a new effect.
void ApplyRoomParameters(EffectInstance* fx, const LayerEffectInfo* info)
{
    for (int32_t i = 0; i < info->paramCount; ++i) {
        const LayerEffectParam& p = info->params[i];
        // The room data's kind is handed over as the parameter type, so it has to use the
        // EFFECT_PARAM numbering that SetParameter switches on.
        fx->SetParameter(p.name, p.kind, p.count, p.values);
    }
}

// The effect name of a layer named after its effect: "_" and the layer's name.
std::string EffectNameOfLayer(const char* layerName)
{
    // A layer called "filter_mist" thus asks for the effect "_filter_mist".
    std::string name(1, '_');
    name += layerName;
    return name;
}

void BindLayer(CLayerSet* room, CLayer* layer)
{
    const LayerEffectInfo* info = layer->initialEffect;
    // Brings the descriptor into the store before the tests further down, so it is cached even if
    // the layer turns out to have an effect already.
    if (!info && layer->name && (StartsWith(layer->name, "effect_") || StartsWith(layer->name, "filter_")))
        Effects_GetDescriptor(EffectNameOfLayer(layer->name).c_str());
    EffectInstance* fx = nullptr;
    if (info) {
        fx = Effects_Create(info->effectName);
        // If creation fails the layer is left as it was: no value is set and its id is not listed.
        if (!fx) return;
    } else {
        if (!layer->name || !(StartsWith(layer->name, "effect_") || StartsWith(layer->name, "filter_"))) return;
        // Binding by name yields to an effect already on the layer, whereas an effect given in the
        // room data replaces it.
        if (RValue_GetKind(&layer->effect) != KIND_UNDEFINED) return;
        fx = Effects_Create(EffectNameOfLayer(layer->name).c_str());
        if (!fx) return;
    }
    RValue value{};
    value.obj = fx;
    value.kind = KIND_OBJECT;
    Effect_SetLayerEffect(layer, value);
    Effect_AddLayer(room, layer->id);
    // Comes after creation, so the values from the room data override the defaults that
    // InitParameters stored.
    if (info) ApplyRoomParameters(fx, info);
    // Written for both ways of binding; a layer bound by its name has no room data and gets 0.
    Effect_SetIntMember(fx->Object(), "mvAffectsSingleLayerOnly", info && info->affectsSingleLayer ? 1 : 0);
}

}  // namespace

// ---- native method values ----------------------------------------------------------------------

void Effect_NativeMethod(RValue* out, BuiltinRoutine routine, QZObjectBase* self)
{
    ScriptRef_Create(*out);
    auto* ref = static_cast<CScriptRef*>(out->obj);
    ref->nativeRoutine = routine;
    if (self) {
        ref->boundSelf.obj = self;
        ref->boundSelf.flags = 0;
        ref->boundSelf.kind = KIND_OBJECT;
        // The bound object was stored as a raw pointer, so the collector is told that the method
        // now refers to it.
        GC_WriteBarrier(ref, self);
    }
}

// ---- effect instances --------------------------------------------------------------------------

EffectInstance::EffectInstance() : QZObjectBase(0, KIND_UNSET)
{
    RegisterWithCollector();
    objectKind = OBJKIND_EFFECT_INSTANCE;
    // The field needs a valid kind from the start, because marking and destruction both read it,
    // even if no script object is ever attached.
    MakeUndefined(&scriptObject);
}

EffectInstance::~EffectInstance() { RValue_Destroy(&scriptObject); }

bool EffectInstance::Mark(uint32_t* markBits, int bitCount)
{
    const bool marked = QZObjectBase::Mark(markBits, bitCount);
    // The script object hangs on a C++ field and not on a script variable, so it has to be queued
    // here. Otherwise the collector could free it while the effect is still in use.
    if (marked) RValue_QueueMark(&scriptObject);
    return marked;
}

void EffectInstance::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    // The object deletes itself, so it must have been made with new, and nothing may touch it
    // after this call.
    delete this;
}

void EffectInstance::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}

void EffectInstance::DetachWeakRefs()
{
    RValue_Destroy(&scriptObject);
    // Leaves a valid empty value behind, so the destructor can destroy the field again without
    // releasing the script object twice.
    MakeUndefined(&scriptObject);
    QZObjectBase::DetachWeakRefs();
}

void EffectInstance::InitParameters()
{
    QZObjectBase* object = Object();
    if (!object || !descriptor) return;
    for (const EffectParameterDesc& p : descriptor->params) {
        // A parameter without defaults gets no member here; one appears when it is first set or
        // read.
        if (p.name.empty() || !p.hasDefaults) continue;
        const int32_t count = p.Count();
        if (p.type == EFFECT_PARAM_SAMPLER) {
            StoreValues(object, p.name.c_str(), count, [&](int32_t i, RValue* v) {
                // Sampler defaults are sprite names and are stored as sprite indexes. A place with
                // no name given becomes -1.
                SetInt(v, SpriteIndexByName(static_cast<size_t>(i) < p.samplerDefaults.size() ? p.samplerDefaults[i].c_str() : nullptr));
            });
        } else {
            StoreValues(object, p.name.c_str(), count, [&](int32_t i, RValue* v) {
                // Missing defaults are filled with 0: a float parameter with a count of 4 and the
                // defaults 1 and 0.5 becomes the array 1, 0.5, 0, 0.
                const double x = static_cast<size_t>(i) < p.defaults.size() ? p.defaults[i] : 0.0;
                if (p.type == EFFECT_PARAM_FLOAT) RValue_FromReal(v, x);
                else SetInt(v, static_cast<int32_t>(x));
            });
        }
    }
}

// The type says how data is read: floats, int32s, single bytes for bools, or pointers to sprite
// names for samplers. It must match what the caller passes, and data must hold at least count
// entries.
void EffectInstance::SetParameter(const char* name, int32_t type, int32_t count, const void* data)
{
    QZObjectBase* object = Object();
    if (!object || !name || !data || count < 1) return;
    StoreValues(object, name, count, [&](int32_t i, RValue* v) {
        switch (type) {
            case EFFECT_PARAM_FLOAT: RValue_FromReal(v, static_cast<const float*>(data)[i]); break;
            case EFFECT_PARAM_INT: SetInt(v, static_cast<const int32_t*>(data)[i]); break;
            case EFFECT_PARAM_BOOL: SetInt(v, static_cast<const uint8_t*>(data)[i] ? 1 : 0); break;
            case EFFECT_PARAM_SAMPLER: SetInt(v, SpriteIndexByName(static_cast<char* const*>(data)[i])); break;
            // A type not handled above still produces its entry, as undefined, so the later array
            // positions do not shift.
            default: MakeUndefined(v); break;
        }
    });
}

// ---- the manager ---------------------------------------------------------------------------------

const EffectDescriptor* Effects_GetDescriptor(const char* key)
{
    if (!key) return nullptr;
    if (const EffectDescriptor* d = EffectDescriptor_Find(key)) return d;
    // The description is looked up in a global variable named after the effect, so "_filter_mist"
    // reads "_filter_mist_info".
    const std::string infoName = std::string(key) + "_info";
    const int32_t id = Code_Variable_Find(infoName.c_str());
    if (id >= 0) {
        RValue text{};
        MakeUndefined(&text);
        if (Variable_Global_GetValue(id, ARRAY_INDEX_WHOLE, &text, false, false) && RValue_GetKind(&text) == KIND_STRING) {
            const char* json = RValue_GetCString(&text);
            OutputConsole->Output("Info string found for filter/effect \"%s\":\n%s\n", key, json);
            auto d = std::make_unique<EffectDescriptor>();
            EffectDescriptor_Parse(json, std::strlen(json), d.get());
            // The json pointer refers to the string held by text, so the value may be released
            // only after parsing is done.
            RValue_Destroy(&text);
            return EffectDescriptor_Store(key, std::move(d));
        }
        RValue_Destroy(&text);
    }
    // Without an info string an implicit descriptor is stored under the key, so the next request
    // is answered by the first lookup.
    return EffectDescriptor_Store(key, std::make_unique<EffectDescriptor>(EffectDescriptor_Implicit(key)));
}

EffectInstance* Effects_Create(const char* key)
{
    const EffectDescriptor* d = Effects_GetDescriptor(key);
    if (!d) return nullptr;
    QZObjectBase* object = nullptr;
    if (d->kind == EFFECT_KIND_SCRIPT) {
        object = MakeScriptEffect(*d);
    } else if (d->kind == EFFECT_KIND_FILTER) {
        const int32_t shader = Shader_FindByName(d->target.c_str());
        if (shader >= 0) object = new FilterHost(shader, d);
    }
    // An unknown kind, a missing shader and a failed script construction all end here, before an
    // EffectInstance is made.
    if (!object) return nullptr;
    auto* fx = new EffectInstance();
    fx->scriptObject.obj = object;
    fx->scriptObject.flags = 0;
    fx->scriptObject.kind = KIND_OBJECT;
    GC_WriteBarrier(fx, object);
    // A borrowed pointer into the descriptor store, which must therefore outlast every effect that
    // uses it.
    fx->descriptor = d;
    fx->serial = g_Effects.nextSerial;
    // Goes back to 0 after 0x7FFFFFFF, since adding one more would overflow the signed counter.
    // Serials can thus repeat in a very long run.
    g_Effects.nextSerial = g_Effects.nextSerial == 0x7FFFFFFF ? 0 : g_Effects.nextSerial + 1;
    // Marks the effect as not stepped yet, so the first Effects_Step that reaches it is not taken
    // for a repeat.
    fx->stepStamp = -1;
    // Must follow the lines that set scriptObject and descriptor; without either of them it
    // returns without storing anything.
    fx->InitParameters();
    Effect_SetIntMember(object, "mvAffectsSingleLayerOnly", 0);
    return fx;
}

bool Effect_IsInstance(const RValue* value)
{
    // The static casts to EffectInstance rely on this test: the value must be a non-null object
    // and that object must have the effect kind.
    return value && RValue_GetKind(value) == KIND_OBJECT && value->obj && value->obj->objectKind == OBJKIND_EFFECT_INSTANCE;
}

QZObjectBase* EffectInstance_GetScriptObject(const RValue* value)
{
    EffectInstance* fx = InstanceOf(value);
    return fx ? fx->Object() : nullptr;
}

void Effect_CallScriptMethod(QZObjectBase* object, const char* name, int argc, RValue* args)
{
    if (!object || !name) return;
    const int32_t id = Code_Variable_FindMember(name);
    if (id < 0) return;
    RValue member{};
    RValue_InitUnset(&member);
    // A script object need not have every method. A member that is missing or is not a method ends
    // the call silently.
    if (!Variable_GetSlot(object, id, ARRAY_INDEX_WHOLE, &member, false, false) || RValue_GetKind(&member) != KIND_OBJECT || !member.obj ||
        member.obj->objectKind != OBJKIND_METHOD) {
        RValue_Destroy(&member);
        return;
    }
    std::vector<RValue*> pointers;
    // Method_Call takes an array of pointers to the arguments, not the arguments themselves.
    for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
    RValue result{};
    MakeUndefined(&result);
    auto* self = reinterpret_cast<CInstance*>(object);
    // The script object acts as both self and other during the call, and whatever the method
    // returns is dropped.
    Method_Call(self, self, result, argc, member, pointers.data());
    RValue_Destroy(&result);
    RValue_Destroy(&member);
}

void Effect_CallScriptMethodOnLayers(const char* name, CRoom* room, bool visibleOnly)
{
    CLayerSet* layers = LayersOf(room);
    if (!layers) return;
    const std::vector<int32_t> ids = layers->effectLayerIds;  // a method may change the list
    for (int32_t id : ids) {
        CLayer* layer = CLayerManager::GetLayerFromID(layers, id);
        // The list may hold an id whose layer is gone, so each one is looked up afresh and skipped
        // if not found.
        if (!layer || (visibleOnly && !layer->visible)) continue;
        if (QZObjectBase* object = EffectInstance_GetScriptObject(&layer->effect)) Effect_CallScriptMethod(object, name, 0, nullptr);
    }
}

bool Effect_MemberIsTrue(QZObjectBase* object, const char* name)
{
    const int32_t id = object ? Code_Variable_FindMember(name) : -1;
    if (id < 0) return false;
    RValue v{};
    RValue_InitUnset(&v);
    const bool found = Variable_GetSlot(object, id, ARRAY_INDEX_WHOLE, &v, false, false);
    const bool on = found && RValue_ToBool(&v);
    // The value is released only after its truth has been read.
    RValue_Destroy(&v);
    return on;
}

void Effect_SetIntMember(QZObjectBase* object, const char* name, int32_t value)
{
    RValue v{};
    SetInt(&v, value);
    SetMember(object, name, &v);
}

void Effect_SetLayerEffect(CLayer* layer, const RValue& value)
{
    if (layer) layersys::Layer_SetEffectValue(layer, value);
}

void Effect_AddLayer(CLayerSet* room, int32_t layerId)
{
    if (!room) return;
    // Keeps the ids unique. A second entry would make a broadcast call the layer's method twice,
    // and Effect_RemoveLayer takes out only the first match.
    for (int32_t id : room->effectLayerIds)
        if (id == layerId) return;
    room->effectLayerIds.push_back(layerId);
}

void Effect_RemoveLayer(CLayerSet* room, int32_t layerId)
{
    if (!room) return;
    std::vector<int32_t>& ids = room->effectLayerIds;
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == layerId) {
            // Moves the last id into the gap instead of shifting the rest, so the order is not
            // kept: removing 4 from 4, 7, 9 leaves 9, 7.
            ids[i] = ids.back();
            ids.pop_back();
            return;
        }
}

void Effects_Init()
{
    // Drops the root of an earlier context before the pointer is cleared, since afterwards there
    // would be no way to name it.
    if (g_Effects.constructionContext) GC_RemoveRoot(reinterpret_cast<QZObjectBase*>(g_Effects.constructionContext));
    g_Effects.constructionContext = nullptr;  // made again with the game's first script effect
    for (int32_t r = 0; r < Room_Count(); ++r) {
        // These are the rooms' template layers, so the effects are attached to the templates.
        CLayerSet* layers = Room_GetTemplateLayers(r);
        if (!layers) continue;
        for (CLayer* layer = layers->first; layer; layer = layer->next) BindLayer(layers, layer);
    }
    g_Effects.initialised = true;
}

void Effects_Step(CRoom* room)
{
    if (CLayerSet* layers = LayersOf(room)) {
        // Read once, so every layer visited in this step compares against the same number.
        const uint32_t step = EffectSurfaces_StepCounter();
        // Walks a copy, because a step method may attach or clear effects and so change the list.
        const std::vector<int32_t> ids = layers->effectLayerIds;
        for (int32_t id : ids) {
            CLayer* layer = CLayerManager::GetLayerFromID(layers, id);
            if (!layer) continue;
            // Done before the visibility test, so a request made through layer_enable_fx takes
            // hold on hidden layers too.
            layer->effectEnabled = layer->effectToBeEnabled;
            if (!layer->visible || !layer->effectEnabled) continue;
            EffectInstance* fx = InstanceOf(&layer->effect);
            // An effect shared by several layers is stepped once per step: the first layer stamps
            // it and the others skip it.
            if (!fx || fx->stepStamp == static_cast<int32_t>(step)) continue;
            fx->stepStamp = static_cast<int32_t>(step);
            Effect_CallScriptMethod(fx->Object(), "step", 0, nullptr);
        }
    }
    // Runs even without a room or effect layers, so the surfaces' step is closed each time.
    EffectSurfaces_EndStep();
}

void Effects_Shutdown()
{
    RValue undefined{};
    MakeUndefined(&undefined);
    const auto clear = [&](CLayerSet* layers) {
        if (!layers) return;
        for (int32_t id : layers->effectLayerIds)
            if (CLayer* layer = CLayerManager::GetLayerFromID(layers, id)) Effect_SetLayerEffect(layer, undefined);
        layers->effectLayerIds.clear();
    };
    for (int32_t r = 0; r < Room_Count(); ++r) clear(Room_GetTemplateLayers(r));
    // The rooms held by the room switch have layer sets of their own besides the templates, so
    // they are cleared as well.
    for (CRoom* room : g_World.roomSwitch.rooms)
        if (room) clear(&room->layers);
    if (g_Effects.constructionContext) GC_RemoveRoot(reinterpret_cast<QZObjectBase*>(g_Effects.constructionContext));
    g_Effects.constructionContext = nullptr;
    EffectSurfaces_FreeAll();
    g_Effects.initialised = false;
}

void Effects_Reset()
{
    // Has to come first: it needs the context pointer to remove the collector root, and the next
    // line wipes that pointer.
    Effects_Shutdown();
    g_Effects = EffectsState{};
    // Effects keep plain pointers to their descriptors, so the store is emptied only after the
    // layers have let go of their effects.
    EffectDescriptor_Reset();
    EffectSurfaces_Reset();
}
