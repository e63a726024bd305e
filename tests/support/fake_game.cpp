// A small compiled game written the way the real one is.
#include "support/fake_game.h"

#include <algorithm>
#include <cmath>

#include "core/array.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/variables.h"

namespace fake_game {

// Stands in for a compiled game: script functions and events that keep a ScriptFrame, the link
// records they read ids from, and the calls that load and drop it all. Load hands
// CodeLinkRecord_Init to the link, fills the script table, resolves the records and then prepares
// the game, which runs global_init. The script bodies read ids and indices from the shared var and
// fn records at call time, so they work only after the resolution. Unload must follow before
// another Load, since the records, the tables and the global object are shared state.
StackTraceRecord* stackTraceHead = nullptr;

CodeLinkVariable varScoreTotal{"score_total", -1};
CodeLinkVariable varLivesLeft{"lives_left", -1};
CodeLinkVariable varHp{"hp", -1};
CodeLinkVariable varPx{"px", -1};
CodeLinkVariable varX{"x", -1};
CodeLinkVariable varLoopData{"LoopData", -1};
CodeLinkFunction fnFakeAdd{"fake_add", 0};
CodeLinkFunction fnFakeAbs{"fake_abs", 0};
CodeLinkFunction fnMissing{"no_such_function", 0};
// The two id records start as 100000 plus an entry position: 100000 for scr_double (entry 0) and
// 100006 for the create event (entry 6).
CodeLinkFunction idScrDouble{"mvl_Script_scr_double", 100000 + kScrDouble};
CodeLinkFunction idPlayerCreate{"mvl_Object_o_player_Create_0", 100000 + kPlayerCreate};

namespace {

// Both lists end in a null pointer, which is what stops the reset loops in CodeLinkRecord_Init.
CodeLinkVariable* g_variables[] = {&varScoreTotal, &varLivesLeft, &varHp, &varPx, &varX, &varLoopData, nullptr};
CodeLinkFunction* g_functions[] = {&fnFakeAdd, &fnFakeAbs, &fnMissing, nullptr};

// Destroys the old value before overwriting it, so the target must already hold a valid kind.
void SetReal(RValue& v, double x)
{
    RValue_Destroy(&v);
    v.real = x;
    v.flags = 0;
    v.kind = KIND_REAL;
}

// A missing argument reads as 0, so scr_double called with none yields 0.
double Arg(int argc, RValue** args, int i) { return i < argc ? RValue_ToReal(args[i]) : 0.0; }

// The id must be a resolved one; the records hold -1 until then. The cast relies on the object
// base lying at the start of CInstance.
void WriteReal(CInstance* self, int32_t id, double x)
{
    RValue v;
    v.real = x;
    v.flags = 0;
    v.kind = KIND_REAL;
    Variable_SetSlot(reinterpret_cast<QZObjectBase*>(self), id, ARRAY_INDEX_WHOLE, &v);
}

RValue& scr_double(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    ScriptFrame frame(self, "mvl_Script_scr_double");
    // This takes the script table position (3, so 100003), not the entry position behind
    // idScrDouble (0, so 100000).
    Script_GetStatic(100000 + kScriptScrDouble);
    frame.Line(1);
    SetReal(result, Arg(argc, args, 0) * 2);
    return result;
}

// Acts on self alone and leaves result as the caller set it.
RValue& Point(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    ScriptFrame frame(self, "mvl_Script_Point");
    frame.Line(1);
    WriteReal(self, varPx.id, Arg(argc, args, 0));
    return result;
}

// The fixed 42 tells the script apart from the built-in of the same name: for -5 the built-in
// gives 5, the script 42.
RValue& fake_abs_script(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    ScriptFrame frame(self, "mvl_Script_fake_abs");
    SetReal(result, 42);
    return result;
}

// Reaches one function directly and one through the link. For 5 it adds 10 from scr_double and 5 +
// 1 = 6 from fake_add, giving 16; with no argument it is 0 plus 1 + 1, giving 2.
RValue& scr_calls(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    ScriptFrame frame(self, "mvl_Script_scr_calls");
    frame.Line(2);
    RValue doubled;
    // Set before the call because scr_double destroys what its result holds.
    doubled.kind = KIND_UNDEFINED;
    scr_double(self, other, doubled, argc, args);
    RValue one;
    one.real = 1;
    one.kind = KIND_REAL;
    RValue* addArgs[2] = {argc > 0 ? args[0] : &one, &one};
    RValue sum;
    sum.kind = KIND_UNDEFINED;
    Code_Function_CallByIndex(self, other, sum, 2, fnFakeAdd.index, addArgs);
    SetReal(result, RValue_ToReal(&doubled) + RValue_ToReal(&sum));
    return result;
}

// When reports raise, Error_Report leaves by exception and the return is not reached; the local
// frame is then unwound by its destructor.
RValue& scr_fails(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    ScriptFrame frame(self, "mvl_Script_scr_fails");
    frame.Line(7);
    Error_Report("scr_fails went wrong");
    return result;
}

RValue& scr_nested(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    ScriptFrame frame(self, "mvl_Script_scr_nested");
    frame.Line(3);
    return scr_fails(self, other, result, 0, nullptr);
}

void o_player_Create_0(CInstance* self, CInstance* other)
{
    ScriptFrame frame(self, "mvl_Object_o_player_Create_0");
    frame.Line(1);
    WriteReal(self, varHp.id, 100);
}

// Writes through the resolved id of score_total, so it can run only after CodeLink_Resolve.
RValue& global_init(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    ScriptFrame frame(self, "mvl_GlobalScript_init");
    RValue v;
    v.real = 10;
    v.flags = 0;
    v.kind = KIND_REAL;
    Variable_Global_SetValue(varScoreTotal.id, ARRAY_INDEX_WHOLE, &v);
    return result;
}

void o_player_Step_0(CInstance* self, CInstance* other)
{
    ScriptFrame frame(self, "mvl_Object_o_player_Step_0");
    frame.Line(2);
    RValue result;
    result.kind = KIND_UNDEFINED;
    scr_nested(self, other, result, 0, nullptr);
}

// Rows must keep the order of the Entry enum, whose values serve as code indices. A script fills
// the first function slot and an event the second. A forgotten last row would still compile and
// leave a null entry.
CodeLinkEntry g_entries[kEntryCount] = {
    {"mvl_Script_scr_double", &scr_double, nullptr, &idScrDouble},
    {"mvl_Script_Point", &Point, nullptr, nullptr},
    {"mvl_Script_fake_abs", &fake_abs_script, nullptr, nullptr},
    {"mvl_Script_scr_calls", &scr_calls, nullptr, nullptr},
    {"mvl_Script_scr_fails", &scr_fails, nullptr, nullptr},
    {"mvl_Script_scr_nested", &scr_nested, nullptr, nullptr},
    {"mvl_Object_o_player_Create_0", nullptr, &o_player_Create_0, &idPlayerCreate},
    {"mvl_GlobalScript_init", &global_init, nullptr, nullptr},
    {"mvl_Object_o_player_Step_0", nullptr, &o_player_Step_0, nullptr},
};

// Built-ins get their arguments as one array of values, while the compiled scripts above get an
// array of pointers. No arguments sum to 0.
void FakeAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += RValue_ToReal(&args[i]);
    SetReal(result, sum);
}

void FakeAbsBuiltin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, argc > 0 ? std::abs(RValue_ToReal(&args[0])) : 0);
}

