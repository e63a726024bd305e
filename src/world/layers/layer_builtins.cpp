// The layer built-ins (create, find, list, re-depth, scroll, show, scripts, target room, forced
// draw depth), the element and instance-on-layer built-ins, and the conventions they share.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/array.h"
#include "core/console.h"
#include "core/ref_string.h"
#include "script/error.h"
#include "world/instances/instance.h"
#include "world/instances/instance_reference.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer_builtins.h"
#include "world/layers/layer_builtins_internal.h"
#include "world/layers/layer_internal.h"
#include "world/layers/layer_script.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/rooms/world_state.h"

namespace layersys {

// ---- conventions -------------------------------------------------------------------------------------------

bool Layer_CountIs(int argc, int count, const char* name)
{
    // The check is for an exact count: too many arguments fail like too few. Callers preset their
    // result first, so a false return leaves that value for the script.
    if (argc == count) return true;
    Error_Report("%s() - wrong number of arguments", name);
    return false;
}

// Compares addresses: the target is current when it is the layer set inside the current room's own
// record. A null target or no current room gives false. Layer_AddElement passes the answer on as
// the set-up flag, and F_LayerAddInstance picks its live or its template path by it.
bool Layer_TargetIsCurrent(const CLayerSet* room)
{
    const CRoom* current = Room_Current();
    return room && current && room == &current->layers;
}

// Reads a layer argument that may be a name or an id. A string is looked up as a name, so the text
// "12" finds a layer named 12 and not the layer with id 12. A null room gives null, which lets
// callers pass Layer_TargetRoom() unchecked.
CLayer* Layer_FromArg(CLayerSet* room, int argc, const RValue* args, int i)
{
    if (!room) return nullptr;
    // The index is tested before the kind is read, since args[i] does not exist when the script
    // passed fewer arguments.
    if (i < argc && RValue_GetKind(&args[i]) == KIND_STRING) return CLayerManager::GetLayerFromName(room, Arg_GetString(argc, args, i));
    return CLayerManager::GetLayerFromID(room, Arg_GetInt32(argc, args, i));
}

// Finds an element by id across the whole room, not on one layer. LAYER_ELEMENT_UNDEFINED accepts
// an element of whatever kind; with another kind a mismatch gives null, and that is what makes a
// caller's downcast to the element type valid.
CLayerElement* Layer_ElementFromArg(CLayerSet* room, int argc, const RValue* args, int i, int32_t kind)
{
    if (!room) return nullptr;
    CLayerElement* element = CLayerManager::GetElementFromID(room, Arg_GetInt32(argc, args, i));
    return element && (kind == LAYER_ELEMENT_UNDEFINED || element->kind == kind) ? element : nullptr;
}

// Walks the layer's own list instead of asking the room's element map, so an id that belongs to
// another layer gives null. The layer must not be null.
CLayerElement* Layer_FindOnLayer(const CLayer* layer, int32_t elementId)
{
    for (CLayerElement* e = layer->firstElement; e; e = e->next)
        if (e->id == elementId) return e;
    return nullptr;
}

// Gives the first match in list order, ignoring case. Unnamed elements are passed over, and a null
// name matches nothing, because the loop condition tests it before strcasecmp could see it.
CLayerElement* Layer_FindNamedOnLayer(const CLayer* layer, const char* name)
{
    for (CLayerElement* e = layer->firstElement; e && name; e = e->next)
        if (e->name && strcasecmp(e->name, name) == 0) return e;
    return nullptr;
}

// Adds an element with run-time set-up when the target is the current room. On a template the
// element is linked without set-up, as a template holds data that is set up later in the room
// copied from it. Returns the new element id or -1.
int32_t Layer_AddElement(CLayerSet* room, CLayer* layer, CLayerElement* element)
{
    return CLayerManager::AddNewElement(room, layer, element, Layer_TargetIsCurrent(room));
}

void Layer_RealArray(RValue& result, const double* values, int32_t count)
{
    // The array is made and resized before the items are written, so that each index below count
    // exists. A count of 0 gives an empty array and does not read values.
    RValue_SetNewArray(&result, nullptr);
    result.arr->Resize(count);
    for (int32_t i = 0; i < count; ++i) RValue_FromReal(&result.arr->items[i], values[i]);
}

bool Layer_ForcedDrawDepth(float* depth)
{
    // The stored depth is written even while forcing is off, so the caller has to go by the return
    // value. A null pointer asks for the flag alone.
    if (depth) *depth = g_World.layers.forcedDepth;
    return g_World.layers.forceDrawDepth;
}

namespace {

// The text goes through "%s", so a percent sign in it is printed and not read as a format
// directive.
void Console(const char* line) { OutputConsole->Output("%s", line); }

void RealArray(RValue& result, const std::vector<double>& values)
{
    Layer_RealArray(result, values.data(), static_cast<int32_t>(values.size()));
}

// The layer of argument 0 after the preset and the count check; null (silently) when not found.
CLayer* LayerCall(RValue& result, int argc, RValue* args, double preset, int count, const char* name)
{
    // The preset comes first because it is what the script receives on both failures: a wrong
    // count, which is reported, and an unknown layer, which is not. Callers that get null can
    // simply return.
    Layer_Preset(result, preset);
    if (!Layer_CountIs(argc, count, name)) return nullptr;
    return Layer_FromArg(Layer_TargetRoom(), argc, args, 0);
}

// The same, writing the console line when the layer is not found.
CLayer* LayerCallOrSay(RValue& result, int argc, RValue* args, double preset, int count, const char* name, const char* line)
{
    Layer_Preset(result, preset);
    if (!Layer_CountIs(argc, count, name)) return nullptr;
    CLayer* layer = Layer_FromArg(Layer_TargetRoom(), argc, args, 0);
    if (!layer) Console(line);
    return layer;
}

// The field is a template argument, so one body serves the offset and speed setters. The result
// stays -1 on success too; it does not tell the script whether the layer was found.
template <float CLayer::*Field>
void SetLayerFloat(RValue& result, int argc, RValue* args, const char* name)
{
    if (CLayer* layer = LayerCall(result, argc, args, -1, 2, name)) layer->*Field = Arg_GetFloat(argc, args, 1);
}
// A layer that is not found reads as 0, the same as a layer whose field is 0. Scripts that need
// the difference have layer_exists.
template <float CLayer::*Field>
void GetLayerFloat(RValue& result, int argc, RValue* args, const char* name)
{
    if (CLayer* layer = LayerCall(result, argc, args, 0, 1, name)) RValue_AssignReal(&result, layer->*Field);
}

void CopyScript(RValue& result, const RValue& stored)
{
    // The preset in the result is released before the stored value is copied over it. A layer that
    // was given no script holds the number -1, so the script sees the same -1 as for a missing
    // layer.
    RValue_Destroy(&result);
    RValue_Copy(&result, &stored);
}

}  // namespace

}  // namespace layersys

