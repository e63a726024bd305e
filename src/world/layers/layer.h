#pragma once
// Layers and layer elements of rooms in the layer format.
//
// Every visible thing of a room sits on a layer: instances, backgrounds, tilemaps, sprites, single
// tiles, tile lists, sequences and particle systems are layer elements, each owned by exactly one
// layer. A room keeps its layers in a `CLayerSet`: a list sorted by ascending depth plus three
// id maps (layer id -> layer, element id -> element, instance id -> instance element) and a
// one-entry cache of the last element found. `CLayerManager` holds the operations; each takes the
// room's layer set.
//
// Records come from per-kind pools that grow by doubling and never give memory back while the
// game runs, so that making and dropping layers and elements during play does not touch the heap.
//
// Element ids come from one counter for the whole run and are never reused. Layer ids made at run
// time continue after the largest layer id of the room data, so they never collide with it.
//
// The types live in namespace `layersys` while the room still carries a provisional layer record
// of the same name.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "core/hash_map.h"
#include "core/rvalue.h"

class CInstance;
class GameFileCursor;

namespace layersys {

struct CLayer;
class Layer_GCProxy;

enum LayerElementKind : int32_t {
    LAYER_ELEMENT_UNDEFINED = 0,
    LAYER_ELEMENT_BACKGROUND = 1,
    LAYER_ELEMENT_INSTANCE = 2,
    LAYER_ELEMENT_TILELIST = 3,
    LAYER_ELEMENT_SPRITE = 4,
    LAYER_ELEMENT_TILEMAP = 5,
    LAYER_ELEMENT_PARTICLESYSTEM = 6,
    LAYER_ELEMENT_TILE = 7,
    LAYER_ELEMENT_SEQUENCE = 8,
};

// An instance element's instance id that does not name an instance to destroy with its layer.
constexpr int32_t LAYER_INSTANCE_ID_NO_DESTROY = -14;

// ---- tile words ------------------------------------------------------------------------------------
// One tilemap cell: bits 0-18 tile index (0: empty), bit 28 mirror, bit 29 flip, bit 30 rotate;
// the other bits are carried unchanged.
using TileWord = uint32_t;
constexpr TileWord TILE_INDEX_MASK = 0x7FFFF;
constexpr TileWord TILE_MIRROR = 1u << 28;
constexpr TileWord TILE_FLIP = 1u << 29;
constexpr TileWord TILE_ROTATE = 1u << 30;
inline bool Tile_IsEmpty(TileWord w) { return (w & TILE_INDEX_MASK) == 0; }
// The global tile mask (0x7FFFFFFF at start), combined with each tilemap's own mask.
extern uint32_t& g_TileGlobalMask;  // a member of the world's state record

// ---- legacy tiles ------------------------------------------------------------------------------------
// A tile of the room data: 12 words.
struct RoomTileRecord {
    int32_t x, y;
    int32_t background;  // read as a sprite index by the layer drawing
    int32_t left, top, width, height;
    int32_t depth, id;
    float xscale, yscale;
    uint32_t colour;  // blend in the low 24 bits, alpha 0..255 in the top byte
};
static_assert(sizeof(RoomTileRecord) == 48, "a tile record is 12 words");

// A run-time tile.
struct RoomTile {
    float x = 0, y = 0;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    float depth = 0;
    int32_t id = 0;
    float xscale = 1, yscale = 1;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    bool visible = false;
};

constexpr int TILE_BLOCK_SIZE = 32;
struct TileBlock {
    RoomTile tiles[TILE_BLOCK_SIZE];
    int32_t used = 0;
    TileBlock* next = nullptr;
    TileBlock* prev = nullptr;
};

// A count followed by that many tile record pointers; one allocation when the layer system made it.
struct RoomTileList {
    int32_t count;
    RoomTileRecord* tiles[1];
};

// ---- layer effect data --------------------------------------------------------------------------------
struct LayerEffectParam {
    char* name = nullptr;  // owned
    int32_t kind = 0;      // 1 floats, 2 four-byte values, 3 bytes, 4 sampler texts
    int32_t count = 0;
    void* values = nullptr;  // owned; kind 4: an array of owned texts
};
struct LayerEffectInfo {
    char* effectName = nullptr;  // owned
    int32_t paramCount = 0;
    LayerEffectParam* params = nullptr;  // owned
    bool affectsSingleLayer = true;

