#pragma once
// Game instances: one CInstance per instance of an object in a room: the object-base side (kind,
// id, the shared "[[Instance]]" prototype, collector hooks), the list of all instances, and the
// built-in state (position, motion, image, alarms, bounding box, path and timeline record) with
// the setters that keep its derived parts consistent: speed and direction against hspeed and
// vspeed, the bounding box's dirty bit, the plain-draw bit and the spatial tree's queues.
#include <cstdint>

#include "core/object.h"
#include "world/motion/path_follow.h"             // PathFollowState
#include "world/collision/spatial_tree_collision.h"  // CollisionLink

class CObject;
class CPath;
class CRoom;
class CCode;
class CPhysicsObject;
class CSkeletonInstance;
class InstanceList;
struct OrientedBox;

// Instance flag bits (instanceFlags).
constexpr uint32_t INSTANCE_FLAG_REMOVED = 0x1;
constexpr uint32_t INSTANCE_FLAG_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_FLAG_CREATED = 0x4;
constexpr uint32_t INSTANCE_FLAG_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_FLAG_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_FLAG_SOLID = 0x20;
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_FLAG_DESTROYING = 0x80;
constexpr uint32_t INSTANCE_FLAG_CARRIED_OVER = 0x100;
constexpr uint32_t INSTANCE_FLAG_PRECISE = 0x200;
constexpr uint32_t INSTANCE_FLAG_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_LOOP = 0x1000;
constexpr uint32_t INSTANCE_FLAG_OUTSIDE_ROOM = 0x2000;
constexpr uint32_t INSTANCE_FLAG_PLAIN_DRAW = 0x4000;
constexpr uint32_t INSTANCE_FLAG_IN_TREE = 0x8000;
constexpr uint32_t INSTANCE_FLAG_SEQUENCE_CREATED = 0x10000;
constexpr uint32_t INSTANCE_FLAG_IN_SEQUENCE = 0x20000;
constexpr uint32_t INSTANCE_FLAG_OBJECT_CHANGED = 0x40000;
constexpr uint32_t INSTANCE_FLAG_IN_DEACTIVATED_LIST = 0x80000;
constexpr uint32_t INSTANCE_FLAG_DESTROY_PENDING = 0x100000;
constexpr uint32_t INSTANCE_FLAG_MANAGED = 0x200000;
constexpr uint32_t INSTANCE_FLAG_DESTROY_PENDING_EVENT = 0x400000;
constexpr uint32_t INSTANCE_FLAG_SEQUENCE_DRIVEN = 0x800000;
constexpr uint32_t INSTANCE_FLAG_DRAWN_BY_SEQUENCE = 0x1000000;
// Removed, deactivated or destroy pending: every pass, query and test treats the instance as absent.
constexpr uint32_t INSTANCE_FLAGS_INACTIVE = 0x100003;

constexpr int INSTANCE_ALARM_COUNT = 12;

// Object flag bits the instance side of the spatial tree reads: has or is named by a collision
// event (collides), held in the tree (tree-enabled), targeted by collision queries (tracked).
constexpr uint32_t OBJECT_FLAG_COLLIDES = 0x8;
constexpr uint32_t OBJECT_FLAG_TREE_ENABLED = 0x10;
constexpr uint32_t OBJECT_FLAG_TRACKED = 0x20;

// Instance ids start here.
constexpr int32_t INSTANCE_ID_FIRST = 100000;

// Path and timeline state, made on the first write of a path or timeline variable and owned by
// the instance. Readers without the record see these defaults.
struct PathTimelineRecord : PathFollowState {  // the path fields are the follower's own state
    int32_t timeline_index = -1;
    float timeline_previous_position = 0;
    float timeline_position = 0;
    float timeline_speed = 1.0f;
};

