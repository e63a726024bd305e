// The built-in registry: row order, growth, name lookup, replacement and calls.
#include "script/builtins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/ref_string.h"
#include "support/console_capture.h"
#include "support/error_capture.h"

namespace builtins_test {

// Record leaves what it saw in these two globals. An argument count of -1 cannot come from a real
// call, so it marks that nothing ran.
std::string g_seenName;
int g_seenArgc = -1;

void Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The name is copied while the routine runs, because the registry puts the previous name back
    // as soon as the call ends.
    g_seenName = g_pCurrentBuiltinName;
    g_seenArgc = argc;
    RValue_FromReal(&result, argc > 0 ? args[0].real * 2 : -1);
}
void Other(RValue&, CInstance*, CInstance*, int, RValue*) {}
// Throws a plain int, so a handler for std::exception would miss it; the restoring of the current
// name has to work for any exception type.
void Throws(RValue&, CInstance*, CInstance*, int, RValue*) { throw 7; }

// Both lookups know "shared" but answer different numbers, 4 here and 1 for extensions, so the id
// that comes back tells which of them was asked first. A result of -1 means not found.
int32_t FindScript(const char* name)
{
    if (std::strcmp(name, "shared") == 0) return 4;
    return std::strcmp(name, "scr_only") == 0 ? 9 : -1;
}
int32_t FindExtension(const char* name)
{
    if (std::strcmp(name, "shared") == 0) return 1;
    return std::strcmp(name, "ext_only") == 0 ? 2 : -1;
}

// The registry and its lookups are global. Each test starts from an empty table, and the teardown
// also removes the two lookups so that their names cannot turn up in a later test.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { Code_Function_Clear(); }
    void TearDown() override
    {
        Code_Function_Clear();
        Code_Function_SetScriptLookup(nullptr);
        Code_Function_SetExtensionLookup(nullptr);
    }
};

TEST_F(Registry, RowsTakeTheirRegistrationOrderAndGetRowRefusesOtherIndices)
{
    EXPECT_EQ(Code_Function_Add("first", Record, 1, true), 0);
    EXPECT_EQ(Code_Function_Add("second", Other, -1, false), 1);

    const char* name = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Code_Function_GetRow(1, &name, &routine, &argc));
    EXPECT_STREQ(name, "second");
    EXPECT_EQ(routine, &Other);
    EXPECT_EQ(argc, -1);

    // With two rows, 2 is the first index past the count although it is still within the first 500
    // allocated rows, and 500 is the first one past those.
    for (int32_t bad : {-1, 2, INT32_MIN, 500}) {
        // The outputs start with recognisable values, because a refused call must leave all three
        // of them as they were.
        const char* n = "untouched";
        BuiltinRoutine r = &Throws;
        int32_t a = 42;
        EXPECT_FALSE(Code_Function_GetRow(bad, &n, &r, &a)) << bad;
        EXPECT_STREQ(n, "untouched");
        EXPECT_EQ(r, &Throws);
        EXPECT_EQ(a, 42);
    }
}

TEST_F(Registry, GrowsBy500RowsWithoutMovingIndices)
{
    // Each name is a temporary string that is gone after the statement, so the registry has to
    // keep its own copy for the later lookups to succeed.
    for (int i = 0; i < 500; ++i) Code_Function_Add(("f" + std::to_string(i)).c_str(), Other, 0, true);
    EXPECT_EQ(Code_Function_Capacity(), 500);
    // The table is full at 500 rows, so this one forces the growth to 1000. Rows 0 and 499 must
    // keep their ids across it, since an id is simply the row's index.
    EXPECT_EQ(Code_Function_Add("f500", Record, 0, true), 500);
    EXPECT_EQ(Code_Function_Capacity(), 1000);
    int32_t id = -2;
    ASSERT_TRUE(Code_Function_Find("f0", &id));
    EXPECT_EQ(id, 0);
    ASSERT_TRUE(Code_Function_Find("f499", &id));
    EXPECT_EQ(id, 499);
    ASSERT_TRUE(Code_Function_Find("f500", &id));
    EXPECT_EQ(id, 500);

    Code_Function_Clear();
    EXPECT_EQ(Code_Function_Count(), 0);
    EXPECT_EQ(Code_Function_Capacity(), 0);
    // After the clear even row 0 is refused. Null output pointers are accepted, which other tests
    // use to skip the fields they don't need.
    EXPECT_FALSE(Code_Function_GetRow(0, nullptr, nullptr, nullptr));
}