    // A deep copy (texts duplicated, values of kinds 1 to 3 copied, kind 4 texts duplicated,
    // other kinds left empty). Null gives null.
    static LayerEffectInfo* Copy(const LayerEffectInfo* source);
    static void Free(LayerEffectInfo* info);
};

// ---- elements --------------------------------------------------------------------------------------------
struct CLayerElement {
    int32_t kind;
    int32_t id = -1;             // -1 while pooled
    bool runtimeReady = false;   // the run-time set-up was done
    const char* name = nullptr;  // into the game data or shared with a template element; never freed here
    CLayer* layer = nullptr;
    CLayerElement* next = nullptr;
    CLayerElement* prev = nullptr;

    explicit CLayerElement(int32_t k) : kind(k) {}
};

struct CLayerBackgroundData {
    bool visible = true;
    bool foreground = false;
    int32_t spriteIndex = -1;
    bool htiled = false, vtiled = false;
    float xScale = 1.0f, yScale = 1.0f;
    bool stretch = false;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    float imageIndex = 0, imageSpeed = 0;
    int32_t speedType = 0;  // 1: imageSpeed frames per step; otherwise frames per second
};

struct CLayerBackgroundElement : CLayerElement {
    CLayerBackgroundData* background = nullptr;  // owned
    CLayerBackgroundElement() : CLayerElement(LAYER_ELEMENT_BACKGROUND) {}
};

struct CLayerInstanceElement : CLayerElement {
    int32_t instanceId = -1;
    CInstance* instance = nullptr;  // null until the instance is bound
    CLayerInstanceElement() : CLayerElement(LAYER_ELEMENT_INSTANCE) {}
};

struct CLayerTileListElement : CLayerElement {
    RoomTileList* source = nullptr;  // owned when the element was copied; freed with the element
    int32_t tileCount = 0;
    TileBlock* firstBlock = nullptr;
    TileBlock* lastBlock = nullptr;
    int32_t blockCount = 0;
    CLayerTileListElement() : CLayerElement(LAYER_ELEMENT_TILELIST) {}
};

struct CLayerSpriteElement : CLayerElement {
    int32_t spriteIndex = -1;
    float sequenceHead = 0;
    float sequenceDirection = 1.0f;
    float imageIndex = 0;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float xScale = 1.0f, yScale = 1.0f;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    float x = 0, y = 0;
    CLayerSpriteElement() : CLayerElement(LAYER_ELEMENT_SPRITE) {}
};

struct CLayerTilemapElement : CLayerElement {
    int32_t tilesetIndex = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;  // in cells
    float animFrame = 0;
    TileWord* cells = nullptr;  // width x height, row by row
    bool cellsOwned = false;    // false: the cells live in the game data and are never freed
    uint32_t mask = 0x7FFFFFFF;
    CLayerTilemapElement() : CLayerElement(LAYER_ELEMENT_TILEMAP) {}