using namespace layersys;

// ---- layers ------------------------------------------------------------------------------------------------------

void F_LayerCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result stays -1 when the argument count is wrong or there is no target room; otherwise
    // it becomes the new layer's id.
    Layer_Preset(result, -1);
    if (argc < 1) {
        Error_Report("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = Arg_GetInt32(argc, args, 0);
    // A null name marks the one-argument form and is tested again after the layer is made, because
    // the generated name needs the layer's id.
    const char* name = argc >= 2 ? Arg_GetString(argc, args, 1) : nullptr;
    CLayerSet* room = Layer_TargetRoom();
    if (!room) return;  // no room to hold the layer: nothing is made
    CLayer* layer = CLayerManager::AddLayer(room, depth, name);
    if (!name) {
        // Sixteen bytes are exactly enough: "_layer_" takes 7, an unsigned 32-bit id up to 8 hex
        // digits, and the terminator 1. Layer id 26 gives "_layer_1a". A longer prefix needs a
        // larger buffer or the name is cut.
        char text[16];
        std::snprintf(text, sizeof text, "%s_%x", "_layer", static_cast<unsigned>(layer->id));
        layer->name = Layer_CopyText(text);
        // Marks the copied text as the layer's own, so that ReleaseLayer frees it. Without the
        // mark the text would count as game data and leak.
        layer->nameOwned = true;
    }
    Layer_Preset(result, layer->id);
}

// Removes the layer through RemoveLayer, which also destroys the instances on it. The result is -1
// whether or not a layer was found.
void F_LayerDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* layer = LayerCallOrSay(result, argc, args, -1, 1, "layer_destroy", "layer_destroy() - layer not found in current room\n"))
        CLayerManager::RemoveLayer(Layer_TargetRoom(), layer->id);
}