// What the instance needs of a sprite: frame count, size, origin, its own box (frame pixels, right
// and bottom inclusive), precise-collision byte and kind (2: skeleton). Filled by the sprite table.
struct InstanceSpriteInfo {
    int32_t frames = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xoffset = 0;
    int32_t yoffset = 0;
    float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    bool precise = false;
    int32_t kind = 0;
    // Nine-slice sprites: the box relative to the origin at the given scales. Null (or false from
    // the call) when the sprite has no enabled nine-slice data.
    bool (*scaledBBox)(int32_t sprite, float xscale, float yscale, float* l, float* t, float* r, float* b) = nullptr;
};
// The sprite table answers here: true and the info when the index names a sprite. Until it is
// connected no index names a sprite.
using InstanceSpriteLookup = bool (*)(int32_t sprite, InstanceSpriteInfo* out);
// A sprite's frame count alone, as the full look-up would give it; negative when no sprite has the
// index. For the per-step animation, which needs nothing else.
using InstanceSpriteFramesLookup = int32_t (*)(int32_t sprite);
// Connects both; without a frames look-up the frame count comes from the full one.
void Instance_SetSpriteLookup(InstanceSpriteLookup lookup, InstanceSpriteFramesLookup frames = nullptr);
bool Instance_GetSprite(int32_t sprite, InstanceSpriteInfo* out);
// The frame count of the sprite, 0 when no sprite has the index.
int32_t Instance_GetSpriteFrames(int32_t sprite);

// Whole-pixel collision option: boxes in whole pixels with inclusive right and bottom edges.
extern bool& g_InstanceWholePixelBoxes;  // a member of the world's state record
// Raised by each per-step pass when it starts; new instances take its value as creation stamp.
extern int64_t& g_InstanceEventStamp;  // a member of the world's state record
// Set when an activation changes: the cached active / deactivated instance lists are rebuilt.
extern bool& g_ActiveCacheStale;       // a member of the world's state record
extern bool& g_DeactivatedCacheStale;  // a member of the world's state record
// Instances whose depth changed since the last deferred flush (each entered once).
InstanceList& Instance_DepthChangeList();

class CInstance : public QZObjectBase {
public:
    int32_t id;
    int32_t objectIndex;  // `object_index`
    CObject* object = nullptr;
    uint32_t instanceFlags = INSTANCE_FLAG_DRAWN_BY_SEQUENCE;  // INSTANCE_FLAG_* bits
    // The pool number of the spatial tree leaf last named for the instance's entry (-1: none); a
    // hint only: the tree checks it before use.
    int32_t tree_leaf = -1;
    QZObjectBase* attachedObject = nullptr;                    // marked with the instance

