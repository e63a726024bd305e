#pragma once
// The conventions every layer, element, tilemap and tile built-in shares: the preset result, the
// argument-count check, the target room, and how a layer or an element argument is found.
//
// Target room: the template room chosen with layer_set_target_room, else (or when that index
// names no room) the current room; null when there is neither. A layer argument that is a string
// names the first layer of the target room (ascending depth) of that name in any letter case; any
// other value is a layer id. An element argument is an element id of the target room; a built-in
// for one element kind acts only on an element of that kind.
#include <cstdint>

#include "core/rvalue.h"
#include "script/arguments.h"
#include "world/layers/layer.h"

namespace layersys {

// The result becomes the real preset.
inline void Layer_Preset(RValue& result, double preset) { RValue_AssignReal(&result, preset); }

// False after reporting "<name>() - wrong number of arguments" when argc is not count.
bool Layer_CountIs(int argc, int count, const char* name);

inline CLayerSet* Layer_TargetRoom() { return CLayerManager::GetTargetRoom(); }
// The target room is the running room (elements made there are set up at once).
bool Layer_TargetIsCurrent(const CLayerSet* room);

// The layer named by argument i in the room (null when none or without a room).
CLayer* Layer_FromArg(CLayerSet* room, int argc, const RValue* args, int i);

// The element of the id in argument i, when it has the kind (any kind for LAYER_ELEMENT_UNDEFINED).
CLayerElement* Layer_ElementFromArg(CLayerSet* room, int argc, const RValue* args, int i, int32_t kind);
template <class T>
T* Layer_ElementArg(CLayerSet* room, int argc, const RValue* args, int i, int32_t kind)
{
    return static_cast<T*>(Layer_ElementFromArg(room, argc, args, i, kind));
}

// The first element of the layer's list with that id, or null.
CLayerElement* Layer_FindOnLayer(const CLayer* layer, int32_t elementId);
// The first element of the layer whose name equals the text in any letter case (elements without
// a name are stepped over), or null.
CLayerElement* Layer_FindNamedOnLayer(const CLayer* layer, const char* name);

// Gives a new element of the target room the next element id and links it into the layer; in the
// running room it is set up at once. Returns the id.
int32_t Layer_AddElement(CLayerSet* room, CLayer* layer, CLayerElement* element);

// A new array of reals.
void Layer_RealArray(RValue& result, const double* values, int32_t count);

}  // namespace layersys
