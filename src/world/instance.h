#pragma once
// Game instances: one CInstance per instance of an object in a room. This is the object-base side
// of an instance (kind, id, the shared "[[Instance]]" prototype, collector hooks) and the list of
// all instances; the instance subsystem adds positions, events, collisions and rooms.
#include <cstdint>

#include "core/object.h"

class CObject;

// Instance flag bits.
constexpr uint32_t INSTANCE_FLAG_REMOVED = 0x1;
constexpr uint32_t INSTANCE_FLAG_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_FLAG_DESTROY_PENDING = 0x100000;
constexpr uint32_t INSTANCE_FLAGS_INACTIVE = 0x100003;

// Instance ids start here.
constexpr int32_t INSTANCE_ID_FIRST = 100000;

class CInstance : public QZObjectBase {
public:
    int32_t id;
    int32_t objectIndex;
    CObject* object = nullptr;
    uint32_t instanceFlags = 0;
    QZObjectBase* attachedObject = nullptr;  // marked with the instance

    // slotHint: the game's instance-variable count. Enters the instance list; not a collector root
    // (the instance subsystem roots live instances).
    CInstance(int32_t id, int32_t objectIndex, uint32_t slotHint = 0);
    ~CInstance() override;
    bool Mark(uint32_t* markBits, int bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;
    // Leaves the instance list (on the main thread, before a collector-thread free), then the base.
    void DetachWeakRefs() override;

    bool IsActive() const { return (instanceFlags & INSTANCE_FLAGS_INACTIVE) == 0; }

    // All instances in creation order.
    static CInstance* First();
    CInstance* Next() const { return next_; }
    static int Count();
    static CInstance* FindById(int32_t id);
    // The next unused instance id (from 100000 on).
    static int32_t NextId();
    // The prototype of every instance: class name "[[Instance]]", prototype the "Object"
    // prototype, a collector root; made on first use.
    static QZObjectBase* SharedPrototype();

private:
    void Unlink();

    CInstance* prev_ = nullptr;
    CInstance* next_ = nullptr;
    bool listed_ = false;
};
