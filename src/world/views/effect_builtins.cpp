// The effect and layer-effect built-ins: fx_* over effect instances and layer_*fx over the layers
// of the target room.
#include "world/views/effect_builtins.h"

#include <cstring>

#include "core/array.h"
#include "core/gc.h"
#include "core/ref_string.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "script/arguments.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/variables.h"
#include "world/views/effects.h"
#include "world/layers/layer.h"
#include "world/layers/layer_builtins_internal.h"

using layersys::CLayer;
using layersys::CLayerSet;

namespace {

// Implements the script calls that create effect objects, read and write their parameters and
// attach them to layers. An fx_ handler gets its EffectInstance through FxArg and CheckFx; the
// parameter values are members of the script object behind it, while the descriptor decides which
// names count as parameters. A layer handler finds the target room and layer through LayerArg, and
// setting or clearing an effect changes both the layer's effect value and the room's list of
// effect layers. Handlers store a fallback result first and replace it only when there is
// something to return.
EffectInstance* FxArg(int argc, RValue* args, int i)
{
    return i < argc && Effect_IsInstance(&args[i]) ? static_cast<EffectInstance*>(args[i].obj) : nullptr;
}

// The checks every fx_* built-in starts with: the count, then the FX object; null after a report.
EffectInstance* CheckFx(int argc, RValue* args, bool countOk, const char* name, const char* kindMessage)
{
    // The caller works out countOk, so each built-in can have its own rule: most want an exact
    // count, while fx_set_parameter takes three or more.
    if (!countOk) {
        Error_Report("%s() - wrong number of arguments", name);
        return nullptr;
    }
    EffectInstance* fx = FxArg(argc, args, 0);
    if (!fx) Error_Report("%s() - %s", name, kindMessage);
    return fx;
}

constexpr const char* kShouldBeFx = "parameter should be an FX object";
constexpr const char* kFirstShouldBeFx = "first parameter should be an FX object";

// A copy of the object's member (created unset when missing).
void CopyMember(QZObjectBase* object, const char* name, RValue* out)
{
    // Looking the member up also adds it when it is missing, so reading through this helper can
    // change the object. The out value must own nothing on entry, because it is written over.
    RValue* cell = object->GetOwnVarRef(Code_Variable_FindOrAdd(object, name));
    RValue_Copy(out, cell);
}

void SetMember(QZObjectBase* object, const char* name, RValue* value)
{
    // ARRAY_INDEX_WHOLE replaces the variable as a whole instead of one element of an array held
    // in it.
    Variable_SetSlot(object, Code_Variable_FindOrAdd(object, name), ARRAY_INDEX_WHOLE, value);
}

void F_FxCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 1) {
        Error_Report("fx_create() - wrong number of arguments");
        return;
    }
    EffectInstance* fx = Effects_Create(Arg_GetString(argc, args, 0));
    // The effect could not be built, for example because its shader or script function was not
    // found. The script then sees the -1 stored above.
    if (!fx) return;
    // The fields can be written directly because the result so far is a plain number with nothing
    // to release. The object registered itself with the collector when it was constructed.
    result.obj = fx;
    result.flags = 0;
    result.kind = KIND_OBJECT;
}

void F_FxGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    EffectInstance* fx = CheckFx(argc, args, argc == 1, "fx_get_name", kShouldBeFx);
    if (fx && fx->descriptor) RValue_SetString(&result, fx->descriptor->name.c_str());
}

void F_FxGetParameterNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    EffectInstance* fx = CheckFx(argc, args, argc == 1, "fx_get_parameter_names", kShouldBeFx);
    // An effect without parameters leaves -1 as the result, not an empty array, so scripts have to
    // tell the two kinds of result apart.
    if (!fx || !fx->Object() || !fx->descriptor || fx->descriptor->params.empty()) return;
    RValue_SetNewArray(&result, nullptr);
    int32_t i = 0;
    for (const EffectParameterDesc& p : fx->descriptor->params) {
        RValue name{};
        RValue_SetString(&name, p.name.c_str());
        // The names keep the descriptor's order, starting at index 0. The temporary is released
        // once the array has stored it.
        Array_SetValue(&result, &name, nullptr, i++);
        RValue_Destroy(&name);
    }
}

