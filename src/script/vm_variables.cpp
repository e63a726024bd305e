// The interpreter's variable and constant instructions: pushes of constants and variables, the
// assignments, popz, dup, and the extended sub-operations that build array chains and keep statics.
#include "core/array.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "script/builtin_variables.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/error_report.h"
#include "script/instance_targets.h"
#include "script/object_model.h"
#include "script/value_holder.h"
#include "script/variables.h"
#include "script/vm_internal.h"

namespace {

constexpr int32_t kStaticsMarker = 99999;  // member id whose presence marks initialised statics

// A decoded variable reference.
struct Reference {
    int32_t id = -1;
    int32_t index = ARRAY_INDEX_WHOLE;
    int32_t spec = -1;
    bool chain = false;       // bit 28
    bool chainIndex = false;  // bits 31 and 28
};

// Takes the reference's index and specifier off the stack (index on top).
uint8_t* DecodeReference(uint32_t word, uint32_t ref, bool hasOperand, uint8_t* sp, Reference* r)
{
    if (!hasOperand) ref = BC_VARREF_NO_INDEX | BC_VARREF_SPEC_IMM;
    r->id = hasOperand ? static_cast<int32_t>(ref & BC_VARREF_ID_MASK) : -1;
    if (BC_VarRefHasIndex(ref)) {
        r->index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if (ref & BC_VARREF_SPEC_IMM) {
        r->spec = BC_Immediate(word);
    } else {
        r->spec = VM_Load<int32_t>(sp);
        sp += 4;
    }
    // A reference kind taken off the stack may be anything: the sum wraps as the machine does.
    if (ref & BC_VARREF_SPEC_REL) r->spec = static_cast<int32_t>(static_cast<uint32_t>(r->spec) + 100000u);
    r->chain = (ref & BC_VARREF_CHAIN) != 0;
    r->chainIndex = r->chain && (ref & BC_VARREF_NO_INDEX);
    return sp;
}

int32_t ArgumentRelativeId() { return Variable_BuiltIn_Find("argument_relative"); }

// A cell of an object by number: its slot array's, else its variable map's.
RValue* CellOf(QZObjectBase* obj, int32_t i)
{
    if (!obj || i < 0) return nullptr;
    if (obj->slots && static_cast<uint32_t>(i) < obj->slotCapacity) return &obj->slots[i];
    return obj->FindOwnVarRef(i);
}

// An object's own map cell of a variable (FindOwnVarRef) through the instruction's hint: the entry
// where the site found its variable last is tried first, and the search's entry becomes the hint.
// Objects made alike (the instances of an object, the locals of a code entry) enter their
// variables in the same order into maps of the same size, so one hint serves them all.
[[gnu::always_inline]] inline RValue* HintedCell(QZObjectBase* obj, int32_t id, const VMOp& op)
{
    const HashMap* map = obj->varMap;
    if (!map || !map->entries) return nullptr;
    if (op.hint <= static_cast<uint32_t>(map->mask)) {
        const HashMap::Entry& e = map->entries[op.hint];
        if (e.key == id && e.hash > 0) [[likely]]
            return static_cast<RValue*>(e.value);
    }
    const HashMap::Entry* e = map->Find(id);
    if (!e) return nullptr;
    op.hint = static_cast<uint32_t>(e - map->entries);
    return static_cast<RValue*>(e->value);
}

// An object's own cell of a variable: its slot array's, else its map's (found through the hint).
[[gnu::always_inline]] inline RValue* OwnCellHinted(QZObjectBase* obj, int32_t id, const VMOp& op)
{
    if (obj->slots && static_cast<uint32_t>(id) < obj->slotCapacity) return &obj->slots[id];
    return HintedCell(obj, id, op);
}

// A local's cell as FindOwnVarRef finds it; a vacant cell (locals kept from an earlier run) is none.
RValue* FindLocal(QZObjectBase* locals, int32_t id)
{
    RValue* cell = locals->FindOwnVarRef(id);
    return cell && VM_IsVacantLocal(cell) ? nullptr : cell;
}

// A local's cell as GetOwnVarRef gives it: a vacant cell becomes the new unset cell it would add.
RValue* GetLocal(QZObjectBase* locals, int32_t id)
{
    RValue* cell = locals->GetOwnVarRef(id);
    if (VM_IsVacantLocal(cell)) cell->flags = 0;
    return cell;
}

QZObjectBase* ObjectIn(const RValue* v) { return v && (v->kind & KIND_MASK) == KIND_OBJECT ? v->obj : nullptr; }

// The argument cell an argument read or write of -13 names, or null.
RValue* OuterArgument(VMExecContext* c, int32_t id)
{
    const int32_t index = id & 0xFF;
    const int32_t depth = (id >> 8) & 0xFF;
    if (depth == 0) return index < c->argCount ? &c->args[index] : nullptr;
    QZObjectBase* scope = c->locals;
    for (int32_t i = 0; i < depth && scope; ++i) scope = scope->poolPrev;
    QZObjectBase* arguments = ObjectIn(CellOf(scope, 0));
    QZObjectBase* backing = ObjectIn(CellOf(arguments, 1));
    return CellOf(backing, index);
}

// The running entry's static struct (null for a fragment).
QZObjectBase* StaticStruct(VMExecContext* c) { return c->code ? c->code->GetMethodObject() : nullptr; }

// What messages call the target of a specifier.
const char* TargetName(VMExecContext* c, int32_t spec)
{
    switch (spec) {
        case -6: return "builtin";
        case -7: return "local";
        case BC_SPEC_LOCAL_OR_SELF: return "self";
        case BC_SPEC_VALUE: return "value";
        case BC_SPEC_CONTAINER: return "container";
        case BC_SPEC_OUTER_ARG:
        case BC_SPEC_ARGUMENT: return "argument";
        case BC_SPEC_UNSET: return "unset";
        case BC_SPEC_STATIC: return "static";
        default: break;
    }
    if (spec < -5 || !g_VM.world.targetName) return "<unknown_object>";
    const bool noInstance = g_bVariableNoInstance;
    const char* name = g_VM.world.targetName(c->self, c->other, spec);
    g_bVariableNoInstance = noInstance;
    return name ? name : "<unknown_object>";
}

const char* VariableName(VMExecContext* c, QZObjectBase* holder, int32_t id)
{
    return Code_Variable_GetName(holder ? holder : c->self, id);
}

// Messages show self as its instance id.
int32_t SelfNumber(VMExecContext* c, int32_t spec)
{
    if (spec != -1 || !c->self || c->self->objectKind != OBJKIND_INSTANCE) return spec;
    return InstanceTargets_Id(c->self);
}

// A pointer value made by an array chain: it must point at an element of the array the chain is
// working on (the current array reference), so that no value on the stack can send a write
// elsewhere. Null after the report.
RValue* ChainElement(const RValue* pointer)
{
    RefDynamicArrayOfRValue* a = g_VM.arrayRef;
    auto* cell = static_cast<RValue*>(pointer->ptr);
    if (RValue_GetKind(pointer) != KIND_PTR || !a || !a->items || cell < a->items || cell >= a->items + a->length) {
        Error_Report("Array setup incorrect");
        return nullptr;
    }
    return cell;
}

// A local cell read through array access with the locals object as the access's holder.
bool ReadLocal(VMExecContext* c, int32_t id, int32_t index, RValue* out, bool chain, bool chainIndex)
{
    QZObjectBase* locals = c->locals;
    if (!locals || locals->slotCount == 0) return false;
    RValue* cell = chain ? GetLocal(locals, id) : FindLocal(locals, id);
    if (!cell) return false;
    if (chain && RValue_GetKind(cell) != KIND_ARRAY) {
        RValue_SetNewArray(cell, nullptr);
        GC_WriteBarrier(locals, cell->arr);
    }
    QZObjectBase* previous = g_pArrayAccessContainer;
    g_pArrayAccessContainer = locals;
    const bool ok = Array_IndexAccess(out, cell, locals, index, chain, chainIndex);
    g_pArrayAccessContainer = previous;
    return ok;
}

// The argument a reference names and the array index within it: argumentN is argument N indexed
// by the reference's index; "argument" takes its index as the argument's number. False for a
// variable that is no argument.
bool ArgumentSlot(const Reference& r, int32_t* n, int32_t* index)
{
    const int32_t relative = ArgumentRelativeId();
    if (r.id < relative + 1) return false;
    *n = r.id - (relative + 2);
    *index = r.index;
    if (r.id == relative + 1) {
        *n = r.index;
        *index = ARRAY_INDEX_WHOLE;
    }
    return true;
}

bool ReadArgument(VMExecContext* c, const Reference& r, RValue* out)
{
    int32_t n = 0, index = 0;
    if (!ArgumentSlot(r, &n, &index)) return false;
    if (n < 0 || n >= c->argCount) {
        RValue_Destroy(out);
        *out = VM_Undefined();
        return true;
    }
    return Array_IndexAccess(out, &c->args[n], c->self, index, r.chain, r.chainIndex);
}

// The object a value names for -9, or null after the report the Parts give.
QZObjectBase* ValueTarget(VMExecContext* c, const RValue* target, const Reference& r, RValue* out, bool* done)
{
    *done = false;
    switch (RValue_GetKind(target)) {
        case KIND_REAL:
        case KIND_STRING:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF: {
            const int32_t n = RValue_ToInt32(target);
            QZObjectBase* inst = InstanceTargets_First(c->self, c->other, n);
            if (!inst) Error_Report("Unable to find instance for object index %d", n);
            return inst;
        }
        case KIND_OBJECT: return target->obj;
        case KIND_UNDEFINED:
        case KIND_UNSET:
            *done = true;
            if (g_VM.badReferencesIgnored) {
                *out = VM_Undefined();
                return nullptr;
            }
            {
                char message[512];
                std::snprintf(message, sizeof message, "Variable %s.%s(%d, %d) cannot be resolved.", TargetName(c, r.spec),
                              VariableName(c, nullptr, r.id), r.id, r.index);
                if (RValue_GetKind(target) == KIND_UNSET) {
                    JS_ThrowReferenceError(message);
                    *out = VM_Undefined();
                } else {
                    Error_Report("%s", message);
                }
            }
            return nullptr;
        default: {
            const int32_t n = RValue_ToInt32(target);
            QZObjectBase* inst = InstanceTargets_First(c->self, c->other, n);
            if (!inst) Error_Report("Unable to get object for index %d\n", n);
            return inst;
        }
    }
}

// Reads container[key] for -10.
void ReadContainer(VMExecContext* c, const RValue* container, const RValue* key, const Reference& r, RValue* out)
{
    QZObjectBase* obj = nullptr;
    switch (RValue_GetKind(container)) {
        case KIND_ARRAY: {
            RValue holder = *container;
            Array_IndexAccess(out, &holder, c->self, RValue_ToInt32(key), false, false);
            break;
        }
        case KIND_OBJECT: obj = container->obj; break;
        case KIND_UNDEFINED:
        case KIND_UNSET: {
            char message[512];
            std::snprintf(message, sizeof message, "Variable %s.%s(%d, %d) cannot be resolved.", TargetName(c, r.spec),
                          VariableName(c, nullptr, r.id), r.id, r.index);
            if (RValue_GetKind(container) == KIND_UNSET) {
                JS_ThrowReferenceError(message);
                *out = VM_Undefined();
            } else {
                Error_Report("%s", message);
            }
            return;
        }
        default: {
            const int32_t n = RValue_ToInt32(container);
            obj = InstanceTargets_First(c->self, c->other, n);
            if (!obj) Error_Report("Unable to get object for index %d\n", n);
            break;
        }
    }
    if (obj) {
        if (obj->className && std::strcmp(obj->className, "Array") == 0) {
            RValue value = *container;
            value.kind = KIND_OBJECT;
            value.obj = obj;
            JS_GetElement(&value, key, out);
        } else {
            ValueHolder name;
            if (JS_ToString(name.p(), key) == OBJ_DONE) {
                RValue found;
                if (JS_GetValue(obj, &found, RValue_GetCString(name.p())) == OBJ_DONE) {
                    RValue_Destroy(out);
                    *out = found;
                }
            }
        }
    }
    if (RValue_GetKind(out) == KIND_UNSET) *out = VM_Undefined();
}

uint8_t* FinishRead(VMExecContext* c, const Reference& r, uint8_t* slot, RValue out, bool ok);

// The variable read of push.v; the result lands in the slot the specifier gives.
uint8_t* PushVariable(uint32_t word, uint32_t ref, bool hasOperand, uint8_t* sp, VMExecContext* c)
{
    GCContextScope context(nullptr);
    Reference r;
    sp = DecodeReference(word, ref, hasOperand, sp, &r);
    if (hasOperand && !(ref & BC_VARREF_SPEC_IMM) && !VM_CheckStackSpecifier(c, r.spec, false)) return VM_PushValue(sp, VM_Undefined());
    Array_ClearIndexError();
    g_bVariableNoInstance = false;

    RValue out = VM_Unset();
    bool ok = true;
    uint8_t* slot = sp - 16;
    if (r.spec == BC_SPEC_VALUE || r.spec == BC_SPEC_CONTAINER) {
        if (!VM_CheckAvailable(c, sp, r.spec == BC_SPEC_VALUE ? 16 : 32)) return sp;
        RValue target = VM_LoadValue(sp);
        if (r.spec == BC_SPEC_VALUE) {
            slot = sp;
            bool done = false;
            QZObjectBase* obj = ValueTarget(c, &target, r, &out, &done);
            if (obj) ok = Variable_GetSlot(obj, r.id, r.index, &out, r.chain, r.chainIndex);
            else if (!done) out = VM_Undefined();
            RValue_Destroy(&target);
        } else {
            RValue key = VM_LoadValue(sp + 16);
            slot = sp + 16;
            ReadContainer(c, &target, &key, r, &out);
            RValue_Destroy(&target);
            RValue_Destroy(&key);
        }
        VM_StoreValue(slot, VM_Undefined());
        if (slot == sp + 16) VM_StoreValue(sp, VM_Undefined());
    } else {
        switch (r.spec) {
            case -1:
            case -2: ok = Variable_GetSlot(r.spec == -1 ? c->self : c->other, r.id, r.index, &out, r.chain, r.chainIndex); break;
            case -5: ok = Variable_Global_GetValue(r.id, r.index, &out, r.chain, r.chainIndex); break;
            case -6:
                if (Variable_Global_IsSet(r.id)) ok = Variable_Global_GetValue(r.id, r.index, &out, r.chain, r.chainIndex);
                else if (r.id < ArgumentRelativeId() || r.id > 9999)
                    ok = Variable_GetSlot(c->self, r.id, r.index, &out, r.chain, r.chainIndex);
                else ok = Variable_BuiltIn_Get(VM_Inst(c->self), r.id, r.index, &out);
                break;
            case -7: ok = ReadLocal(c, r.id, r.index, &out, r.chain, r.chainIndex); break;
            case BC_SPEC_LOCAL_OR_SELF:
                ok = r.id >= VARIABLE_ID_FIRST && c->locals && FindLocal(c->locals, r.id) &&
                     ReadLocal(c, r.id, r.index, &out, r.chain, r.chainIndex) && RValue_GetKind(&out) != KIND_UNSET;
                if (!ok) ok = c->self && Variable_GetSlot(c->self, r.id, r.index, &out, r.chain, r.chainIndex);
                break;
            case BC_SPEC_OUTER_ARG:
                if (RValue* cell = OuterArgument(c, r.id)) RValue_Copy(&out, cell);
                else out = VM_Undefined();
                break;
            case BC_SPEC_UNSET: break;
            case BC_SPEC_ARGUMENT: ok = ReadArgument(c, r, &out); break;
            case BC_SPEC_STATIC: {
                QZObjectBase* statics = StaticStruct(c);
                ok = statics && Variable_GetSlot(statics, r.id, r.index, &out, r.chain, r.chainIndex);
                break;
            }
            case -4:
                g_bVariableNoInstance = true;
                ok = false;
                break;
            default:
                ok = g_VM.world.tryGet && g_VM.world.tryGet(r.spec, r.id, r.index, &out, r.chain, r.chainIndex);
                if (!g_VM.world.tryGet) g_bVariableNoInstance = true;
                if (!ok && g_bVariableNoInstance && !g_ArrayIndexError.flag) {
                    VM_StoreValue(slot, VM_Undefined());
                    VM_Error(c, "Unable to find any instance for object index '%d' name '%s'", r.spec, TargetName(c, r.spec));
                    return slot;
                }
                break;
        }
    }
    return FinishRead(c, r, slot, out, ok);
}

// The end of a variable read: the value read lands in the slot, or the error the read calls for.
uint8_t* FinishRead(VMExecContext* c, const Reference& r, uint8_t* slot, RValue out, bool ok)
{
    // A chain access hands out a pointer to an element: its array is the chain's current array.
    if (r.chain && RValue_GetKind(&out) == KIND_PTR && g_pLastElementContainer) g_VM.arrayRef = g_pLastElementContainer;
    if (RValue_GetKind(&out) == KIND_UNSET) {
        VM_StoreValue(slot, VM_Undefined());
        VM_Error(c, "Variable %s.%s(%d, %d) not set before reading it.", TargetName(c, r.spec), VariableName(c, nullptr, r.id), r.index,
                 r.id);
        return slot;
    }
    VM_StoreValue(slot, out);
    if (!ok) {
        if (g_ArrayIndexError.flag)
            VM_Error(c, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_ArrayIndexError.index,
                     g_ArrayIndexError.length, r.spec, VariableName(c, nullptr, r.id), r.id, r.index);
        else if (g_bVariableNoInstance)
            VM_Error(c, "Unable to find any instance for object index '%d' name '%s'", r.spec, TargetName(c, r.spec));
        else
            VM_Error(c, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", SelfNumber(c, r.spec), VariableName(c, nullptr, r.id), r.id,
                     r.index);
    }
    return slot;
}

// ---- assignment ----

// The value a pop stores, read by its type from `at`; false for a type pop does not know.
bool PopValue(uint32_t type, bool valueForm, const uint8_t* at, RValue* value, int32_t* size)
{
    *value = VM_Undefined();
    *size = BC_ItemSize(type);
    switch (type) {
        case BC_TYPE_DOUBLE: *value = VM_Real(VM_Load<double>(at)); return true;
        case BC_TYPE_INT: *value = VM_Real(VM_Load<int32_t>(at)); return true;
        case BC_TYPE_LONG:
            if (valueForm) {
                value->i64 = VM_Load<int64_t>(at);
                value->kind = KIND_INT64;
            } else {
                *value = VM_Real(static_cast<double>(VM_Load<int64_t>(at)));
            }
            return true;
        case BC_TYPE_BOOL:
            value->real = VM_Load<int32_t>(at) != 0 ? 1.0 : 0.0;
            value->kind = KIND_BOOL;
            return true;
        case BC_TYPE_VAR: *value = VM_LoadValue(at); return true;
        case BC_TYPE_STRING:
            value->str = VM_Load<RefString*>(at);
            value->kind = KIND_STRING;
            return true;
        case BC_TYPE_DELETE:
        case BC_TYPE_UNSET:
            if (!valueForm) return false;
            *size = 0;
            *value = VM_Unset();
            return true;
        default: return false;
    }
}

uint8_t* PushBool(uint8_t* sp, bool b)
{
    sp -= 4;
    VM_Store<int32_t>(sp, b ? 1 : 0);
    return sp;
}

// Writes container[key] for -10; false when the write failed.
bool WriteContainer(VMExecContext* c, RValue* container, const RValue* key, RValue* value, bool remove, const Reference& r)
{
    switch (RValue_GetKind(container)) {
        case KIND_ARRAY: return Array_SetValue(container, value, c->self, RValue_ToInt32(key)) == 0;
        case KIND_OBJECT: {
            QZObjectBase* obj = container->obj;
            if (!obj) return false;
            ValueHolder name;
            if (JS_ToString(name.p(), key) != OBJ_DONE || RValue_GetKind(name.p()) != KIND_STRING) {
                Error_Report("could not convert array-style access key to a string");
                return false;
            }
            const char* text = RValue_GetCString(name.p());
            if (remove) {
                ValueHolder result;
                if (obj->deletePropertyHook) obj->deletePropertyHook(obj, result.p(), text, false);
                return true;
            }
            JS_PutValue(obj, value, text, false);
            return true;
        }
        default: {
            if (!g_VM.badReferencesIgnored) {
                ValueHolder keyText;
                JS_ToString(keyText.p(), key);
                Error_Report("Variable %s[%s](%d, %d) cannot be resolved.", TargetName(c, r.spec), RValue_GetCString(keyText.p()), r.id,
                             r.index);
            }
            return true;
        }
    }
}

// Writes through the value target of -9; false when the write failed.
bool WriteValueTarget(VMExecContext* c, const RValue* target, RValue* value, const Reference& r)
{
    switch (RValue_GetKind(target)) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF: return g_VM.world.setOnTarget && g_VM.world.setOnTarget(RValue_ToInt32(target), r.id, r.index, value);
        case KIND_OBJECT: return Variable_SetSlot(target->obj, r.id, r.index, value);
        default:
            if (!g_VM.badReferencesIgnored)
                Error_Report("Variable %s.%s(%d, %d) cannot be resolved.", TargetName(c, r.spec), VariableName(c, nullptr, r.id), r.id,
                             r.index);
            return true;
    }
}

// The error of an assignment that failed.
void ReportPopFailure(VMExecContext* c, const Reference& r)
{
    if (g_ArrayIndexError.flag) {
        VM_Error(c, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_ArrayIndexError.index,
                 g_ArrayIndexError.length, r.spec, VariableName(c, nullptr, r.id), r.id, r.index);
    } else if (const char* last = Error_GetLastText(); last && *last) {
        VM_Error(c, "Pop :: Execution Error - Variable set failed %s. %s", VariableName(c, nullptr, r.id), last);
    } else {
        VM_Error(c, "Pop :: Execution Error - Variable set failed %s - read only variable?", VariableName(c, nullptr, r.id));
    }
}

bool WriteLocal(VMExecContext* c, int32_t id, int32_t index, RValue* value)
{
    QZObjectBase* locals = c->locals;
    if (!locals || locals->slotCount == 0) return true;
    GCContextScope context(locals);
    return Array_SetValue(GetLocal(locals, id), value, locals, index) == 0;
}

bool WriteArgument(VMExecContext* c, const Reference& r, RValue* value)
{
    int32_t n = 0, index = 0;
    if (!ArgumentSlot(r, &n, &index)) return false;
    if (n < 0 || n >= c->argCount) return false;
    return Array_SetValue(&c->args[n], value, c->self, index) == 0;
}

}  // namespace

