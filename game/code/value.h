#pragma once
// Script values as the compiled game code handles them.
//
// Value owns one script value: a copy takes a reference, the destructor releases it. Numbers,
// booleans and text constants convert to it implicitly, so game code writes `x + 1` or
// `hp <= 0` on values and gets the runtime's own arithmetic and comparisons: two reals that differ
// by no more than the comparison tolerance are equal, strings compare by text, a pair that cannot
// be ordered is neither less nor greater.
//
// Text is a compiled string constant: a string value over a literal, made once before the game
// starts (the literal is not copied; its record's length carries the constant bit), copied by
// reference wherever the code uses it and released at exit. Each source file declares its own
// constants at namespace scope, one per distinct text.
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/value_compare.h"
#include "core/value_convert.h"
#include "core/value_ops.h"

class QZObjectBase;

namespace game {

class Text;

class Value {
public:
    Value() { Clear(); }
    template <class T>
        requires std::is_arithmetic_v<T> && (!std::is_same_v<T, bool>)
    Value(T x)
    {
        v_.real = static_cast<double>(x), v_.flags = 0, v_.kind = KIND_REAL;
    }
    Value(bool b) { v_.real = b ? 1.0 : 0.0, v_.flags = 0, v_.kind = KIND_BOOL; }
    Value(const Text& t);
    // Texts are constants (Text); a bare literal would otherwise turn into a boolean.
    Value(const char*) = delete;
    // A copy of a runtime value (a reference is taken).
    explicit Value(const RValue& r)
    {
        Clear();
        if (RValue_GetKind(&r) != KIND_UNSET) RValue_Copy(&v_, &r);
    }
    Value(const Value& o) { RValue_Copy(&v_, &o.v_); }
    Value(Value&& o) noexcept : v_(o.v_) { o.Clear(); }
    ~Value() { RValue_Destroy(&v_); }
    Value& operator=(const Value& o);
    Value& operator=(Value&& o) noexcept;

    // Takes over a runtime value without a new reference (the source is left undefined).
    static Value Adopt(RValue& r)
    {
        Value v;
        if (RValue_GetKind(&r) != KIND_UNSET) v.v_ = r;
        r.i64 = 0, r.flags = 0, r.kind = KIND_UNDEFINED;
        return v;
    }
    // An object value (a struct, an instance or a method); null gives undefined.
    static Value Object(QZObjectBase* obj);
    // A new array holding the values, index 0 first.
    static Value Array(std::initializer_list<Value> items);

    // ---- reading ----
    uint32_t kind() const { return RValue_GetKind(&v_); }
    bool isUndefined() const { return kind() == KIND_UNDEFINED; }
    bool isString() const { return kind() == KIND_STRING; }
    bool isArray() const { return kind() == KIND_ARRAY; }
    bool isObject() const { return kind() == KIND_OBJECT; }
    bool isNumber() const;
    double real() const { return RValue_ToRealInline(&v_); }
    // the runtime's integer conversion
    int32_t i() const { return v_.kind == KIND_REAL ? Real_TruncInt32(v_.real) : RValue_ToInt32(&v_); }
    // A real or a boolean (what compiled scripts return) is true above 0.5, as the conversion has it.
    bool truthy() const { return v_.kind == KIND_REAL || v_.kind == KIND_BOOL ? v_.real > 0.5 : RValue_ToBool(&v_); }
    explicit operator bool() const { return truthy(); }
    // The text of a string ("" for other kinds).
    const char* text() const;
    QZObjectBase* object() const { return isObject() ? v_.obj : nullptr; }
    // Element i of an array (undefined outside it or for another kind); its length (0 otherwise).
    Value operator[](const Value& index) const;
    int32_t length() const;

    // The runtime value itself, for calls into the runner.
    const RValue& raw() const { return v_; }
    RValue* p() { return &v_; }
    const RValue* p() const { return &v_; }

    // ---- arithmetic in place (the runtime's operators, with their error reports) ----
    // Two reals take the short path here: what the runtime's operator does with them.
    Value& operator+=(const Value& o)
    {
        if (BothReal(o)) v_.real += o.v_.real;
        else RValue_AddAssign(&v_, &o.v_);
        return *this;
    }
    Value& operator-=(const Value& o)
    {
        if (BothReal(o)) v_.real -= o.v_.real;
        else RValue_SubAssign(&v_, &o.v_);
        return *this;
    }
    Value& operator*=(const Value& o)
    {
        if (BothReal(o)) v_.real *= o.v_.real;
        else RValue_MulAssign(&v_, &o.v_);
        return *this;
    }
    Value& operator/=(const Value& o);