void F_FxGetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    EffectInstance* fx = CheckFx(argc, args, argc == 2, "fx_get_parameter", kFirstShouldBeFx);
    if (!fx || !fx->Object() || !fx->descriptor) return;
    const char* name = Arg_GetString(argc, args, 1);
    // Only names in the descriptor can be read. This also keeps CopyMember from adding a stray
    // member to the script object for an unknown name.
    if (!fx->descriptor->FindParam(name)) return;
    // CopyMember writes over its target, so the -1 is cleared out first.
    RValue_Destroy(&result);
    CopyMember(fx->Object(), name, &result);
}

// The prototype of parameter structs: "[[EffectParameterObject]]" over the object prototype (which
// gives toString and the member lookup).
QZObjectBase* ParameterPrototype()
{
    // Each call builds a new prototype, so no two parameter structs share one.
    QZObjectBase* prototype = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    Object_InitPlain(prototype, "[[EffectParameterObject]]");
    prototype->prototype = Object_GetPrototype();
    // The pointer was stored directly, so the collector has to be told of the new reference from
    // the prototype to its parent.
    GC_WriteBarrier(prototype, prototype->prototype);
    return prototype;
}

void F_FxGetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    EffectInstance* fx = CheckFx(argc, args, argc == 1, "fx_get_parameters", kShouldBeFx);
    if (!fx || !fx->Object() || !fx->descriptor || fx->descriptor->params.empty()) return;
    Struct_Create(result);
    QZObjectBase* parameters = result.obj;
    parameters->className = "EffectParameterObject";
    parameters->prototype = ParameterPrototype();
    GC_WriteBarrier(parameters, parameters->prototype);
    for (const EffectParameterDesc& p : fx->descriptor->params) {
        RValue value{};
        RValue_InitUnset(&value);
        // The struct gets members of its own, so assigning to one later leaves the effect as it
        // was until fx_set_parameters is called.
        CopyMember(fx->Object(), p.name.c_str(), &value);
        SetMember(parameters, p.name.c_str(), &value);
        RValue_Destroy(&value);
    }
}

void F_FxGetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, 0);
    EffectInstance* fx = CheckFx(argc, args, argc == 1, "fx_get_single_layer", kShouldBeFx);
    // An effect with no script object is no special case: Effect_MemberIsTrue answers false for
    // null, which gives 0.
    if (fx) RValue_FromReal(&result, Effect_MemberIsTrue(fx->Object(), "mvAffectsSingleLayerOnly") ? 1 : 0);
}

void F_FxSetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    EffectInstance* fx = CheckFx(argc, args, argc >= 3, "fx_set_parameter", kFirstShouldBeFx);
    if (!fx || !fx->Object() || !fx->descriptor) return;
    const char* name = Arg_GetString(argc, args, 1);
    if (!fx->descriptor->FindParam(name)) return;
    // A single value is stored as it was given, so an array passed in becomes the parameter itself
    // and is not wrapped in another one.
    if (argc == 3) {
        SetMember(fx->Object(), name, &args[2]);
        return;
    }
    RValue values{};
    RValue_InitUnset(&values);
    RValue_SetNewArray(&values, nullptr);
    // Several values are gathered into one array. With five arguments, i runs from 2 to 4 and
    // fills indexes 0 to 2.
    for (int i = 2; i < argc; ++i) Array_SetValue(&values, &args[i], nullptr, i - 2);
    SetMember(fx->Object(), name, &values);
    RValue_Destroy(&values);
}

void F_FxSetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    EffectInstance* fx = CheckFx(argc, args, argc == 2, "fx_set_parameters", kFirstShouldBeFx);
    if (!fx) return;
    QZObjectBase* parameters = Arg_GetStruct(argc, args, 1);
    // Only plain structs are accepted; an object of another kind, such as an effect, gets the same
    // report as a missing one.
    if (!parameters || parameters->objectKind != OBJKIND_STRUCT) {
        Error_Report("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    if (!fx->Object() || !fx->descriptor) return;
    for (const EffectParameterDesc& p : fx->descriptor->params) {
        const int32_t id = Code_Variable_FindMember(p.name.c_str());
        // A negative id means the name is not known as a member, so the struct has nothing to
        // offer for this parameter.
        if (id < 0) continue;
        RValue value{};
        RValue_InitUnset(&value);
        // Parameters the struct leaves out keep their present values, so a struct with one member
        // changes one parameter. Struct members that the descriptor does not name are ignored,
        // since the loop goes by the descriptor.
        if (Variable_GetSlot(parameters, id, ARRAY_INDEX_WHOLE, &value, false, false) && RValue_GetKind(&value) != KIND_UNSET)
            SetMember(fx->Object(), p.name.c_str(), &value);
        RValue_Destroy(&value);
    }
}

void F_FxSetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    EffectInstance* fx = CheckFx(argc, args, argc == 2, "fx_set_single_layer", kFirstShouldBeFx);
    // Stored as an int member, 1 or 0, under the same name that fx_get_single_layer reads.
    if (fx) Effect_SetIntMember(fx->Object(), "mvAffectsSingleLayerOnly", Arg_GetBool(argc, args, 1) ? 1 : 0);
}