bool VM_CheckStackSpecifier(VMExecContext* c, int32_t spec, bool remove)
{
    const bool changesItems = spec == BC_SPEC_VALUE || spec == BC_SPEC_CONTAINER || (remove && (spec == -7 || spec == BC_SPEC_OUTER_ARG));
    if (!changesItems || !(VM_CurrentOp(c).flags & VM_OP_CHECK_SPECIFIER)) return true;
    VM_Error(c, "Instance specifier %d taken from the stack at offset %d of %s changes the items the instruction takes", spec, VM_LastPc(c),
             c->name ? c->name : "<unknown>");
    return false;
}

// ---------------------------------------------------------------------------------------------
// Pushes

uint8_t* VM_DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const uint32_t type = BC_Type1(word);
    const bool hasOperand = BC_HasOperand(word);
    switch (type) {
        case BC_TYPE_DOUBLE:
        case BC_TYPE_LONG:
            if (!hasOperand) return sp;
            sp -= 8;
            std::memcpy(sp, operand, 8);
            return sp;
        case BC_TYPE_FLOAT:
        case BC_TYPE_INT:
        case BC_TYPE_BOOL:
            if (!hasOperand) return sp;
            sp -= 4;
            std::memcpy(sp, operand, 4);
            return sp;
        case BC_TYPE_STRING:
        case BC_TYPE_DSTRING: {
            if (!hasOperand) return sp;
            const uint32_t index = VM_Load<uint32_t>(operand);
            const char* text = nullptr;
            if (type == BC_TYPE_STRING) {
                if (g_VM.strings && g_VM.strings->text && index < g_VM.strings->count()) text = g_VM.strings->text(index);
            } else if (c->fragmentStrings && index < static_cast<uint32_t>(c->fragmentStringCount)) {
                text = c->fragmentStrings[index];
            }
            sp -= 8;
            VM_Store<RefString*>(sp, text ? RefString_New(text) : nullptr);
            return sp;
        }
        case BC_TYPE_EXT:
            sp -= 4;
            VM_Store<int32_t>(sp, BC_Immediate(word));
            return sp;
        case BC_TYPE_VAR: return PushVariable(word, hasOperand ? VM_Load<uint32_t>(operand) : 0, hasOperand, sp, c);
        default: return sp;
    }
}

