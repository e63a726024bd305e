#pragma once
// The query commands behind the collision, place, position and instance built-ins: which instances
// of a target meet a point, rectangle, segment, ellipse or the calling instance moved elsewhere,
// which is nearest or furthest, and how many there are. Each either walks the candidates directly
// or searches the spatial tree, whose answers are the same: the tree only narrows the candidates,
// and every candidate is decided by the instance's own collision test (world/collision/collision.h).
//
// Target: -3 every instance of the current room, 100000 and above an instance id, anything else an
// object index meaning that object and its descendants. -1, -2 and -4 name no object here and find
// nothing: callers that mean self or other turn them into ids first. Removed, deactivated and
// destroy-pending instances are never found.
//
// A command given a hit list appends every hit to it in the order found and returns null; without
// one it returns the first hit. Main thread only.
#include <cstdint>
#include <vector>

class CInstance;
class CObject;
struct RTreeBox;

using InstanceHits = std::vector<CInstance*>;

// How a target is searched: -1 nothing to find, 1 the spatial tree, 2 the candidates directly.
// Readies the tree for the target first: an object target's instances (and for -3 every
// instance with a mask sprite) enter it and their objects are marked tracked, so that later
// moves keep their entries current. outObject receives the target's object (null when none).
int32_t Collision_PrepareQuery(int32_t target, CObject** outObject);
// Whether the segment from (ox, oy) with extent (dx, dy), dx >= 0, may meet the box (closed,
// with one unit of margin on the right and bottom edges). A prefilter: false only when it cannot.
bool Segment_HitsBox(float ox, float oy, float dx, float dy, const RTreeBox& box);

// ---- shape queries (self may be null or any object; notme skips self) ----
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme, InstanceHits* list);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise, bool notme,
                                      InstanceHits* list);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise, bool notme,
                                 InstanceHits* list);
// The ellipse inscribed in the box of the two corners.
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise, bool notme,
                                    InstanceHits* list);
// Masks covering the point, tested precisely.
CInstance* Command_InstancePosition(float x, float y, int32_t target, InstanceHits* list);
bool Command_PositionMeeting(float x, float y, int32_t target);
// position_meeting with its own tree search (the target already turned into an id for self or
// other).
bool Command_PositionMeetingTree(float x, float y, int32_t target);

// ---- the calling instance moved to (x, y) ----
// Instances of the target that the caller would meet there. A self that is not an instance is
// reported ("current self is not an instance") and gives null.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, InstanceHits* list);
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
// True when the caller meets no instance of the target there.
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
// True when the caller meets no solid instance there.
bool Command_PlaceFree(CInstance* self, float x, float y);

// ---- positions and counts ----
// By the squared distance of the instance's position; ties keep the earlier instance. An id
// target gives null.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
// Counts object changes and reactivations the stage has not applied yet as done.
int32_t Command_InstanceCount(int32_t target);
