#pragma once
// The object base of every collector-managed script object (structs, instances, method values,
// arrays, weak references, the collector's root container): variable storage keyed by variable
// id, a prototype chain, a class name and property hooks, the collector's bookkeeping, the list of
// weak references that point at the object, and per-kind recycling of freed plain objects.
//
// Variables live in 16-byte value cells that never move while they exist: `varMap` maps a
// variable id to a cell pointer, so compiled code and built-ins may hold a cell across calls.
// An instance keeps its map and its first cells in one block (CellBlock), the cells side by side in
// the order its variables were first made: the variables of one instance share cache lines, and
// code that names a variable can keep the position where it found it last (its hint) and find the
// cell by index. The map still names every cell and decides what exists.
#include <cstdint>

#include "core/gc.h"
#include "core/hash_map.h"
#include "core/rvalue.h"

class CInstance;
class CWeakRef;
struct GCReleaseList;  // the collector thread's deferred-release record (core/gc.h)
struct CScript;        // a script record of the code link

// ---------------------------------------------------------------------------------------------
// Kinds and flags

enum ObjectKind : int32_t {
    OBJKIND_STRUCT = 0,
    OBJKIND_INSTANCE = 1,
    OBJKIND_ACCESSOR = 2,
    OBJKIND_METHOD = 3,
    OBJKIND_PROPERTY = 4,
    OBJKIND_ARRAY = 5,
    OBJKIND_WEAKREF = 6,
    OBJKIND_CONTAINER = 7,
};
// Kinds run from 0 to 25 across the whole runner; one recycle list each.
constexpr int OBJKIND_COUNT = 26;

constexpr uint32_t OBJFLAG_EXTENSIBLE = 0x1;   // new named members may be added
constexpr uint32_t OBJFLAG_DISPOSED = 0x2;     // its dispose method ran since it was last marked
constexpr uint32_t OBJFLAG_CONSTRUCTOR = 0x4;  // a method value that constructs structs
constexpr uint32_t OBJFLAG_QUEUED = 0x10;      // on the collector's mark worklist
constexpr uint32_t OBJFLAG_REMEMBERED = 0x20;  // in the remembered set of at least one generation
constexpr uint32_t OBJFLAG_SLICED_MEMBERS = 0x40;   // members being marked a slice at a time
constexpr uint32_t OBJFLAG_SLICED_ELEMENTS = 0x80;  // elements being marked a slice at a time
constexpr uint32_t OBJFLAG_SLICED = OBJFLAG_SLICED_MEMBERS | OBJFLAG_SLICED_ELEMENTS;

// Hash-map size of a fresh variable map; maps this small are kept on recycling when asked.
constexpr int32_t OBJECT_VARMAP_INITIAL = 8;

// ---------------------------------------------------------------------------------------------
// Property hooks of the script object model. Each is called on the object the operation started on.

// Reads a named member without the prototype chain; out becomes unset when there is none.
using GetOwnPropertyHook = void (*)(QZObjectBase* obj, RValue* out, const char* name);
// Removes a named member; out becomes a bool.
using DeletePropertyHook = void (*)(QZObjectBase* obj, RValue* out, const char* name, bool strict);
// Creates or writes a named member; 1 done, 0 refused, 2 refused in strict mode.
using DefineOwnPropertyHook = int (*)(QZObjectBase* obj, const char* name, RValue* desc, bool strict);

struct PlainObjectHooks {
    GetOwnPropertyHook getOwn;
    DeletePropertyHook remove;
    DefineOwnPropertyHook defineOwn;
};
// The hooks every plain object gets. Starts as {Object_GetOwnProperty, null, null}; the object
// model fills in the delete and define hooks when it starts.
extern PlainObjectHooks g_PlainObjectHooks;

// The default get-own-property hook: copies the own cell of the name (value and flags), or unset.
void Object_GetOwnProperty(QZObjectBase* obj, RValue* out, const char* name);

// ---------------------------------------------------------------------------------------------
// Class tree

// An instance's variable map with its first cells, in one allocation that fits the memory
// manager's 512-byte cells. ids[i] is the variable id of cells[i], or -1 while the cell is not one
// of the object's variables (never used, or removed). Cells are handed out in order and never
// reused; the rest of the instance's variables take pool cells.
struct CellBlock {
    static constexpr uint32_t kCapacity = 23;
    HashMap map;  // the instance's varMap
    int32_t ids[kCapacity];
    uint32_t used;
    RValue cells[kCapacity];

    bool Holds(const RValue* cell) const { return cell >= cells && cell < cells + kCapacity; }
    // The block whose map this is.
    static CellBlock* Of(HashMap* m) { return reinterpret_cast<CellBlock*>(m); }
};

class CInstanceBase {
public:
    RValue* slots = nullptr;  // cells indexed directly by variable id, or null

