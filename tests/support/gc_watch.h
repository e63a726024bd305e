#pragma once
// Collector test helpers: a store through the write barrier, a rooted weak reference that tells
// whether its target (of any kind, deleted kinds included) is still alive after a collection, and
// a pass stepped while a large object is marked a slice at a time.
#include <functional>

#include "core/gc.h"
#include "core/object.h"

// Stores `to` (null: undefined) in member `id` of `from`, through the write barrier.
inline void GC_TestLink(QZObjectBase* from, int id, QZObjectBase* to)
{
    RValue* cell = from->GetOrAddVarRef(id);
    cell->flags = 0;
    if (to) {
        cell->obj = to;
        cell->kind = KIND_OBJECT;
        GC_WriteBarrier(from, to);
    } else {
        cell->i64 = 0;
        cell->kind = KIND_UNDEFINED;
    }
}

// Ends a collector test's session: releases the roots, collects everything, stops the thread and
// leaves it wanted again. Returns the count of objects still alive, which a sound test leaves at 0.
inline int GC_TestEndSession()
{
    GC_ReleaseRoots();
    g_pObjectPrototype = nullptr;
    GC_FullCollect();
    GC_Finalise();
    const int live = GC_LiveCount();
    GC_StopThread();
    GC_SetThreadWanted(true);
    return live;
}

inline CWeakRef* GC_Watch(QZObjectBase* target)
{
    auto* w = new CWeakRef();
    w->SetTarget(target);
    target->AddOwnedObject(w);
    GC_AddRoot(w);
    return w;
}

// Steps a pass of generation G one minimal step at a time. Once `holder` has been in the middle of
// its sliced marking for two steps, `move` changes it. True when the holder's marking spanned
// several steps and `move` ran inside it.
inline bool StepWhileSliced(QZObjectBase* holder, int G, const std::function<void()>& move)
{
    GC_SetTargetFrameTime(0);
    int slicedSteps = 0;
    bool moved = false;
    for (int steps = 0; steps < 1000000 && !GC_CollectPass(G, 1, false); ++steps) {
        if (!(holder->flags & OBJFLAG_SLICED)) continue;
        if (++slicedSteps == 2) {
            move();
            moved = true;
        }
    }
    GC_SetTargetFrameTime(100);
    return slicedSteps >= 2 && moved;
}
