#pragma once
// The world's mutable state in one record, g_World: one plain sub-record per module, each member
// one value the module keeps between calls, with its start value. World_ResetState() brings the
// whole world back to those values, freeing what the modules own on the way, so that tests, saving
// and rollback reach the world's state in one place. Two parts stay as they are: the connections
// that start-up and the other layers made into the world, and the layer record pools.
//
// Internal to the world library: only its .cpp files include this header. Other layers use the
// modules' functions and the public names their headers declare (g_BuiltinRoom, g_CameraManager,
// g_InstanceEventStamp...), which refer to members of this record. Main thread only.
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/chained_hash.h"
#include "core/hash_map.h"
#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/never_destroyed.h"
#include "gfx/view_state.h"
#include "world/collision/spatial_tree_collision.h"
#include "world/events/event_lists.h"
#include "world/instances/builtin_variables.h"
#include "world/instances/instance.h"
#include "world/instances/instance_list.h"
#include "world/instances/object_table.h"
#include "world/layers/background.h"
#include "world/layers/layer.h"
#include "world/motion/motion_grid.h"
#include "world/rooms/loaded_game.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/world_reset.h"
#include "world/views/camera.h"
#include "world/views/camera_manager.h"
#include "world/views/view.h"

class CPath;

// ---- layers (layer.cpp, layer_records.cpp, layer_script.cpp, layer_hooks.cpp) --------------------

// A free list of layer records of one kind. Records are made in chunks that stay allocated for the
// whole run; a returned record is reset to its defaults and pushed on the front, so the record
// returned last is taken first.
template <class T>
class LayerRecordPool {
public:
    void Fill(int32_t n)
    {
        growCount_ = n;
        Grow(n);
    }
    T* Take()
    {
        if (!free_) {
            Grow(growCount_);
            growCount_ *= 2;
        }
        T* r = free_;
        free_ = static_cast<T*>(r->next);
        --freeCount_;
        r->next = nullptr;
        return r;
    }
    void Give(T* r)
    {
        *r = T{};
        r->next = free_;
        free_ = r;
        ++freeCount_;
    }
    layersys::LayerPoolStats Stats() const { return {freeCount_, growCount_}; }

private:
    void Grow(int32_t n)
    {
        if (n <= 0) return;
        // Never freed: records live until the program exits, reachable through the free list or
        // their owners.
        auto* chunk = static_cast<T*>(MemoryManager_Alloc(sizeof(T) * static_cast<size_t>(n), __FILE__, __LINE__, false));
        for (int32_t i = n - 1; i >= 0; --i) {
            T* r = new (&chunk[i]) T{};
            r->next = free_;
            free_ = r;
        }
        freeCount_ += n;
    }

    T* free_ = nullptr;
    int32_t freeCount_ = 0;
    int32_t growCount_ = 0;
};

// The pools of every layer record kind, filled once per run. The reset keeps them: their chunks
// live for the whole run and every record a freed layer set held is back on its free list.
struct LayerPoolsState {
    bool ready = false;
    LayerRecordPool<layersys::CLayer> layers;
    LayerRecordPool<layersys::CLayerBackgroundElement> backgrounds;
    LayerRecordPool<layersys::CLayerInstanceElement> instances;
    LayerRecordPool<layersys::CLayerTileListElement> tileLists;
    LayerRecordPool<layersys::CLayerSpriteElement> sprites;
    LayerRecordPool<layersys::CLayerTilemapElement> tilemaps;
    LayerRecordPool<layersys::CLayerParticleElement> particles;
    LayerRecordPool<layersys::CLayerTileElement> tiles;
    LayerRecordPool<layersys::CLayerSequenceElement> sequences;
    LayerRecordPool<layersys::TileBlock> blocks;
};

struct LayersState {
    uint32_t tileGlobalMask = 0x7FFFFFFF;  // layersys::g_TileGlobalMask
    int32_t roomDataMaxLayerId = 0;
    int32_t lastLayerId = 0;
    int32_t nextElementId = 0;
    int32_t targetRoomIndex = -1;
    // layer_force_draw_depth: every layer drawn at one depth.
    bool forceDrawDepth = false;
    float forcedDepth = 0;
    // The layer-script instance (freed by the collector once forgotten) and whether the collector
    // enumerator that roots it while a room is current is installed.
    CInstance* scriptInstance = nullptr;
    bool enumeratorAdded = false;
};