    CInstanceBase() = default;
    CInstanceBase(const CInstanceBase&) = delete;
    CInstanceBase& operator=(const CInstanceBase&) = delete;
    virtual ~CInstanceBase() = default;
    virtual RValue* GetVarRef(int id) = 0;
    virtual RValue* GetOwnVarRef(int id) = 0;
};

class QZObjectBase : public CInstanceBase {
public:
    QZObjectBase* poolNext = nullptr;  // next on a recycle list while free
    QZObjectBase* poolPrev = nullptr;  // previous on a recycle list; scope link of a "Locals" object
    QZObjectBase* prototype = nullptr;
    const char* className = nullptr;
    GetOwnPropertyHook getOwnPropertyHook = nullptr;
    DeletePropertyHook deletePropertyHook = nullptr;
    DefineOwnPropertyHook defineOwnPropertyHook = nullptr;
    HashMap* varMap = nullptr;  // variable id -> RValue cell; null until first needed
    CWeakRef** weakReferrers = nullptr;
    uint32_t weakReferrerCount = 0;
    uint32_t slotCount = 0;
    uint32_t flags = OBJFLAG_EXTENSIBLE;
    uint32_t slotCapacity = 0;
    uint32_t markEpoch = 0;
    int32_t generation = 0;
    uint32_t createdEpoch = 0;
    int32_t gcIndex = -1;
    int32_t objectKind = OBJKIND_STRUCT;
    uint32_t defaultCellKind = KIND_UNSET;

    // Does not register with the collector: subclass constructors do (RegisterWithCollector).
    QZObjectBase(uint32_t slotHint, uint32_t defaultCellKind);

    // --- virtual operations, in slot order ---
    ~QZObjectBase() override;
    // Cell of a variable, searching the prototype chain; creates an own cell when missing.
    // A cell holding a Property yields a per-frame scratch cell with the getter's result.
    // Final, so that calls on a known object type go straight to the inline hit path: an own cell
    // that holds no object; everything else takes GetVarRefSlow.
    RValue* GetVarRef(int id) final
    {
        if (varMap)
            if (const HashMap::Entry* e = varMap->Find(id)) {
                RValue* cell = static_cast<RValue*>(e->value);
                if (cell->kind != KIND_OBJECT) return cell;
            }
        return GetVarRefSlow(id);
    }
    // Own cell of a variable, created when missing.
    RValue* GetOwnVarRef(int id) override;
    // Collector marking: mark this object and queue what it refers to (large member sets a slice
    // at a time, see GC_MarkContinues). False when the object was skipped (above the mark ceiling
    // or already marked) or the call continues a sliced marking; overrides queue their extra
    // references only after the base returned true.
    virtual bool Mark(uint32_t* markBits, int bitCount);
    // Mark this object alone (epoch and bit), no traversal.
    virtual void MarkThis(uint32_t* markBits, int bitCount);
    // MarkThis on the prototype and on every object held by a cell.
    virtual void MarkChildren(uint32_t* markBits, int bitCount);
    // DetachWeakRefs, then ReleaseVariables without a list. Overrides of deleted kinds delete.
    virtual void Free(bool keepSmallMap);
    // ReleaseVariables with the collector thread's list. Overrides of deleted kinds delete.
    virtual void FreeToList(bool keepSmallMap, GCReleaseList* releaseList);
    // Clears the target of every weak reference to this object.
    virtual void DetachWeakRefs();
    // The cell of member "@@Dispose@@" when it holds an object, else null.
    virtual RValue* GetDisposeMethod();

    // --- variable storage ---
    [[gnu::cold]] RValue* GetVarRefSlow(int id);     // GetVarRef past its inline hit path (kept off the hot path)
    RValue* GetOrAddVarRef(int id);                  // slot cell when there is a slot array, else own map cell (created)
    RValue* FindOwnVarRef(int id);                   // own map cell or null; never creates
    // An instance's cell block (which holds its variable map), or null.
    CellBlock* Block() const { return objectKind == OBJKIND_INSTANCE && varMap ? CellBlock::Of(varMap) : nullptr; }
    // A new own cell for a variable that has none yet (the caller enters it in the map): from the
    // instance's cell block while it has room, else from the pool.
    RValue* NewOwnCell(int id);
    // Takes back an own cell that has left the map (destroyed already): a block cell stays in its
    // block, marked unused; any other goes back to the pool.
    void ReleaseOwnCell(RValue* cell);
    void CreateVarMap();                             // empty map of 8 buckets (an instance's in its cell block)
    // Frees the map (and an instance's cell block, on the main thread after the release list's
    // deferred cells when one is given); varMap becomes null. Cells are the caller's.
    void DeleteVarMap(GCReleaseList* deferTo);
    RValue* GetOrAddMemberByName(const char* name);  // creates the name's id when new
    RValue* FindMemberByName(const char* name);      // null when the name has no id
    bool HasMember(const char* name);                // own map cell exists and is not unset