TEST_F(Registry, LookupOrderIsScriptsThenExtensionsThenFirstBuiltinRow)
{
    Code_Function_Add("dup", Record, 0, true);
    Code_Function_Add("dup", Other, 0, true);
    Code_Function_Add("shared", Other, 0, true);
    Code_Function_SetScriptLookup(FindScript);
    Code_Function_SetExtensionLookup(FindExtension);

    struct Case {
        const char* name;
        bool found;
        int32_t id;
    };
    // Script ids are offset by 100000 and extension ids by 500000, so script 9 becomes 100009 and
    // extension 2 becomes 500002, while a built-in keeps its row number. Of the two "dup" rows the
    // first wins.
    const Case cases[] = {
        {"shared", true, 100000 + 4},  // a script named like a built-in is the script
        {"scr_only", true, 100009},   {"ext_only", true, 500002}, {"dup", true, 0}, {"unknown", false, -1}, {"", false, -1},
        {nullptr, false, -1},
    };
    for (const Case& c : cases) {
        // Starting from 77 shows that a failed lookup writes -1, unlike GetRow, which leaves its
        // outputs alone.
        int32_t id = 77;
        EXPECT_EQ(Code_Function_Find(c.name, &id), c.found) << (c.name ? c.name : "null");
        EXPECT_EQ(id, c.id) << (c.name ? c.name : "null");
    }
}

TEST_F(Registry, ReplaceChangesOnlyTheFirstRowOfThatName)
{
    // Both rows start with the same routine, so after the replacement any difference between them
    // comes from that call.
    Code_Function_Add("dup", Record, 0, true);
    Code_Function_Add("dup", Record, 0, true);
    EXPECT_TRUE(Code_Function_Replace("dup", Other));
    EXPECT_FALSE(Code_Function_Replace("missing", Other));
    BuiltinRoutine first = nullptr, second = nullptr;
    Code_Function_GetRow(0, nullptr, &first, nullptr);
    Code_Function_GetRow(1, nullptr, &second, nullptr);
    EXPECT_EQ(first, &Other);
    EXPECT_EQ(second, &Record);
}

TEST_F(Registry, OverlongNameIsStoredCutWithAWarningAndKeepsItsIndex)
{
    const std::string longName(100, 'n');
    ConsoleCapture errors(ErrorConsole);
    EXPECT_EQ(Code_Function_Add("before", Other, 0, true), 0);
    EXPECT_EQ(Code_Function_Add(longName.c_str(), Record, 0, true), 1);
    EXPECT_EQ(Code_Function_Add("after", Other, 0, true), 2);
    // The warning quotes the full 100 characters, although only the first 95 are stored.
    EXPECT_NE(errors.text().find(longName), std::string::npos);

    const char* stored = nullptr;
    ASSERT_TRUE(Code_Function_GetRow(1, &stored, nullptr, nullptr));
    EXPECT_EQ(std::string(stored), std::string(95, 'n'));
    int32_t id = -2;
    EXPECT_TRUE(Code_Function_Find(std::string(95, 'n').c_str(), &id));
    EXPECT_EQ(id, 1);
    // The name being looked up is not cut, so the full name does not match its shortened row; only
    // the 95-character form finds it.
    EXPECT_FALSE(Code_Function_Find(longName.c_str(), &id));

    // The longest name of the runner's own tables, and one that fits exactly: whole, no warning.
    errors.Clear();
    for (const std::string& name : {std::string("switch_irsensor_moment_config_set_preprocess_intensity_threshold"), std::string(95, 'k')}) {
        const int32_t row = Code_Function_Add(name.c_str(), Other, 0, true);
        EXPECT_TRUE(Code_Function_Find(name.c_str(), &id));
        EXPECT_EQ(id, row) << name;
    }
    EXPECT_EQ(errors.text(), "");
}