    // New size in cells (below 1 counts as 1); the overlap of old and new cells is kept, the rest
    // of the new cells are empty (0).
    void Resize(int32_t newWidth, int32_t newHeight);
};

struct CLayerParticleElement : CLayerElement {
    int32_t systemId = -1;
    int32_t assetIndex = -1;
    float xScale = 1.0f, yScale = 1.0f;
    float angle = 0;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    float x = 0, y = 0;
    CLayerParticleElement() : CLayerElement(LAYER_ELEMENT_PARTICLESYSTEM) {}
};

struct CLayerTileElement : CLayerElement {
    bool visible = false;
    int32_t spriteIndex = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float xScale = 1.0f, yScale = 1.0f;
    float spare = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    int32_t left = 0, top = 0;
    CLayerTileElement() : CLayerElement(LAYER_ELEMENT_TILE) {}
};

struct CLayerSequenceElement : CLayerElement {
    int32_t sequenceIndex = -1;
    int32_t instanceIndex = -1;
    float speedScale = 1.0f;
    int32_t speedType = 0;
    float xScale = 1.0f, yScale = 1.0f;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    float x = 0, y = 0;
    float headPosition = 0;
    uint32_t changeFlags = 0;
    CLayerSequenceElement() : CLayerElement(LAYER_ELEMENT_SEQUENCE) {}
};

// ---- layers --------------------------------------------------------------------------------------------------
struct CLayer {
    int32_t id = -1;
    int32_t depth = 0;
    float xOffset = 0, yOffset = 0;
    float hSpeed = 0, vSpeed = 0;
    bool visible = true;
    bool deleting = false;       // being removed: a removal started from inside the removal does nothing
    bool dynamic = false;        // made for a depth; goes once its last element goes
    const char* name = nullptr;  // null for dynamic layers
    bool nameOwned = false;      // false: the name lives in the game data (or is null)
    RValue beginScript{{-1.0}, 0, KIND_REAL};
    RValue endScript{{-1.0}, 0, KIND_REAL};
    bool effectEnabled = true;
    bool effectToBeEnabled = true;
    RValue effect{{0.0}, 0, KIND_UNDEFINED};
    LayerEffectInfo* initialEffect = nullptr;  // owned
    int32_t shaderId = -1;
    CLayerElement* firstElement = nullptr;
    CLayerElement* lastElement = nullptr;
    int32_t elementCount = 0;
    int32_t animatedCount = 0;  // background, sprite and tilemap elements: the ones a step animates
    CLayer* next = nullptr;
    CLayer* prev = nullptr;
    Layer_GCProxy* gcProxy = nullptr;

    // Script values of the layer (the begin and end scripts run around its drawing). A value that
    // is neither a number nor a script function reference is reported as an invalid script
    // reference and stored all the same.
    void SetBeginScript(const RValue& value);
    void SetEndScript(const RValue& value);
    // A number of 0 or more (a script index), or a script function reference.
    bool HasBeginScript() const;
    bool HasEndScript() const;
};

// The layers of one room, sorted by ascending depth (a new layer goes after the layers of equal
// depth), with the room's id maps. Frees its layers and elements (back to their pools) when
// destroyed, without destroying instances.
struct CLayerSet {
    using LayerMap = RobinHoodMap<int32_t, CLayer*, IntKeyHash>;
    using ElementMap = RobinHoodMap<int32_t, CLayerElement*, IntKeyHash>;
    using InstanceElementMap = RobinHoodMap<int32_t, CLayerInstanceElement*, IntKeyHash>;
    static constexpr int32_t kMapCapacity = 128;

    CLayer* first = nullptr;
    CLayer* last = nullptr;
    int32_t count = 0;
    LayerMap layerMap{kMapCapacity};
    ElementMap elementMap{kMapCapacity};
    CLayerElement* elementCache = nullptr;  // the last element found by id
    InstanceElementMap instanceElementMap{kMapCapacity};
    std::vector<int32_t> sequenceElementIds;  // sequence elements whose run-time part is set up
    std::vector<int32_t> effectLayerIds;      // layers with an effect, no duplicates