    // Named member setters (value flags = memberFlags). Do nothing without OBJFLAG_EXTENSIBLE.
    void AddString(const char* name, const char* text, uint32_t memberFlags);
    void AddRValue(const char* name, const RValue* value, uint32_t memberFlags);
    void AddInt(const char* name, int value, uint32_t memberFlags);
    void AddReal(const char* name, double value, uint32_t memberFlags);
    void AddObject(const char* name, QZObjectBase* value, uint32_t memberFlags);
    void AddPtr(const char* name, void* value, uint32_t memberFlags);
    void AddInt64(const char* name, int64_t value, uint32_t memberFlags);
    void AddBool(const char* name, int value, uint32_t memberFlags);

    // Enters a weak reference in weakReferrers (write barrier from this object to it).
    void AddOwnedObject(CWeakRef* weakRef);
    // Removes a weak reference from weakReferrers (swap with the last entry).
    void RemoveOwnedObject(CWeakRef* weakRef);

    // A built-in struct type whose members are accessors: one row per member.
    struct BuiltinMemberRow;
    void SetupBuiltinPrototype(QZObjectBase** sharedPrototype, const char* className, const char* prototypeClassName,
                               const BuiltinMemberRow* rows, int rowCount);

    // --- lifetime ---
    // Frees a script object: plain kinds go to their recycle list, others are deleted.
    void Destroy(bool keepSmallMap);
    // The shared body of Free and FreeToList: releases slot array and map cells.
    void ReleaseVariables(bool keepSmallMap, GCReleaseList* releaseList);

protected:
    // Registers a newly constructed object with the collector (index, generation, epoch, range).
    void RegisterWithCollector();
};

// The accessor routines of a native Property. `target` is the property's owner, or the reading
// object when the owner is null. `index` is the array index, ARRAY_INDEX_WHOLE for none. A getter
// finds `out` undefined and stores its result there (as a copy that holds its references).
using PropertyGetter = void (*)(QZObjectBase* target, RValue* out, int index);
using PropertySetter = void (*)(QZObjectBase* target, const RValue* value, int index);

struct QZObjectBase::BuiltinMemberRow {
    const char* name;
    PropertyGetter getter;
    PropertySetter setter;
};

// Root set of the collector: objects that must stay alive while only native code refers to them.
class GCObjectContainer : public QZObjectBase {
public:
    PtrHashMap objectSet{8};  // keys and values are the contained objects
    // The contained objects that were in generation 0 when they went in, less those a promotion
    // has raised since (GC_Compact): every contained object of generation 0 is here, so a pass of
    // generation 0 marks these in place of the whole set, most of which it would only skip.
    PtrHashMap youngSet{8};

    GCObjectContainer();
    ~GCObjectContainer() override;
    bool Mark(uint32_t* markBits, int bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;
};

// A weak reference: `target` is not a counted or marked reference; the target's death clears it.
class CWeakRef : public QZObjectBase {
public:
    QZObjectBase* target = nullptr;