// ---- the loaded game (loaded_game.cpp) is the LoadedGame record itself ----------------------------

// ---- objects (object_table.cpp) -------------------------------------------------------------------
struct ObjectsState {
    ChainedHash<CObject> table;  // owns its objects
    // The table's objects at their indices, for look-ups (null: none).
    struct Slot {
        CObject* object = nullptr;
    };
    std::vector<Slot> byIndex;
    // Bit i of word i / 64: the object of index i may have instances of its own (never clear while
    // it has any). Walks over an event's objects read only the objects whose bit is set.
    std::vector<uint64_t> mayHaveInstances;
    // Objects deleted at run time: out of the table, kept (owned) until the table is freed, as the
    // instances, children and event lists that still point at them may use them.
    std::vector<CObject*> deleted;
    int32_t count = 0;
    int32_t internalIndex = 0;
    bool anyManaged = false;
    bool spriteMarker = false;
};

// ---- events (events.cpp, event_lists.cpp) -----------------------------------------------------------
struct EventsState {
    bool listsStale = true;
    int32_t depth = 0;
    bool gameEndListDone = false;  // the game-end list runs once per process
    bool gameEnding = false;
    ObjectListCell cells[EVENT_LIST_TYPES][EVENT_LIST_SUBTYPES];  // items owned (memory manager)
    uint32_t listedTypes = 0;                                     // bit t: some cell of type t lists an object
    std::unordered_set<uint64_t> pairs;
};

// ---- instances (instance.cpp) -----------------------------------------------------------------------
struct InstancesState {
    bool wholePixelBoxes = false;        // g_InstanceWholePixelBoxes
    int64_t eventStamp = 0;              // g_InstanceEventStamp
    bool activeCacheStale = false;       // g_ActiveCacheStale
    bool deactivatedCacheStale = false;  // g_DeactivatedCacheStale
    InstanceList depthChange;
    // Every instance in creation order (the collector owns them).
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int count = 0;
    int32_t nextId = INSTANCE_ID_FIRST;
    QZObjectBase* prototype = nullptr;  // a collector root once made
};

// ---- instance table (instance_table.cpp) -------------------------------------------------------------
struct InstanceTableState {
    ChainedHash<CInstance> byId;
    bool roomCurrent = false;
    InstanceList active;
    InstanceList objectChange;
    InstanceList activation;
};

// ---- rooms (room.cpp, room_templates.cpp) -------------------------------------------------------------
struct RoomsState {
    std::vector<RoomTemplate> templates;
    std::vector<int32_t> order;
    bool orderSet = false;
    CRoom* current = nullptr;  // owned by the room table
    int32_t currentIndex = -1;
    int32_t removedInstanceCount = 0;  // g_RemovedInstanceCount
    int32_t deferredDestroyCount = 0;  // g_DeferredDestroyCount
};

// ---- room switch (room_switch.cpp) -------------------------------------------------------------------
// A persistent instance on its way to the next room, with the name of the layer it leaves.
struct CarriedInstance {
    CInstance* instance;
    std::optional<std::string> layerName;
};
struct RoomSwitchState {
    int32_t code = ROOM_SWITCH_NONE;
    int32_t exitCode = 0;
    // A room or game change asked for by a Room End or Game End event; it becomes the pending code
    // once the next room has started.
    int32_t requestedDuringEnd = ROOM_SWITCH_NONE;
    std::vector<CRoom*> rooms;  // owned
    std::vector<CarriedInstance> carry;
    std::vector<int32_t> particleDepth;
};

// ---- paths (path.cpp) ----------------------------------------------------------------------------------
struct PathsState {
    CPath** paths = nullptr;  // owned, as are the paths and names
    char** names = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;
};

