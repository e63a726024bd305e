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

#include "core/rvalue.h"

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
    explicit Value(const RValue& r);
    Value(const Value& o);
    Value(Value&& o) noexcept : v_(o.v_) { o.Clear(); }
    ~Value() { RValue_Destroy(&v_); }
    Value& operator=(const Value& o);
    Value& operator=(Value&& o) noexcept;

    // Takes over a runtime value without a new reference (the source is left undefined).
    static Value Adopt(RValue& r);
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
    double real() const;
    int32_t i() const;  // the runtime's integer conversion
    bool truthy() const;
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
    Value& operator+=(const Value& o);
    Value& operator-=(const Value& o);
    Value& operator*=(const Value& o);
    Value& operator/=(const Value& o);

private:
    void Clear() { v_.i64 = 0, v_.flags = 0, v_.kind = KIND_UNDEFINED; }
    RValue v_;
};

Value operator+(const Value& a, const Value& b);
Value operator-(const Value& a, const Value& b);
Value operator*(const Value& a, const Value& b);
Value operator/(const Value& a, const Value& b);
Value operator%(const Value& a, const Value& b);
Value operator-(const Value& a);

// Comparisons with the runtime's rules.
bool operator==(const Value& a, const Value& b);
bool operator!=(const Value& a, const Value& b);
bool operator<(const Value& a, const Value& b);
bool operator<=(const Value& a, const Value& b);
bool operator>(const Value& a, const Value& b);
bool operator>=(const Value& a, const Value& b);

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