    // Both this and o are reals (kind words without marks).
    bool BothReal(const Value& o) const { return (v_.kind | o.v_.kind) == KIND_REAL; }
    bool IsReal() const { return v_.kind == KIND_REAL; }

private:
    friend class Var;
    // Storage only: the variable reads fill the whole value before anything can throw or return.
    struct NoInit {};
    explicit Value(NoInit) {}
    // A copy of a cell that a whole read copies as it is (16 bytes, no reference taken).
    struct Plain {};
    Value(Plain, const RValue& r) : v_(r) {}
    void Clear() { v_.i64 = 0, v_.flags = 0, v_.kind = KIND_UNDEFINED; }
    RValue v_;
};

// The result is a copy of a (its flags with it) that the operator then changes in place. A
// temporary a (a variable just read, a number) is changed in place itself and moved out, so that
// no copy of it is taken and released.
inline Value operator+(const Value& a, const Value& b)
{
    Value r(a);
    r += b;
    return r;
}
inline Value operator+(Value&& a, const Value& b)
{
    a += b;
    return std::move(a);
}
inline Value operator-(const Value& a, const Value& b)
{
    Value r(a);
    r -= b;
    return r;
}
inline Value operator-(Value&& a, const Value& b)
{
    a -= b;
    return std::move(a);
}
inline Value operator*(const Value& a, const Value& b)
{
    Value r(a);
    r *= b;
    return r;
}
inline Value operator*(Value&& a, const Value& b)
{
    a *= b;
    return std::move(a);
}
Value operator/(const Value& a, const Value& b);
Value operator%(const Value& a, const Value& b);
Value operator-(const Value& a);

// Comparisons with the runtime's rules; two reals compare inline with the comparison epsilon.
inline int CompareReals(const Value& a, const Value& b) { return Real_CompareWithin(a.raw().real, b.raw().real, Math_Epsilon, false); }
// Two strings that share their record (a copy of one text constant) are equal with no look at the
// text.
inline bool SameString(const Value& a, const Value& b)
{
    return a.raw().kind == KIND_STRING && b.raw().kind == KIND_STRING && a.raw().str == b.raw().str;
}
inline bool operator==(const Value& a, const Value& b)
{
    return a.BothReal(b) ? CompareReals(a, b) == 0 : SameString(a, b) || RValue_Equals(a.p(), b.p());
}
inline bool operator!=(const Value& a, const Value& b)
{
    return a.BothReal(b) ? CompareReals(a, b) != 0 : !SameString(a, b) && RValue_NotEquals(a.p(), b.p());
}
inline bool operator<(const Value& a, const Value& b) { return a.BothReal(b) ? CompareReals(a, b) < 0 : RValue_Less(a.p(), b.p()); }
inline bool operator<=(const Value& a, const Value& b) { return a.BothReal(b) ? CompareReals(a, b) <= 0 : RValue_LessEqual(a.p(), b.p()); }
inline bool operator>(const Value& a, const Value& b) { return a.BothReal(b) ? CompareReals(a, b) > 0 : RValue_Greater(a.p(), b.p()); }
inline bool operator>=(const Value& a, const Value& b) { return a.BothReal(b) ? CompareReals(a, b) >= 0 : RValue_GreaterEqual(a.p(), b.p()); }

// A compiled string constant (see the header comment). Declared at namespace scope:
// `const Text kStand{"stand"};`.
class Text {
public:
    explicit Text(const char* literal);
    ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    const RValue& raw() const { return v_; }
    const char* text() const { return literal_; }

private:
    RValue v_;
    const char* literal_;
};

// Two strings' texts equal, as RValue_SameText finds them, for a string `b` held by a text
// constant (or a copy of one): a shared record is equal with no look at the texts, and texts whose
// first bytes differ are unequal with no call (the byte comparison would stop there).
inline bool SameTextAsConstant(const RValue* a, const RValue* b)
{
    if (a->str == b->str) return true;
    const char* x = a->str ? a->str->text : nullptr;
    const char* y = b->str ? b->str->text : nullptr;
    if (x && y && *x != *y) return false;
    return RValue_SameText(a, b);
}

// A value compared with a text constant as with a copy of it, with no copy made (a copy takes a
// reference and its release gives it back).
inline bool operator==(const Value& a, const Text& t) { return a.isString() ? SameTextAsConstant(a.p(), &t.raw()) : RValue_Equals(a.p(), &t.raw()); }
inline bool operator!=(const Value& a, const Text& t) { return !(a == t); }

// The case table of a switch over texts: the case texts copied from their constants, each with
// the branch it selects. Kept in a function-local static, so it is built once, on the function's
// first run, and released at exit. Select compares the value with the cases in order and gives
// the branch of the first equal one, or -1 (the default branch) when none is equal.
class TextSwitch {
public:
    struct Case {
        const Text& text;
        int branch;
    };
    TextSwitch(std::initializer_list<Case> cases);
    ~TextSwitch();
    TextSwitch(const TextSwitch&) = delete;
    TextSwitch& operator=(const TextSwitch&) = delete;

    int Select(const Value& v) const;

private:
    struct Entry {
        RValue text;
        int branch;
    };
    Entry* entries_;
    int count_;
};

}  // namespace game
