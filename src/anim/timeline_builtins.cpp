// The timeline built-ins: creating, naming, inspecting and editing timelines from scripts. An index
// that names no timeline makes them do nothing (and give -1 where they give a number), except
// timeline_delete, which reports it.
#include "anim/timeline.h"
#include "core/console.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"
#include "script/method_index.h"

namespace {

// Each built-in follows one shape: read the arguments, look the timeline up by index, act on it,
// and write a number or string where there is something to give back. The lookup result may be
// null, so it is tested before use. Changes go straight to the stored timeline, and scripts reach
// these functions by the names that TimeLine_RegisterBuiltins enters.
CTimeLine* TimeLineArg(int argc, RValue* args) { return TimeLine_Get(Arg_GetInt32(argc, args, 0)); }

void F_TimelineAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, TimeLine_Add()); }

void F_TimelineDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    // Written before the check, so the early return below leaves 0 as the result.
    RValue_AssignReal(&result, 0);
    if (!TimeLine_Exists(index)) {
        Error_Report("Trying to delete non-existing timeline.");
        return;
    }
    RValue_AssignReal(&result, TimeLine_Delete(index) ? 1 : 0);
}

void F_TimelineExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_AssignReal(&result, TimeLine_Exists(Arg_GetInt32(argc, args, 0)) ? 1 : 0);
}

void F_TimelineGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetString(&result, TimeLine_GetName(Arg_GetInt32(argc, args, 0)));
}

void F_TimelineClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CTimeLine* t = TimeLineArg(argc, args)) t->Clear();
}

void F_TimelineSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CTimeLine* t = TimeLineArg(argc, args);
    // An existing timeline without moments gives its count of 0, so scripts can tell it from the
    // -1 of an unknown index.
    RValue_AssignReal(&result, t ? t->GetMomentCount() : -1);
}

void F_TimelineMaxMoment(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CTimeLine* t = TimeLineArg(argc, args);
    // Reads the last stored moment instead of searching for the largest time: with 3 moments it
    // asks for index 2, and with none it passes -1 to GetMomentTime.
    RValue_AssignReal(&result, t ? t->GetMomentTime(t->GetMomentCount() - 1) : -1);
}

void F_TimelineMomentAdd(RValue&, CInstance*, CInstance*, int, RValue*)
{
    ReleaseConsole->Output("timeline_moment_add :: deprecated function\n");
}

void F_TimelineMomentAddScript(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(argc, args, 0);
    const int32_t step = Arg_GetInt32(argc, args, 1);
    const RValue* fn = argc > 2 ? &args[2] : nullptr;
    // The tests run from left to right: obj is read only once the value is known to be an object,
    // and objectKind only once obj is not null.
    const bool isMethod = fn && RValue_GetKind(fn) == KIND_OBJECT && fn->obj && fn->obj->objectKind == OBJKIND_METHOD;
    const int32_t script = isMethod ? Method_GetFunctionIndex(fn) : Arg_GetInt32(argc, args, 2);
    CTimeLine* t = TimeLine_Get(index);
    if (!t) return;
    // A negative FindMoment result means the step has no moment yet. Adding to the same step twice
    // therefore keeps one moment, which ends up with the second script.
    if (t->FindMoment(step) < 0) t->AddMomentScript(step, script);
    else t->SetMomentScript(step, script);
}

void F_TimelineMomentClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t step = Arg_GetInt32(argc, args, 1);
    if (CTimeLine* t = TimeLineArg(argc, args)) t->DeleteMoment(step);
}

}  // namespace

void TimeLine_RegisterBuiltins()
{
    // In the resource family's fixed order: these rows sit between the path and object rows.
    Code_Function_Add("timeline_exists", F_TimelineExists, 1, false);
    Code_Function_Add("timeline_get_name", F_TimelineGetName, 1, false);
    // The number is the argument count and has to agree with the positions the function reads:
    // none here, 0 and 1 for timeline_moment_clear.
    Code_Function_Add("timeline_add", F_TimelineAdd, 0, false);
    Code_Function_Add("timeline_delete", F_TimelineDelete, 1, false);
    Code_Function_Add("timeline_moment_clear", F_TimelineMomentClear, 2, false);
    Code_Function_Add("timeline_clear", F_TimelineClear, 1, false);
    Code_Function_Add("timeline_moment_add", F_TimelineMomentAdd, 3, false);
    Code_Function_Add("timeline_moment_add_script", F_TimelineMomentAddScript, 3, false);
    Code_Function_Add("timeline_size", F_TimelineSize, 1, false);
    Code_Function_Add("timeline_max_moment", F_TimelineMaxMoment, 1, false);
}