    CWeakRef();
    ~CWeakRef() override { SetTarget(nullptr); }
    // Leaves the previous target's list when the target changes, then sets it. The caller then
    // enters the reference with target->AddOwnedObject(this).
    void SetTarget(QZObjectBase* newTarget);
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;
    void DetachWeakRefs() override;
};

// Script function signatures carried by method values.
using ScriptFunction = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
using BuiltinRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
using PointerRoutine = void (*)(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

class CScriptRef;
// Answers instanceof for a function object: 1 the value is an instance, 0 it is not, 2 the value is
// not an object.
using HasInstanceHook = int (*)(CScriptRef* fn, const RValue* value);

// A method or function value. The fields are filled by the script runtime; this class gives the
// collector what it needs (marking the two value fields and the static struct).
class CScriptRef : public QZObjectBase {
public:
    CScript* script = nullptr;  // bytecode function, or null
    ScriptFunction compiledFunction = nullptr;
    BuiltinRoutine nativeRoutine = nullptr;
    PointerRoutine pointerRoutine = nullptr;
    RValue scopeValue;  // unset when made
    RValue boundSelf;   // bound when its kind word is exactly KIND_OBJECT
    QZObjectBase* staticObject = nullptr;
    HasInstanceHook hasInstanceHook = nullptr;
    BuiltinRoutine constructHook = nullptr;  // called as (result, function, other, argc, args)
    const char* name = nullptr;

    explicit CScriptRef(uint32_t slotHint = 0);
    ~CScriptRef() override;
    bool Mark(uint32_t* markBits, int bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;
};
// The shared method prototype ("[[Method]]") that new method values take; set by the runtime.
extern QZObjectBase* g_pMethodPrototype;

// ---------------------------------------------------------------------------------------------
// Free functions

// Pushes an object on the collector's context stack for a scope (popped on unwinding too).
class GCContextScope {
public:
    explicit GCContextScope(QZObjectBase* container) { GC_PushContext(container); }
    ~GCContextScope() { GC_PopContext(); }
    GCContextScope(const GCContextScope&) = delete;
    GCContextScope& operator=(const GCContextScope&) = delete;
};

// A plain QZObjectBase (not a subclass), from its kind's recycle list when one is free.
QZObjectBase* QZObjectBase_Allocate(uint32_t slotHint, uint32_t defaultCellKind, int32_t objectKind, bool allocateSlots);
// Makes an ended plain object that its owner kept (it holds no slot array and is in no list or
// collector set) new again, as QZObjectBase_Allocate makes a recycled one without slots.
void QZObjectBase_Renew(QZObjectBase* o, uint32_t slotHint, uint32_t defaultCellKind, int32_t objectKind);

// A Property object: cells 0, 1, 2 hold owner, getter and setter as KIND_PTR.
QZObjectBase* Property_Create(QZObjectBase* owner, PropertyGetter getter, PropertySetter setter);
inline bool Object_IsProperty(const QZObjectBase* o) { return o && o->objectKind == OBJKIND_PROPERTY; }
QZObjectBase* Property_GetOwner(QZObjectBase* prop);
PropertyGetter Property_GetGetter(QZObjectBase* prop);
PropertySetter Property_GetSetter(QZObjectBase* prop);

// Makes obj a plain script object: extensible, class name, the plain hooks.
void Object_InitPlain(QZObjectBase* obj, const char* className);
// The shared "Object" prototype, made on first use (a plain object, class name "Object", no prototype).
QZObjectBase* Object_GetPrototype();
extern QZObjectBase* g_pObjectPrototype;

// Calls a callable value with no arguments and `self` as self; false when it is not callable.
// The script runtime installs the full form; the default calls native method values only.
using ObjectCallHook = bool (*)(QZObjectBase* self, const RValue* callee);
extern ObjectCallHook g_pObjectCallHook;
bool Object_CallNoArgs(QZObjectBase* self, const RValue* callee);

// Dispose methods are looked for only once the game has started.
void Object_SetGameStarted(bool started);
bool Object_GameStarted();
// The variable id of "@@Dispose@@", or -1 before the game has started or while the name has none
// (no object can then have a dispose method).
int32_t Object_DisposeMethodId();

// At shutdown: deletes every object left on the recycle lists.
void GC_FreeRecycledObjects();
// Main thread: splices a chain linked through poolNext (and poolPrev) onto the front of the
// recycle list of a kind (objects freed on the collector thread).
void ObjectRecycle_SpliceFront(int32_t objectKind, QZObjectBase* head, QZObjectBase* tail);
// Objects free on the recycle list of a kind (tests and statistics).
int ObjectRecycle_Count(int32_t objectKind);
// The head of a kind's recycle list, and replacing it (the frame loop trims the lists while it
// waits; a new head's poolPrev must be null). Kinds outside 0 .. OBJKIND_COUNT - 1 have no list.
QZObjectBase* ObjectRecycle_Head(int32_t objectKind);
void ObjectRecycle_SetHead(int32_t objectKind, QZObjectBase* head);
// Spends up to `wait` µs deleting objects held on the per-kind recycle lists (the frame loop and
// the display's waits); returns the part of the wait that was not used (never negative).
int64_t Run_TrimRecycleLists(int64_t wait);

// ---------------------------------------------------------------------------------------------
// Value-cell pool: 16-byte cells in 1 MiB blocks, fronted by a list of recycled cells.

RValue* RValueCellPool_Alloc();
// Returns a cell to the recycled-cell list (main thread).
void RValueCellPool_Free(RValue* cell);
// Main thread: splices a chain of cells linked through their payload pointer (last->ptr null)
// onto the front of the recycled-cell list.
void RValueCellPool_SpliceRecycled(RValue* first, RValue* last, uint32_t count);
// 16 x (free cells in the pool + cells on the recycled-cell list).
int64_t RValueCellPool_GetBytes();
// Cells linked through their payload word.
inline RValue* RValueCell_Next(const RValue* cell) { return static_cast<RValue*>(cell->ptr); }

// Before members or elements of `obj` change places (an array's insert, delete, shuffle or reverse,
// a member map or root set that gains or loses an entry): an object being marked a slice at a time
// has the rest of its references queued first.
inline void GC_BeforeMove(QZObjectBase* obj)
{
    if (obj && (obj->flags & OBJFLAG_SLICED)) GC_FinishSlicedMark(obj);
}