    // Built-in state. Positions, speeds and image values are 32-bit floats as scripts see them.
    int64_t creation_stamp = g_InstanceEventStamp;
    CPhysicsObject* physics_body = nullptr;  // the body in the room's physics world (fx/physics_world.h)
    CSkeletonInstance* skeleton = nullptr;
    QZObjectBase* sequence_instance = nullptr;  // marked with the instance
    int32_t sprite_index = -1;
    float sequence_head = 0;
    float sequence_head_previous = 0;
    float sequence_head_direction = 1.0f;
    float image_index = 0;
    float image_speed = 1.0f;
    float image_xscale = 1.0f;
    float image_yscale = 1.0f;
    float image_angle = 0;
    float image_alpha = 1.0f;
    uint32_t image_blend = 0xFFFFFF;
    float x = 0, y = 0;
    float xstart = 0, ystart = 0;
    float xprevious = 0, yprevious = 0;
    float direction = 0;
    float speed = 0;
    float friction = 0;
    float gravity_direction = 270.0f;
    float gravity = 0;
    float hspeed = 0, vspeed = 0;
    float bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
    int32_t alarm[INSTANCE_ALARM_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int64_t destroy_frame = -1;
    PathTimelineRecord* path_timeline = nullptr;
    CCode* creation_code = nullptr;
    CCode* pre_creation_code = nullptr;
    CObject* previous_object = nullptr;
    int32_t layer = -1;
    int32_t mask_index = -1;
    float depth = 0;
    float last_frame_count = -1.0f;
    int32_t collision_stamp = -1;
    // The mouse enter/leave stage: whether the mouse was over the instance at its last test (-1:
    // never tested), whether that test changed it, and the pass that made the test.
    int8_t mouse_over = -1;
    bool mouse_over_changed = false;
    // 0, or the stamp of the tree (RTree::Stamp) whose entry for the instance holds exactly its
    // bounding box as it stands: a refresh to an unchanged box then leaves the tree alone. Every
    // write of the box fields that does not refresh the entry clears it (ForgetTreeBox).
    uint16_t tree_stamp = 0;
    int64_t mouse_stamp = -1;
    // Memberships of the collision lists: entries to refresh, instances the next pass tests.
    CollisionLink check_link{this};
    CollisionLink moved_link{this};

    // slotHint: the game's instance-variable count. Enters the instance list; not a collector root
    // (the instance subsystem roots live instances). Binds the object as SetObjectIndex does,
    // without joining its instance lists.
    CInstance(int32_t id, int32_t objectIndex, uint32_t slotHint = 0);
    ~CInstance() override;
    bool Mark(uint32_t* markBits, int bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;
    // Leaves the instance list (on the main thread, before a collector-thread free), then the base.
    void DetachWeakRefs() override;

    // Passes over many instances ask for an instance's memory a few instances ahead, so that its
    // cache misses overlap the work on the ones before it; none of these changes anything. Each
    // reads only what the one before it brought in: the record (at most 512 bytes), then the
    // variables' cell block (which holds the map), then the map's entries.
    void Prefetch() const
    {
        const char* p = reinterpret_cast<const char*>(this);
        for (size_t at = 0; at < sizeof(CInstance); at += 64) __builtin_prefetch(p + at);
    }
    // The built-in state from id to path_timeline only: what the per-step passes read.
    void PrefetchBuiltins() const
    {
        const char* from = reinterpret_cast<const char*>(&id);
        const char* to = reinterpret_cast<const char*>(&path_timeline + 1);
        for (; from < to; from += 64) __builtin_prefetch(from);
        __builtin_prefetch(to - 1);
    }
    void PrefetchCellBlock() const
    {
        const char* block = reinterpret_cast<const char*>(varMap);
        if (!block) return;
        for (size_t at = 0; at < sizeof(CellBlock); at += 64) __builtin_prefetch(block + at);
    }
    void PrefetchMapEntries() const
    {
        if (!varMap) return;
        const char* entries = reinterpret_cast<const char*>(varMap->entries);
        __builtin_prefetch(entries);
        __builtin_prefetch(entries + 64);
    }

    bool IsActive() const { return (instanceFlags & INSTANCE_FLAGS_INACTIVE) == 0; }
    bool HasFlag(uint32_t bit) const { return (instanceFlags & bit) != 0; }
    void SetFlag(uint32_t bit, bool on) { instanceFlags = on ? (instanceFlags | bit) : (instanceFlags & ~bit); }

    // The creator's position: x, y, xstart, ystart, xprevious and yprevious.
    void InitPosition(float px, float py);

    // ---- position and motion ----
    // Stores both when either differs (NaN counts as different) or a skeleton is attached; marks
    // the box dirty and queues the instance for the tree.
    void SetPosition(float px, float py);
    // When the value differs: store, then recompute speed and direction.
    void SetHSpeed(float v);
    void SetVSpeed(float v);
    // When the value differs: store, then recompute hspeed and vspeed.
    void SetSpeed(float v);
    // Always: wrap into 0 .. 360, then recompute hspeed and vspeed.
    void SetDirection(float d);
    // speed and direction from hspeed and vspeed; near-integers (within 0.0001) snap.
    void UpdateSpeedDirection();
    // hspeed and vspeed from speed and direction; near-integers snap.
    void UpdateHVSpeed();
    // One step of friction (never reverses the motion) and gravity.
    void ApplyFrictionAndGravity();
    // motion_add: adds a motion of speed s in direction d (degrees).
    void AddMotion(float d, float s);

    // ---- motion planning (world/motion/motion_planning.cpp) ----
    // Moves toward (xg, yg) while avoiding the target: an object, an instance id or all (-3). With
    // all, checkall tests against every instance (place_empty), else against solid ones
    // (place_free); with any other target the position must not meet it (place_meeting). The step
    // forms move now and return true when the goal was within one step; the path forms record the
    // steps into the path and put the instance back.
    bool MPLinearStep(float xg, float yg, float stepsize, int32_t target, bool checkall);
    bool MPLinearPath(CPath* path, float xg, float yg, float stepsize, int32_t target, bool checkall);
    // One candidate direction of a potential step: taken when within the maximum rotation and
    // both the look-ahead point and the step point are free.
    bool MPTryDirection(float direction, float stepsize, int32_t target, bool checkall);
    bool MPPotentialStep(float xg, float yg, float stepsize, int32_t target, bool checkall);
    bool MPPotentialPath(CPath* path, float xg, float yg, float stepsize, float factor, int32_t target, bool checkall);

    // ---- image, sprite, mask ----
    void SetImageXScale(float v);
    void SetImageYScale(float v);
    void SetImageAngle(float v);
    void SetImageAlpha(float v);
    void SetImageBlend(uint32_t v);
    // plain_draw := scales 1, angle 0, blend 0xFFFFFF and alpha 1.
    void UpdatePlainDrawFlag();
    // A new sprite resets last_frame_count, drops the skeleton and restarts the frame when it is
    // beyond the new frame count.
    void SetSpriteIndex(int32_t s);
    void SetMaskIndex(int32_t m);
    // image_index (0 for an object that is not an instance).
    float GetImageIndex() const;
    // Frame count of the sprite, 0 without one.
    float GetImageNumber() const;

    // ---- bounding box ----
    // Recomputes the box from the mask or sprite, clears bbox_dirty, copies the precise flag; with
    // updateTree, moves the tree entry from the box held before.
    void ComputeBoundingBox(bool updateTree);
    // The box is not marked dirty: its edges hold.
    bool BoundingBoxCurrent() const { return !(instanceFlags & INSTANCE_FLAG_BBOX_DIRTY); }
    // Recomputes the box when it is marked dirty.
    void EnsureBoundingBox()
    {
        if (!BoundingBoxCurrent()) ComputeBoundingBox(true);
    }
    // ---- collision tests (world/collision/collision.h) ----
    bool CollisionPoint(float px, float py, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    // The ellipse inscribed in the rectangle of the two corners.
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    // Whether a and b overlap; refreshBoxes recomputes dirty boxes first.
    static bool CollisionInstance(CInstance* a, CInstance* b, bool refreshBoxes);
    // The frame box turned with the instance; false without a mask sprite.
    bool GetOrientedBox(OrientedBox* out) const;

    // ---- spatial tree ----
    // Held in the tree: the object is tree-enabled and the tree holds all objects, the object is
    // marked collides or tracked, or the instance is solid.
    bool IsTracked() const;
    // A moved instance of a marked object (or a solid one) is queued for an entry refresh and,
    // when its object collides, for the next pass.
    void MarkCollisionDirty();
    void QueueCollisionCheck();
    // Out of the tree (when in it) and off both lists.
    void RemoveFromCollision();
    // Moves the entry from oldBox to the current box (inserting a tracked instance not yet in it).
    // held: the tree stamp the instance had before its box fields were recomputed.
    void UpdateTreeEntry(const float oldBox[4], uint16_t held = 0);
    // The box fields changed without a refresh of the tree entry.
    void ForgetTreeBox() { tree_stamp = 0; }
    // The box is up to date and the tree entry holds exactly it, so that a recomputation with a
    // refresh would change nothing: not dirty, in the tree with the current tree's stamp, and
    // without a skeleton (a skeletal box follows the animation, which marks nothing dirty).
    bool BoxSettled() const;

    // Set: solid and bbox_dirty, queued for the tree. Cleared: out of the tree unless the tree holds
    // all objects or the object is marked as colliding or tracked.
    void SetSolid(bool on);

    // Binds the instance to object n: leaves the old object's lists, takes the new object's mask,
    // depth, solid, visible, persistent, sprite and managed bits, and joins its lists when joinLists
    // is set. -1 binds no object and stores object_index 0; an index without an object binds none.
    void SetObjectIndex(int32_t n, bool joinLists);

    // ---- object change and destruction (world/instances/instance_commands.cpp) ----
    // instance_change's object switch: the instance is entered in the object-change list (it stays
    // in the old object's lists until the deferred flush), takes the new object's mask, solid,
    // visible and persistent bits and sprite (and depth outside the layer format), and gets a new
    // physics body for it. The managed bit stays. An index without an object leaves it with none.
    void ChangeObject(int32_t n);
    // Destroy and Clean Up events (once: a destruction from inside Destroy does nothing), then
    // flagged removed; the room frees it at the end of the stage.
    void DestroyWithEvents();

    // ---- physics (world/physics/instance_physics.cpp) ----
    // Gives the instance a body in the room's physics world when its object uses physics, it has a
    // sprite and the room has a world; the shape comes from the object's physics properties.
    void CreatePhysicsBody(CRoom* room);
    // Drops the body the instance has, then makes a new one as CreatePhysicsBody does.
    void ResetPhysicsBody(CRoom* room);

    // ---- alarms ----
    // Alarm i for i in 0 .. 11; other indices are ignored on write and read -1.
    void SetAlarm(int32_t i, int32_t v);
    int32_t GetAlarm(int32_t i) const;

    // ---- depth, activation ----
    // A different depth is stored and the instance entered once in the depth-change list.
    void SetDepth(float d);
    void SetDeactivated(bool b);

    // ---- path and timeline ----
    // Creates the record when absent (the setters do).
    PathTimelineRecord* PathTimeline();
    void SetPathIndex(int32_t v);
    void SetPathPosition(float v);          // clamped to 0 .. 1
    void SetPathPositionPrevious(float v);  // clamped to 0 .. 1
    void SetPathSpeed(float v);
    void SetPathScale(float v);
    void SetPathOrientation(float v);
    void SetPathEndAction(int32_t v);
    void SetPathOriginX(float v);
    void SetPathOriginY(float v);
    void SetTimelineIndex(int32_t v);
    void SetTimelinePreviousPosition(float v);
    void SetTimelinePosition(float v);
    void SetTimelineSpeed(float v);
    // Readers: the record's field, else its default.
    int32_t GetPathIndex() const { return path_timeline ? path_timeline->path_index : -1; }
    int32_t GetTimelineIndex() const { return path_timeline ? path_timeline->timeline_index : -1; }

    // All instances in creation order.
    static CInstance* First();
    CInstance* Next() const { return next_; }
    static int Count();
    static CInstance* FindById(int32_t id);
    // The next unused instance id (from 100000 on).
    static int32_t NextId();
    // Ids up to `last` count as issued: the next new instance takes a higher one.
    static void ReserveIdsThrough(int64_t last);
    // Every instance leaves the list of all instances (a world reset); the collector still owns
    // them and frees them once nothing refers to them.
    static void UnlinkAll();
    // The prototype of every instance: class name "[[Instance]]", prototype the "Object"
    // prototype, a collector root; made on first use.
    static QZObjectBase* SharedPrototype();

private:
    void Unlink();
    // Marks the box dirty and queues the instance for the tree refresh.
    void MarkMoved();

    CInstance* prev_ = nullptr;
    CInstance* next_ = nullptr;
    bool listed_ = false;
};