// Gives -1 for a null self and also for a self that is an object of another kind, such as a
// struct.
void FakeSelfId(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    auto* obj = reinterpret_cast<QZObjectBase*>(self);
    SetReal(result, obj && obj->objectKind == OBJKIND_INSTANCE ? Object_ToNumber(obj) : -1);
}

}  // namespace

// Script indices differ from the entry positions on purpose.
const ScriptRow kScripts[] = {
    {"fake_abs", kFakeAbs},
    {"mvl_Script_Point", static_cast<int32_t>(0x80000000u | kPoint)},
    {"mvl_Script_scr_calls", kScrCalls},
    {"mvl_Script_scr_double", kScrDouble},
    {"mvl_Script_scr_fails", kScrFails},
    {"mvl_Script_scr_nested", kScrNested},
};
const int kScriptCount = static_cast<int>(sizeof(kScripts) / sizeof(kScripts[0]));

bool CodeLinkRecord_Init(CodeLinkRecord* record)
{
    record->embeddedData = nullptr;
    record->embeddedSize = 0;
    record->globalCount = 4;
    record->instanceCount = 4;
    record->codeEntryCount = kEntryCount;
    record->variables = g_variables;
    record->functions = g_functions;
    record->entries = g_entries;
    record->stackTraceHead = &stackTraceHead;
    // The build's values: the runner overwrites them at resolution.
    for (CodeLinkVariable** v = g_variables; *v; ++v) (*v)->id = -1;
    for (CodeLinkFunction** f = g_functions; *f; ++f) (*f)->index = 0;
    // These two hang on g_entries and are not in g_functions, so the loop above does not reach
    // them.
    idScrDouble.index = 100000 + kScrDouble;
    idPlayerCreate.index = 100000 + kPlayerCreate;
    return false;
}

