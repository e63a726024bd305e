// Room templates and the room order: adding, copying and looking up templates, placed instances,
// and the first, last, next and previous room.
#include "world/rooms/room.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "world/instances/instance.h"
#include "world/rooms/world_state.h"

using layersys::CLayerManager;

namespace {

const std::vector<int32_t>& Order()
{
    RoomsState& r = g_World.rooms;
    if (!r.orderSet) {
        r.order.resize(r.templates.size());
        for (size_t i = 0; i < r.templates.size(); ++i) r.order[i] = static_cast<int32_t>(i);
    }
    return r.order;
}

int OrderPosition(int32_t index)
{
    const std::vector<int32_t>& order = Order();
    auto it = std::find(order.begin(), order.end(), index);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

}  // namespace

// ---- templates ---------------------------------------------------------------------------------

int32_t Room_AddTemplate(RoomTemplate room)
{
    // A placed instance's id is issued with its room: an instance made before the room is entered
    // must not take it, or the room would find the id in use and leave its own instance out.
    for (const RoomInstanceTemplate& placed : room.instances) CInstance::ReserveIdsThrough(placed.id);
    g_World.rooms.templates.push_back(std::move(room));
    return static_cast<int32_t>(g_World.rooms.templates.size()) - 1;
}

const RoomTemplate* Room_Get(int32_t index) { return Room_Exists(index) ? &g_World.rooms.templates[static_cast<size_t>(index)] : nullptr; }
int32_t Room_Count() { return static_cast<int32_t>(g_World.rooms.templates.size()); }
bool Room_Exists(int32_t index) { return index >= 0 && index < Room_Count() && g_World.rooms.templates[static_cast<size_t>(index)].exists; }
const char* Room_GetName(int32_t index)
{
    return Room_Exists(index) ? g_World.rooms.templates[static_cast<size_t>(index)].name.c_str() : "<undefined>";
}

int32_t Room_FindByName(const char* name)
{
    RoomsState& r = g_World.rooms;
    for (size_t i = 0; name && i < r.templates.size(); ++i)
        if (r.templates[i].exists && r.templates[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

layersys::CLayerSet* Room_GetTemplateLayers(int32_t index)
{
    return Room_Exists(index) ? g_World.rooms.templates[static_cast<size_t>(index)].layerSet.get() : nullptr;
}

RoomTemplate* Room_GetTemplate(int32_t index)
{
    return Room_Exists(index) ? &g_World.rooms.templates[static_cast<size_t>(index)] : nullptr;
}

namespace {

// A template copied from another: the settings, slots, instances and tiles, and a copy of the
// layers of its own, so that layer changes to one do not reach the other.
RoomTemplate CopyTemplate(const RoomTemplate& source, const char* name)
{
    RoomTemplate copy = source;
    copy.name = name;
    if (source.layerSet) {
        copy.layerSet = std::make_shared<layersys::CLayerSet>();
        CLayerManager::CopyRoomLayers(copy.layerSet.get(), source.layerSet.get());
    }
    return copy;
}

std::string NewRoomName(size_t index) { return "__newroom" + std::to_string(index); }

}  // namespace

int32_t Room_Add()
{
    RoomTemplate room;
    room.name = NewRoomName(g_World.rooms.templates.size());
    room.speed = 30;
    return Room_AddTemplate(std::move(room));
}

int32_t Room_Duplicate(int32_t source)
{
    if (!Room_Exists(source)) return -1;
    const std::string name = NewRoomName(g_World.rooms.templates.size());
    // Copied before the table grows: growing it moves the templates.
    RoomTemplate copy = CopyTemplate(g_World.rooms.templates[static_cast<size_t>(source)], name.c_str());
    return Room_AddTemplate(std::move(copy));
}

bool Room_Assign(int32_t destination, int32_t source)
{
    if (!Room_Exists(destination) || !Room_Exists(source)) return false;
    std::vector<RoomTemplate>& t = g_World.rooms.templates;
    const std::string name = t[static_cast<size_t>(destination)].name;
    t[static_cast<size_t>(destination)] = CopyTemplate(t[static_cast<size_t>(source)], name.c_str());
    return true;
}

int32_t Room_AddPlacedInstance(RoomTemplate& room, float x, float y, int32_t objectIndex)
{
    RoomInstanceTemplate placed;
    placed.id = CInstance::NextId();
    g_World.instances.nextId = placed.id + 1;  // the id is taken, though no instance has it yet
    placed.objectIndex = objectIndex;
    placed.x = std::trunc(x);
    placed.y = std::trunc(y);
    room.instances.push_back(placed);
    return placed.id;
}

void Room_SetOrder(const std::vector<int32_t>& order)
{
    g_World.rooms.order = order;
    g_World.rooms.orderSet = true;
}

int32_t Room_First() { return Order().empty() ? -1 : Order().front(); }
int32_t Room_Last() { return Order().empty() ? -1 : Order().back(); }

int32_t Room_Next(int32_t index)
{
    const int pos = OrderPosition(index);
    return pos < 0 || pos + 1 >= static_cast<int>(Order().size()) ? -1 : Order()[static_cast<size_t>(pos + 1)];
}

int32_t Room_Previous(int32_t index)
{
    const int pos = OrderPosition(index);
    return pos <= 0 ? -1 : Order()[static_cast<size_t>(pos - 1)];
}
