// The collector controls scripts reach: gc_collect, gc_enable, gc_is_enabled, gc_get_stats and the
// per-frame time target.
#include "core/array.h"
#include "core/gc.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/object_model.h"
#include "script/struct_builtins.h"

namespace {

// Gives scripts their handles on the collector. Arguments come from the args array by position
// through the Arg_ helpers, and each routine that answers writes straight into result, while the
// others leave it untouched. Only F_GcGetStats builds anything: it takes one snapshot of the
// counters and copies it member by member into a new script struct. Scripts can call these
// routines by name once Collector_RegisterBuiltins has run.
void F_GcCollect(RValue&, CInstance*, CInstance*, int, RValue*) { GC_RequestFullCollect(); }
void F_GcEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GC_SetPerFrame(Arg_GetBool(argc, args, 0)); }
void F_GcIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, GC_IsPerFrame() ? 1.0 : 0.0); }
void F_GcTargetFrameTime(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GC_SetTargetFrameTime(Arg_GetInt64(argc, args, 0)); }

void F_GcGetTargetFrameTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Payload and kind are written together, so the time stays a 64-bit integer and is not rounded
    // through a real.
    result.i64 = GC_GetTargetFrameTime();
    result.kind = KIND_INT64;
}

void F_GcGetStats(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    GCStats s;
    GC_GetStats(&s);
    Struct_Create(result);
    QZObjectBase* stats = result.obj;
    Struct_InitPlainObject(stats);
    stats->AddReal("objects_touched", s.touched, RVALUE_FLAGS_MEMBER);
    stats->AddReal("objects_collected", s.collected, RVALUE_FLAGS_MEMBER);
    stats->AddReal("traversal_time", static_cast<double>(s.traversalTime), RVALUE_FLAGS_MEMBER);
    stats->AddReal("collection_time", static_cast<double>(s.collectionTime), RVALUE_FLAGS_MEMBER);
    stats->AddReal("gc_frame", s.gcFrame, RVALUE_FLAGS_MEMBER);
    stats->AddReal("generation_collected", s.generationCollected, RVALUE_FLAGS_MEMBER);
    stats->AddReal("num_generations", GC_NUM_GENERATIONS, RVALUE_FLAGS_MEMBER);
    // RValue_SetNewArray releases whatever the cell held, so the cell must be made unset first or
    // stack garbage would be released.
    RValue counts;
    RValue_InitUnset(&counts);
    counts.flags = 0;
    RValue_SetNewArray(&counts, stats);
    // Resize gives the array its elements before the loop writes to items by index, one per
    // generation.
    counts.arr->Resize(GC_NUM_GENERATIONS);
    for (int g = 0; g < GC_NUM_GENERATIONS; ++g) RValue_FromReal(&counts.arr->items[g], s.objectsInGeneration[g]);
    stats->AddRValue("num_objects_in_generation", &counts, RVALUE_FLAGS_MEMBER);
    RValue_Destroy(&counts);
}

}  // namespace

void Collector_RegisterBuiltins()
{
    Code_Function_Add("gc_collect", F_GcCollect, 0, false);
    Code_Function_Add("gc_enable", F_GcEnable, 1, false);
    Code_Function_Add("gc_is_enabled", F_GcIsEnabled, 0, false);
    Code_Function_Add("gc_get_stats", F_GcGetStats, 0, false);
    Code_Function_Add("gc_target_frame_time", F_GcTargetFrameTime, 1, false);
    Code_Function_Add("gc_get_target_frame_time", F_GcGetTargetFrameTime, 1, false);
}
