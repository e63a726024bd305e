// The bytecode interpreter: assembled code run against the runtime's compiled paths, call frames,
// script exceptions, breakpoints and steps, and code it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bytecode_format.h"
#include "core/debug_packet.h"
#include "core/value_compare.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "core/variable_names.h"
#include "gamedata/bytecode.h"
#include "script/builtin_variables.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error_report.h"
#include "script/object_model.h"
#include "script/vm.h"
#include "script/vm_buffer.h"
#include "support/bytecode_entry.h"
#include "support/error_capture.h"
#include "support/fake_game.h"
#include "support/script_runtime.h"

namespace vm_test {

using namespace fake_game;

// The argument rows of the built-in variables (the world registers the real ones): bytecode reads
// arguments by their row numbers, argument0 two rows after argument_relative.
bool NoVariable(CInstance*, int32_t, RValue*) { return false; }
void RegisterArgumentRows()
{
    Variable_BuiltIn_Add("argument_relative", NoVariable, nullptr, true);
    Variable_BuiltIn_Add("argument", NoVariable, nullptr, true);
    for (int i = 0; i < 16; ++i) Variable_BuiltIn_Add(("argument" + std::to_string(i)).c_str(), NoVariable, nullptr, true);
}

class VMTest : public ScriptRuntimeTest {
protected:
    void SetUp() override
    {
        ScriptRuntimeTest::SetUp();
        Variable_BuiltIn_Init(nullptr, RegisterArgumentRows);
        BytecodeEntry_Begin();
        VM_SetGameLocalCount(16);
    }
    void TearDown() override
    {
        for (CCode* c : codes_) delete c;
        codes_.clear();
        BytecodeEntry_End();
        Variable_BuiltIn_Free();
        ScriptRuntimeTest::TearDown();
    }

    // An entry over the assembled lines (owned by the test unless handed to a script).
    CCode* Make(std::string_view text, int32_t arguments = 0, bool keep = true, const char* name = "vm_test")
    {
        CCode* code = BytecodeEntry_Make(text, arguments, name);
        if (keep) codes_.push_back(code);
        return code;
    }

    // A bytecode script of that name; its id (100000 + index).
    int32_t AddScript(const char* name, std::string_view text, int32_t arguments = 0)
    {
        const int32_t index = Script_Add(name, 1 << 20);
        Script_Get(index)->code = Make(text, arguments, false, name);
        return SCRIPT_ID_FIRST + index;
    }

    // Runs the lines with the arguments; the value they leave.
    Value Run(std::string_view text, std::vector<Value> args = {}, QZObjectBase* self = nullptr)
    {
        CCode* code = Make(text);
        Value result;
        std::vector<RValue> cells;
        for (Value& a : args) cells.push_back(a.v);
        VM_ExecCode(code, self, self, &result.v, nullptr, static_cast<int>(cells.size()), cells.data());
        for (size_t i = 0; i < cells.size(); ++i) args[i].v = cells[i];  // assignments come back
        return result;
    }
    // The message of the script exception the lines raise ("" when none).
    std::string Raised(std::string_view text)
    {
        return CaughtMessage([&] { Run(text); });
    }

