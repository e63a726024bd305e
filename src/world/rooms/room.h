#pragma once
// Rooms: the room templates of the game data with the room order, the live room record (its
// instances, layers and creation order), the room-change commands, and the instance life-cycle
// operations that rooms and events need (create, destroy, free, activation, object change).
//
// The current room's active instances are the list Room_ActiveInstances() (world/instances/instance_table.h);
// a room that is not current keeps them in its own record.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/code_link.h"  // EventFunction
#include "world/instances/instance_list.h"
#include "world/layers/layer.h"

class CInstance;
class CPhysicsWorld;

// ---- slot records ------------------------------------------------------------------------------
constexpr int ROOM_SLOT_COUNT = 8;  // legacy background slots and view slots of every room

// A legacy background slot.
struct CRoomBackground {
    bool visible = false, foreground = false;
    int32_t index = -1;  // background resource
    float x = 0, y = 0;
    bool htiled = true, vtiled = true;
    float hspeed = 0, vspeed = 0;  // added to x and y every frame
    float xscale = 1, yscale = 1;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
};

// A view slot.
struct CView {
    bool visible = false;
    float xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    float angle = 0;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1;
    int32_t object = -1;     // followed object, -1 none
    int32_t surfaceId = -1;  // draw into this surface instead of the port
    int32_t camera = -1;     // camera bound to the view (layer format)
};

// A legacy tile of the room data.
struct RoomTileTemplate {
    int32_t x = 0, y = 0;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t depth = 0, id = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;  // blend in the low 24 bits, alpha 0..255 in the top byte
};

// ---- templates ---------------------------------------------------------------------------------
struct RoomInstanceTemplate {
    int32_t id = -1;           // instance id (the same id on every visit)
    int32_t objectIndex = -1;  // negative: the entry creates nothing
    float x = 0, y = 0;
    float depth = 0;
    int32_t layerId = -1;  // id of a layer of the template, -1 none
    float xscale = 1, yscale = 1;
    float imageSpeed = 1;
    int32_t imageIndex = 0;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    float angle = 0;
    // Code indices of the data file (-1 none) and the compiled functions they name (null when the
    // game has no compiled code for them).
    int32_t preCreateCodeIndex = -1;
    int32_t creationCodeIndex = -1;
    EventFunction preCreateCode = nullptr;
    EventFunction creationCode = nullptr;
};
struct RoomLayerTemplate {
    int32_t id = -1;
    int32_t depth = 0;
    std::string name;
};
// The settings a live room takes over from its template.
struct RoomSettings {
    std::string caption;
    int32_t width = 1024, height = 768;
    int32_t speed = 60;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    bool viewsEnabled = false;
    bool clearViewBackground = false;
    bool clearDisplayBuffer = false;
};
struct RoomTemplate : RoomSettings {
    bool exists = true;  // false: the index holds no room (an empty entry of the rooms chunk)
    std::string name;
    int32_t version = 0;  // record version: 2 and above carry layers
    int32_t creationCodeIndex = -1;
    EventFunction creationCode = nullptr;
    bool physicsWorld = false;
    int32_t gravityX = 0, gravityY = 0;  // whole numbers
    float pixelsToMetres = 0;
    std::array<CRoomBackground, ROOM_SLOT_COUNT> backgrounds{};
    std::array<CView, ROOM_SLOT_COUNT> views{};
    std::vector<RoomLayerTemplate> layers;
    std::vector<RoomInstanceTemplate> instances;  // in creation order
    std::vector<RoomTileTemplate> tiles;
    // The layers with their elements as the layer system holds them (rooms read from a data file
    // of record version 2 and above); copies of the template share them.
    std::shared_ptr<layersys::CLayerSet> layerSet;
};

