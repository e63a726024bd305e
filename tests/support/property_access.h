#pragma once
// Reading and writing a built-in struct's accessor property as a script does (the Property found on
// the object itself or on its prototype, called with an array index or none), and struct values of
// native objects.
#include <gtest/gtest.h>

#include "core/object.h"
#include "support/value_fixtures.h"

// The Property of that name on the object or its prototype; null when neither has one.
inline QZObjectBase* Prop_Find(QZObjectBase* o, const char* name)
{
    for (QZObjectBase* holder : {o, o->prototype}) {
        const RValue* cell = holder ? holder->FindMemberByName(name) : nullptr;
        if (cell && RValue_GetKind(cell) == KIND_OBJECT && Object_IsProperty(cell->obj)) return cell->obj;
    }
    return nullptr;
}

inline Value Prop_Get(QZObjectBase* o, const char* name, int index = ARRAY_INDEX_WHOLE)
{
    Value out;
    QZObjectBase* prop = Prop_Find(o, name);
    EXPECT_NE(prop, nullptr) << name;
    if (prop) Property_GetGetter(prop)(Property_GetOwner(prop) ? Property_GetOwner(prop) : o, out.p(), index);
    return out;
}

inline void Prop_Set(QZObjectBase* o, const char* name, const Value& v, int index = ARRAY_INDEX_WHOLE)
{
    QZObjectBase* prop = Prop_Find(o, name);
    ASSERT_NE(prop, nullptr) << name;
    if (PropertySetter set = Property_GetSetter(prop)) set(Property_GetOwner(prop) ? Property_GetOwner(prop) : o, v.p(), index);
}

inline Value Prop_Object(QZObjectBase* o)
{
    Value v;
    v.v.obj = o;
    v.v.kind = KIND_OBJECT;
    return v;
}
