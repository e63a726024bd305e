#pragma once
// A script value owned by a C++ scope: undefined when made, released on every exit (a script
// exception unwinding through the scope included).
#include "core/rvalue.h"

class QZObjectBase;

class ValueHolder {
public:
    RValue v;

    ValueHolder()
    {
        v.i64 = 0;
        v.flags = 0;
        v.kind = KIND_UNDEFINED;
    }
    ~ValueHolder() { RValue_Destroy(&v); }
    ValueHolder(const ValueHolder&) = delete;
    ValueHolder& operator=(const ValueHolder&) = delete;

    RValue* p() { return &v; }
    // Releases the value and makes it undefined again.
    void Reset()
    {
        RValue_Destroy(&v);
        v.i64 = 0;
        v.flags = 0;
        v.kind = KIND_UNDEFINED;
    }
};

// Raw storage made undefined (no release).
inline void RValue_InitUndefined(RValue* v)
{
    v->i64 = 0;
    v->flags = 0;
    v->kind = KIND_UNDEFINED;
}

// Raw storage made an object value (no release); a null object gives an object value without one.
inline void RValue_InitObject(RValue* v, QZObjectBase* obj)
{
    v->obj = obj;
    v->flags = 0;
    v->kind = KIND_OBJECT;
}