    CLayerSet();
    ~CLayerSet();
    CLayerSet(const CLayerSet&) = delete;
    CLayerSet& operator=(const CLayerSet&) = delete;
};

// Pool statistics of one record kind: free records and the count the next growth adds.
struct LayerPoolStats {
    int32_t freeCount;
    int32_t growCount;
};

// What the layer system needs of the rest of the runner. Null entries are skipped (an absent
// sequence system fails every sequence-instance creation). The defaults find instances in the
// instance-id table, destroy them with their Destroy and Clean Up events, and make the particle
// systems of particle elements from their assets.
struct LayerHooks {
    CInstance* (*findInstance)(int32_t id) = nullptr;
    void (*destroyInstance)(CInstance* inst) = nullptr;
    // Creates a particle system from the asset for the element (binding it), or does nothing.
    void (*createParticleSystem)(CLayerParticleElement* element) = nullptr;
    // The layers of the current room, and of the template room of an index (null when none).
    CLayerSet* (*currentRoomLayers)() = nullptr;
    CLayerSet* (*templateRoomLayers)(int32_t roomIndex) = nullptr;
    // Returns the new sequence instance's index, or -1 when none could be made.
    int32_t (*createSequenceInstance)(CLayerSequenceElement* element) = nullptr;
    void (*releaseSequenceInstance)(CLayerSequenceElement* element) = nullptr;
};
LayerHooks& Layer_Hooks();
// The hooks the layer system starts with: instances found in the id table and destroyed with their
// events, particle systems made for particle elements; nothing else connected.
LayerHooks Layer_StartHooks();
// The layer-format mode: on when the game data header's major version is above 1. Outside it the
// operations that place instances do nothing.
bool Layer_IsLayerMode();
// layer_force_draw_depth: true while every layer is drawn at one depth, given in *depth.
bool Layer_ForcedDrawDepth(float* depth);

class CLayerManager {
public:
    // ---- pools and ids ----
    // Fills the pools once per run and sets the global tile mask; taking a record runs it first
    // when it has not run.
    static void Init();
    static CLayer* AllocLayer();
    static CLayerBackgroundElement* AllocBackgroundElement();
    static CLayerInstanceElement* AllocInstanceElement();
    static CLayerTileListElement* AllocTileListElement();
    static CLayerSpriteElement* AllocSpriteElement();
    static CLayerTilemapElement* AllocTilemapElement();
    static CLayerParticleElement* AllocParticleSystemElement();
    static CLayerTileElement* AllocTileElement();
    static CLayerSequenceElement* AllocSequenceElement();
    static TileBlock* AllocTileBlock();
    static void ReleaseTileBlock(TileBlock* block);
    // Resets every field (frees an owned name and the initial effect, detaches the GC proxy) and
    // returns the layer to its pool. The layer must not be linked.
    static void ReleaseLayer(CLayer* layer);
    // Pool of the element kind (1..8), or of layers for 0, or of tile blocks for -1.
    static LayerPoolStats PoolStats(int32_t kind);

    static void SetRoomDataMaxLayerID(int32_t id);
    static int32_t GetRoomDataMaxLayerID();
    // max(last id handed out, largest room-data id) + 1; it becomes the last id handed out.
    static int32_t NextLayerID();
    static int32_t NextElementID();
    // A new run: both layer-id values and the element counter back to 0.
    static void ResetIds();

    // ---- layers ----
    // A new layer of the next run-time id and the depth, not dynamic, with its own copy of the
    // name (or none). Linked in depth order into the set when one is given.
    static CLayer* AddLayer(CLayerSet* room, int32_t depth, const char* name);
    // The same with no name and dynamic set.
    static CLayer* CreateDynamicLayer(CLayerSet* room, int32_t depth);
    // Removes the layer, destroying the instances on it.
    static void RemoveLayer(CLayerSet* room, int32_t layerId);
    // Changes the depth and re-sorts; with merge, a lone-instance dynamic layer meeting a dynamic
    // layer of the new depth is merged into it.
    static void SetLayerDepth(CLayerSet* room, CLayer* layer, int32_t depth, bool merge);
    // Links a layer that is in no set in depth order (after the layers of equal depth) and enters
    // it in the layer map.
    static void LinkLayer(CLayerSet* room, CLayer* layer);
    // Frees every layer and element (instances are not destroyed) and empties the maps.
    static void ClearRoomLayers(CLayerSet* room);