// The quiet lookup is used here because a missing layer is an ordinary answer to this question and
// should not write to the console.
void F_LayerExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerCall(result, argc, args, 0, 1, "layer_exists")) Layer_Preset(result, 1);
}

// Looks up by name alone, unlike the built-ins that go through Layer_FromArg and also take an id.
// An unknown name leaves -1.
void F_LayerGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 1, "layer_get_id")) return;
    if (CLayer* layer = CLayerManager::GetLayerFromName(Layer_TargetRoom(), Arg_GetString(argc, args, 0))) Layer_Preset(result, layer->id);
}

// The result is an array in each case, since several layers may share a depth. They come in list
// order, without dynamic layers. With no match, no room or a wrong argument count the array holds
// the single value -1.
void F_LayerGetIdAtDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerSet* room = Layer_TargetRoom();
    std::vector<double> ids;
    if (room && argc != 1) Error_Report("layer_get_id_at_depth() - takes a single argument");
    if (room && argc == 1) {
        const int32_t depth = Arg_GetInt32(argc, args, 0);
        for (const CLayer* l = room->first; l; l = l->next)
            if (l->depth == depth && !l->dynamic) ids.push_back(l->id);
    }
    // Keeps the array from being empty, so a script can read its first item without checking the
    // length.
    if (ids.empty()) ids.push_back(-1);
    RealArray(result, ids);
}

void F_LayerGetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* layer =
            LayerCallOrSay(result, argc, args, -1, 1, "layer_get_depth", "layer_get_depth() - layer not found in current room\n"))
        Layer_Preset(result, layer->depth);
}

// Moves a layer to another depth and brings the instances on it along. The result is -1 on success
// as well.
void F_LayerDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    if (argc != 2) {
        Error_Report("layer_depth() - wrong number of parameters");
        return;
    }
    CLayerSet* room = Layer_TargetRoom();
    if (!room) return;
    CLayer* layer = Layer_FromArg(room, argc, args, 0);
    if (!layer) {
        Console("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = Arg_GetInt32(argc, args, 1);
    // An unchanged depth ends here, so the layer keeps its place among layers of equal depth and
    // its instances are not queued for a depth change.
    if (depth == layer->depth) return;
    // Merging is off, so the layer is not folded into a dynamic layer that already has the new
    // depth. The loop below relies on this: it goes on using the same layer and its element list.
    CLayerManager::SetLayerDepth(room, layer, depth, false);
    // The instances on it take the depth; their layer is settled at the next deferred flush.
    for (CLayerElement* e = layer->firstElement; e; e = e->next) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        // An element without a bound instance, as in a template room, has no depth to update.
        if (!inst) continue;
        inst->depth = static_cast<float>(depth);
        Instance_DepthChangeList().Add(inst);
    }
}

void F_LayerGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    if (argc != 1) {
        Error_Report("layer_get_name() - takes a layer name or ID");
        return;
    }
    // A dynamic layer has no name and gives an empty string, while a layer that is not found
    // leaves -1.
    if (CLayer* layer = Layer_FromArg(Layer_TargetRoom(), argc, args, 0)) RValue_SetString(&result, layer->name ? layer->name : "");
}

// Lists the ids in the set's order, by ascending depth. Dynamic layers are left out, so a room
// that has just those gives an empty array; without a target room the result is -1 and not an
// array.
void F_LayerGetAll(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    Layer_Preset(result, -1);
    if (argc != 0) {
        Error_Report("layer_get_all() - doesn't take any arguments");
        return;
    }
    CLayerSet* room = Layer_TargetRoom();
    if (!room) return;
    std::vector<double> ids;
    for (const CLayer* l = room->first; l; l = l->next)
        if (!l->dynamic) ids.push_back(l->id);
    RealArray(result, ids);
}

