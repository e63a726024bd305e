#pragma once
// A rooted weak reference for collector tests: it tells whether its target (of any kind, deleted
// kinds included) is still alive after a collection.
#include "core/gc.h"
#include "core/object.h"

inline CWeakRef* GC_Watch(QZObjectBase* target)
{
    auto* w = new CWeakRef();
    w->SetTarget(target);
    target->AddOwnedObject(w);
    GC_AddRoot(w);
    return w;
}