    std::vector<CCode*> codes_;
};

// ---------------------------------------------------------------------------------------------
// Operators: the interpreter against the runtime's value operators

// Value operands come in as the run's arguments.
constexpr const char* kLeftRight = "push.v arg.argument0\npush.v arg.argument1\n";

struct Outcome {
    Value value;
    std::string error;  // the message of the exception raised, "" when none
};

template <class F>
Outcome Capture(F&& f)
{
    Outcome o;
    o.error = CaughtMessage([&] { o.value = f(); });
    return o;
}

std::string Describe(const Value& v)
{
    Value copy = v;
    return "kind " + std::to_string(RValue_GetKind(&copy.v)) + " " + RValue_GetCString(&copy.v);
}

TEST_F(VMTest, ValueOperatorsMatchTheCompiledPaths)
{
    // Every pair of these, both ways round, under each operator the value operators also have.
    const std::vector<Value> operands = {
        Value::Real(7.5),  Value::Real(-2),  Value::Real(0),   Value::Int32(6),   Value::Int32(0), Value::Int64(int64_t{1} << 40),
        Value::Bool(true), Value::Str("12"), Value::Str("ab"), Value::Undefined()};
    struct Op {
        const char* mnemonic;
        void (*compiled)(RValue* v, const RValue* w);
    };
    const Op ops[] = {{"add", RValue_AddAssign},
                      {"sub", RValue_SubAssign},
                      {"mul", RValue_MulAssign},
                      {"div", RValue_DivAssign},
                      {"mod", RValue_ModAssign}};
    int compared = 0;
    for (const Op& op : ops) {
        for (const Value& l : operands) {
            for (const Value& r : operands) {
                // The interpreter repeats a text only by a real or int32 count; an int64 count is
                // an execution error there.
                if (std::string(op.mnemonic) == "mul" && RValue_GetKind(&l.v) == KIND_INT64 && RValue_GetKind(&r.v) == KIND_STRING)
                    continue;
                const Outcome compiled = Capture([&] {
                    Value v = l;
                    op.compiled(&v.v, &r.v);
                    return v;
                });
                const Outcome interpreted = Capture([&] { return Run(std::string(kLeftRight) + op.mnemonic + ".v.v\nret.v\n", {l, r}); });
                const std::string what = std::string(op.mnemonic) + " of " + Describe(l) + " and " + Describe(r);
                if (!compiled.error.empty() || !interpreted.error.empty()) {
                    // Both refuse the pair (each in its own words).
                    EXPECT_EQ(compiled.error.empty(), interpreted.error.empty())
                        << what << ": " << compiled.error << " / " << interpreted.error;
                    continue;
                }
                // The interpreter keeps integer kinds where the value operators give reals; the
                // number is the same.
                if (RValue_GetKind(&compiled.value.v) == KIND_STRING) {
                    EXPECT_TRUE(SameValue(interpreted.value.v, compiled.value.v)) << what;
                } else {
                    Value a = compiled.value, b = interpreted.value;
                    const double x = RValue_ToReal(&a.v), y = RValue_ToReal(&b.v);
                    if (std::isnan(x) || std::isnan(y)) EXPECT_TRUE(std::isnan(x) && std::isnan(y)) << what;  // 0 / 0
                    else EXPECT_DOUBLE_EQ(y, x) << what;
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 150);
}

TEST_F(VMTest, ComparisonsMatchTheCompiledPaths)
{
    const std::vector<Value> operands = {Value::Real(1),    Value::Real(2.5), Value::Int32(1), Value::Int64(3),
                                         Value::Bool(true), Value::Str("a"),  Value::Str("b")};
    struct Cmp {
        const char* name;
        bool (*compiled)(const RValue* a, const RValue* b);
    };
    const Cmp cmps[] = {{"lt", RValue_Less},      {"le", RValue_LessEqual},    {"eq", RValue_Equals},
                        {"ne", RValue_NotEquals}, {"ge", RValue_GreaterEqual}, {"gt", RValue_Greater}};
    for (const Cmp& cmp : cmps) {
        for (const Value& l : operands) {
            for (const Value& r : operands) {
                const Outcome compiled = Capture([&] { return Value::Bool(cmp.compiled(&l.v, &r.v)); });
                const Outcome interpreted = Capture([&] {
                    return Run(std::string(kLeftRight) + "set.v.v " + cmp.name + "\nret.i\n", {l, r});
                });
                const std::string what = std::string(cmp.name) + " of " + Describe(l) + " and " + Describe(r);
                EXPECT_EQ(compiled.error.empty(), interpreted.error.empty())
                    << what << ": " << compiled.error << " / " << interpreted.error;
                if (compiled.error.empty() && interpreted.error.empty()) {
                    EXPECT_EQ(RValue_ToBool(&interpreted.value.v), RValue_ToBool(&compiled.value.v)) << what;
                }
            }
        }
    }
}

TEST_F(VMTest, ConversionsMatchTheCompiledPaths)
{
    const std::vector<Value> operands = {Value::Real(2.75), Value::Real(-3.5), Value::Int32(-9), Value::Int64(int64_t{1} << 35),
                                         Value::Bool(true), Value::Str("42"),  Value::Str("0.5")};
    for (const Value& v : operands) {
        const std::string what = Describe(v);
        EXPECT_DOUBLE_EQ(Run("push.v arg.argument0\nconv.v.d\nret.d\n", {v})->real, RValue_ToReal(&v.v)) << what;
        EXPECT_EQ(Run("push.v arg.argument0\nconv.v.i\nret.i\n", {v})->real, RValue_ToInt32(&v.v)) << what;
        EXPECT_EQ(Run("push.v arg.argument0\nconv.v.l\nconv.l.v\nret.v\n", {v})->i64, RValue_ToInt64(&v.v)) << what;
        const Value b = Run("push.v arg.argument0\nconv.v.b\nret.i\n", {v});
        EXPECT_EQ(RValue_ToBool(&b.v), RValue_ToBool(&v.v)) << what;
    }
}

// A built-in of two arguments giving its first, or an unset value for an undefined one.
void PickFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || RValue_GetKind(&args[0]) == KIND_UNDEFINED) {
        RValue_InitUnset(&result);
        return;
    }
    RValue_Copy(&result, &args[0]);
}

// Runs of neighbouring instructions the interpreter may do together (push.d with the set or
// operator after it, a comparison with its branch, pushloc with conv.v.i and a self element access,
// a local's assignment with its read, a call with popz) give what the instructions give one by one:
// the same code with a jump between every two instructions runs each alone.
TEST_F(VMTest, InstructionsRunTogetherMatchTheirSteps)
{
    Code_Function_Add("vm_test_pick", PickFirst, 2, false);
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Value> values = {Value::Real(2.5),
                                       Value::Real(-7),
                                       Value::Real(inf),
                                       Value::Real(std::nan("")),
                                       Value::Bool(true),
                                       Value::Int32(3),
                                       Value::Int64(int64_t{1} << 40),
                                       Value::Str("4"),
                                       Value::Undefined()};
    // Each sequence starts with the value in argument0 and ends in ret.v; "yes"/"no" set 1/0.
    const std::string answer = "push.d 0\nconv.d.v\nret.v\nyes:\npush.d 1\nconv.d.v\nret.v\n";
    const std::vector<std::string> sequences = {
        "push.v arg.argument0\npush.d 3\nset.d.v lt\nbt yes\n" + answer,
        "push.v arg.argument0\npush.d 3\nset.d.v gt\nbf yes\n" + answer,
        "push.v arg.argument0\npush.d -1e308\nset.d.v ge\nbt yes\n" + answer,
        "push.v arg.argument0\npush.v arg.argument0\nset.v.v eq\nbt yes\n" + answer,
        "push.v arg.argument0\npush.d 2.5\nset.d.v ne\nret.i\n",
        "push.v arg.argument0\npush.d 1.5\nadd.d.v\nret.v\n",
        "push.v arg.argument0\npush.d 0\ndiv.d.v\nret.v\n",
        "push.v arg.argument0\npush.v arg.argument0\nmul.v.v\npush.d 4\nsub.d.v\nret.v\n",
        "push.v arg.argument0\npop.v.v local.n\npushloc local.n\nret.v\n",
        "push.v arg.argument0\npop.v.v local.n\npushloc local.n\nconv.v.i\nconv.i.v\nret.v\n",
        // self.a = [10, 20, 30, 40]; a[n] = 5 and a[n] read back, n the value
        "push.d 10\nconv.d.v\npush.i 0\npop.v.v self.a[]\npush.d 40\nconv.d.v\npush.i 3\npop.v.v self.a[]\n"
        "push.v arg.argument0\npop.v.v local.n\npush.d 5\nconv.d.v\npushloc local.n\nconv.v.i\npop.v.v self.a[]\n"
        "pushloc local.n\nconv.v.i\npush.v self.a[]\nret.v\n",
        "pushloc local.never\nconv.v.i\nconv.i.v\nret.v\n",
        "push.v arg.argument0\npush.v arg.argument0\ncall.i vm_test_pick 2\npopz.v\npush.v arg.argument0\nret.v\n",
    };
    // The same lines, each instruction after a jump to it.
    auto apart = [](const std::string& text) {
        std::string out;
        size_t start = 0;
        for (int n = 0; start < text.size(); ++n) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line.back() != ':') out += "b apart" + std::to_string(n) + "\napart" + std::to_string(n) + ":\n";
            out += line + "\n";
        }
        return out;
    };
    for (const std::string& text : sequences) {
        for (const Value& v : values) {
            auto run = [&](const std::string& lines) {
                Value self = NewStruct();
                return Capture([&] { return Run(lines, {v}, self->obj); });
            };
            const Outcome together = run(text);
            const Outcome alone = run(apart(text));
            const std::string what = Describe(v) + " in\n" + text;
            EXPECT_EQ(together.error, alone.error) << what;
            EXPECT_TRUE(SameValue(together.value.v, alone.value.v) || (RValue_GetKind(&together.value.v) == KIND_REAL &&
                                                                       std::isnan(together.value->real) && std::isnan(alone.value->real)))
                << what << Describe(together.value) << " / " << Describe(alone.value);
        }
    }
}

// Typed arithmetic, where the interpreter has rules of its own.
TEST_F(VMTest, TypedOperators)
{
    struct Case {
        const char* code;
        std::vector<Value> args;
        Value want;
    };
    const Case cases[] = {
        {"push.i 2147483647\npush.i 1\nadd.i.i\nret.i", {}, Value::Real(INT32_MIN)},
        {"push.v arg.argument0\npush.v arg.argument1\nadd.v.v\nret.v", {Value::Int32(INT32_MAX), Value::Int32(1)}, Value::Int32(INT32_MIN)},
        {"push.d 1.5\npush.s \"2.9\"\nadd.s.d\nret.d", {}, Value::Real(3.5)},
        {"push.d 3.7\npush.s \"ab\"\nmul.s.d\nret.s", {}, Value::Str("ababab")},
        {"push.d -1\npush.s \"ab\"\nmul.s.d\nret.s", {}, Value::Str("")},
        {"push.d 7.9\npush.d 2.5\nrem.d.d\nret.d", {}, Value::Real(3)},
        {"push.d 5.5\npush.d 2\nmod.d.d\nret.d", {}, Value::Real(1.5)},
        {"push.i -7\npush.i 2\nmod.i.i\nret.i", {}, Value::Real(-1)},
        {"push.i 7\npush.i 2\ndiv.i.i\nret.i", {}, Value::Real(3)},
        {"push.d 1\npush.d 0\ndiv.d.d\nret.d", {}, Value::Real(INFINITY)},
        {"push.i -8\npush.i 1\nshr.i.i\nret.i", {}, Value::Real(-4)},
        {"push.i -8\npush.i 1\nshr.i.i signless\nret.i", {}, Value::Real(0x7FFFFFFC)},
        {"push.d -8\npush.d 1\nshr.d.d\nret.d", {}, Value::Real(18446744073709551612.0)},
        {"push.b 0\npush.b 5\nor.b.b\nconv.b.v\nret.v", {}, Value::Bool(true)},
        {"push.b 2\npush.b 3\nand.b.b\nconv.b.v\nret.v", {}, Value::Bool(true)},
        {"push.i 5\npush.i 3\nxor.i.i\nret.i", {}, Value::Real(6)},
        {"push.l 1\npush.i 40\nshl.i.l\nconv.l.v\nret.v", {}, Value::Int64(int64_t{1} << 40)},
        {"push.v arg.argument0\npush.v arg.argument1\nadd.v.v mode 1\nret.v", {Value::Real(1), Value::Str("2")}, Value::Str("12")},
        {"push.d 5\npush.d inf\nmod.d.d mode 1\nret.v", {}, Value::Real(5)},
        {"push.d 6\nneg.d\nret.d", {}, Value::Real(-6)},
        {"push.i 6\nnot.i\nret.i", {}, Value::Real(-7)},
        {"push.b 0\nnot.b\nconv.b.v\nret.v", {}, Value::Bool(true)},
        {"push.d 2.5\nconv.d.s\nret.s", {}, Value::Str("2.5")},
        {"push.s \"0b101\"\nconv.s.l\nconv.l.v\nret.v", {}, Value::Int64(5)},
        {"push.v arg.argument0\npush.v arg.argument1\nset.v.v lt\nret.i", {Value::Str("abc"), Value::Str("abd")}, Value::Real(1)},
    };
    for (const Case& c : cases) {
        const Outcome got = Capture([&] { return Run(c.code, c.args); });
        EXPECT_EQ(got.error, "") << c.code;
        EXPECT_TRUE(SameValue(got.value.v, c.want.v)) << c.code << " gave " << Describe(got.value);
    }
}