void F_LayerX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerFloat<&CLayer::xOffset>(result, argc, args, "layer_x");
}
void F_LayerY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerFloat<&CLayer::yOffset>(result, argc, args, "layer_y");
}
void F_LayerHSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerFloat<&CLayer::hSpeed>(result, argc, args, "layer_hspeed");
}
void F_LayerVSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerFloat<&CLayer::vSpeed>(result, argc, args, "layer_vspeed");
}
void F_LayerGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetLayerFloat<&CLayer::xOffset>(result, argc, args, "layer_get_x");
}
void F_LayerGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetLayerFloat<&CLayer::yOffset>(result, argc, args, "layer_get_y");
}
void F_LayerGetHSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetLayerFloat<&CLayer::hSpeed>(result, argc, args, "layer_get_hspeed");
}
void F_LayerGetVSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetLayerFloat<&CLayer::vSpeed>(result, argc, args, "layer_get_vspeed");
}

void F_LayerSetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* layer = LayerCallOrSay(result, argc, args, -1, 2, "layer_set_visible",
                                       "layer_set_visible() - could not find specified layer in current room\n"))
        layer->visible = Arg_GetBool(argc, args, 1);
}

// A missing layer gives 0, the same as a hidden one; the console line is the only difference.
void F_LayerGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* layer = LayerCallOrSay(result, argc, args, 0, 1, "layer_get_visible",
                                       "layer_get_visible() - could not find specified layer in current room\n"))
        Layer_Preset(result, layer->visible ? 1 : 0);
}

// Stores the number without checking that such a shader exists. A new layer starts with -1.
void F_LayerShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* layer = LayerCall(result, argc, args, -1, 2, "layer_shader")) layer->shaderId = Arg_GetInt32(argc, args, 1);
}

// -1 means either that the layer was not found or that it still has its starting value.
void F_LayerGetShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* layer = LayerCall(result, argc, args, -1, 1, "layer_get_shader")) Layer_Preset(result, layer->shaderId);
}

void F_LayerScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerCall(result, argc, args, -1, 2, "layer_script_begin");
    if (!layer) return;
    // The count check in LayerCall has passed, so args[1] exists. The script is stored before
    // LayerScript_EnsureFor is called, so that the call finds the layer with its new value.
    layer->SetBeginScript(args[1]);
    LayerScript_EnsureFor(layer);
}

void F_LayerScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerCall(result, argc, args, -1, 2, "layer_script_end");
    if (!layer) return;
    layer->SetEndScript(args[1]);
    LayerScript_EnsureFor(layer);
}

// Returns the stored value itself, which may be a number or a script function reference, depending
// on what the setter was given.
void F_LayerGetScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* layer = LayerCall(result, argc, args, -1, 1, "layer_get_script_begin")) CopyScript(result, layer->beginScript);
}

void F_LayerGetScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* layer = LayerCall(result, argc, args, -1, 1, "layer_get_script_end")) CopyScript(result, layer->endScript);
}

// ---- target room and forced draw depth -------------------------------------------------------------------------------

void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The index is kept until it is changed or reset, and the built-ins that ask for the target
    // room follow it from then on. It is not checked here: an index that names no template makes
    // them work on the current room.
    if (Layer_CountIs(argc, 1, "layer_set_target_room")) CLayerManager::SetTargetRoomIndex(Arg_GetInt32(argc, args, 0));
}

void F_LayerGetTargetRoom(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Gives the index as it was set, even when it names no template and the current room is used
    // in its place.
    Layer_Preset(result, CLayerManager::GetTargetRoomIndex());
}

void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int, RValue*) { CLayerManager::SetTargetRoomIndex(-1); }

// Switches the forcing of one draw depth for all layers and sets that depth. Both values are
// written in each valid call, so turning the forcing off also replaces the stored depth.
void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 2) {
        Error_Report("layer_force_draw_depth() - takes two parameters");
        return;
    }
    LayersState& s = g_World.layers;
    s.forceDrawDepth = Arg_GetBool(argc, args, 0);
    // The depth is read as a whole number and limited to -16000..16000, so 20000 is stored as
    // 16000.
    s.forcedDepth = std::clamp(static_cast<float>(Arg_GetInt32(argc, args, 1)), -16000.0f, 16000.0f);
}

