// The object built-ins: read the arguments, look the object up, read or change one field.
#include "world/instances/object_builtins.h"

#include <string>

#include "core/console.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/events/events.h"
#include "world/instances/object_table.h"

namespace {

// Implements the script functions that inspect and change object definitions. Each takes an object
// index as its first argument where it needs one; the getters go through Query, which supplies a
// fallback for an unknown object, and the simple setters ignore an unknown object. Changing the
// parent is the involved case: inherited event handlers are taken out, the link is changed and the
// handlers are inherited again before the object lists are rebuilt.
void Real(RValue& result, double v)
{
    RValue_Destroy(&result);
    RValue_FromReal(&result, v);
}

CObject* ObjectArg(int argc, RValue* args) { return Object_FindByIndex(Arg_GetInt32(argc, args, 0)); }

// Passes the found object to read and returns its answer as a real. The none value is the answer
// for an unknown index: -1 for the index getters, 0 for the yes-or-no getters.
template <class F>
void Query(RValue& result, int argc, RValue* args, double none, F read)
{
    const CObject* o = ObjectArg(argc, args);
    Real(result, o ? read(*o) : none);
}

void SetFlag(int argc, RValue* args, uint32_t bit)
{
    // Only the given bit changes, and only in the object's own flags; no instance is written here.
    if (CObject* o = ObjectArg(argc, args)) o->flags = Arg_GetBool(argc, args, 1) ? (o->flags | bit) : (o->flags & ~bit);
}

}  // namespace

void F_ObjectExists(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(r, Object_Exists(Arg_GetInt32(argc, args, 0)) ? 1 : 0);
}
void F_ObjectGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetString(&r, Object_GetName(Arg_GetInt32(argc, args, 0)));
}
void F_ObjectGetSprite(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Query(r, argc, args, -1, [](const CObject& o) { return o.sprite_index; });
}
void F_ObjectGetMask(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Query(r, argc, args, -1, [](const CObject& o) { return o.mask_index; });
}
void F_ObjectGetParent(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // An object whose parent was cleared holds -1 as well, so the result alone does not tell it
    // from an unknown object.
    Query(r, argc, args, -1, [](const CObject& o) { return o.parent_index; });
}
void F_ObjectGetSolid(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Query(r, argc, args, 0, [](const CObject& o) { return (o.flags & OBJECT_FLAG_SOLID) ? 1 : 0; });
}
void F_ObjectGetVisible(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Query(r, argc, args, 0, [](const CObject& o) { return (o.flags & OBJECT_FLAG_VISIBLE) ? 1 : 0; });
}
void F_ObjectGetPersistent(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Query(r, argc, args, 0, [](const CObject& o) { return (o.flags & OBJECT_FLAG_PERSISTENT) ? 1 : 0; });
}
void F_ObjectGetPhysics(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Query(r, argc, args, 0, [](const CObject& o) { return o.physics ? 1 : 0; });
}

void F_ObjectIsAncestor(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const CObject* o = ObjectArg(argc, args);
    const int32_t ancestor = Arg_GetInt32(argc, args, 1);
    // Each parent index is compared before it is looked up; the walk is bounded so that a cycle
    // made by hand cannot hold it.
    int32_t steps = Object_Count() + 1;
    for (int32_t p = o ? o->parent_index : -2; o && steps-- > 0;) {
        // With object 5 under 3 and 3 under 1, asking for 1 compares 3, moves up to object 3, then
        // compares 1 and answers true. The object's own index is not compared at the start.
        if (p == ancestor) return Real(r, 1);
        o = Object_FindByIndex(p);
        if (o) p = o->parent_index;
    }
    Real(r, 0);
}

void F_ObjectSetSprite(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The index is stored as given, without a check that such a sprite exists.
    if (CObject* o = ObjectArg(argc, args)) o->sprite_index = Arg_GetInt32(argc, args, 1);
}
void F_ObjectSetMask(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CObject* o = ObjectArg(argc, args)) o->mask_index = Arg_GetInt32(argc, args, 1);
}
void F_ObjectSetSolid(RValue&, CInstance*, CInstance*, int argc, RValue* args) { SetFlag(argc, args, OBJECT_FLAG_SOLID); }
void F_ObjectSetVisible(RValue&, CInstance*, CInstance*, int argc, RValue* args) { SetFlag(argc, args, OBJECT_FLAG_VISIBLE); }
void F_ObjectSetPersistent(RValue&, CInstance*, CInstance*, int argc, RValue* args) { SetFlag(argc, args, OBJECT_FLAG_PERSISTENT); }

void F_ObjectSetParent(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t a = Arg_GetInt32(argc, args, 0), b = Arg_GetInt32(argc, args, 1);
    CObject* object = Object_FindByIndex(a);
    // This test comes before any change, so naming the object as its own parent leaves its
    // handlers and links untouched.
    if (a == b || !object) return;
    // Must run while the old parent is still linked; the InheritEvents calls below then fill in
    // the handlers for whichever parent is set by that point.
    object->RemoveInheritedEvents();
    // Any negative index detaches the object, and it is stored as -1 whatever the number was.
    if (b < 0) {
        object->parent_index = -1;
        object->parent = nullptr;
        object->InheritEvents();
        ObjectLists_Build();
        return;
    }
    CObject* parent = Object_FindByIndex(b);
    // If object 4 already descends from 2, making 4 the parent of 2 would close a loop, so the
    // request is refused and the old parent link stays.
    if (!parent) {
        Error_Report("Setting a non-existing parent.");
    } else if (parent->IsDescendantOf(a)) {
        Error_Report("Creating a cycle in the parent relation.");
    } else {
        object->parent_index = b;
        object->parent = parent;
        object->InheritEvents();
        // The rebuild follows the new link, since which instances count as an ancestor's
        // descendants depends on it.
        ObjectLists_Build();
        return;
    }
    object->InheritEvents();  // the handlers removed above come back
}

void F_ObjectAdd(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    const int32_t index = Object_Count();
    // The current object count makes the name, so with 12 objects the new one is called
    // "__QZInternalObject__12". The returned index is read from the object itself and not taken
    // from the count.
    const std::string name = "__QZInternalObject__" + std::to_string(index);
    CObject* o = Object_Add(name.c_str(), -1);
    Real(r, o ? o->index : -1);
}

void F_ObjectDelete(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Object_Delete(Arg_GetInt32(argc, args, 0))) return Real(r, 1);
    Error_Report("Trying to delete non-existing object.");
    Real(r, 0);
}

void F_ObjectEventClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const CObject* o = ObjectArg(argc, args);
    if (o && o->GetOwnEvent(Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2))) ObjectLists_Build();
}

// Prints the notice only: the arguments are not read and the result keeps the value the caller
// gave it.
void F_ObjectEventAdd(RValue&, CInstance*, CInstance*, int, RValue*) { OutputConsole->Output("object_event_add :: deprecated function\n"); }