TEST_F(VMTest, OperatorErrors)
{
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"push.d 1\npush.d 0.5\nrem.d.d\nret.d", "DoRem :: Divide by zero"},
        {"push.d 1\npush.d 1e-11\nmod.d.d\nret.d", "DoMod :: Divide by zero"},
        {"push.i 1\npush.i 0\nmod.i.i\nret.i", "DoMod :: Divide by zero"},
        {"push.i 1\npush.i 0\ndiv.i.i\nret.i", "DoDiv :: Divide by zero"},
        {"push.s \"x\"\npush.d 1\nadd.d.s\nret.d", "DoAdd :: Execution Error"},
        {"push.v arg.argument0\npush.d 1\nconv.d.v\nadd.v.v\nret.v", "DoAdd :2: undefined value"},
    };
    for (const Case& c : cases) EXPECT_NE(Raised(c.code).find(c.message), std::string::npos) << c.code << ": " << Raised(c.code);
}

// ---------------------------------------------------------------------------------------------
// Variables, arrays and structs

TEST_F(VMTest, LocalsGlobalsAndArguments)
{
    EXPECT_TRUE(SameValue(Run("push.d 4\nconv.d.v\npop.v.v local.n\npush.v local.n\npush.v local.n\nadd.v.v\nret.v").v, Value::Real(8).v));
    Run("push.d 10\nconv.d.v\npop.v.v global.vm_score\n");
    EXPECT_TRUE(SameValue(Run("push.v global.vm_score\nret.v").v, Value::Real(10).v));

    // Arguments are read, and an assignment to one is seen by the caller.
    std::vector<Value> args = {Value::Real(3), Value::Real(4)};
    CCode* code = Make("push.v arg.argument0\npush.v arg.argument1\nmul.v.v\nret.v");
    Value result;
    std::vector<RValue> cells = {args[0].v, args[1].v};
    VM_ExecCode(code, nullptr, nullptr, &result.v, nullptr, 2, cells.data());
    EXPECT_TRUE(SameValue(result.v, Value::Real(12).v));
    CCode* assign = Make("push.d 9\nconv.d.v\npop.v.v arg.argument1\n");
    VM_ExecCode(assign, nullptr, nullptr, nullptr, nullptr, 2, cells.data());
    EXPECT_TRUE(SameValue(cells[1], Value::Real(9).v));
}

TEST_F(VMTest, ALocalOfAnEarlierRunIsNotSetInTheNext)
{
    // The first run (argument 1) sets local n; a later run of the same entry (argument 0) reads it
    // first: the error of a local never set, as in a run of a new entry, by either read.
    for (const char* read : {"pushloc local.n\n", "push.v local.n\n"}) {
        SCOPED_TRACE(read);
        const std::string text = std::string(
                                     "push.v arg.argument0\npush.d 0\nset.d.v gt\nbf read\n"
                                     "push.d 4\nconv.d.v\npop.v.v local.n\npushloc local.n\nret.v\nread:\n") +
                                 read + "ret.v\n";
        CCode* code = Make(text);
        auto run = [&](CCode* entry, double argument) {
            Value result;
            RValue cell = Value::Real(argument).v;
            const std::string error = CaughtMessage([&] { VM_ExecCode(entry, nullptr, nullptr, &result.v, nullptr, 1, &cell); });
            return Outcome{result, error};
        };
        EXPECT_TRUE(SameValue(run(code, 1).value.v, Value::Real(4).v));
        const std::string fresh = run(Make(text), 0).error;
        EXPECT_NE(fresh, "");
        EXPECT_EQ(run(code, 0).error, fresh);
        EXPECT_TRUE(SameValue(run(code, 1).value.v, Value::Real(4).v));
    }
}

TEST_F(VMTest, ArraysReadAndWrittenLikeCompiledCode)
{
    // a[0] = 5; a[2] = a[0] * 2; return a
    const Value a =
        Run("push.d 5\nconv.d.v\npush.i 0\npop.v.v local.a[]\n"
            "push.i 0\npush.v local.a[]\npush.d 2\nconv.d.v\nmul.v.v\npush.i 2\npop.v.v local.a[]\n"
            "push.v local.a\nret.v");
    ASSERT_EQ(RValue_GetKind(&a.v), KIND_ARRAY);
    ASSERT_EQ(a->arr->length, 3);
    EXPECT_TRUE(SameValue(a->arr->items[0], Value::Real(5).v));
    EXPECT_TRUE(SameValue(a->arr->items[2], Value::Real(10).v));
}

TEST_F(VMTest, StructMembers)
{
    Value s = NewStruct();
    // self.hp = 7; return self.hp + 1
    const Value r = Run("push.d 7\nconv.d.v\npop.v.v self.hp\npush.v self.hp\npush.d 1\nconv.d.v\nadd.v.v\nret.v", {}, s->obj);
    EXPECT_TRUE(SameValue(r.v, Value::Real(8).v));
    EXPECT_TRUE(SameValue(Member(s, "hp").v, Value::Real(7).v));
}