void F_LayerIsDrawDepthForced(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Layer_Preset(result, g_World.layers.forceDrawDepth ? 1 : 0);
}

// Returns the stored depth also while forcing is off; layer_is_draw_depth_forced tells whether it
// is in effect.
void F_LayerGetForcedDepth(RValue& result, CInstance*, CInstance*, int, RValue*) { Layer_Preset(result, g_World.layers.forcedDepth); }

// ---- elements ----------------------------------------------------------------------------------------------------------

void F_LayerGetAllElements(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is -1 when there is no answer, and an array, perhaps an empty one, once the layer
    // is found.
    Layer_Preset(result, -1);
    if (argc != 1) {
        Error_Report("layer_get_all_elements() - takes one argument");
        return;
    }
    CLayerSet* room = Layer_TargetRoom();
    if (!room) return;
    CLayer* layer = Layer_FromArg(room, argc, args, 0);
    if (!layer) {
        Console("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    std::vector<double> ids;
    // The element count is a second bound next to the end of the list: no more ids are collected
    // than the layer says it has.
    for (const CLayerElement* e = layer->firstElement; e && static_cast<int32_t>(ids.size()) < layer->elementCount; e = e->next) {
        if (e->kind == LAYER_ELEMENT_INSTANCE) {
            const CInstance* inst = static_cast<const CLayerInstanceElement*>(e)->instance;
            // A removed instance, or one waiting to be destroyed, can still have its element
            // linked; it is hidden from the script here. An element with no bound instance is
            // listed, which keeps the instance elements of a template room visible.
            if (inst && (inst->instanceFlags & (INSTANCE_FLAG_REMOVED | INSTANCE_FLAG_DESTROY_PENDING))) continue;
        }
        // These are element ids, which come from their own counter. layer_instance_get_instance
        // turns the id of an instance element into the instance.
        ids.push_back(e->id);
    }
    RealArray(result, ids);
}

namespace {

// layer_get_element_layer and layer_get_element_type: the element of argument 0, with the
// console lines of a missing room or element.
CLayerElement* ElementQuery(RValue& result, int argc, RValue* args, const char* name)
{
    // Failures leave -1 in the result and return null, so each caller adds just its own answer.
    // The undefined kind in the lookup below lets elements of each kind through.
    Layer_Preset(result, -1);
    if (argc != 1) {
        Error_Report("%s() - takes a single parameter", name);
        return nullptr;
    }
    CLayerSet* room = Layer_TargetRoom();
    if (!room) {
        OutputConsole->Output("%s() - room is invalid\n", name);
        return nullptr;
    }
    CLayerElement* element = Layer_ElementFromArg(room, argc, args, 0, LAYER_ELEMENT_UNDEFINED);
    if (!element) OutputConsole->Output("%s() - can't find specified element\n", name);
    return element;
}

}  // namespace

void F_LayerGetElementLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerElement* element = ElementQuery(result, argc, args, "layer_get_element_layer");
    if (!element) return;
    if (!element->layer) {
        Console("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    Layer_Preset(result, element->layer->id);
}

void F_LayerGetElementType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerElement* element = ElementQuery(result, argc, args, "layer_get_element_type")) Layer_Preset(result, element->kind);
}

// Moves an element within the target room. The result is -1 on success too, and a layer left empty
// by the move stays, even a dynamic one.
void F_LayerElementMove(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    if (argc != 2) {
        Error_Report("layer_element_move() - takes two parameters");
        return;
    }
    CLayerSet* room = Layer_TargetRoom();
    if (!room) {
        Console("layer_element_move() - room is invalid\n");
        return;
    }
    CLayerElement* element = Layer_ElementFromArg(room, argc, args, 0, LAYER_ELEMENT_UNDEFINED);
    if (!element) {
        Console("layer_element_move() - can't find specified element\n");
        return;
    }
    // The target is read as an id; unlike the built-ins that use Layer_FromArg, this one does not
    // take a layer name.
    CLayer* target = CLayerManager::GetLayerFromID(room, Arg_GetInt32(argc, args, 1));
    if (!target) {
        Console("layer_element_move() - can't find target layer\n");
        return;
    }
    CLayerManager::MoveElementToLayer(room, element, target);
}

void F_LayerInstanceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // noone is the answer for a wrong count, an unknown id and an element that is not an instance
    // element.
    Layer_Preset(result, INSTANCE_NOONE);
    if (!Layer_CountIs(argc, 1, "layer_instance_get_instance")) return;
    auto* e = Layer_ElementArg<CLayerInstanceElement>(Layer_TargetRoom(), argc, args, 0, LAYER_ELEMENT_INSTANCE);
    if (!e) return;
    RValue_Destroy(&result);
    // The reference is made from the stored id and not from the instance pointer, so it also works
    // for an unbound element of a template room.
    InstanceReference_Make(&result, e->instanceId);
    result.flags = 0;
}

