#pragma once
// Objects and instances for runtime tests: object definitions with parents, instances entered in
// the id table, their object's lists and (optionally) the current room's active list. Everything
// is taken down again by the destructor.
#include <cstdint>
#include <vector>

class CInstance;
class CObject;

class FakeWorld {
public:
    // Starts with an empty object table and a current room.
    FakeWorld();
    ~FakeWorld();
    FakeWorld(const FakeWorld&) = delete;
    FakeWorld& operator=(const FakeWorld&) = delete;

    CObject* AddObject(const char* name, CObject* parent = nullptr);
    // A live instance of the object with the next id, rooted for the collector.
    CInstance* AddInstance(CObject* object, bool inRoom = true);

private:
    std::vector<CInstance*> instances_;
};
