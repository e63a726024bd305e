// Property objects (native accessors held in a member cell) and built-in struct types whose
// members are properties.
#include "core/object.h"
#include "core/variable_names.h"

namespace {

// Releases the cell's old value before overwriting it, and sets the kind last, once the pointer is
// in place.
void SetPtrCell(RValue* cell, void* p)
{
    RValue_Destroy(cell);
    cell->ptr = p;
    cell->flags = 0;
    cell->kind = KIND_PTR;
}

// A missing cell or one of another kind gives null, so the accessors below never read a payload
// that is not a raw pointer.
void* PtrCell(QZObjectBase* prop, int id)
{
    const RValue* cell = prop->FindOwnVarRef(id);
    return (cell && RValue_GetKind(cell) == KIND_PTR) ? cell->ptr : nullptr;
}

}  // namespace

// Cells 0, 1 and 2 take the owner, getter and setter, and the three accessors below read them back
// by the same ids. The owner is stored as a raw pointer kind, not as an object reference, and no
// write barrier is issued for it.
QZObjectBase* Property_Create(QZObjectBase* owner, PropertyGetter getter, PropertySetter setter)
{
    QZObjectBase* p = QZObjectBase_Allocate(3, KIND_UNSET, OBJKIND_PROPERTY, false);
    p->prototype = nullptr;
    Object_InitPlain(p, "Property");
    SetPtrCell(p->GetOwnVarRef(0), owner);
    SetPtrCell(p->GetOwnVarRef(1), reinterpret_cast<void*>(getter));
    SetPtrCell(p->GetOwnVarRef(2), reinterpret_cast<void*>(setter));
    return p;
}

QZObjectBase* Property_GetOwner(QZObjectBase* prop) { return static_cast<QZObjectBase*>(PtrCell(prop, 0)); }
PropertyGetter Property_GetGetter(QZObjectBase* prop) { return reinterpret_cast<PropertyGetter>(PtrCell(prop, 1)); }
PropertySetter Property_GetSetter(QZObjectBase* prop) { return reinterpret_cast<PropertySetter>(PtrCell(prop, 2)); }

// The first call for a given shared slot builds the prototype from the rows; later calls find the
// slot filled, ignore the rows and only link this object to it.
void QZObjectBase::SetupBuiltinPrototype(QZObjectBase** shared, const char* name, const char* prototypeClassName,
                                         const BuiltinMemberRow* rows, int rowCount)
{
    Object_InitPlain(this, name);
    if (!*shared) {
        QZObjectBase* proto = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
        Object_InitPlain(proto, prototypeClassName);
        proto->prototype = nullptr;
        for (int i = 0; i < rowCount; ++i) {
            // Built-in variable names keep their row number; others get (or create) their id.
            RValue* cell = proto->GetOrAddVarRef(Code_Variable_FindOrAdd(proto, rows[i].name));
            // The cell is made plainly undefined first, because Property_Create allocates before
            // the cell gets its new value.
            RValue_Destroy(cell);
            cell->i64 = 0;
            cell->kind = KIND_UNDEFINED;
            // The owner is null because one prototype serves many instances, so Property_GetOwner
            // returns null for these properties.
            QZObjectBase* prop = Property_Create(nullptr, rows[i].getter, rows[i].setter);
            cell->obj = prop;
            cell->kind = KIND_OBJECT;
            GC_WriteBarrier(proto, prop);
        }
        // Rooted because the prototype is reused by later calls, even if no instance refers to it
        // by then.
        GC_AddRoot(proto);
        *shared = proto;
    }
    prototype = *shared;
    GC_WriteBarrier(this, *shared);
}