// ---- instances on layers ------------------------------------------------------------------------------------------------

namespace {

// layer_add_instance on a template room: the instance id gets a new unbound element on the layer,
// replacing the element it had on the same layer.
void AddInstanceToTemplate(CLayerSet* room, int32_t layerId, int32_t instanceId)
{
    // The instance map gives the id's present element, on whichever layer it sits. Taking it out
    // before a new one is made keeps an instance id from having two elements in the room.
    if (auto* entry = room->instanceElementMap.Find(instanceId); entry && entry->value->layer) {
        CLayerInstanceElement* old = entry->value;
        CLayer* owner = CLayerManager::GetLayerFromID(room, old->layer->id);
        // The layer the element points to must be the one the room knows under that id. If not,
        // the old element is left alone, as unlinking it would change a list outside this set.
        if (owner != old->layer) {
            OutputConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, owner ? owner->id : -1);
        } else {
            // The order matters: the maps are keyed by the element's id and instance id, so both
            // entries go while the record still holds them. Then it leaves the layer's list, and
            // it goes back to the pool last, where its id becomes -1. A map entry left behind
            // would lead to a pooled record.
            ForgetElement(room, old);
            ForgetInstanceElement(room, old);
            UnlinkElement(old);
            ReturnElement(old);
            if (owner->dynamic && owner->elementCount == 0) CLayerManager::RemoveLayer(room, owner->id);
        }
    }
    // The old element's layer may have been the target, removed once empty.
    CLayer* layer = CLayerManager::GetLayerFromID(room, layerId);
    if (!layer) return;
    CLayerInstanceElement* element = CLayerManager::AllocInstanceElement();
    element->instanceId = instanceId;
    // Both ids are set before InsertElement, which expects an element that has its id and enters
    // it in the room's maps. No set-up follows, since a template's elements stay unbound.
    element->id = CLayerManager::NextElementID();
    CLayerManager::InsertElement(room, layer, element, false);
}

}  // namespace