// Whenever a layer is returned, the room it was looked up in has been stored and is not null, so
// callers need to test the layer alone.
CLayer* LayerArg(int argc, RValue* args, CLayerSet** room)
{
    *room = layersys::Layer_TargetRoom();
    return *room ? layersys::Layer_FromArg(*room, argc, args, 0) : nullptr;
}

void F_LayerSetFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 2) {
        Error_Report("layer_set_fx() - wrong number of arguments");
        return;
    }
    if (!Effect_IsInstance(&args[1])) {
        Error_Report("layer_set_fx() - second parameter should be an FX object");
        return;
    }
    CLayerSet* room;
    CLayer* layer = LayerArg(argc, args, &room);
    if (!layer) return;
    Effect_SetLayerEffect(layer, args[1]);
    // Puts the layer on the list that the effect step and the script broadcasts walk. A layer
    // already on it is not added twice, so replacing an effect is fine.
    Effect_AddLayer(room, layer->id);
}

void F_LayerGetFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 1) {
        Error_Report("layer_get_fx() - wrong number of arguments");
        return;
    }
    CLayerSet* room;
    CLayer* layer = LayerArg(argc, args, &room);
    // A layer without an effect leaves -1 as the result, so the layer's undefined value is not
    // handed to the script.
    if (layer && Effect_IsInstance(&layer->effect)) RValue_Copy(&result, &layer->effect);
}

void F_LayerClearFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 1) {
        Error_Report("layer_clear_fx() - wrong number of arguments");
        return;
    }
    CLayerSet* room;
    CLayer* layer = LayerArg(argc, args, &room);
    if (!layer) return;
    RValue undefined{};
    undefined.kind = KIND_UNDEFINED;
    Effect_SetLayerEffect(layer, undefined);
    // The id must leave the list as well, or later steps would go on visiting a layer that has no
    // effect.
    Effect_RemoveLayer(room, layer->id);
}

void F_LayerEnableFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 2) {
        Error_Report("layer_enable_fx() - wrong number of arguments");
        return;
    }
    CLayerSet* room;
    // Only the request is stored. Effects_Step copies it to effectEnabled, so the change takes
    // hold at the next step.
    if (CLayer* layer = LayerArg(argc, args, &room)) layer->effectToBeEnabled = Arg_GetBool(argc, args, 1);
}

void F_LayerFxIsEnabled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The fallback is 1 here, so a layer that is not found reads as enabled.
    RValue_FromReal(&result, 1);
    if (argc != 1) {
        Error_Report("layer_fx_is_enabled() - wrong number of arguments");
        return;
    }
    CLayerSet* room;
    // Answers from the request, so a call right after layer_enable_fx already shows the new
    // setting, before any step has run.
    if (CLayer* layer = LayerArg(argc, args, &room)) RValue_FromReal(&result, layer->effectToBeEnabled ? 1 : 0);
}

// The count of -1 marks fx_set_parameter as taking a varying number of arguments; its handler
// checks the minimum of three itself.
constexpr BuiltinRow kRows[] = {
    {"fx_create", F_FxCreate, 1},
    {"fx_get_name", F_FxGetName, 1},
    {"fx_get_parameter_names", F_FxGetParameterNames, 1},
    {"fx_get_parameter", F_FxGetParameter, 2},
    {"fx_get_parameters", F_FxGetParameters, 1},
    {"fx_get_single_layer", F_FxGetSingleLayer, 1},
    {"fx_set_parameter", F_FxSetParameter, -1},
    {"fx_set_parameters", F_FxSetParameters, 2},
    {"fx_set_single_layer", F_FxSetSingleLayer, 2},
    {"layer_set_fx", F_LayerSetFx, 2},
    {"layer_get_fx", F_LayerGetFx, 1},
    {"layer_clear_fx", F_LayerClearFx, 1},
    {"layer_enable_fx", F_LayerEnableFx, 2},
    {"layer_fx_is_enabled", F_LayerFxIsEnabled, 1},
};

}  // namespace

std::span<const BuiltinRow> Effect_BuiltinRows() { return kRows; }
