#pragma once
// The objects chunk "OBJT" of the game data file: a 32-bit record count, one file offset per object
// index (0 for an empty index), then the records.
//
// A record: name (string reference), sprite, visible, managed, solid, depth, persistent, parent
// index, mask (int32 each); from format version 6 the physics block: uses physics, sensor, shape
// (int32), density, restitution (float32), collision group (int32), linear and angular damping
// (float32), point count (int32), from version 9 friction (float32), awake, kinematic (int32), then
// the points as float32 x, y. Then the event lists: a count T and T offsets, list t holding the
// handlers of event type t; each list is a count and offsets of event records. An event record is
// its subtype (int32), an action count and the offsets of its action records. An action record is
// nine 32-bit words; the ninth (byte 32) is the index of the code entry the handler runs, the
// others are written as 0.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct ObjectEventRecord {
    int32_t type = 0;
    int32_t subtype = 0;
    // One action record per entry, each naming a code entry; empty: an action count of 0.
    std::vector<int32_t> codeIndices;
};

struct ObjectPhysicsPoint {
    float x = 0;
    float y = 0;
};

struct ObjectRecord {
    std::string name;  // empty: reference 0
    int32_t sprite = -1;
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;

    // Physics block (format version 6 and later).
    bool physics = false;
    bool sensor = false;
    int32_t shape = 0;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;   // version 9 and later
    bool awake = true;       // version 9 and later
    bool kinematic = false;  // version 9 and later
    std::vector<ObjectPhysicsPoint> points;
    // Written in place of points.size() when set (for files that claim more points than they hold).
    std::optional<int32_t> pointCount;

    // Handlers in file order; the writer groups them by type (lists 0 to 14, more when a higher type
    // is used), keeping their order within a type.
    std::vector<ObjectEventRecord> events;
};

// Writes one event record here: the subtype, the action count and the action offsets, then the
// action records, one per code index. Timelines write their moments' events with it too.
Chunk& WriteEventRecord(Chunk& c, int32_t subtype, const std::vector<int32_t>& codeIndices);

// One entry per object index; an empty entry writes offset 0. `version` is the header's format
// version, which decides the physics block.
Chunk WriteObjt(Writer& writer, uint8_t version, const std::vector<std::optional<ObjectRecord>>& objects);

}  // namespace gamedata