    // ---- elements ----
    // Links an element that has its id; append puts it at the end, otherwise by the element order.
    static void InsertElement(CLayerSet* room, CLayer* layer, CLayerElement* element, bool append);
    // Gives the element the next element id and inserts it; returns the id or -1.
    static int32_t AddNewElement(CLayerSet* room, CLayer* layer, CLayerElement* element, bool setUp);
    // The same on the first layer of that depth (the first dynamic one with dynamicOnly, made when
    // missing); -1 when there is none and dynamicOnly is off.
    static int32_t AddNewElementAtDepth(CLayerSet* room, int32_t depth, CLayerElement* element, bool setUp, bool dynamicOnly);
    // Takes the element out of the maps and its layer, undoes its set-up and returns it to its pool;
    // an instance element with destroyInstance destroys its instance. Keeps an empty dynamic layer.
    static void FreeElement(CLayerSet* room, CLayer* layer, CLayerElement* element, bool destroyInstance);
    // FreeElement by id; an emptied dynamic layer goes too when asked.
    static void RemoveElement(CLayerSet* room, int32_t elementId, bool removeEmptyDynamicLayer, bool destroyInstance);
    // Run-time set-up of an element (binds an instance element to its instance, fills tile-list
    // blocks, starts particle systems and sequence instances) and its undoing.
    static void InitElementRuntime(CLayerSet* room, CLayer* layer, CLayerElement* element);
    static void ReleaseElementRuntime(CLayerSet* room, CLayerElement* element);
    static void BuildTileBlocks(CLayerSet* room, CLayer* layer, CLayerTileListElement* element);
    // Moves an element to another layer of the room: the old layer stays (also a dynamic one left
    // empty); a bound instance takes the target's id but keeps its depth.
    static void MoveElementToLayer(CLayerSet* room, CLayerElement* element, CLayer* target);

    // ---- room life ----
    // Builds a template room's layers from the layer list of its room record (the cursor stands at
    // the list; the records may lie anywhere in the file). Names, element names and tilemap cells
    // point into the game data. False when the data is bad (the failure is recorded in the image);
    // the layers read before it stay.
    static bool LoadRoomLayers(CLayerSet* room, const GameFileCursor& list);
    // Replaces the room's layers with copies of the template's (same layer and element ids, none
    // set up, instance elements unbound, tilemap cells copied).
    static void CopyRoomLayers(CLayerSet* room, const CLayerSet* templateRoom);
    // Room start (layer mode only): sets up every element, puts the given instances that are on no
    // layer on their layers, and moves the elements of deactivated instances to the ends.
    static void StartRoomLayers(CLayerSet* room, const std::vector<CInstance*>& instances);
    // Room end: undoes the set-up of every element and drops the layer-script instance.
    static void EndRoomLayers(CLayerSet* room);
    // One game step of the room's layers, in list order: every layer (visible or not) scrolls by
    // its speeds, then its background, sprite and tilemap elements animate at the game speed `fps`
    // (frames per second) up to the first element of a deactivated instance.
    static void UpdateLayers(CLayerSet* room, double fps);

    // ---- instances ----
    // Puts the instance on the layer of its layer id, else on the first dynamic layer of its depth
    // (made when missing). Nothing outside layer mode or for an instance already on a layer.
    static void AddInstance(CLayerSet* room, CInstance* inst);
    static void AddInstanceToLayer(CLayerSet* room, CLayer* layer, CInstance* inst);
    static void RemoveInstance(CLayerSet* room, CInstance* inst);
    // Takes the instance's element off the layer; an emptied dynamic layer is removed.
    static void RemoveInstanceFromLayer(CLayerSet* room, CLayer* layer, CInstance* inst);
    // After an activation change: the element to the front (active) or the end (deactivated).
    static void ReorderInstanceElement(CLayerSet* room, CInstance* inst);
    // The deferred reaction to a changed instance depth.
    static void ApplyDepthChange(CLayerSet* room, CInstance* inst);

    // ---- lookups ----
    static CLayer* GetLayerFromID(CLayerSet* room, int32_t id);
    // First layer in list order whose name equals the text ignoring case.
    static CLayer* GetLayerFromName(CLayerSet* room, const char* name);
    static CLayerElement* GetElementFromID(CLayerSet* room, int32_t elementId, CLayer** outLayer = nullptr);
    static int32_t GetInstanceLayerID(CLayerSet* room, int32_t instanceId);

    // ---- target room of the layer built-ins ----
    // -1 (the start value) targets the current room; a room index targets that room's template,
    // so that changes show when the room is next built from it.
    static void SetTargetRoomIndex(int32_t roomIndex);
    static int32_t GetTargetRoomIndex();
    // The template of the target index, or the current room while the index is -1 or names no
    // template; null when there is neither.
    static CLayerSet* GetTargetRoom();

    // ---- script built-ins ----
    // Registers the layer, element, tilemap and tile built-ins (world/layers/layer_registration.cpp).
    static void RegisterBuiltins();
};

}  // namespace layersys