// ---- motion-planning grids (motion_grid.cpp) ----------------------------------------------------------
// The potential-field planner's settings, shared by all instances (motion_planning.cpp). Each
// number is at least 1 once set through mp_potential_settings.
struct PotentialSettings {
    float maxRotation = 30;   // largest turn in degrees between the current direction and a step's
    float rotationStep = 10;  // degrees between the directions tried
    float ahead = 3;          // a direction is taken only when this many steps ahead is free too
    bool onSpot = true;       // when no direction works, turn by the maximum rotation
};
struct MotionGridState {
    std::vector<std::unique_ptr<CGrid>> grids;  // by index; null for a destroyed grid
    std::vector<int32_t> queue;                 // the search's cells in the order reached (storage kept)
    PotentialSettings potential;
};

// ---- backgrounds (background.cpp) ---------------------------------------------------------------------
struct BackgroundEntry {
    std::unique_ptr<CBackground> background;
    std::string name;
};
struct BackgroundsState {
    std::vector<BackgroundEntry> entries;
};

// ---- cameras (camera.cpp, camera_manager.cpp) ----------------------------------------------------------
struct CamerasState {
    CCameraManager manager;     // g_CameraManager
    int32_t drawCameraId = -1;  // g_DrawCameraId
    int hookDepth = 0;          // camera hooks running
};

// ---- views (view.cpp) ------------------------------------------------------------------------------------
struct ViewRectCacheEntry {
    CCamera transforms;
    int32_t stamp = -1;  // -1: the entry holds nothing
};
struct ViewsState {
    static constexpr int kViewCount = 8;
    static constexpr int kCacheSize = 16;
    ViewPortScaleState portScale;  // ViewPortScale
    ViewRegion regions[kViewCount];
    int32_t frame = 0;
    ViewRectCacheEntry cache[kCacheSize];
};

// ---- window built-ins (window_builtins.cpp) ------------------------------------------------------------
struct WindowBuiltinsState {
    uint32_t colour = 0xFF000000;  // the window colour, alpha 0xFF
    int32_t cursor = 0;            // the last kind given to window_set_cursor
    bool fullscreenWanted = false;
    int32_t windowedWidth = 0, windowedHeight = 0;  // the client size to restore after fullscreen
    bool bordered = true;                           // the style wanted (applied unless fullscreen)
    bool wallpaperMode = false;                     // the desktop background places the window
};

// ---- built-in variables (builtin_variables_*.cpp) -----------------------------------------------------
struct BuiltinsState {
    BuiltinRoomState room;      // g_BuiltinRoom
    BuiltinGlobalState global;  // g_BuiltinState
    int32_t roomRequest = -1;   // g_BuiltinRoomRequest
};

// ---- the draw stage (room_draw.cpp, layer_draw.cpp, tilemap_draw.cpp, draw_builtins.cpp) ----------
// The application surface: the off-screen surface the room is drawn into.
constexpr int32_t APP_SURFACE_NONE = static_cast<int32_t>(0xFEEEDEAD);
struct AppSurfaceState {
    bool enabled = true;      // wanted (application_surface_enable)
    bool inUse = true;        // what the last draw stage ran with
    bool drawEnabled = true;  // blitted to the window (application_surface_draw_enable)
    bool keepAspect = true;   // the window layer's setting: centred at its own aspect, bars around it
    int32_t id = APP_SURFACE_NONE;
    int32_t width = 0, height = 0;  // 0: the window size at the first draw stage
    int32_t wantedWidth = 0, wantedHeight = 0;
    bool resizePending = false;
    int32_t resizeWidth = 0, resizeHeight = 0;
};
struct DrawStageState {
    AppSurfaceState appSurface;
    bool guiPass = false;
    // display_set_gui_size (negative: the application surface's size) and display_set_gui_maximise.
    float guiWidth = -1, guiHeight = -1;
    bool guiMaximise = false;
    float guiMaxScaleX = 1, guiMaxScaleY = 1;
    double guiOffsetX = 2147483648.0, guiOffsetY = 2147483648.0;
    Matrix4 guiInverse = Matrix4::Identity();
    uint32_t windowColour = 0;  // window_set_colour
    // Where the application surface was last drawn in the window (empty: the whole window).
    CullRect appRect;
    int32_t cursorFrame = 0;  // the cursor sprite's image index (the frame body's count)
    // The instance whose sprite or draw event is being drawn (draw_self, draw_sprite_ext).
    CInstance* drawingInstance = nullptr;
    // layer_force_draw_depth.
    bool forceDepth = false;
    float forcedDepth = 0;
};