void RegisterBuiltins()
{
    Code_Function_Clear();
    Code_Function_Add("fake_add", &FakeAdd, -1, false);
    Code_Function_Add("fake_abs", &FakeAbsBuiltin, 1, false);
    Code_Function_Add("fake_self_id", &FakeSelfId, 0, false);
}

void Load()
{
    Error_SetVariableNamesLoaded(true);
    RegisterBuiltins();
    CodeLink_SetUp(&CodeLinkRecord_Init);
    CodeLink_LoadGlobalNames(false);
    // Read only after the global names are loaded; the larger count gives the global object room
    // for either block.
    const uint32_t slots = static_cast<uint32_t>(std::max(g_VariableGlobalCount, g_VariableInstanceCount));
    QZObjectBase* global = QZObjectBase_Allocate(slots, KIND_UNSET, OBJKIND_STRUCT, false);
    Object_InitPlain(global, "Object");
    GC_AddRoot(global);
    g_pGlobalObject = global;
    Variable_Global_Init();
    Script_Init();
    for (int i = 0; i < kScriptCount; ++i) Script_Add(kScripts[i].name, kScripts[i].codeIndex);
    // Comes after the built-ins and scripts are registered, so that the records can be matched to
    // them by name.
    CodeLink_Resolve();
    const int32_t globalInit[] = {kGlobalInit};
    Script_SetGlobalInitList(globalInit, 1);
    Script_Prepare();
}

// The root is removed before the pointer is cleared, and the full collection comes last, when the
// global object is no longer rooted here.
void Unload()
{
    Script_SetGlobalInitList(nullptr, 0);
    Script_Free();
    Code_FreeTable();
    CodeLink_Free();
    StackTrace_SetHeadAddress(nullptr);
    Variable_Free();
    if (g_pGlobalObject) GC_RemoveRoot(g_pGlobalObject);
    g_pGlobalObject = nullptr;
    Code_Function_Clear();
    Code_Variable_Free();
    g_VariableGlobalCount = g_VariableInstanceCount = 0;
    GC_FullCollect();
}

std::string MessageOf(const QZMVLException& e)
{
    const RValue& v = e.Value();
    if (RValue_GetKind(&v) != KIND_OBJECT || !v.obj) return "<no struct>";
    RValue* m = v.obj->FindMemberByName("message");
    return m ? RValue_GetCString(m) : "<no message>";
}

}  // namespace fake_game
