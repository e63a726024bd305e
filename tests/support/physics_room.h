#pragma once
// A current room with a physics world for physics tests: sprite 0 (16 x 16, origin at its centre),
// an empty object table, and instances made on the room's active list. Everything, bodies and
// fixture definitions included, is taken down again by the destructor.
#include <cstdint>
#include <vector>

#include "world/rooms/room.h"

class CInstance;
class CObject;
class CPhysicsWorld;

class PhysicsRoom {
public:
    // scale: pixels to metres; updateSpeed: engine steps per second.
    explicit PhysicsRoom(float scale = 0.1f, int32_t updateSpeed = 60);
    ~PhysicsRoom();
    PhysicsRoom(const PhysicsRoom&) = delete;
    PhysicsRoom& operator=(const PhysicsRoom&) = delete;

    // An object using physics with the given shape (0 circle, 1 box, 2 polygon) and points (pixels).
    CObject* AddObject(const char* name, int32_t shape, std::vector<float> xyPairs, float density = 1.0f);
    // An instance of the object at (x, y) with sprite 0 (or none), on the room's active list and in
    // the instance table (found by id), a collector root until the end.
    CInstance* AddInstance(CObject* object, float x, float y, bool withSprite = true);

    CRoom room;
    CPhysicsWorld* world;

private:
    std::vector<CInstance*> instances_;
};