uint8_t* VM_DoPushImmediate(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext*)
{
    sp -= 4;
    VM_Store<int32_t>(sp, BC_Immediate(word));
    return sp;
}

uint8_t* VM_DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & BC_VARREF_ID_MASK);
    const RValue* cell = c->locals ? HintedCell(c->locals, id, VM_CurrentOp(c)) : nullptr;
    RValue v = VM_Undefined();
    if (cell && RValue_GetKind(cell) != KIND_UNSET) RValue_Copy(&v, cell);
    sp = VM_PushValue(sp, v);
    if (!cell || RValue_GetKind(cell) == KIND_UNSET)
        VM_Error(c, "local variable %s(%d) not set before reading it.", Code_Variable_GetName(c->locals, id), id);
    return sp;
}

namespace {

[[gnu::always_inline]] inline uint8_t* PushLocalCell(const RValue* cell, uint32_t word, uint8_t* sp, const uint8_t* operand,
                                                     VMExecContext* c)
{
    if (!cell || RValue_NeedsRelease(cell) || RValue_GetKind(cell) == KIND_UNSET) return VM_DoPushLocal(word, sp, operand, c);
    const RValue v = *cell;
    if (const VMOp* next = VM_FollowingOp(c); next && next->handler == VM_DoConvVarToInt && VM_IsRealValue(v)) {
        VM_StepOver(c, *next);
        sp -= 4;
        VM_Store<int32_t>(sp, Real_TruncInt32(v.real));
        // An element of self's array indexed by the local comes next, mostly.
        const VMOp& after = *c->nextOp;
        if (after.handler == VM_DoPushSelfFast || after.handler == VM_DoPopSelfFast) return VM_RunFollowing(c, after, sp);
        return sp;
    } else if (next && next->handler == VM_DoPushDouble) {
        return VM_RunFollowing(c, *next, VM_PushValue(sp, v));
    }
    return VM_PushValue(sp, v);
}

[[gnu::noinline]] uint8_t* PushLocalSearched(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & BC_VARREF_ID_MASK);
    return PushLocalCell(HintedCell(c->locals, id, VM_CurrentOp(c)), word, sp, operand, c);
}

}  // namespace