// Empties the room table, the names and the room order.
void Room_Init();
// Appends a template; returns its room index.
int32_t Room_AddTemplate(RoomTemplate room);
const RoomTemplate* Room_Get(int32_t index);
int32_t Room_Count();
bool Room_Exists(int32_t index);
// The room's name, "<undefined>" for an index without a room.
const char* Room_GetName(int32_t index);
int32_t Room_FindByName(const char* name);
// The layer system's layers of a template, null when it has none.
layersys::CLayerSet* Room_GetTemplateLayers(int32_t index);
// The template of an existing room, for the room built-ins that change it (null when none). The
// changes show the next time the room is built from its template.
RoomTemplate* Room_GetTemplate(int32_t index);
// room_add: a new empty room (speed 30, no instances or tiles) named "__newroom<index>"; its index.
int32_t Room_Add();
// room_duplicate: a new room made from the source's template with its own copy of the layers,
// named "__newroom<index>"; -1 when the source is not a room.
int32_t Room_Duplicate(int32_t source);
// room_assign: the destination's template becomes a copy of the source's; false when either is
// not a room.
bool Room_Assign(int32_t destination, int32_t source);
// room_instance_add: appends a placed instance (x and y truncated toward zero, the next instance
// id, defaults otherwise) to the template; returns its id.
int32_t Room_AddPlacedInstance(RoomTemplate& room, float x, float y, int32_t objectIndex);
// The room order (from the game data header). Without one, every template in index order.
void Room_SetOrder(const std::vector<int32_t>& order);
int32_t Room_First();  // -1 when there is no room
int32_t Room_Last();
// The room after / before `index` in the room order, -1 past the end or for a room not in it.
int32_t Room_Next(int32_t index);
int32_t Room_Previous(int32_t index);

// ---- the live room -------------------------------------------------------------------------------
class CRoom : public RoomSettings {
public:
    struct Creation {
        int32_t id;
        EventFunction preCreateCode;
        EventFunction creationCode;
    };

    int32_t index = -1;
    std::array<CRoomBackground, ROOM_SLOT_COUNT> backgrounds{};
    std::array<CView, ROOM_SLOT_COUNT> views{};
    EventFunction creationCode = nullptr;
    CPhysicsWorld* physicsWorld = nullptr;  // the room's physics world, null when it has none
    std::vector<Creation> creationOrder;
    layersys::CLayerSet layers;  // the room's layers and elements (the layer format)
    InstanceList deactivated;

    CRoom() = default;
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;
    // Runs Clean Up on the remaining non-persistent instances (deactivated ones too) and frees them;
    // persistent active instances are only detached.
    ~CRoom();

    // The active instances, in list order.
    InstanceList& Active();
    bool IsCurrent() const;

