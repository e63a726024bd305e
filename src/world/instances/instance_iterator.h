#pragma once
// Iteration over what an instance specifier names: -1 self, -2 other, -3 the current room's live
// instances, -5 the global object, 0 to 99999 the live instances of an object (its instance list,
// then the object-change and activation lists entries of it or its descendants), 100000 and more
// the instance of that id. Each instance is yielded once, even when it is on several of those
// lists. Nothing is reported; an empty iteration yields null at once.
//
// With `includeDeactivated`, an object target also yields, after the live ones, the deactivated
// instances of the object or its descendants in the current room's deactivated list (for the
// activation commands, which must reach them).
#include <cstdint>

class QZObjectBase;
class CObject;

class InstanceIterator {
public:
    void Begin(int32_t target, QZObjectBase* self, QZObjectBase* other, bool includeDeactivated = false);
    // The current object, or null at the end.
    QZObjectBase* Current() const { return current_; }
    void Next();

private:
    void Advance();

    enum class Mode { Single, Room, Object };
    Mode mode_ = Mode::Single;
    QZObjectBase* current_ = nullptr;
    CObject* object_ = nullptr;
    int phase_ = 0;  // object mode: 0 instance list, 1 object-change list, 2 activation list, 3 deactivated
    int phases_ = 3;
    int pos_ = 0;
};

// The first object the iterator yields for the specifier, or null.
QZObjectBase* Instance_GetFirstOfSpecifier(QZObjectBase* self, QZObjectBase* other, int32_t specifier);