// pushloc of a local holding a value that counts no references: the copy straight from the cell;
// with conv.v.i after it and a real in the cell, the int32 that conversion gives. Anything else
// (no locals, no cell, unset, a counted value) takes the general instruction. A push.d after the
// local (a comparison or a step of a counter) runs at once.
uint8_t* VM_DoPushLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const QZObjectBase* locals = c->locals;
    if (!locals) return VM_DoPushLocal(word, sp, operand, c);
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & BC_VARREF_ID_MASK);
    const RValue* cell = VM_HintHit(locals, id, VM_CurrentOp(c));
    if (!cell) [[unlikely]]
        return PushLocalSearched(word, sp, operand, c);
    return PushLocalCell(cell, word, sp, operand, c);
}

// push.d; with a set or an operator after it that takes the constant as its right operand, both
// instructions at once when the value below is a real; with conv.d.v after it, the real value.
uint8_t* VM_DoPushDouble(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const double x = VM_Load<double>(operand);
    if (const VMOp* next = VM_FollowingOp(c); next && BC_Type1(next->word) == BC_TYPE_DOUBLE) {
        if (next->handler == VM_DoConvDoubleToVar) {
            VM_StepOver(c, *next);
            return VM_PushValue(sp, VM_Real(x));
        }
        if (next->handler == VM_DoSetReals) {
            if (uint8_t* done = VM_SetRealConstant(c, *next, x, sp)) return done;
        } else if (next->handler == VM_DoArithmeticReals) {
            if (uint8_t* done = VM_ArithmeticRealConstant(c, *next, x, sp)) {
                // A counter's step: the result stored in a local comes next, mostly.
                if (const VMOp& after = *c->nextOp; after.handler == VM_DoPopLocalFast) return VM_RunFollowing(c, after, done);
                return done;
            }
        }
    }
    sp -= 8;
    VM_Store<double>(sp, x);
    return sp;
}

uint8_t* VM_DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & BC_VARREF_ID_MASK);
    const RValue* cell = g_pGlobalObject ? HintedCell(g_pGlobalObject, id, VM_CurrentOp(c)) : nullptr;
    RValue v = VM_Undefined();
    if (cell && RValue_GetKind(cell) != KIND_UNSET) RValue_Copy(&v, cell);
    sp = VM_PushValue(sp, v);
    if (!cell || RValue_GetKind(cell) == KIND_UNSET)
        VM_Error(c, "global variable name '%s' index (%d) not set before reading it.", Code_Variable_GetName(g_pGlobalObject, id), id);
    return sp;
}

uint8_t* VM_DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & BC_VARREF_ID_MASK);
    const int32_t count = Variable_BuiltIn_Count();
    RValue v = VM_Unset();
    if (id < count) Variable_BuiltIn_Get(nullptr, id, ARRAY_INDEX_WHOLE, &v);
    if (RValue_GetKind(&v) == KIND_UNSET) v = VM_Undefined();
    sp = VM_PushValue(sp, v);
    if (id >= count) VM_Error(c, "DoPushBuiltin :: variable index is out of range %d max is %d", id, count);
    return sp;
}

// ---------------------------------------------------------------------------------------------
// Assignments