    // Makes the room's settings, slots (in the layer format each view gets a room copy of its
    // template camera), layers, instances (entered in the id table, their objects' lists and the
    // active list, on the layer whose element the room data gave their id, not yet created;
    // entries of a negative object or of the id of a carried persistent instance make none) and
    // creation order from the template.
    void BuildFromTemplate(const RoomTemplate& tpl);
    // ---- instances entering and leaving the room ----
    // A new instance with the next instance id at (x, y), in the active list, the id table, its
    // object's lists, the collector's roots, on a layer and in the spatial tree, with its physics
    // body; no event runs. CreateInstance keeps the object's depth and puts the instance on a layer
    // of that depth; CreateInstanceAtDepth takes the given depth; CreateInstanceOnLayer the layer
    // and its depth (null, creating nothing, when the layer is null). A managed instance made while
    // the rollback layer forbids it is reported and created all the same.
    CInstance* CreateInstance(float x, float y, int32_t objectIndex);
    CInstance* CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex);
    CInstance* CreateInstanceOnLayer(float x, float y, layersys::CLayer* layer, int32_t objectIndex);
    // An instance made elsewhere (a copy) joins the room: roots, active list, id table, a layer of
    // its depth, the spatial tree.
    void AddInstance(CInstance* inst);
    // Every instance of the active (or the deactivated) list leaves the room and every list and
    // table, without events, and goes to the collector.
    void ClearActiveInstances();
    void ClearDeactivatedInstances();
    // The rollback-managed active instances leave the same way (a saved game state replaces them);
    // they lose their persistent flag first.
    void RemoveManagedInstances();
    // Runs the deferred destructions that are due (requested frame below the confirmed frame, or
    // below the simulation frame + 1 with nextFrame), then frees the instances flagged removed.
    // When more than 250 leave in one call the spatial tree is rebuilt once instead of being
    // updated entry by entry.
    void RemoveDestroyedInstances(bool nextFrame);
    // Moves instances between the active and the deactivated list as their activation changed
    // (keeping the in-deactivated-list flag) and moves their layer elements to match.
    void ApplyActivationChanges();
    // Takes the instance out of the room's lists and off its layer (it keeps its object link).
    void DetachInstance(CInstance* inst);
    void UnlinkInstance(CInstance* inst);
    // Takes the instance's element off the room's layers when the element holds this instance.
    void DropLayerElement(CInstance* inst);
    // Every background slot moves by its speeds (the built-in copy while the room is current).
    void ScrollBackgrounds();
    // In the layer format: layers scroll and their elements animate; nothing otherwise.
    void UpdateLayers();

    // Effect layers (layers with an effect) and sequence elements of the room, by id: Add keeps
    // one entry per id; Remove moves the last entry into the freed place.
    void AddEffectLayer(int32_t layerId);
    void RemoveEffectLayer(int32_t layerId);
    void ClearEffectLayers() { effectLayers.clear(); }
    void AddSequenceElementId(int32_t elementId);
    void RemoveSequenceElementId(int32_t elementId);
    std::vector<int32_t> effectLayers;
    std::vector<int32_t> sequenceElements;

    layersys::CLayer* GetLayerFromID(int32_t id);
    // A new layer of the room (CLayerManager::AddLayer, or CreateDynamicLayer when dynamic).
    layersys::CLayer* AddLayer(int32_t depth, const char* name, bool dynamic);
    // Puts the instance on the layer of its `layer` id when the room has it, else on a dynamic
    // layer of its depth (layer format only); an element it still had is dropped first.
    void AddInstanceToLayer(CInstance* inst);

private:
    friend void Room_SetCurrentRoom(CRoom* room, int32_t index);
    // The steps every creator shares once the instance is constructed.
    void EnterInstance(CInstance* inst, layersys::CLayer* layer);
    InstanceList stored_;  // the active instances while the room is not current
};

// The current room and its index (null / -1 when none). Setting it moves the active instances
// between the room records and Room_ActiveInstances(), and lets the layer system find the current
// room's layers and the templates' layers.
CRoom* Room_Current();
int32_t Room_CurrentIndex();
void Room_SetCurrentRoom(CRoom* room, int32_t index);
// The room state the built-in variables read (g_BuiltinRoom): filled from the room at room start,
// written back into it at room end so that a kept room keeps its script changes.
void Room_LoadBuiltinState(const CRoom& room);
void Room_SaveBuiltinState(CRoom& room);

// Draws the room: the draw stage of world/rooms/room_draw.h.
void Room_Draw();

// ---- room and game commands ------------------------------------------------------------------------
// room_goto: refused with "Unable to change room when exiting the game" while the game is ending;
// a room that does not exist is reported ("Unexisting room number: %d") and ends the game (-400).
void Command_RoomGoto(int32_t index);
// room_goto_next / room_goto_previous: past the last or first room the game ends (-400).
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
// game_restart (-200).
void Command_GameRestart();

// ---- instance life cycle ---------------------------------------------------------------------------
// Instances flagged removed and not yet freed (raised by the destruction commands), and instances
// with a deferred destruction pending (raised by the rollback-aware destroy command).
extern int32_t& g_RemovedInstanceCount;  // a member of the world's state record
extern int32_t& g_DeferredDestroyCount;  // a member of the world's state record

// Takes a removed instance out of every list and table and hands it to the collector.
void Instance_Free(CInstance* inst);
// instance_activate / instance_deactivate: the flag now, the list move at the next flush.
void Instance_SetActivation(CInstance* inst, bool active);
// Moves an instance from its previous object's lists to its current object's.
void Instance_MoveToObjectList(CInstance* inst);
// Copies the whole state of the source (built-in state and variables) into the target.
void Instance_CopyFrom(CInstance* target, const CInstance* source);