TEST_F(VMTest, MembersAndElementsOfSelf)
{
    Value s = NewStruct();
    // self.a[0] = 5; self.a[2] = "two" (grows; a counted value); self.n = self.a[0] + self.a[2 - 2];
    // self.t = "t"; self.t = 3 (a string replaced by a number)
    Run("push.d 5\nconv.d.v\npush.i 0\npop.v.v self.a[]\n"
        "push.s \"two\"\nconv.s.v\npush.i 2\npop.v.v self.a[]\n"
        "push.i 0\npush.v self.a[]\npush.i 0\npush.v self.a[]\nadd.v.v\npop.v.v self.n\n"
        "push.s \"t\"\nconv.s.v\npop.v.v self.t\npush.d 3\nconv.d.v\npop.v.v self.t\n",
        {}, s->obj);
    const Value a = Member(s, "a");
    ASSERT_EQ(RValue_GetKind(&a.v), KIND_ARRAY);
    ASSERT_EQ(a->arr->length, 3);
    EXPECT_STREQ(RValue_GetCString(&a->arr->items[2]), "two");
    EXPECT_TRUE(SameValue(Member(s, "n").v, Value::Real(10).v));
    EXPECT_TRUE(SameValue(Member(s, "t").v, Value::Real(3).v));
    // The string element is read as a string, the whole array as the same array.
    const Value two = Run("push.i 2\npush.v self.a[]\nret.v", {}, s->obj);
    EXPECT_STREQ(RValue_GetCString(&two.v), "two");
    EXPECT_EQ(Run("push.v self.a\nret.v", {}, s->obj)->arr, a->arr);

    // What the short paths leave to the general instruction still reports as it did.
    auto raised = [&](std::string_view text) { return CaughtMessage([&] { Run(text, {}, s->obj); }); };
    EXPECT_NE(raised("push.i 7\npush.v self.a[]\npopz.v").find("out of range [3]"), std::string::npos);
    EXPECT_NE(raised("push.v self.never_set\npopz.v").find("not set before reading it"), std::string::npos);
    EXPECT_NE(raised("push.i 0\npush.v self.n[]\npopz.v").find("not an array"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Calls and frames

TEST_F(VMTest, CallsOfBuiltinsScriptsAndMethods)
{
    // A built-in: arguments pushed last first.
    const Value three = Value::Real(3), two = Value::Real(2);
    EXPECT_TRUE(SameValue(Run("push.d 2\nconv.d.v\npush.d 3\nconv.d.v\ncall.i fake_add 2\nret.v").v, Call("fake_add", {&three, &two}).v));
    // A compiled script called from bytecode.
    EXPECT_TRUE(SameValue(Run("push.d 21\nconv.d.v\ncall.i scr_double 1\nret.v").v, Value::Real(42).v));
    // A bytecode script calling another one.
    const int32_t square = AddScript("vm_square", "push.v arg.argument0\npush.v arg.argument0\nmul.v.v\nret.v", 1);
    AddScript("vm_sum_squares", "push.v arg.argument0\ncall.i vm_square 1\npush.v arg.argument1\ncall.i vm_square 1\nadd.v.v\nret.v", 2);
    EXPECT_TRUE(SameValue(Run("push.d 4\nconv.d.v\npush.d 3\nconv.d.v\ncall.i vm_sum_squares 2\nret.v").v, Value::Real(25).v));
    // A function value (a script's number) called with self below it: call.v.
    EXPECT_TRUE(SameValue(Run("push.d 5\nconv.d.v\npushi -1\nconv.i.v\npush.i " + std::to_string(square) + "\nconv.i.v\ncall.v 1\nret.v").v,
                          Value::Real(25).v));
}

void NoMemory(RValue&, CInstance*, CInstance*, int, RValue*) { throw std::bad_alloc(); }
void TooLong(RValue&, CInstance*, CInstance*, int, RValue*) { throw std::length_error("too long"); }

// A native failure inside a built-in becomes the runtime's error report where the script call
// began, and the interpreter runs on afterwards.
TEST_F(VMTest, NativeFailuresBecomeErrorReportsWhereTheCallBegan)
{
    Code_Function_Add("vm_no_memory", NoMemory, 0, false);
    Code_Function_Add("vm_too_long", TooLong, 0, false);
    const struct {
        const char* call;
        const char* message;
    } cases[] = {{"vm_no_memory", "Memory allocation failed: out of memory"}, {"vm_too_long", "Unexpected failure: too long"}};
    for (const auto& c : cases) {
        CCode* code = Make(std::string("call.i ") + c.call + " 0\npopz.v\nexit.i\n");
        Value result;
        EXPECT_EQ(CaughtMessage([&] { Code_Execute(nullptr, nullptr, code, result.v, 0); }), c.message);
    }
    EXPECT_TRUE(SameValue(Run("push.d 3\nconv.d.v\nret.v").v, Value::Real(3).v));
}

TEST_F(VMTest, FramesArgumentsAndEnds)
{
    // Fewer arguments than declared: the missing ones are undefined; more are kept.
    AddScript("vm_second", "push.v arg.argument1\nret.v", 2);
    EXPECT_EQ(RValue_GetKind(Run("push.d 1\nconv.d.v\ncall.i vm_second 1\nret.v").p()), KIND_UNDEFINED);
    AddScript("vm_third", "push.v arg.argument2\nret.v", 1);
    EXPECT_TRUE(SameValue(Run("push.d 3\nconv.d.v\npush.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall.i vm_third 3\nret.v").v, Value::Real(3).v));
    // Running off the end returns real 0; exit returns undefined.
    AddScript("vm_falls_off", "push.d 1\npopz.d\n");
    EXPECT_TRUE(SameValue(Run("call.i vm_falls_off 0\nret.v").v, Value::Real(0).v));
    AddScript("vm_exits", "exit.i\n");
    EXPECT_EQ(RValue_GetKind(Run("call.i vm_exits 0\nret.v").p()), KIND_UNDEFINED);
    // An empty stack at the end leaves the result untouched.
    Value result = Value::Str("kept");
    VM_ExecCode(Make("push.d 1\npopz.d\n"), nullptr, nullptr, &result.v, nullptr, 0, nullptr);
    EXPECT_EQ(result.Text(), "kept");
}

TEST_F(VMTest, DeepRecursionGrowsTheStackAndRunawayRecursionIsReported)
{
    // vm_count(n) = n <= 0 ? 0 : 1 + vm_count(n - 1)
    AddScript("vm_count",
              "push.v arg.argument0\npush.d 0\nconv.d.v\nset.v.v le\nbf more\npush.d 0\nconv.d.v\nret.v\n"
              "more: push.v arg.argument0\npush.d 1\nconv.d.v\nsub.v.v\ncall.i vm_count 1\npush.d 1\nconv.d.v\nadd.v.v\nret.v",
              1);
    EXPECT_TRUE(SameValue(Run("push.d 500\nconv.d.v\ncall.i vm_count 1\nret.v").v, Value::Real(500).v));
    AddScript("vm_forever", "call.i vm_forever 0\nret.v");
    EXPECT_NE(Raised("call.i vm_forever 0\nret.v").find("Stack overflow"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Script exceptions

// try { <body> } catch (e) { return e }   (the catch block gets the exception on the stack)
std::string TryCatch(const std::string& body)
{
    return "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" + body +
           "call.i @@try_unhook@@ 0\npopz.v\npush.s \"none\"\nconv.s.v\nret.v\n"
           "catch: call.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\nret.v\n";
}

TEST_F(VMTest, ExceptionsThrownInACalleeAreCaughtInTheCaller)
{
    AddScript("vm_throws", "push.s \"bad\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\npush.d 1\nconv.d.v\nret.v");
    EXPECT_EQ(Run(TryCatch("call.i vm_throws 0\npopz.v\n")).Text(), "bad");
    // A compiled script's report is caught as its exception struct.
    const Value e = Run(TryCatch("call.i scr_fails 0\npopz.v\n"));
    EXPECT_EQ(Member(e, "message").Text(), "scr_fails went wrong");
    // Nothing thrown: the body runs through.
    EXPECT_EQ(Run(TryCatch("push.d 1\npopz.d\n")).Text(), "none");
    // Without a handler the exception leaves the interpreter.
    EXPECT_EQ(Raised("call.i scr_fails 0\nret.v"), "scr_fails went wrong");
}

// ---------------------------------------------------------------------------------------------
// Refused and stopped code

TEST_F(VMTest, MalformedCodeIsRefusedOrStopped)
{
    ErrorScope errors(true);
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"b 100", "refused"},            // a jump outside the code
        {"word 0x01000000", "refused"},  // an unknown opcode
        {"word 0x45090000", "refused"},  // a pop whose type carries no reference word
        // the swap form of pop has no operand whatever its operand bit says: the whole code is
        // this one word, and the check must not read a reference word after it
        {"word 0x450F0000", "moves 8 bytes on a stack of 0"},
        {"add.v.v\nret.v", "from an empty stack"},  // a stack underflow
        {"push.i 1\npopz.v\n", "takes a v item where the stack holds i"},
        {"pushblt builtin.#99999\nret.v", "out of range"},
        {"call.i #99999 0\nret.v", "invalid built-in function index"},
        {"call.i #199999 0\nret.v", "call to non-existent script"},
        {"push.i 3\nret.v", "takes a v item where the stack holds i"},
        {"call.i #499999 0\nret.v", "incorrect type"},  // the script id is a missing first argument
    };
    for (const Case& c : cases) {
        std::string message;
        try {
            message = Raised(c.code);
        } catch (const ProcessExitCalled&) {
            message = errors.Take();
        }
        if (message.empty()) message = errors.Take();
        EXPECT_NE(message.find(c.message), std::string::npos) << c.code << ": " << message;
    }
}

// Code whose stack items would be read as other types than they are: refused when the entry is
// checked, before anything runs, or (where only the run can tell) stopped with a report.
TEST_F(VMTest, ItemsReadAsAnotherTypeAreRefused)
{
    ErrorScope errors(true);
    AddScript("vm_gives", "push.d 1\nconv.d.v\nret.v");
    struct Case {
        const char* code;
        const char* message;
        std::vector<Value> args = {};
    };
    const Case cases[] = {
        // paths that meet with other item types, or other depths
        {"push.v arg.argument0\nconv.v.b\nbf other\npush.d 5\nb join\nother: push.l 2\njoin: popz.d\nexit.i", "disagree on the stack"},
        {"push.i 1\nbf join\npush.i 5\njoin: exit.i", "paths that meet at offset 20"},
        {"loop: push.i 1\nb loop", "paths that meet at offset 0"},  // a loop that grows the stack
        {"push.i 0\nbt skip\npush.d 1\nconv.d.v\nskip: popz.v\nexit.i", "paths that meet"},
        // with blocks: popenv on something else, a body that takes the record as an item
        {"push.i 1\npopenv end\nend: exit.i", "takes a with record item where the stack holds i"},
        {"push.i -1\npushenv end\nbody: popz.v\nend: popenv body\nexit.i", "takes a v item where the stack holds with record"},
        {"push.i -1\npushenv end\nbody: push.i 2\nend: popenv body\nexit.i", "paths that meet"},
        {"push.d 1\nconv.d.v\npush.i -1\npushenv end\nbody: pop.e.v 16 16\nend: popenv body\nexit.i", "moves a with record"},
        // a call's result is one value
        {"call.i vm_gives 0\npopz.i\nexit.i", "takes a i item where the stack holds v"},
        {"call.i vm_gives 0\nret.s", "takes a s item where the stack holds v"},
        {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\ncall.v 0\nadd.d.d\nret.d", "takes a d item where the stack holds v"},
        // moves and copies that split or multiply items
        {"push.d 1\nconv.d.v\ndup.i 3\nexit.i", "copies v items as i"},
        {"push.d 1\npush.i 2\ndup.i swap 1 1\nexit.i", "broken item"},
        {"push.s \"a\"\npop.e.s -8 -8\nexit.i", "copies a s item without its reference"},
        {"push.d 1\npush.i 7\ndup.l 0\nexit.i", "part of an item"},
        // a jump into an operand, or past the end
        {"b 2\npush.d 1\nexit.i", "into an operand"},
        {"push.i 1\nbt 100\nexit.i", "outside the code"},
        // a value target named by the code needs its value
        {"push.i -9\npush.v stack.#1\nret.v", "takes a v item from an empty stack"},
        {"push.d 1\nconv.d.v\npush.i -10\npush.v stack.#1\nret.v", "from an empty stack"},
        {"push.i -9\npushenv end\nend: popenv end\nexit.i", "from an empty stack"},
        // ... and one the run finds on the stack is refused there
        {"push.v arg.argument0\nconv.v.i\npush.v stack.#1\nret.v", "changes the items", {Value::Real(-9)}},
        {"push.v arg.argument0\nconv.v.i\npushenv end\nend: popenv end\nexit.i", "changes the items", {Value::Real(-9)}},
        {"push.v arg.argument0\nconv.v.i\npop.v.~ stack.#1\nexit.i", "changes the items", {Value::Real(-7)}},
    };
    for (const Case& c : cases) {
        std::string message;
        try {
            message = CaughtMessage([&] { Run(c.code, c.args); });
        } catch (const ProcessExitCalled&) {
            message = errors.Take();
        }
        if (message.empty()) message = errors.Take();
        EXPECT_NE(message.find(c.message), std::string::npos) << c.code << ": " << message;
    }
    // The same shapes, well typed, run.
    EXPECT_TRUE(SameValue(Run("push.i 1\nbf other\npush.d 1\nb join\nother: push.d 2\njoin: conv.d.v\nret.v").v, Value::Real(1).v));
    EXPECT_TRUE(SameValue(Run("push.d 1\npush.i 2\ndup.i swap 1 2\npopz.d\nconv.i.v\nret.v").v, Value::Real(2).v));
}

// An exception may only resume at a handler whose stack is the one the try hook left: items under
// the hook's result that the body replaced are not read as what they were.
TEST_F(VMTest, TryHandlersResumeOnlyOnTheStackTheHookLeft)
{
    ErrorScope errors(true);
    const std::string hook = "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\n";
    const std::string thrower = "push.s \"bad\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\n";
    // Under the hook's result lies a value; the body drops both and leaves four ints in its place.
    const std::string replaced = "push.d 1\nconv.d.v\n" + hook + "popz.v\npopz.v\npush.i 1\npush.i 2\npush.i 3\npush.i 4\n" + thrower +
                                 "exit.i\ncatch: popz.v\nret.v\n";
    std::string message;
    try {
        message = CaughtMessage([&] { Run(replaced); });
    } catch (const ProcessExitCalled&) {
    }
    if (message.empty()) message = errors.Take();
    EXPECT_NE(message.find("stack changed under the try hook"), std::string::npos) << message;
    // The same body that keeps what lies under the hook resumes, and the handler finds the value.
    const std::string kept = "push.d 7\nconv.d.v\n" + hook + "popz.v\npush.i 1\npush.i 2\n" + thrower + "exit.i\ncatch: popz.v\nret.v\n";
    EXPECT_TRUE(SameValue(Run(kept).v, Value::Real(7).v));
}

// The result types the check expects of the operators are those the handlers push: every typed
// pair runs, and the item it leaves is taken as that type above a marker that must still be there.
TEST_F(VMTest, OperatorResultsAreTheItemsTheCheckExpects)
{
    ErrorScope errors(true);
    const char* pushes[] = {"push.d 6", "push.f 2", "push.i 3", "push.l 5", "push.b 1", "push.d 7\nconv.d.v", "push.s \"4\""};
    const char* suffix = "dfilbvs";
    const char* ops[] = {"mul", "div", "rem", "mod", "add", "sub", "and", "or", "xor", "shl", "shr"};
    int ran = 0;
    for (const char* op : ops) {
        for (int right = 0; right < 7; ++right) {
            for (int left = 0; left < 7; ++left) {
                const std::string instruction = std::string(op) + "." + suffix[right] + "." + suffix[left];
                const std::string head = std::string("push.i 4242\n") + pushes[left] + "\n" + pushes[right] + "\n" + instruction + "\n";
                for (int result = 0; result < 7; ++result) {
                    // Only the result type the check expects passes; the others are refused.
                    const std::string code = head + "popz." + suffix[result] + "\nconv.i.v\nret.v";
                    Value v;
                    const std::string message = CaughtMessage([&] { v = Run(code); });
                    errors.Take();
                    if (!message.empty()) continue;
                    EXPECT_TRUE(SameValue(v.v, Value::Real(4242).v)) << code;
                    ++ran;
                }
            }
        }
    }
    EXPECT_GT(ran, 100);
}

// ---------------------------------------------------------------------------------------------
// The debugger's side

struct DebuggerLog {
    std::vector<int32_t> stops;
    bool attached = true;
};
DebuggerLog g_log;

VMDebuggerHooks Debugger()
{
    VMDebuggerHooks d{};
    d.attached = [] { return g_log.attached; };
    d.stopped = [](int32_t offset, const char*) { g_log.stops.push_back(offset); };
    // Line n covers the code offsets 8n to 8n + 7.
    d.lineOf = [](const VMBuffer*, int32_t offset, const char**) { return offset / 8; };
    return d;
}

// A breakpoint condition as the debugger sends it: a fragment with no names to fill in.
std::vector<uint8_t> Condition(const char* source)
{
    const gamedata::Bytecode code = gamedata::Assemble(source);
    DebugWriter w;
    w.Text("condition");
    w.U32(static_cast<uint32_t>(code.bytes.size()));
    w.Put(code.bytes.data(), code.bytes.size());
    for (int i = 0; i < 4; ++i) w.U32(0);
    return w.bytes;
}

TEST_F(VMTest, BreakpointsStopAndTheInstructionStillRuns)
{
    g_log = {};
    const VMDebuggerHooks hooks = Debugger();
    VM_SetDebuggerHooks(&hooks);
    // 0 push.d, 12 push.d, 24 add.d.d, 28 ret.d
    CCode* code = Make("push.d 2\npush.d 3\nadd.d.d\nret.d\n");
    auto* add = reinterpret_cast<uint32_t*>(code->codeWords->words + 24);
    const uint32_t word = *add;
    ASSERT_TRUE(Debug_AddBreakpoint(add, 0, nullptr));
    Debug_ArmBreakpoints();
    EXPECT_EQ(*add, BC_BREAKPOINT_WORD);
    for (int run = 0; run < 2; ++run) {
        Value result;
        VM_ExecCode(code, nullptr, nullptr, &result.v, nullptr, 0, nullptr);
        EXPECT_TRUE(SameValue(result.v, Value::Real(5).v));
        EXPECT_EQ(*add, BC_BREAKPOINT_WORD);  // armed again after the stop
    }
    EXPECT_EQ(g_log.stops, (std::vector<int32_t>{24, 24}));

    // A condition that evaluates to 0 does not pause; one that cannot be evaluated does.
    g_log.stops.clear();
    const std::vector<uint8_t> never = Condition("push.d 0\nret.d\n");
    VM_RestoreBreakpointWords();  // the table changes while the words are as loaded, as the link does it
    VM_RemoveBreakpoint(add);
    ASSERT_TRUE(Debug_AddBreakpoint(add, static_cast<int32_t>(never.size()), never.data()));
    // A second breakpoint at the address keeps the first with its condition.
    ASSERT_TRUE(Debug_AddBreakpoint(add, 0, nullptr));
    EXPECT_EQ(Debug_BreakpointCount(), 1);
    Debug_ArmBreakpoints();
    VM_ExecCode(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(g_log.stops.empty());
    const std::vector<uint8_t> broken = Condition("add.d.d\nret.d\n");
    VM_RestoreBreakpointWords();
    VM_RemoveBreakpoint(add);
    ASSERT_TRUE(Debug_AddBreakpoint(add, static_cast<int32_t>(broken.size()), broken.data()));
    Debug_ArmBreakpoints();
    VM_ExecCode(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(g_log.stops, (std::vector<int32_t>{24}));

    VM_RestoreBreakpointWords();
    EXPECT_EQ(*add, word);
    VM_RemoveBreakpoint(add);
    EXPECT_EQ(Debug_BreakpointCount(), 0);
}

// Watches and conditions run inside the debugger's own request: a fragment that fails the check a
// game's code passes, or that holds a break word (whose stop would hold the game inside the
// request), is refused before it runs.
TEST_F(VMTest, FragmentsAreCheckedBeforeTheyRun)
{
    g_log = {};
    const VMDebuggerHooks hooks = Debugger();
    VM_SetDebuggerHooks(&hooks);
    for (const char* source : {"push.d 1\nbreak\nret.d\n", "push.d 1\nret.i\n", "push.d 1\nb 100\n"}) {
        SCOPED_TRACE(source);
        const std::vector<uint8_t> fragment = Condition(source);
        DebugReader in(fragment.data(), static_cast<int32_t>(fragment.size()));
        Value result;
        EXPECT_FALSE(Debug_RunPacketCode(in, &result.v));
        EXPECT_EQ(result.Text(), "Unable to evaluate");
    }
    EXPECT_TRUE(g_log.stops.empty());

    // A condition holding a break word pauses at its breakpoint, never inside itself.
    CCode* code = Make("push.d 2\npush.d 3\nadd.d.d\nret.d\n");
    auto* add = reinterpret_cast<uint32_t*>(code->codeWords->words + 24);
    const std::vector<uint8_t> stopping = Condition("push.d 1\nbreak\nret.d\n");
    ASSERT_TRUE(Debug_AddBreakpoint(add, static_cast<int32_t>(stopping.size()), stopping.data()));
    Debug_ArmBreakpoints();
    Value result;
    VM_ExecCode(code, nullptr, nullptr, &result.v, nullptr, 0, nullptr);
    EXPECT_TRUE(SameValue(result.v, Value::Real(5).v));
    EXPECT_EQ(g_log.stops, (std::vector<int32_t>{24}));
    VM_RestoreBreakpointWords();
    Debug_ClearBreakpoints();
}

// A breakpoint word in an operand would change what the instruction reads: decoding drops such a
// breakpoint (its word comes back), and one set on decoded code is never armed.
TEST_F(VMTest, BreakpointsInsideAnOperandAreNotArmed)
{
    g_log = {};
    const VMDebuggerHooks hooks = Debugger();
    VM_SetDebuggerHooks(&hooks);
    CCode* code = Make("push.d 2\npush.d 3\nadd.d.d\nret.d\n");
    auto* operand = reinterpret_cast<uint32_t*>(code->codeWords->words + 8);
    const uint32_t word = *operand;
    ASSERT_TRUE(Debug_AddBreakpoint(operand, 0, nullptr));
    Debug_ArmBreakpoints();
    Value result;
    VM_ExecCode(code, nullptr, nullptr, &result.v, nullptr, 0, nullptr);
    EXPECT_TRUE(SameValue(result.v, Value::Real(5).v));
    EXPECT_EQ(*operand, word);
    EXPECT_EQ(Debug_BreakpointCount(), 0);
    ASSERT_TRUE(Debug_AddBreakpoint(operand, 0, nullptr));
    Debug_ArmBreakpoints();
    EXPECT_EQ(*operand, word);
    Debug_ClearBreakpoints();
    EXPECT_TRUE(g_log.stops.empty());
}

TEST_F(VMTest, TheLastBreakpointEntryIsNeverFilled)
{
    std::vector<uint32_t> words(VM_BREAKPOINT_ENTRIES, 0);
    for (int i = 0; i < VM_BREAKPOINT_ENTRIES - 1; ++i) ASSERT_TRUE(Debug_AddBreakpoint(&words[i], 0, nullptr)) << i;
    EXPECT_FALSE(Debug_AddBreakpoint(&words[VM_BREAKPOINT_ENTRIES - 1], 0, nullptr));
    EXPECT_TRUE(Debug_AddBreakpoint(&words[3], 0, nullptr));  // an entry already there is found
    EXPECT_EQ(Debug_BreakpointCount(), VM_BREAKPOINT_ENTRIES - 1);
    Debug_ClearBreakpoints();
    EXPECT_EQ(Debug_BreakpointCount(), 0);
}

TEST_F(VMTest, StepRequestsStopOnTheNextLine)
{
    g_log = {};
    const VMDebuggerHooks hooks = Debugger();
    VM_SetDebuggerHooks(&hooks);
    // offsets 0, 12 (line 1), 24 (line 3), 28 (line 3): the step began on line 0
    CCode* code = Make("push.d 2\npush.d 3\nadd.d.d\nret.d\n");
    code->sourceText = "vm_test source";
    VMStepRequest& step = VM_GetStepRequest();
    step.mode = 0;
    step.sourceText = code->sourceText;
    step.line = 0;
    Value result;
    VM_ExecCode(code, nullptr, nullptr, &result.v, nullptr, 0, nullptr);
    EXPECT_TRUE(SameValue(result.v, Value::Real(5).v));
    EXPECT_EQ(g_log.stops, (std::vector<int32_t>{12}));
    EXPECT_EQ(step.mode, -1);  // served once

    // Step out (mode 2) does not stop in the same text.
    g_log.stops.clear();
    step.mode = 2;
    step.line = 0;
    step.depth = 1;
    VM_ExecCode(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(g_log.stops.empty());
    step.mode = -1;
}

// A stop on a jump runs the jump itself: the loop goes round as it does without the debugger, and
// each pass stops on both of its jumps.
TEST_F(VMTest, BreakpointsOnJumpsStopEveryPass)
{
    g_log = {};
    const VMDebuggerHooks hooks = Debugger();
    VM_SetDebuggerHooks(&hooks);
    // 24 loop, 48 bf done, 84 b loop, 88 done
    CCode* code = Make(
        "push.d 0\nconv.d.v\npop.v.v local.n\nloop:\npushloc local.n\npush.d 3\nset.d.v lt\nbf done\n"
        "pushloc local.n\npush.d 1\nadd.d.v\npop.v.v local.n\nb loop\ndone:\npushloc local.n\nret.v\n");
    auto* exit = reinterpret_cast<uint32_t*>(code->codeWords->words + 48);
    auto* back = reinterpret_cast<uint32_t*>(code->codeWords->words + 84);
    ASSERT_TRUE(Debug_AddBreakpoint(exit, 0, nullptr));
    ASSERT_TRUE(Debug_AddBreakpoint(back, 0, nullptr));
    Debug_ArmBreakpoints();
    Value result;
    VM_ExecCode(code, nullptr, nullptr, &result.v, nullptr, 0, nullptr);
    EXPECT_TRUE(SameValue(result.v, Value::Real(3).v));
    EXPECT_EQ(g_log.stops, (std::vector<int32_t>{48, 84, 48, 84, 48, 84, 48}));
    VM_RestoreBreakpointWords();
    Debug_ClearBreakpoints();
}

// A break request stops before the next instruction; a step over a call does not stop in the
// callee (one frame deeper) but on the caller's next line, while a step into stops in the callee.
TEST_F(VMTest, BreakRequestsAndStepsOverAndIntoCalls)
{
    g_log = {};
    const VMDebuggerHooks hooks = Debugger();
    VM_SetDebuggerHooks(&hooks);
    VMStepRequest& step = VM_GetStepRequest();
    CCode* code = Make("push.d 2\npush.d 3\nadd.d.d\nret.d\n");
    step.breakRequested = true;
    Value result;
    VM_ExecCode(code, nullptr, nullptr, &result.v, nullptr, 0, nullptr);
    EXPECT_TRUE(SameValue(result.v, Value::Real(5).v));
    EXPECT_EQ(g_log.stops, (std::vector<int32_t>{0}));
    EXPECT_FALSE(step.breakRequested);

    const int32_t callee = AddScript("vm_callee", "push.d 1\npush.d 1\nadd.d.d\nconv.d.v\nret.v");
    Script_Get(callee - SCRIPT_ID_FIRST)->code->sourceText = "vm_callee source";
    // 0 call.i (line 0), 8 popz.v (line 1), 12 push.d, 24 ret.d
    CCode* caller = Make("call.i vm_callee 0\npopz.v\npush.d 4\nret.d\n");
    caller->sourceText = "vm_test source";
    for (const int32_t mode : {1, 0}) {
        g_log.stops.clear();
        step.mode = mode;
        step.sourceText = caller->sourceText;
        step.line = 0;
        step.depth = 1;
        VM_ExecCode(caller, nullptr, nullptr, &result.v, nullptr, 0, nullptr);
        EXPECT_TRUE(SameValue(result.v, Value::Real(4).v));
        EXPECT_EQ(g_log.stops, (std::vector<int32_t>{mode == 1 ? 8 : 0})) << "mode " << mode;
    }
    step.mode = -1;
}

// The groups decoding runs as one step (pushloc with conv.v.i and an element read or write of self,
// pushloc with push.d and a comparison with its branch or an operation stored in a local, pushloc
// with a store into self, two reads of self with an operation) give what their instructions give
// one at a time, as the debugging loop runs them: the same value, the same error raised at the
// same instruction. A breakpoint on any instruction of a group stops there, and a jump into a
// group's middle keeps the group apart.
int32_t g_errorOffset = -1;
void RecordErrorOffset(RuntimeErrorContext*)
{
    VMRunningPlace place;
    if (VM_RunningPlace(&place)) g_errorOffset = place.offset;
}

TEST_F(VMTest, DecodedGroupsMatchTheirInstructionsOneByOne)
{
    Error_SetContextProvider(RecordErrorOffset);
    // self.a = [10, u, u, 40], local.n and self.b the value, self.c = 0.5: 15 instructions.
    const std::string setUp =
        "push.d 10\nconv.d.v\npush.i 0\npop.v.v self.a[]\npush.d 40\nconv.d.v\npush.i 3\npop.v.v self.a[]\n"
        "push.v arg.argument0\npop.v.v local.n\npush.v arg.argument0\npop.v.v self.b\npush.d 0.5\nconv.d.v\npop.v.v self.c\n";
    const std::string answer = "push.d 0\nconv.d.v\nret.v\nyes:\npush.d 1\nconv.d.v\nret.v\n";
    const std::string sumOfEnds = "push.i 0\npush.v self.a[]\npush.i 3\npush.v self.a[]\nadd.v.v\nret.v\n";
    struct Case {
        const char* name;
        std::string group;  // the group's lines, after the set-up
        int32_t length;     // its instructions
        std::string after;
        std::string before = "";  // lines between the set-up and the group, one instruction each
    };
    const Case cases[] = {
        {"element read", "pushloc local.n\nconv.v.i\npush.v self.a[]\n", 3, "ret.v\n"},
        {"element read of a local never set", "pushloc local.m\nconv.v.i\npush.v self.a[]\n", 3, "ret.v\n"},
        {"element read of a member that is no array", "pushloc local.n\nconv.v.i\npush.v self.c[]\n", 3, "ret.v\n"},
        {"element write of a number", "pushloc local.n\nconv.v.i\npop.v.v self.a[]\n", 3, sumOfEnds, "push.d 5\nconv.d.v\n"},
        {"element write of the value", "pushloc local.n\nconv.v.i\npop.v.v self.a[]\n", 3, sumOfEnds, "push.v arg.argument0\n"},
        {"compare lt, bt", "pushloc local.n\npush.d 3\nset.d.v lt\nbt yes\n", 4, answer},
        {"compare gt, bf", "pushloc local.n\npush.d 3\nset.d.v gt\nbf yes\n", 4, answer},
        {"compare eq, bt", "pushloc local.n\npush.d 2.5\nset.d.v eq\nbt yes\n", 4, answer},
        {"compare ge, bf", "pushloc local.n\npush.d -7\nset.d.v ge\nbf yes\n", 4, answer},
        {"step into the same local", "pushloc local.n\npush.d 1.5\nadd.d.v\npop.v.v local.n\n", 4, "pushloc local.n\nret.v\n"},
        {"step into another local, then a jump", "pushloc local.n\npush.d 4\nmul.d.v\npop.v.v local.m\n", 4,
         "b next\npush.d 9\nconv.d.v\nret.v\nnext:\npushloc local.m\nret.v\n"},
        {"step, then the local's test", "pushloc local.n\npush.d 1\nsub.d.v\npop.v.v local.n\n", 4,
         "pushloc local.n\npush.d 0\nset.d.v lt\nbt yes\n" + answer},
        {"step by a division", "pushloc local.n\npush.d 0\ndiv.d.v\npop.v.v local.n\n", 4, "pushloc local.n\nret.v\n"},
        {"local into self", "pushloc local.n\npop.v.v self.d\n", 2, "push.v self.d\nret.v\n"},
        {"local never set into self", "pushloc local.m\npop.v.v self.d\n", 2, "push.v self.d\nret.v\n"},
        {"two members added", "push.v self.b\npush.v self.c\nadd.v.v\n", 3, "ret.v\n"},
        {"two members subtracted into a local", "push.v self.c\npush.v self.b\nsub.v.v\n", 3, "pop.v.v local.m\npushloc local.m\nret.v\n"},
        {"a member never set", "push.v self.c\npush.v self.never\nmul.v.v\n", 3, "ret.v\n"},
    };
    const std::vector<Value> values = {Value::Real(2.5),  Value::Real(-7),   Value::Real(0), Value::Real(3.9),
                                       Value::Real(7),    Value::Real(std::nan("")), Value::Bool(true), Value::Int32(3),
                                       Value::Str("two"), Value::Undefined()};
    const VMDebuggerHooks hooks = Debugger();
    for (const Case& k : cases) {
        const std::string start = setUp + k.before;
        const auto head = static_cast<int32_t>(std::count(start.begin(), start.end(), '\n'));
        const std::string text = start + k.group + k.after;
        // A jump to the group's second instruction keeps the group apart.
        const size_t firstEnd = k.group.find('\n') + 1;
        const std::string entered = start + k.group.substr(0, firstEnd) + "b inside\ninside:\n" + k.group.substr(firstEnd) + k.after;
        CCode* code = Make(text);
        CCode* apart = Make(entered);
        for (const Value& v : values) {
            const std::string what = std::string(k.name) + " with " + Describe(v);
            struct Pass {
                Outcome outcome;
                int32_t errorAt = -1;
            };
            auto run = [&](CCode* c, bool debugging) {
                VM_SetDebuggerHooks(debugging ? &hooks : nullptr);
                g_log = {};
                g_errorOffset = -1;
                Pass r;
                Value self = NewStruct();
                r.outcome = Capture([&] {
                    Value result;
                    std::vector<RValue> args = {v.v};
                    VM_ExecCode(c, self->obj, self->obj, &result.v, nullptr, 1, args.data());
                    return result;
                });
                if (!r.outcome.error.empty()) r.errorAt = g_errorOffset;
                VM_SetDebuggerHooks(nullptr);
                return r;
            };
            // Each run has a self of its own: arrays read from it are alike, not the same.
            auto same = [](const Value& a, const Value& b) {
                const uint32_t kind = RValue_GetKind(&a.v);
                if (kind != RValue_GetKind(&b.v)) return false;
                if (kind == KIND_ARRAY) return a->arr && b->arr && a->arr->length == b->arr->length;
                return SameValue(a.v, b.v) || (kind == KIND_REAL && std::isnan(a->real) && std::isnan(b->real));
            };
            const Pass grouped = run(code, false);
            const Pass oneByOne = run(code, true);
            EXPECT_EQ(grouped.outcome.error, oneByOne.outcome.error) << what;
            EXPECT_EQ(grouped.errorAt, oneByOne.errorAt) << what;
            EXPECT_TRUE(same(grouped.outcome.value, oneByOne.outcome.value))
                << what << ": " << Describe(grouped.outcome.value) << " / " << Describe(oneByOne.outcome.value);
            const Pass entering = run(apart, false);
            EXPECT_EQ(grouped.outcome.error, entering.outcome.error) << what;
            EXPECT_TRUE(same(grouped.outcome.value, entering.outcome.value)) << what;

            // A breakpoint on each later instruction of the group stops there whenever it runs.
            for (int32_t i = 1; i < k.length; ++i) {
                const int32_t offset = code->codeWords->ops[head + i].offset;
                auto* word = reinterpret_cast<uint32_t*>(code->codeWords->words + offset);
                ASSERT_TRUE(Debug_AddBreakpoint(word, 0, nullptr));
                Debug_ArmBreakpoints();
                const Pass stopped = run(code, true);
                VM_RestoreBreakpointWords();
                Debug_ClearBreakpoints();
                EXPECT_EQ(stopped.outcome.error, oneByOne.outcome.error) << what;
                EXPECT_TRUE(same(stopped.outcome.value, oneByOne.outcome.value)) << what;
                // It runs unless an earlier instruction of the group failed.
                const bool reached = oneByOne.errorAt < 0 || oneByOne.errorAt >= offset;
                EXPECT_EQ(g_log.stops, reached ? std::vector<int32_t>{offset} : std::vector<int32_t>{}) << what << " at " << offset;
            }
        }
        // The group was formed, and not where a jump lands inside it.
        ASSERT_TRUE(code->codeWords->ops && apart->codeWords->ops);
        EXPECT_NE(code->codeWords->ops[head].handler, apart->codeWords->ops[head].handler) << k.name;
    }
    Error_SetContextProvider(nullptr);
}

TEST_F(VMTest, WatchExpressions)
{
    const char* strings[] = {"watch ", "text"};
    gamedata::Bytecode code = gamedata::Assemble("push.ds 0\nconv.s.v\npush.ds 1\nconv.s.v\nadd.v.v\nret.v\n");
    VMBuffer fragment(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), false);
    Value result;
    EXPECT_TRUE(Debug_EvaluateWatch("watch", &fragment, strings, 2, &result.v));
    EXPECT_EQ(result.Text(), "watch text");
    // An error ends the evaluation, not the process.
    gamedata::Bytecode bad = gamedata::Assemble("push.i 1\npush.i 0\ndiv.i.i\nret.i\n");
    VMBuffer failing(bad.bytes.data(), static_cast<int32_t>(bad.bytes.size()), false);
    EXPECT_FALSE(Debug_EvaluateWatch("watch", &failing, nullptr, 0, &result.v));
    EXPECT_EQ(result.Text(), "Unable to evaluate");
}

// Random code made of the table's own instructions, branches both ways, calls and with blocks
// included: whatever the decoder and the entry check accept runs as a watch fragment and as a
// script (errors stop it) without touching memory outside the interpreter's stack and the words.
// Loops are cut by the message pump, which the interpreter calls every 4096 branches.
struct BudgetSpent {};
int g_pumps = 0;
void CountPumps()
{
    if (++g_pumps > 4) throw BudgetSpent{};
}

TEST_F(VMTest, RandomCodeNeverRunsOutsideItsBuffers)
{
    ErrorScope errors(true);
    VM_SetMessagePump(CountPumps);
    const int32_t self = AddScript("vm_random_self", "push.d 1\nconv.d.v\nret.v", 1);
    std::mt19937 random(29);
    const uint32_t opcodes[] = {BC_PUSH, BC_PUSHI, BC_POP,  BC_DUP,      BC_CONV, BC_MUL,   BC_DIV,     BC_REM,    BC_MOD,  BC_ADD, BC_SUB,
                                BC_AND,  BC_OR,    BC_XOR,  BC_NEG,      BC_NOT,  BC_SHL,   BC_SHR,     BC_SET,    BC_B,    BC_BT,  BC_BF,
                                BC_RET,  BC_EXIT,  BC_POPZ, BC_EXTENDED, BC_CALL, BC_CALLV, BC_PUSHENV, BC_POPENV, BC_PUSHI};
    const int32_t specs[] = {-1, -5, -7, BC_SPEC_ARGUMENT, BC_SPEC_UNSET, BC_SPEC_VALUE, BC_SPEC_CONTAINER};
    int checked = 0;
    for (int program = 0; program < 6000; ++program) {
        std::vector<uint32_t> words;
        const int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            const uint32_t opcode = opcodes[random() % std::size(opcodes)];
            const uint32_t kinds[] = {BC_TYPE_DOUBLE, BC_TYPE_INT, BC_TYPE_VAR, BC_TYPE_LONG, BC_TYPE_STRING};
            const uint32_t t1 = kinds[random() % (i % 2 ? 5 : 3)], t2 = kinds[random() % 3];
            uint32_t word = opcode << 24 | t2 << 20 | t1 << 16;
            if (BC_IsBranchSlot(BC_Slot(word))) {
                word = opcode << 24 | ((static_cast<uint32_t>(static_cast<int32_t>(random() % 9) - 4)) & 0x7FFFFF);
            } else if (opcode == BC_EXTENDED) {
                word = (word & 0xFFF00000u) | BC_TYPE_EXT << 16 | static_cast<uint16_t>(-static_cast<int32_t>(random() % 11));
            } else if (opcode == BC_CALL) {
                word = opcode << 24 | BC_TYPE_INT << 16 | (random() % 3);
            } else if (opcode == BC_CALLV) {
                word = opcode << 24 | BC_TYPE_VAR << 16 | (random() % 2);
            } else if (opcode == BC_PUSHI) {
                word = opcode << 24 | static_cast<uint16_t>(specs[random() % std::size(specs)]);
            } else if (opcode == BC_PUSH && t1 == BC_TYPE_VAR) {
                word |= static_cast<uint16_t>(specs[random() % std::size(specs)]);
            } else if (opcode == BC_DUP) {
                word = (word & 0xFFFF0000u) | (random() % 2 ? 0x8000u | (random() % 3) << 11 | random() % 3 : random() % 3);
            } else {
                word |= random() & 0x0F00;  // a mode
            }
            words.push_back(word);
            if (BC_HasOperand(word)) {
                const uint32_t ref = (random() % 2 ? BC_VARREF_SPEC_IMM : 0) | (random() % 2 ? BC_VARREF_NO_INDEX : 0) | random() % 4;
                const uint32_t first = BC_Type1(word) == BC_TYPE_VAR ? ref : opcode == BC_CALL ? static_cast<uint32_t>(self) : random() % 3;
                for (int32_t k = 0; k < kBytecodeOperandSize[BC_Type1(word)] / 4; ++k) words.push_back(first);
            }
        }
        VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<int32_t>(words.size() * 4), false);
        if (!code.Decode() || !code.VerifyEntry(0)) continue;
        ++checked;
        g_pumps = 0;
        Value result;
        try {
            Debug_EvaluateWatch("random", &code, nullptr, 0, &result.v);
        } catch (const BudgetSpent&) {
        }
        // The same words as a script's code, run by the fast loop.
        CCode entry(1 << 20, 0);
        entry.name = "random";
        entry.localCount = 16;
        entry.codeWords = VMBuffer_Copy(code.words, code.size);
        g_pumps = 0;
        try {
            CaughtMessage([&] { VM_ExecCode(&entry, nullptr, nullptr, &result.v, nullptr, 0, nullptr); });
        } catch (const BudgetSpent&) {
        } catch (const ProcessExitCalled&) {
        }
        errors.Take();
    }
    VM_SetMessagePump(nullptr);
    EXPECT_GT(checked, 300);
}

}  // namespace vm_test