uint8_t* VM_DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const uint32_t form = BC_Type1(word);
    const uint32_t valueType = BC_Type2(word);
    if (form == BC_TYPE_EXT) {
        // Swap form: the top item of the second type changes places with k bytes above it.
        const int32_t d = BC_ItemSize(valueType);
        const int32_t k = static_cast<int8_t>(word & 0xFF) * 4;
        const int32_t m = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
        uint8_t saved[16];
        std::memcpy(saved, sp, static_cast<size_t>(d));
        std::memmove(sp + k - d, sp + k, static_cast<size_t>(k > 0 ? k : 0));
        std::memcpy(sp + k, saved, static_cast<size_t>(d));
        return sp + m;
    }
    if (form != BC_TYPE_INT && form != BC_TYPE_VAR) {
        VM_Error(c, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    const bool valueForm = form == BC_TYPE_VAR;
    const bool hasOperand = BC_HasOperand(word);
    const uint32_t ref = hasOperand ? VM_Load<uint32_t>(operand) : 0;

    RValue value;
    int32_t valueSize = 0;
    uint8_t* valueAt = sp;
    uint8_t* p = sp;
    if (!valueForm) {
        if (!PopValue(valueType, false, sp, &value, &valueSize)) {
            VM_Error(c, "Pop :: Execution Engine");
            return sp;
        }
        p += valueSize;
    }
    Reference r;
    p = DecodeReference(word, ref, hasOperand, p, &r);
    if (hasOperand && !(ref & BC_VARREF_SPEC_IMM) && !VM_CheckStackSpecifier(c, r.spec, valueForm && valueType == BC_TYPE_DELETE)) return p;
    RValue target = VM_Unset();
    RValue key = VM_Unset();
    const int32_t extra = r.spec == BC_SPEC_VALUE ? 16 : r.spec == BC_SPEC_CONTAINER ? 32 : 0;
    if (!VM_CheckAvailable(c, sp, (p - sp) + extra + (valueForm ? BC_ItemSize(valueType) : 0))) return sp;
    if (extra) {
        target = VM_LoadValue(p);
        if (extra == 32) key = VM_LoadValue(p + 16);
        p += extra;
    }
    if (valueForm) {
        valueAt = p;
        if (!PopValue(valueType, true, p, &value, &valueSize)) {
            VM_Error(c, "Pop :: Execution Engine");
            return sp;
        }
        p += valueSize;
    }
    const bool remove = valueForm && valueType == BC_TYPE_DELETE;
    if (hasOperand && (ref & BC_VARREF_CHAIN)) value.flags &= ~2u;
    // The consumed operands are released whatever the write does.
    struct Consumed {
        RValue* target;
        RValue* key;
        RValue* value;
        ~Consumed()
        {
            RValue_Destroy(target);
            RValue_Destroy(key);
            RValue_Destroy(value);
        }
    } consumed{&target, &key, &value};

    if (remove && extra && RValue_GetKind(&target) == KIND_UNSET) {
        JS_ThrowReferenceError("Cannot find variable to delete");
        return p;
    }
    Array_ClearIndexError();
    g_bVariableNoInstance = false;
    bool ok = true;
    uint8_t* result = p;
    switch (r.spec) {
        case -1:
        case -2: ok = Variable_SetSlot(r.spec == -1 ? c->self : c->other, r.id, r.index, &value); break;
        case -5: Variable_Global_SetValue(r.id, r.index, &value); break;
        case BC_SPEC_LOCAL_OR_SELF:
            if (Variable_Global_IsSet(r.id)) Variable_Global_SetValue(r.id, r.index, &value);
            else ok = Variable_SetSlot(c->self, r.id, r.index, &value);
            break;
        case -6:
            if (Variable_Global_IsSet(r.id)) Variable_Global_SetValue(r.id, r.index, &value);
            else if (r.id < ArgumentRelativeId() || r.id >= 10000) ok = Variable_SetSlot(c->self, r.id, r.index, &value);
            else ok = Variable_BuiltIn_Set(VM_Inst(c->self), r.id, r.index, &value);
            break;
        case -7:
            if (!c->locals || c->locals->slotCount == 0) {
                if (remove) result = PushBool(p, false);
                break;
            }
            if (remove) {
                const RValue* cell = FindLocal(c->locals, r.id);
                result = PushBool(p, cell && RValue_GetKind(cell) == KIND_UNDEFINED);
                break;
            }
            ok = WriteLocal(c, r.id, r.index, &value);
            break;
        case BC_SPEC_OUTER_ARG:
            if (remove) {
                result = PushBool(p, false);
            } else if (RValue* cell = OuterArgument(c, r.id)) {
                RValue_Overwrite(cell, &value);
            } else {
                ok = false;
            }
            break;
        case BC_SPEC_ARGUMENT: ok = WriteArgument(c, r, &value); break;
        case BC_SPEC_STATIC: {
            QZObjectBase* statics = StaticStruct(c);
            if (!statics) break;
            if (RValue* cell = statics->FindOwnVarRef(r.id)) {
                GCContextScope context(statics);
                ok = Array_SetValue(cell, &value, statics, r.index) == 0;
            } else {
                ok = Variable_SetSlot(statics, r.id, r.index, &value);
            }
            break;
        }
        case BC_SPEC_CONTAINER: ok = WriteContainer(c, &target, &key, &value, remove, r); break;
        case BC_SPEC_VALUE: ok = WriteValueTarget(c, &target, &value, r); break;
        default:
            if (r.spec >= 0) {
                ok = g_VM.world.setOnTarget && g_VM.world.setOnTarget(r.spec, r.id, r.index, &value);
                break;
            }
            VM_Error(c, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.spec, VariableName(c, nullptr, r.id));
            return result;
    }
    if (valueSize == 16) VM_StoreValue(valueAt, VM_Undefined());
    if (!ok) ReportPopFailure(c, r);
    return result;
}

namespace {

// The plain store's end: with pushloc of the same local after it, the value stays where it is (the
// pushloc's item), unless it is unset, which that instruction reports; a push.d after that runs at
// once, as it would after the pushloc. A loop's branch back after its counter's store runs at once.
[[gnu::always_inline]] inline uint8_t* StoredLocal(VMExecContext* c, uint8_t* p, bool itemsBelow, const RValue& value, int32_t id)
{
    const VMOp* next = VM_FollowingOp(c);
    if (next && next->handler == VM_DoPushLocalFast && !itemsBelow && RValue_GetKind(&value) != KIND_UNSET &&
        static_cast<int32_t>(VM_Load<uint32_t>(next->operand) & BC_VARREF_ID_MASK) == id) {
        VM_StepOver(c, *next);
        if (const VMOp& after = *c->nextOp; after.handler == VM_DoPushDouble) return VM_RunFollowing(c, after, p);
        return p;
    }
    if (next && next->handler == VM_DoBranch) return VM_RunFollowing(c, *next, p + 16);
    // The local's test after its store (a group that takes the local from its cell) runs at once.
    if (next && next->handler == VM_DoLocalCompareBranch) return VM_RunFollowing(c, *next, p + 16);
    return p + 16;
}

// pop.v.v into a local in every form.
[[gnu::noinline]] uint8_t* PopLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const uint32_t ref = VM_Load<uint32_t>(operand);
    Reference r;
    uint8_t* p = DecodeReference(word, ref, true, sp, &r);
    if (!VM_CheckAvailable(c, sp, (p - sp) + 16)) return sp;
    RValue value = VM_LoadValue(p);
    if (QZObjectBase* locals = c->locals) {
        // A number into a local that holds no reference is a plain store.
        if (locals->slotCount > 0 && r.index == ARRAY_INDEX_WHOLE && !RValue_NeedsRelease(&value))
            if (RValue* cell = HintedCell(locals, r.id, VM_CurrentOp(c)); cell && !RValue_NeedsRelease(cell)) {
                *cell = value;
                return StoredLocal(c, p, p != sp, value, r.id);
            }
        GCContextScope context(locals);
        if (locals->slotCount > 0) Array_SetValue(GetLocal(locals, r.id), &value, locals, r.index);
    }
    RValue_Destroy(&value);
    return p + 16;
}

}  // namespace