// ---- with targets (with_targets.cpp) ----------------------------------------------------------------------
// The with-list in append order. An instance appended again leaves a hole at its old place; holes
// are skipped when the list is read.
struct WithList {
    std::vector<CInstance*> order;
    PtrHashMap position{16};  // instance -> 1 + its index in `order`

    WithList() { position.Init(); }
    ~WithList() { position.Free(); }
    WithList(const WithList&) = delete;
    WithList& operator=(const WithList&) = delete;

    bool Append(CInstance* inst);
    void Clear()
    {
        order.clear();
        position.Clear();
    }
};

// ---- connections (instance.cpp, builtin_variables_*.cpp, layer_hooks.cpp) ----------------------------------
// What start-up, the layers around the world and the world's own modules connect into it: wiring,
// not state. The reset keeps them, as it keeps what World_InstallHooks connected below the world.
struct WorldConnections {
    InstanceSpriteLookup spriteLookup = nullptr;  // the sprite table's answers
    InstanceSpriteFramesLookup spriteFrames = nullptr;  // its frame counts alone (null: through spriteLookup)
    BuiltinVariableHooks builtinHooks;            // the services the built-in variables use
    int32_t physicsFirstId = -1;                  // row id of the first physics built-in variable
    layersys::LayerHooks layerHooks = layersys::Layer_StartHooks();
    bool assetsNewFormat = false;  // background assets are tilesets (set with the resource built-ins)
};

// ---- the record ------------------------------------------------------------------------------------------------
// Members are destroyed at exit in the reverse order: the layer pools and layer state outlive the
// room templates whose layer sets hand records back, the tables outlive the rooms.
struct WorldState {
    WorldConnections connections;
    LayerPoolsState layerPools;
    LayersState layers;
    LoadedGame loadedGame;
    ObjectsState objects;
    EventsState events;
    InstancesState instances;
    InstanceTableState instanceTable;
    RoomsState rooms;
    RoomSwitchState roomSwitch;
    PathsState paths;
    MotionGridState motionGrids;
    BackgroundsState backgrounds;
    CamerasState cameras;
    ViewsState views;
    WindowBuiltinsState window;
    BuiltinsState builtins;
    DrawStageState draw;
    // Instances that outlive the record at exit may still hold links into the collision lists.
    NeverDestroyed<CollisionBookkeeping> collision;
    NeverDestroyed<WithList> withList;
};

extern WorldState g_World;

// The object list of an event with a type and subtype in range, read in place while the lists are
// fresh (passes that ask for every instance skip the call); stale lists go the full way, which
// rebuilds them (world/events/events.h).
const ObjectListCell& Event_ObjectsWith(int32_t type, int32_t subtype);
inline const ObjectListCell& Event_ObjectsWithInPlace(int32_t type, int32_t subtype)
{
    return g_World.events.listsStale ? Event_ObjectsWith(type, subtype) : g_World.events.cells[type][subtype];
}

// The object of an index, or null: Object_FindByIndex in line, for the world's per-event paths.
inline CObject* Object_FindByIndexInPlace(int32_t index)
{
    const std::vector<ObjectsState::Slot>& byIndex = g_World.objects.byIndex;
    return index >= 0 && static_cast<size_t>(index) < byIndex.size() ? byIndex[static_cast<size_t>(index)].object : nullptr;
}

// World_ResetState (world/rooms/world_reset.h) brings every member back to its start value but the
// connections and the layer pools: the rooms are freed (their instances leave every list and table
// without events and go to the collector), then the handlers, objects, id table, cameras, paths,
// backgrounds and held built-in values; instances still alive leave the list of all instances (the
// collector frees them once nothing refers to them); the instance prototype and the layer-script
// enumerator stop being roots.
