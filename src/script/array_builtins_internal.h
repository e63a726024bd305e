#pragma once
// What the array built-ins share: the offset and length rule of their optional arguments
// (ArrayRange), the walk over the elements it selects, the calling of callbacks, and the result
// array they create.
#include <cstdint>

#include "core/array.h"
#include "core/rvalue.h"

// The elements an offset and a length select: `count` elements from `start`, stepping by `step`
// (+1 forward, -1 backward). A backward walk from an offset at or past the end starts at the last
// element, so a walk never names an index outside the array.
struct ArraySpan {
    int32_t start = 0;
    int32_t step = 1;
    int32_t count = 0;

    int32_t At(int32_t k) const { return start + k * step; }
    // The lowest index of the span (its first element in index order).
    int32_t Lowest() const { return step > 0 ? start : start - count + 1; }
};

// ArrayRange over an array of `length` elements, with the offset in argument `offsetIndex` and the
// length in the next one (each optional: offset 0, length all; read as reals).
ArraySpan ArrayRange(int32_t length, int argc, RValue* args, int offsetIndex);
// The start rule alone, for an offset read elsewhere.
int32_t ArrayRange_Start(int32_t length, double offset);

// Calls fn with the given arguments (self and other of the caller) into result, a fresh value the
// caller releases.
void Array_CallBack(const RValue& fn, CInstance* self, CInstance* other, RValue& result, int argc, RValue* args);
// The two-argument callback of the walks: a counted copy of the element and its index.
void Array_CallBackElement(const RValue& fn, CInstance* self, CInstance* other, RValue& result, const RValue* element, int32_t index);
// A predicate's answer for (element, index), by the value-to-bool conversion.
bool Array_Passes(const RValue& fn, CInstance* self, CInstance* other, const RValue* element, int32_t index);

// result becomes a new empty array owned by the current self; returns it.
RefDynamicArrayOfRValue* Array_NewResult(RValue& result);

// A value that releases itself: the scratch results of callbacks.
struct OwnedValue {
    RValue v;
    OwnedValue()
    {
        v.i64 = 0;
        v.flags = 0;
        v.kind = KIND_UNDEFINED;
    }
    ~OwnedValue() { RValue_Destroy(&v); }
    OwnedValue(const OwnedValue&) = delete;
    OwnedValue& operator=(const OwnedValue&) = delete;
};