// The plain store (a whole local named by the immediate, found through the site's hint, neither
// value nor cell holding a reference) in place; every other case takes PopLocal.
uint8_t* VM_DoPopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    constexpr uint32_t kForm = BC_VARREF_NO_INDEX | BC_VARREF_CHAIN | BC_VARREF_SPEC_IMM;
    const uint32_t ref = VM_Load<uint32_t>(operand);
    QZObjectBase* locals = c->locals;
    if ((ref & kForm) != (BC_VARREF_NO_INDEX | BC_VARREF_SPEC_IMM) || !locals || locals->slotCount <= 0 || VM_Available(c, sp) < 16)
        [[unlikely]]
        return PopLocal(word, sp, operand, c);
    const RValue value = VM_LoadValue(sp);
    const int32_t id = static_cast<int32_t>(ref & BC_VARREF_ID_MASK);
    RValue* cell = VM_HintHit(locals, id, VM_CurrentOp(c));
    if (!cell || RValue_NeedsRelease(&value) || RValue_NeedsRelease(cell)) [[unlikely]]
        return PopLocal(word, sp, operand, c);
    *cell = value;
    return StoredLocal(c, sp, false, value, id);
}

// ---------------------------------------------------------------------------------------------
// Self's variables: short paths
//
// push.v and pop.v.v of a variable of self named by the immediate (no array chain) take these
// handlers. They serve the common cases in place:
//   - a built-in variable of an instance (x, y, image_index ...), whole: its getter or setter is
//     called at once, as the general instruction would call it, without decoding the reference;
//   - an own cell, found through the site's hint, holding a number or string, or an array whose
//     element in range holds one (a store: a value that counts no references into a cell that
//     holds none).
// Whatever else (no own cell, a property, an indexed built-in, a store of a counted value, an index
// out of range, a shared array that a write would copy) goes to the general instruction before
// anything has changed, so both paths give the same result.

namespace {

constexpr uint32_t kSelfFastRefMask = BC_VARREF_SPEC_IMM | BC_VARREF_SPEC_REL | BC_VARREF_CHAIN;

// The cell an element read or write of self's array variable reaches, or null.
RValue* SelfElement(RValue* cell, int32_t index)
{
    if (RValue_GetKind(cell) != KIND_ARRAY || !cell->arr) return nullptr;
    RefDynamicArrayOfRValue* a = cell->arr;
    if (index < 0 || index >= a->length) return nullptr;
    return &a->items[index];
}

// A copy of `from`, a plain value read from self: a whole variable, or an element of the array
// held in `array` (null for a whole variable), which the read makes the current self's if it has
// no owner yet. Clears the read's error state as the general path does.
inline RValue ReadOwn(RValue* array, const RValue* from)
{
    if (array) {
        Array_SetOwnerIfNone(array->arr, g_pCurrentSelf);
        g_pLastElementContainer = nullptr;
    }
    Array_ClearIndexError();
    g_bVariableNoInstance = false;
    RValue out;
    RValue_Copy(&out, from);
    return out;
}

// The reference of self's whole variable, as the general instruction decodes it.
Reference SelfReference(int32_t id)
{
    Reference r;
    r.id = id;
    r.spec = -1;
    return r;
}

}  // namespace

uint8_t* VM_DoPushSelfFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const uint32_t ref = VM_Load<uint32_t>(operand);
    QZObjectBase* self = c->self;
    if ((ref & kSelfFastRefMask) != BC_VARREF_SPEC_IMM || !self) return VM_DoPush(word, sp, operand, c);
    const int32_t id = static_cast<int32_t>(ref & BC_VARREF_ID_MASK);
    const bool indexed = BC_VarRefHasIndex(ref);
    if (Variable_BuiltinGetter(self, id)) {
        if (indexed) return VM_DoPush(word, sp, operand, c);
        Array_ClearIndexError();
        g_bVariableNoInstance = false;
        RValue out = VM_Unset();
        if (const BuiltinVariable* rows = g_VariableAccess.rows; rows && rows[id].plainRead) {
            // A getter that touches no collector state: the read without its context.
            const bool ok = rows[id].getter(VM_Inst(self), ARRAY_INDEX_WHOLE, &out);
            if (ok && RValue_GetKind(&out) != KIND_UNSET) [[likely]] {
                VM_StoreValue(sp - 16, out);
                return sp - 16;
            }
            return FinishRead(c, SelfReference(id), sp - 16, out, ok);
        }
        GCContextScope context(nullptr);
        const bool ok = Variable_InstanceBuiltinGet(VM_Inst(self), id, ARRAY_INDEX_WHOLE, &out);
        return FinishRead(c, SelfReference(id), sp - 16, out, ok);
    }
    RValue* cell = OwnCellHinted(self, id, VM_CurrentOp(c));
    if (!cell) return VM_DoPush(word, sp, operand, c);
    const RValue* from = cell;
    uint8_t* slot = sp - 16;
    if (indexed) {
        from = SelfElement(cell, VM_Load<int32_t>(sp));
        if (!from) return VM_DoPush(word, sp, operand, c);
        slot = sp + 4 - 16;
    }
    // A copied array or object is entered with the collector from the read's context: the general path.
    const uint32_t kind = RValue_GetKind(from);
    if (kind == KIND_ARRAY || kind == KIND_OBJECT || kind == KIND_UNSET) return VM_DoPush(word, sp, operand, c);
    VM_StoreValue(slot, ReadOwn(indexed ? cell : nullptr, from));
    return slot;
}

uint8_t* VM_DoPopSelfFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const uint32_t ref = VM_Load<uint32_t>(operand);
    QZObjectBase* self = c->self;
    if ((ref & kSelfFastRefMask) != BC_VARREF_SPEC_IMM || !self) return VM_DoPop(word, sp, operand, c);
    const int32_t id = static_cast<int32_t>(ref & BC_VARREF_ID_MASK);
    const bool indexed = BC_VarRefHasIndex(ref);
    uint8_t* valueAt = sp + (indexed ? 4 : 0);
    if (!VM_CheckAvailable(c, sp, (valueAt - sp) + 16)) return sp;
    RValue value = VM_LoadValue(valueAt);
    if (Variable_BuiltinSetter(self, id)) {
        if (indexed) return VM_DoPop(word, sp, operand, c);
        // The value is consumed whatever the write does.
        VM_StoreValue(valueAt, VM_Undefined());
        Array_ClearIndexError();
        g_bVariableNoInstance = false;
        bool ok = true;
        try {
            if (Variable_WriteAllowed(self, id, &value)) ok = Variable_InstanceBuiltinSet(VM_Inst(self), id, ARRAY_INDEX_WHOLE, &value);
        } catch (...) {
            RValue_Destroy(&value);
            throw;
        }
        RValue_Destroy(&value);
        if (!ok) ReportPopFailure(c, SelfReference(id));
        return valueAt + 16;
    }
    RValue* cell = OwnCellHinted(self, id, VM_CurrentOp(c));
    if (!cell || RValue_NeedsRelease(&value)) return VM_DoPop(word, sp, operand, c);
    RValue* target = cell;
    RefDynamicArrayOfRValue* a = nullptr;
    if (indexed) {
        target = SelfElement(cell, VM_Load<int32_t>(sp));
        a = cell->arr;
        // A write that copies a shared array, or into an immutable one, takes the general path.
        if (!target || (a->arrayFlags & ARRAY_FLAG_IMMUTABLE) ||
            (g_bArrayCopyOnWrite && g_pCurrentSelf != a->arrayOwner && a->refCount != 1))
            return VM_DoPop(word, sp, operand, c);
    } else if (RValue_GetKind(cell) == KIND_ARRAY) {
        return VM_DoPop(word, sp, operand, c);
    }
    if (RValue_NeedsRelease(target)) return VM_DoPop(word, sp, operand, c);
    Array_ClearIndexError();
    g_bVariableNoInstance = false;
    if (Variable_WriteAllowed(self, id, &value)) {
        if (a) Array_SetOwnerIfNone(a, g_pCurrentSelf);
        *target = value;
    }
    VM_StoreValue(valueAt, VM_Undefined());
    return valueAt + 16;
}

