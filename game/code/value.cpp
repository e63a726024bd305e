// Values, string constants and text switch tables of the compiled game code.
#include "game/code/value.h"

#include <cmath>
#include <new>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/value_compare.h"
#include "core/value_convert.h"
#include "core/value_ops.h"

namespace game {

// Holds the out-of-line parts of the script value, its string constants and the text switch.
// Copies go through the runtime's copy and assign calls, while moves hand over the bits and clear
// the source. A Text owns a string record over a literal; values and switch entries copy from it,
// and Select later compares a value against those entries.
Value::Value(const Text& t)
{
    Clear();
    RValue_Copy(&v_, &t.raw());
}

Value& Value::operator=(const Value& o)
{
    RValue_Assign(&v_, &o.v_);
    return *this;
}

Value& Value::operator=(Value&& o) noexcept
{
    // Moving a value onto itself would otherwise destroy the content about to be copied.
    if (this != &o) {
        RValue_Destroy(&v_);
        v_ = o.v_;
        // The bitwise copy took no new reference, so o must give up its claim or its destructor
        // would release the same one again.
        o.Clear();
    }
    return *this;
}

Value Value::Object(QZObjectBase* obj)
{
    Value v;
    // The comma puts both assignments under the if, so a null obj leaves v undefined.
    if (obj) v.v_.obj = obj, v.v_.kind = KIND_OBJECT;
    return v;
}

Value Value::Array(std::initializer_list<Value> items)
{
    Value v;
    RValue_SetNewArray(&v.v_, g_pCurrentSelf);
    int32_t i = 0;
    for (const Value& item : items) Array_SetValue(&v.v_, &item.v_, g_pCurrentSelf, i++);
    return v;
}

bool Value::isNumber() const
{
    switch (kind()) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
            return true;
        default:
            return false;
    }
}

const char* Value::text() const { return isString() ? RValue_GetCString(&v_) : ""; }

Value Value::operator[](const Value& index) const
{
    // A null slot becomes undefined; otherwise the result is a copy, so assigning to it does not
    // change the array.
    RValue* slot = Array_GetReadSlot(const_cast<RValue*>(&v_), index.i());
    return slot ? Value(*slot) : Value();
}

int32_t Value::length() const { return isArray() && v_.arr ? Array_Length(v_.arr) : 0; }

Value& Value::operator/=(const Value& o)
{
    if (BothReal(o)) v_.real /= o.v_.real;
    else RValue_DivAssign(&v_, &o.v_);
    return *this;
}

Value operator/(const Value& a, const Value& b)
{
    Value r(a);
    r /= b;
    return r;
}

Value operator%(const Value& a, const Value& b)
{
    // r starts as a copy because the remainder is written in place: 7.5 % 2 leaves 1.5, and -7 % 3
    // gives -1, since fmod keeps the dividend's sign.
    Value r(a);
    // Two reals by a divisor the runtime takes without a report: its fmod, here.
    if (a.BothReal(b) && b.raw().real != 0.0 && !std::isnan(b.raw().real)) r.p()->real = std::fmod(a.raw().real, b.raw().real);
    else RValue_ModAssign(r.p(), b.p());
    return r;
}

Value operator-(const Value& a)
{
    Value r;
    RValue_RealSub(r.p(), 0.0, a.p());
    return r;
}


// ---------------------------------------------------------------------------------------------
// String constants

Text::Text(const char* literal) : literal_(literal)
{
    v_.i64 = 0;
    v_.flags = 0;
    RValue_SetConstString(&v_, literal);
}

// The constant's own reference goes; a copy still held elsewhere keeps the record. The text is a
// literal and is never freed.
Text::~Text()
{
    // Only a string kind is released; the kind is then set to undefined so that the member no
    // longer names the record.
    if (RValue_GetKind(&v_) == KIND_STRING) RValue_Free(&v_);
    v_.kind = KIND_UNDEFINED;
}

TextSwitch::TextSwitch(std::initializer_list<Case> cases) : count_(static_cast<int>(cases.size()))
{
    entries_ = static_cast<Entry*>(MEM_ALLOC(sizeof(Entry) * cases.size()));
    Entry* e = entries_;
    for (const Case& c : cases) {
        // The block is raw memory, so each entry is constructed in place and marked undefined
        // before the copy writes into it.
        new (e) Entry{};
        e->text.kind = KIND_UNDEFINED;
        RValue_Copy(&e->text, &c.text.raw());
        e->branch = c.branch;
        ++e;
    }
}

TextSwitch::~TextSwitch()
{
    // Freeing the block runs no destructors, so each text's reference is released first.
    for (int i = 0; i < count_; ++i) RValue_Destroy(&entries_[i].text);
    MemoryManager_Free(entries_);
}

// SameTextAsConstant reads string records, so other kinds go through RValue_Equals. If a text is
// listed twice, the earlier entry's branch is returned.
int TextSwitch::Select(const Value& v) const
{
    const bool text = v.isString();
    for (int i = 0; i < count_; ++i)
        if (text ? SameTextAsConstant(v.p(), &entries_[i].text) : RValue_Equals(v.p(), &entries_[i].text)) return entries_[i].branch;
    return -1;
}

}  // namespace game