void F_LayerAddInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 2, "layer_add_instance")) return;
    CLayerSet* room = Layer_TargetRoom();
    CLayer* layer = Layer_FromArg(room, argc, args, 0);
    if (!layer) {
        Error_Report("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = Arg_GetInt32(argc, args, 1);
    // A template room has no live instances, so the id is used as it is, without a lookup in the
    // instance table.
    if (!Layer_TargetIsCurrent(room)) {
        AddInstanceToTemplate(room, layer->id, id);
        return;
    }
    CInstance* inst = Instance_FindById(id);
    if (!inst) {
        Error_Report("layer_add_instance() - could not find specified instance");
        return;
    }
    // The instance leaves its old layer first, because an element belongs to exactly one layer and
    // the instance must not end up on two lists.
    CLayerManager::RemoveInstance(room, inst);
    // Removing the instance may have removed a dynamic layer: the target is looked up again.
    layer = CLayerManager::GetLayerFromID(room, layer->id);
    if (layer) CLayerManager::AddInstanceToLayer(room, layer, inst);
}

void F_LayerHasInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_Destroy(&result);
    // The answer is a boolean and not a number, so it is set directly in place of the usual
    // preset; false also stands for each failure.
    RValue_FromBool(&result, false);
    if (!Layer_CountIs(argc, 2, "layer_has_instance")) return;
    CLayer* layer = Layer_FromArg(Layer_TargetRoom(), argc, args, 0);
    if (!layer) {
        Console("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t v = Arg_GetInt32(argc, args, 1);
    bool found = false;
    // One argument serves two questions. From INSTANCE_ID_FIRST up it is an instance id and asks
    // for that one instance; below that it is an object index and asks for an instance of the
    // object or of a descendant.
    if (v >= INSTANCE_ID_FIRST) {
        const CInstance* inst = Instance_FindById(v);
        if (!inst) {
            Console("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // The instance's own flag and layer id answer this without a walk. The flag is needed as
        // well, since the layer id alone does not show that the instance is linked.
        found = inst->HasFlag(INSTANCE_FLAG_ON_LAYER) && inst->layer == layer->id;
    } else {
        for (const CLayerElement* e = layer->firstElement; e && !found; e = e->next) {
            if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
            const CInstance* inst = static_cast<const CLayerInstanceElement*>(e)->instance;
            if (!inst) continue;
            const CObject* object = Object_FindByIndex(inst->objectIndex);
            // With a parent object 3 and a child object 7, an instance of 7 matches both 7 and 3.
            // Unbound elements were skipped above, as their object is not known here.
            found = inst->objectIndex == v || (object && object->IsDescendantOf(v));
        }
    }
    RValue_FromBool(&result, found);
}

void F_LayerDestroyInstances(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    if (argc != 1) {
        Error_Report("layer_destroy_instances() - takes one argument");
        return;
    }
    CLayerSet* room = Layer_TargetRoom();
    if (!room) return;
    CLayer* layer = Layer_FromArg(room, argc, args, 0);
    if (!layer) {
        Console("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // The id is saved because the layer record cannot be relied on after a destroy event has run.
    const int32_t layerId = layer->id;
    CLayerElement* e = layer->firstElement;
    while (e) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) {
            e = e->next;
            continue;
        }
        // Read before the removal, which unlinks the element and returns it to its pool, so its
        // own links are of no use afterwards.
        CLayerElement* prev = e->prev;
        // The first flag keeps a dynamic layer that becomes empty, so the walk can go on; the
        // second destroys the instance along with its element.
        CLayerManager::RemoveElement(room, e->id, false, true);
        // Destroy events may have changed the layer: it is looked up again.
        layer = CLayerManager::GetLayerFromID(room, layerId);
        if (!layer) return;
        // Resumes at the previous element if it is still on this layer, otherwise from the head.
        // With a tilemap T and instances A and B, removing A steps back to T and from there to B.
        // Starting over from the head picks up changes made by destroy events.
        e = prev && prev->layer == layer ? prev : layer->firstElement;
    }
}

namespace {

// Activation walks from the tail and stops at the first active instance; deactivation walks from
// the head and stops at the first deactivated one (the list keeps active instances first).
void SetLayerActivation(int argc, RValue* args, bool activate, const char* name)
{
    if (!Layer_CountIs(argc, 1, name)) return;
    CLayer* layer = Layer_FromArg(Layer_TargetRoom(), argc, args, 0);
    if (!layer) return;
    for (CLayerElement* e = activate ? layer->lastElement : layer->firstElement; e; e = activate ? e->prev : e->next) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!inst) continue;
        // With active A, B before deactivated C, D, activation visits D and C and stops at B,
        // while deactivation visits A and B and stops at C. This early stop depends on the list
        // order; an instance on the wrong side would be missed.
        if (inst->HasFlag(INSTANCE_FLAG_DEACTIVATED) != activate) return;
        inst->SetDeactivated(!activate);
        // Queues the instance so that its changed state is dealt with through the activation list;
        // the element is not moved by this loop itself.
        Instance_ActivationList().Add(inst);
    }
}

}  // namespace

void F_InstanceActivateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is 0 in each case, also when the layer was not found.
    Layer_Preset(result, 0);
    SetLayerActivation(argc, args, true, "instance_activate_layer");
}

void F_InstanceDeactivateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, 0);
    SetLayerActivation(argc, args, false, "instance_deactivate_layer");
}