// ---------------------------------------------------------------------------------------------
// Decoded groups (see vm_internal.h): each does its instructions' work in one step when the
// common case of each holds, with the same checks as their short paths; anything else runs the
// first instruction's handler, before anything has changed.

namespace {

// A local's cell holding a real (or a bool), found through the pushloc entry's hint.
[[gnu::always_inline]] inline const RValue* RealLocal(const QZObjectBase* locals, const VMOp& pushloc)
{
    const RValue* cell = VM_HintHit(locals, VM_ReferenceId(pushloc.operand), pushloc);
    return cell && VM_IsRealValue(*cell) ? cell : nullptr;
}

// The instance array index conv.v.i gives for a real.
inline int32_t IndexOf(const RValue* local) { return Real_TruncInt32(local->real); }

// Ends a group: its last entry becomes the one that ran, the one after it the next.
inline void GroupDone(VMExecContext* c, const VMOp& last) { VM_StepOver(c, last); }

}  // namespace

uint8_t* VM_DoLocalElementPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const VMOp* group = c->running;
    const QZObjectBase* locals = c->locals;
    QZObjectBase* self = c->self;
    if (c->debugging || !locals || !self) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    const RValue* local = RealLocal(locals, group[0]);
    const VMOp& push = group[2];
    const int32_t id = VM_ReferenceId(push.operand);
    if (!local || Variable_BuiltinGetter(self, id)) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    RValue* cell = OwnCellHinted(self, id, push);
    const RValue* from = cell ? SelfElement(cell, IndexOf(local)) : nullptr;
    if (!from) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    const uint32_t kind = RValue_GetKind(from);
    if (kind == KIND_ARRAY || kind == KIND_OBJECT || kind == KIND_UNSET) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    const RValue out = ReadOwn(cell, from);
    GroupDone(c, push);
    return VM_PushValue(sp, out);
}

uint8_t* VM_DoLocalElementPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const VMOp* group = c->running;
    const QZObjectBase* locals = c->locals;
    QZObjectBase* self = c->self;
    if (c->debugging || !locals || !self || VM_Available(c, sp) < 16) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    const RValue* local = RealLocal(locals, group[0]);
    const VMOp& pop = group[2];
    const int32_t id = VM_ReferenceId(pop.operand);
    const RValue value = VM_LoadValue(sp);
    if (!local || Variable_BuiltinSetter(self, id) || RValue_NeedsRelease(&value)) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    RValue* cell = OwnCellHinted(self, id, pop);
    RValue* target = cell ? SelfElement(cell, IndexOf(local)) : nullptr;
    if (!target) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    RefDynamicArrayOfRValue* a = cell->arr;
    // A write that copies a shared array, or into an immutable one, takes the general path.
    if ((a->arrayFlags & ARRAY_FLAG_IMMUTABLE) || (g_bArrayCopyOnWrite && g_pCurrentSelf != a->arrayOwner && a->refCount != 1) ||
        RValue_NeedsRelease(target)) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    GroupDone(c, pop);
    Array_ClearIndexError();
    g_bVariableNoInstance = false;
    if (Variable_WriteAllowed(self, id, &value)) {
        Array_SetOwnerIfNone(a, g_pCurrentSelf);
        *target = value;
    }
    VM_StoreValue(sp, VM_Undefined());
    return sp + 16;
}

uint8_t* VM_DoLocalStep(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const VMOp* group = c->running;
    QZObjectBase* locals = c->locals;
    if (c->debugging || !locals || locals->slotCount <= 0) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    const RValue* local = RealLocal(locals, group[0]);
    const VMOp& store = group[3];
    const int32_t id = VM_ReferenceId(store.operand);
    RValue* cell = VM_HintHit(locals, id, store);
    if (!local || !cell || RValue_NeedsRelease(cell)) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    const RValue value = VM_Real(VM_RealArithmetic(group[2].word, local->real, VM_Load<double>(group[1].operand)));
    *cell = value;
    GroupDone(c, store);
    sp -= 16;
    VM_StoreValue(sp, value);  // where the store found it: a pushloc of the same local after it takes it
    return StoredLocal(c, sp, false, value, id);
}

uint8_t* VM_DoLocalToSelf(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const VMOp* group = c->running;
    const QZObjectBase* locals = c->locals;
    if (c->debugging || !locals) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    const RValue* local = VM_HintHit(locals, VM_ReferenceId(operand), group[0]);
    if (!local || RValue_NeedsRelease(local) || RValue_GetKind(local) == KIND_UNSET) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    // The store runs as its own handler would, on the pushed copy.
    const VMOp& pop = group[1];
    GroupDone(c, pop);
    return VM_DoPopSelfFast(pop.word, VM_PushValue(sp, *local), pop.operand, c);
}

namespace {

// A whole variable of self as the self short path reads it, when that gives a real (or a bool): a
// built-in through its plain getter, or an own cell found through the site's hint. False with
// nothing changed otherwise (but the site's hint).
[[gnu::always_inline]] inline bool SelfReal(QZObjectBase* self, const VMOp& push, double* x)
{
    const int32_t id = VM_ReferenceId(push.operand);
    if (Variable_BuiltinGetter(self, id)) {
        const BuiltinVariable* rows = g_VariableAccess.rows;
        if (!rows || !rows[id].plainRead) return false;
        RValue out = VM_Unset();
        const bool ok = rows[id].getter(VM_Inst(self), ARRAY_INDEX_WHOLE, &out);
        if (!ok || !VM_IsRealValue(out)) [[unlikely]] {
            RValue_Destroy(&out);
            return false;
        }
        *x = out.real;
        return true;
    }
    const RValue* cell = OwnCellHinted(self, id, push);
    if (!cell || !VM_IsRealValue(*cell)) return false;
    *x = cell->real;
    return true;
}

}  // namespace

uint8_t* VM_DoSelfPairArithmetic(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const VMOp* group = c->running;
    QZObjectBase* self = c->self;
    double left = 0.0, right = 0.0;
    if (c->debugging || !self || !SelfReal(self, group[0], &left) || !SelfReal(self, group[1], &right)) [[unlikely]]
        return VM_DoPushSelfFast(word, sp, operand, c);
    Array_ClearIndexError();
    g_bVariableNoInstance = false;
    const VMOp& op = group[2];
    GroupDone(c, op);
    sp = VM_PushValue(sp, VM_Real(VM_RealArithmetic(op.word, left, right)));
    // The result stored in a local comes next, mostly.
    if (const VMOp& next = *c->nextOp; next.handler == VM_DoPopLocalFast) return VM_RunFollowing(c, next, sp);
    return sp;
}

// ---------------------------------------------------------------------------------------------
// dup and popz