TEST_F(Registry, CallNamesTheRunningBuiltinAndRestoresTheNameOnEveryExit)
{
    const int32_t rec = Code_Function_Add("record_me", Record, 1, true);
    const int32_t thr = Code_Function_Add("throws", Throws, 0, true);
    RValue result;
    // The result starts out holding a string, so the call has to replace an old value that owns
    // memory, not just fill an empty one.
    RValue_InitString(&result, "released first");
    RValue arg;
    RValue_FromReal(&arg, 21);
    {
        // An outer name is in place first, so the checks can tell restoring the previous name from
        // merely clearing it. The name becomes empty only once this scope has ended.
        CurrentBuiltinScope outer("outer");
        EXPECT_TRUE(Code_Function_Call(rec, result, nullptr, nullptr, 1, &arg));
        EXPECT_EQ(g_seenName, "record_me");
        EXPECT_EQ(result.kind, static_cast<uint32_t>(KIND_REAL));
        EXPECT_EQ(result.real, 42);
        EXPECT_STREQ(g_pCurrentBuiltinName, "outer");
        EXPECT_THROW(Code_Function_Call(thr, result, nullptr, nullptr, 0, nullptr), int);
        EXPECT_STREQ(g_pCurrentBuiltinName, "outer");
    }
    EXPECT_STREQ(g_pCurrentBuiltinName, "");
}

TEST_F(Registry, CallOfAnUnresolvedIndexIsAReportNotACall)
{
    Code_Function_Add("only", Record, 0, true);
    // One row is registered, so 1 is the first index past the end. 100000 is where script ids
    // begin, and the built-in call refuses such an id as well.
    for (int32_t bad : {-1, 1, 100000}) {
        ErrorScope errors(true);
        g_seenArgc = -1;
        RValue result;
        // The old value 5 must not survive: after a refused call the result is undefined, so a
        // caller cannot mistake a leftover for an answer.
        RValue_FromReal(&result, 5);
        std::string message = RaisedMessage([&] { Code_Function_Call(bad, result, nullptr, nullptr, 0, nullptr); });
        EXPECT_EQ(message, "attempting to call invalid built-in function index " + std::to_string(bad));
        EXPECT_EQ(result.kind, static_cast<uint32_t>(KIND_UNDEFINED));
        EXPECT_EQ(g_seenArgc, -1) << "nothing was called";
    }
    ErrorScope shown(false);  // before the game data is loaded the report returns
    RValue result;
    RValue_FromReal(&result, 5);
    // When the report returns, the caller learns of the failure from the false result, and the
    // message is found in the shown text.
    EXPECT_FALSE(Code_Function_Call(-1, result, nullptr, nullptr, 0, nullptr));
    EXPECT_NE(shown.shown().find("attempting to call invalid built-in function index -1"), std::string::npos);
}

TEST_F(Registry, NoOpLeavesTheResultUndefined)
{
    const int32_t i = Code_Function_Add("window_set_visible", Builtin_NoOp, 1, true);
    RValue result;
    // Starting from a real 3 shows that the undefined kind afterwards comes from the call and is
    // not just the result's initial state.
    RValue_FromReal(&result, 3);
    RValue arg;
    RValue_FromReal(&arg, 1);
    EXPECT_TRUE(Code_Function_Call(i, result, nullptr, nullptr, 1, &arg));
    EXPECT_EQ(result.kind, static_cast<uint32_t>(KIND_UNDEFINED));
}

}  // namespace builtins_test