uint8_t* VM_DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    const uint32_t type = BC_Type1(word);
    if (BC_TypeByte(word) > 6) return sp;
    const int32_t imm = static_cast<int32_t>(word & 0xFFFF);
    if (imm & 0x8000) {
        const int32_t n = imm & 0x7FF;
        const int32_t m = (imm >> 11) & 15;
        const int32_t item = type == BC_TYPE_INT ? 4 : type == BC_TYPE_VAR ? 16 : 0;
        if (item == 0) {
            Error_Report("Argument type %d currently unhandled by DoDup swap mode", static_cast<int>(type));
            return sp;
        }
        // The top n items and the m items below them change places.
        const size_t top = static_cast<size_t>(n * item);
        const size_t below = static_cast<size_t>(m * item);
        uint8_t* saved = static_cast<uint8_t*>(MemoryManager_Alloc(top + 1, "Files\\Code\\VM_Exec", __LINE__, false));
        std::memcpy(saved, sp, top);
        std::memmove(sp, sp + top, below);
        std::memcpy(sp + below, saved, top);
        MemoryManager_Free(saved);
        return sp;
    }
    const int32_t n = (imm & 0x7FFF) + 1;
    const int32_t size = BC_ItemSize(type);
    const int64_t bytes = int64_t{n} * size;
    bool ok = true;
    sp = VM_EnsureRoom(sp, c, bytes, &ok);
    if (!ok) return sp;
    uint8_t* from = sp;
    sp -= bytes;
    std::memcpy(sp, from, static_cast<size_t>(bytes));
    if (type == BC_TYPE_VAR) {
        for (int32_t i = 0; i < n; ++i) {
            RValue v = VM_LoadValue(from + 16 * i);
            RValue copy;
            RValue_Copy(&copy, &v);
            VM_StoreValue(sp + 16 * i, copy);
        }
    } else if (type == BC_TYPE_STRING) {
        for (int32_t i = 0; i < n; ++i) {
            const auto* s = VM_Load<RefString*>(from + 8 * i);
            VM_Store<RefString*>(sp + 8 * i, s ? RefString_New(RefString_Text(s)) : nullptr);
        }
    }
    return sp;
}

uint8_t* VM_DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    if (BC_Opcode(word) != BC_EXTENDED) {
        switch (BC_Type1(word)) {
            case BC_TYPE_DOUBLE:
            case BC_TYPE_LONG: return sp + 8;
            case BC_TYPE_FLOAT:
            case BC_TYPE_INT:
            case BC_TYPE_BOOL: return sp + 4;
            case BC_TYPE_VAR: {
                RValue v = VM_LoadValue(sp);
                if (RValue_GetKind(&v) == KIND_UNSET) {
                    JS_ThrowReferenceError("DoPopNull : Could not find variable");
                    return sp + 16;
                }
                RValue_Destroy(&v);
                return sp + 16;
            }
            case BC_TYPE_STRING: RefString_Release(VM_Load<RefString*>(sp)); return sp + 8;
            default: return sp;
        }
    }

    // The extended operation.
    const int32_t sub = BC_Immediate(word);
    switch (sub) {
        case BC_EXT_BREAK: return VM_BreakStop(word, sp, c);
        case BC_EXT_CHKINDEX: {
            const int32_t index = VM_Load<int32_t>(sp);
            if (index < 0) VM_Error(c, "Array index must be positive");
            else if (index > 31999) VM_Error(c, "Array index must be < %d", 32000);
            return sp;
        }
        case BC_EXT_PUSHAF: {
            const int32_t index = VM_Load<int32_t>(sp);
            sp += 4;
            RValue holder = VM_LoadValue(sp);
            RValue* source = &holder;
            if (RValue_GetKind(&holder) == KIND_PTR) {
                source = ChainElement(&holder);
                if (!source) {
                    VM_StoreValue(sp, VM_Undefined());
                    return sp;
                }
            }
            RValue out = VM_Unset();
            Array_ClearIndexError();
            const bool ok = Array_IndexAccess(&out, source, c->self, index, false, false);
            if (source == &holder) RValue_Destroy(&holder);
            if (RValue_GetKind(&out) == KIND_UNSET) out = VM_Undefined();
            VM_StoreValue(sp, out);
            if (!ok && g_ArrayIndexError.flag) Error_Report("Variable Index [%d] out of range [%d]", index, g_ArrayIndexError.length);
            return sp;
        }
        case BC_EXT_POPAF: {
            const int32_t index = VM_Load<int32_t>(sp);
            RValue pointer = VM_LoadValue(sp + 4);
            RValue value = VM_LoadValue(sp + 20);
            sp += 36;
            RefDynamicArrayOfRValue* a = g_VM.arrayRef;
            RValue* cell = ChainElement(&pointer);
            if (!cell) {
                RValue_Destroy(&pointer);
                RValue_Destroy(&value);
                return sp;
            }
            Array_ClearIndexError();
            {
                GCContextScope context(a);
                Array_SetValue(cell, &value, c->self, index);
            }
            g_VM.arrayRef = nullptr;
            RValue_Destroy(&value);
            if (g_ArrayIndexError.flag) Error_Report("Variable Index [%d] out of range [%d]", index, g_ArrayIndexError.length);
            return sp;
        }
        case BC_EXT_PUSHAC: {
            const int32_t index = VM_Load<int32_t>(sp);
            sp += 4;
            RValue holder = VM_LoadValue(sp);
            RValue* cell = &holder;
            if (RValue_GetKind(&holder) == KIND_PTR && !(cell = ChainElement(&holder))) return sp;
            if (RValue_GetKind(cell) != KIND_ARRAY || !cell->arr) {
                Error_Report("variable is not an array");
                return sp;
            }
            RefDynamicArrayOfRValue* a = cell->arr;
            Array_SetOwnerIfNone(a, g_pCurrentSelf);
            if (index < 0) {
                Error_Report("Variable Index [%d] out of range [%d]", index, a->length);
                return sp;
            }
            if (index >= a->length) a->Resize(index + 1);
            RValue* element = &a->items[index];
            if (RValue_GetKind(element) != KIND_ARRAY) {
                RValue_Destroy(element);
                element->kind = KIND_UNDEFINED;
                RValue_SetNewArray(element, nullptr);
                GC_WriteBarrier(a, element->arr);
            }
            if (cell == &holder) RValue_Destroy(&holder);
            RValue pointer;
            pointer.ptr = element;
            pointer.flags = 0;
            pointer.kind = KIND_PTR;
            VM_StoreValue(sp, pointer);
            g_VM.arrayRef = a;
            return sp;
        }
        case BC_EXT_SETOWNER: g_pCurrentSelf = reinterpret_cast<QZObjectBase*>(static_cast<intptr_t>(VM_Load<int32_t>(sp))); return sp + 4;
        case BC_EXT_ISSTATICOK: {
            QZObjectBase* statics = StaticStruct(c);
            const RValue* marker = statics ? statics->FindOwnVarRef(kStaticsMarker) : nullptr;
            sp -= 4;
            VM_Store<int32_t>(sp, marker && RValue_GetKind(marker) != KIND_UNSET ? 1 : 0);
            return sp;
        }
        case BC_EXT_SETSTATIC:
            if (QZObjectBase* statics = StaticStruct(c)) RValue_AssignReal(statics->GetOwnVarRef(kStaticsMarker), 1.0);
            return sp;
        case BC_EXT_SAVEAREF: g_VM.savedArrayRef = g_VM.arrayRef; return sp;
        case BC_EXT_RESTOREAREF:
            g_VM.arrayRef = g_VM.savedArrayRef;
            g_VM.savedArrayRef = nullptr;
            return sp;
        case BC_EXT_ISNULLISH: {
            const RValue v = VM_LoadValue(sp);
            const bool nullish = RValue_GetKind(&v) == KIND_UNDEFINED || (RValue_GetKind(&v) == KIND_PTR && !v.ptr);
            sp -= 4;
            VM_Store<int32_t>(sp, nullish ? 1 : 0);
            return sp;
        }
        default: VM_Error(c, "Unhandled break instruction %08x", static_cast<uint32_t>(sub)); return sp;
    }
}
