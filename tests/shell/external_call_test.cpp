// Native library calls and extensions over a shared library of the tests: definitions in the three
// naming forms, calls of every shape with real and text arguments, freeing, the plain-words
// diagnosis of libraries that fail, extensions from the data file with their entry point, the
// runner interface record, initialisation and finalisation, options and the extension built-ins.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/console.h"
#include "core/gc.h"
#include "core/value_convert.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "gamedata/gen8.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "script/builtins.h"
#include "shell/extension.h"
#include "shell/external_call.h"
#include "shell/game_file.h"
#include "shell/misc_builtins.h"
#include "shell/runner_interface.h"
#include "shell/shell_reset.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/game_unload.h"

namespace external_call_test {

// Three routes lead into the native library here. The first tests define rows with DLL_Define and
// run them through External_CallEntry, the built-ins test does the same by script name, and the
// extension test writes a data file in memory, loads it and calls its functions by id. The last
// test inspects the interface record on its own, without a library. Rows, data structures and
// registered functions outlive a test body, so the fixture clears them after each one.
const char* const kLibrary = ORV_TEST_EXTENSION_LIBRARY;

// Copies the bare RValues into one contiguous array, as the entry takes a pointer and a count;
// args still holds the values during the call. A call that reaches no function reads as 0 here, so
// the tests pick arguments whose true result is not 0.
double Call(int32_t row, const std::vector<Value>& args)
{
    std::vector<RValue> raw;
    for (const Value& v : args) raw.push_back(v.v);
    Value result;
    External_CallEntry(nullptr, nullptr, row, static_cast<int>(raw.size()), raw.data(), result.v);
    return RValue_ToReal(result.p());
}

// The marker for other kinds keeps an empty text result apart from a result that is no text at
// all.
std::string CallText(int32_t row, const std::vector<Value>& args)
{
    std::vector<RValue> raw;
    for (const Value& v : args) raw.push_back(v.v);
    Value result;
    External_CallEntry(nullptr, nullptr, row, static_cast<int>(raw.size()), raw.data(), result.v);
    return RValue_GetKind(result.p()) == KIND_STRING ? result.Text() : "<not text>";
}

class ExternalCallTest : public ::testing::Test {
protected:
    // Runs after the test body's locals are gone, so the full collection no longer finds them
    // holding structs. It also removes what a test leaves behind on purpose, such as the map made
    // by ext_map.
    void TearDown() override
    {
        Shell_ResetState();
        DS_ClearAll();
        GC_FullCollect();
        Code_Function_Clear();
    }
};

TEST_F(ExternalCallTest, CallsOfEveryShape)
{
    // In these lists 0 stands for a real argument and 1 for a text. The last argument of
    // DLL_Define is true for functions that return text.
    const int32_t realReal[] = {0, 0};
    const int32_t text[] = {1};
    const int32_t mixed[] = {1, 0, 1, 0};
    const int32_t nine[9] = {};
    const int32_t add = DLL_Define(kLibrary, "ext_add", 0, 2, realReal, false);
    const int32_t greet = DLL_Define(kLibrary, "ext_greet", 0, 1, text, true);
    const int32_t mix = DLL_Define(kLibrary, "ext_mixed", 0, 4, mixed, false);
    const int32_t sum = DLL_Define(kLibrary, "ext_sum9", 0, 9, nine, false);
    const int32_t null = DLL_Define(kLibrary, "ext_null_text", 0, 0, nullptr, true);
    ASSERT_GE(add, 0);
    EXPECT_EQ(DLL_Define(kLibrary, "ext_add", 0, 2, realReal, false), add);  // defined again: the same row
    EXPECT_EQ(External_Row(add)->callKind, 0);

    EXPECT_EQ(Call(add, {Value::Real(1.5), Value::Int32(2)}), 3.5);
    EXPECT_EQ(CallText(greet, {Value::Str("orvandel")}), "hello orvandel");
    // Each argument lands in its own decimal place: "abc" gives 3 thousands, 4 the hundreds, "de"
    // 2 tens and 7 the ones. An argument passed in the wrong position changes the sum.
    EXPECT_EQ(Call(mix, {Value::Str("abc"), Value::Real(4), Value::Str("de"), Value::Real(7)}), 3000 + 400 + 20 + 7);
    // Nine ones would add up to 9 in a plain sum; 45 is 1 + 2 + ... + 9, so the arguments do not
    // count alike and a lost one shows.
    EXPECT_EQ(Call(sum, {Value::Real(1), Value::Real(1), Value::Real(1), Value::Real(1), Value::Real(1), Value::Real(1), Value::Real(1),
                         Value::Real(1), Value::Real(1)}),
              45);
    EXPECT_EQ(CallText(null, {}), "");
    // A wrong argument count calls nothing.
    EXPECT_EQ(Call(add, {Value::Real(1)}), 0);
    // No row 99 was defined; an unknown row gives 0 as well.
    EXPECT_EQ(Call(99, {}), 0);

    External_Free(kLibrary);
    // The row number outlives the library: the same call that would give 3 now gives 0.
    EXPECT_EQ(Call(add, {Value::Real(1), Value::Real(2)}), 0);
}

TEST_F(ExternalCallTest, DefinitionsThatFail)
{
    ConsoleCapture errors(ErrorConsole);
    ConsoleCapture release(ReleaseConsole);
    // Seventeen entries despite the name, one over the limit of 16, so the count passed matches
    // the array.
    const int32_t sixteen[17] = {};
    // One text among five arguments is enough to be refused, while the nine reals of ext_sum9 are
    // accepted.
    const int32_t texts[5] = {1, 0, 0, 0, 0};
    EXPECT_EQ(DLL_Define(kLibrary, "ext_add", 0, 17, sixteen, false), -1);
    EXPECT_EQ(DLL_Define(kLibrary, "ext_add", 0, 5, texts, false), -1);
    // The whole console is compared, so each refusal must write exactly one line, in this order.
    EXPECT_EQ(errors.text(),
              "ERROR :: DLL_Define :: function ext_add has too many parameters (limit 16) - has 17\n"
              "ERROR :: DLL_Define :: function ext_add has more than 4 parameters and they are not all numbers\n");
    const int32_t two[] = {0, 1};
    EXPECT_EQ(DLL_Define(kLibrary, "no_such_symbol", 0, 2, two, false), -1);
    EXPECT_NE(release.text().find("Could not find function \"no_such_symbol\" in \"" + std::string(kLibrary) +
                                  "\" with argument types [0, 1].\n"),
              std::string::npos);
    // Cleared so that the next search can only match text from the next definition.
    release.Clear();

    // A missing library and a file that is not a library are diagnosed in plain words.
    EXPECT_EQ(DLL_Define("/nonexistent/ext.dll", "f", 0, 0, nullptr, false), -1);
    EXPECT_NE(release.text().find("File doesn't exist."), std::string::npos) << release.text();
    // The process id keeps test runs in parallel out of each other's directory.
    const std::string dir = std::filesystem::temp_directory_path() / ("orv_ext_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The two letters and 200 zero bytes are all the diagnosis has to go on. The stream is a
    // temporary, so the file is closed and complete before the next statement reads it.
    std::ofstream(dir + "/win.dll", std::ios::binary) << "MZ" << std::string(200, '\0');
    release.Clear();
    EXPECT_EQ(DLL_Define((dir + "/win.dll").c_str(), "f", 0, 0, nullptr, false), -1);
    EXPECT_NE(release.text().find("Looks like a Windows binary (DLL)."), std::string::npos) << release.text();

    // A library found under the lib prefix beside the named one.
    std::filesystem::copy_file(kLibrary, dir + "/libmine.so");
    // There is no mine.dll in the directory, so success means that libmine.so was found for it.
    // The function is only looked up, never called, hence the empty argument list.
    const int32_t add = DLL_Define((dir + "/mine.dll").c_str(), "ext_add", 0, 0, nullptr, false);
    EXPECT_GE(add, 0);
    // The copy may still be loaded at this point; on POSIX systems a mapped file stays usable
    // after its name is removed.
    std::filesystem::remove_all(dir);
}

TEST_F(ExternalCallTest, ScriptBuiltins)
{
    Misc_RegisterFamily({0, false});
    // The fifth argument is the number of parameters, and one kind must follow for each. The first
    // report below announces 2 and gives none.
    const Value row = Test_Call("external_define", {Value::Str(kLibrary), Value::Str("ext_add"), Value::Real(0), Value::Real(0),
                                                    Value::Real(2), Value::Real(0), Value::Real(0)});
    EXPECT_GE(RValue_ToReal(row.p()), 0);
    EXPECT_EQ(RValue_ToReal(Test_Call("external_call", {row, Value::Real(2), Value::Real(3)}).p()), 5);
    // A negative row answers -1, unlike a freed row, which answers 0.
    EXPECT_EQ(RValue_ToReal(Test_Call("external_call", {Value::Real(-1)}).p()), -1);
    Test_ExpectReports({
        {"external_define",
         {Value::Str(kLibrary), Value::Str("ext_add"), Value::Real(0), Value::Real(0), Value::Real(2)},
         "Wrong number of arguments to external_define()"},
        {"external_define",
         {Value::Str(kLibrary), Value::Str("f"), Value::Real(0), Value::Real(0), Value::Real(5), Value::Real(1), Value::Real(0),
          Value::Real(0), Value::Real(0), Value::Real(0)},
         "DLL functions with more than 4 arguments cannot have string arguments"},
    });
    Test_Call("external_free", {Value::Str(kLibrary)});
    EXPECT_EQ(RValue_ToReal(Test_Call("external_call", {row, Value::Real(2), Value::Real(3)}).p()), 0);
}

// A data file whose one package offers the test library's functions, with options.
std::vector<uint8_t> ExtensionGame()
{
    gamedata::Writer w;
    gamedata::Gen8 header;
    // Room 0 of the order is r_start, the only entry of the ROOM list written below.
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::WriteAssetList(w, "ROOM", {"r_start"});
    gamedata::ExtensionPackage pkg{true, "ext", "testext", "2.1", "", {}, {}};
    // The finaliser's name comes before the initialiser's. Each function gives its id, then its
    // return kind as the fourth field and its argument kinds last; here 2 is a real and 1 a text,
    // unlike the 0 and 1 of DLL_Define.
    pkg.files = {{kLibrary,
                  "ext_final",
                  "ext_init",
                  1,
                  {{"ext_add", 0, 1, 2, "ext_add", {2, 2}},
                   {"ext_greet", 1, 1, 1, "ext_greet", {1}},
                   {"ext_counts", 2, 1, 2, "ext_counts", {}},
                   {"ext_init", 3, 1, 2, "ext_init", {}},
                   {"ext_final", 4, 1, 2, "ext_final", {}},
                   {"ext_record_size", 5, 1, 2, "ext_record_size", {}},
                   {"ext_map", 6, 1, 2, "ext_map", {}},
                   {"ext_text", 7, 1, 1, "ext_text", {}}}}};
    // "True", "true", "2.5", "text" in base64.
    pkg.options = {{"on", "VHJ1ZQ==", 0}, {"off", "dHJ1ZQ==", 0}, {"rate", "Mi41", 1}, {"word", "dGV4dA==", 2}};
    gamedata::WriteExtensions(w, {pkg});
    return w.Bytes();
}

// Handed to the loader as its hook; the extension test registers the built-ins nowhere else, and
// its later Test_Call lines need them.
void RegisterMisc() { Misc_RegisterFamily({0, false}); }

TEST_F(ExternalCallTest, ExtensionsLoadInitialiseAndFinalise)
{
    ErrorScope scope(false);
    ConsoleCapture errors(ErrorConsole);
    std::vector<uint8_t> bytes = ExtensionGame();
    GameFileLoadHooks hooks;
    hooks.registerBuiltins = RegisterMisc;
    GameFile_OpenImage(bytes, hooks);
    ASSERT_TRUE(GameFile_ReadFirstPass()) << GameFile_Error();

    // The entry point got the record and called its services.
    EXPECT_EQ(errors.text(), "extension says 100%\n");
    Value result;
    ASSERT_TRUE(Extension_CallFunction(nullptr, nullptr, 5, 0, nullptr, result.v));
    // 99 slots of 8 bytes each: the library and the runner must agree on the record's size, so a
    // new slot changes this number and the 99 in the slot test.
    EXPECT_EQ(result.v.real, 792);
    ASSERT_TRUE(Extension_CallFunction(nullptr, nullptr, 7, 0, nullptr, result.v));
    EXPECT_EQ(result.Text(), "kept");
    ASSERT_TRUE(Extension_CallFunction(nullptr, nullptr, 6, 0, nullptr, result.v));
    // The library returns the map's index as a real, and the index must be found in the runner's
    // own table.
    CDS_Map* map = g_DS.maps.Find(static_cast<int32_t>(result.v.real));
    ASSERT_NE(map, nullptr);
    Value answer = Value::Str("answer"), who = Value::Str("who");
    EXPECT_EQ(map->Find(answer.p())->value.real, 42);
    EXPECT_STREQ(RValue_GetCString(&map->Find(who.p())->value), "library");

    // Scripts reach the functions by name (as extension ids), with real and text arguments.
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("ext_greet", &id));
    // Scripts see the extension's id 1 moved up by the base, while Extension_CallFunction takes
    // the bare id.
    EXPECT_EQ(id, FUNCTION_ID_EXTENSION + 1);
    Value args[2] = {Value::Real(2), Value::Real(5)};
    RValue raw[2] = {args[0].v, args[1].v};
    ASSERT_TRUE(Extension_CallFunction(nullptr, nullptr, 0, 2, raw, result.v));
    EXPECT_EQ(result.v.real, 7);
    Value name = Value::Str("you");
    ASSERT_TRUE(Extension_CallFunction(nullptr, nullptr, 1, 1, name.p(), result.v));
    EXPECT_EQ(result.Text(), "hello you");

    EXPECT_TRUE(Extension_Initialize());
    EXPECT_TRUE(Extension_Finalize());
    // The functions can still be called after finalising; the count is read after one
    // initialisation and one finalisation.
    EXPECT_TRUE(Extension_CallFunction(nullptr, nullptr, 2, 0, nullptr, result.v));
    EXPECT_EQ(result.v.real, 11);

    // Options and the extension built-ins.
    EXPECT_EQ(RValue_ToReal(Test_Call("extension_exists", {Value::Str("testext")}).p()), 1);
    EXPECT_EQ(RValue_ToReal(Test_Call("extension_exists", {Value::Str("other")}).p()), 0);
    EXPECT_EQ(Test_Call("extension_get_version", {Value::Str("testext")}).Text(), "2.1");
    EXPECT_EQ(RValue_GetKind(Test_Call("extension_get_version", {Value::Str("other")}).p()), KIND_UNDEFINED);
    EXPECT_EQ(RValue_ToReal(Test_Call("extension_get_option_count", {Value::Str("testext")}).p()), 4);
    EXPECT_EQ(Test_Text(Test_Call("extension_get_option_names", {Value::Str("testext")})), "[ \"on\",\"off\",\"rate\",\"word\" ]");
    const Value on = Test_Call("extension_get_option_value", {Value::Str("testext"), Value::Str("on")});
    EXPECT_EQ(RValue_GetKind(on.p()), KIND_BOOL);
    EXPECT_EQ(on.v.real, 1);
    // This option holds "true" in lower case, and only the capitalised "True" of the option before
    // counts as on.
    EXPECT_EQ(Test_Call("extension_get_option_value", {Value::Str("testext"), Value::Str("off")}).v.real, 0);
    EXPECT_EQ(Test_Call("extension_get_option_value", {Value::Str("testext"), Value::Str("rate")}).v.real, 2.5);
    EXPECT_EQ(Test_Call("extension_get_option_value", {Value::Str("testext"), Value::Str("word")}).Text(), "text");
    EXPECT_EQ(RValue_GetKind(Test_Call("extension_get_option_value", {Value::Str("testext"), Value::Str("none")}).p()), KIND_UNDEFINED);
    Test_ExpectReports(
        {{"extension_exists", {}, "extension_exists() - requires one argument to be passed in"},
         {"extension_get_option_value", {Value::Str("testext")}, "extension_get_option_value() - requires two arguments to be passed in"}});

    QZRunnerInterface record;
    RunnerInterface_Fill(&record);
    EXPECT_STREQ(record.ExtensionOptionText("testext", "rate"), "2.5");
    EXPECT_EQ(record.ExtensionOptionReal("testext", "rate"), 2.5);
    EXPECT_EQ(record.reserved31, nullptr);
    Test_UnloadGame();
}

TEST_F(ExternalCallTest, InterfaceRecordSlotsInOrder)
{
    QZRunnerInterface record;
    RunnerInterface_Fill(&record);
    // Reading the record as an array works because its members are all the size of a pointer; the
    // assertion below pins their number.
    void* const* slots = reinterpret_cast<void* const*>(&record);
    static_assert(sizeof record / sizeof(void*) == 99);
    for (int i = 0; i < 99; ++i) EXPECT_EQ(slots[i] == nullptr, i == 31) << "slot " << i;
    // Spot checks along the record: a member inserted or removed shifts every later slot, and
    // extensions find the services by position.
    EXPECT_EQ(slots[10], reinterpret_cast<void*>(record.ArgReal));
    EXPECT_EQ(slots[47], reinterpret_cast<void*>(record.DsMapCreate));
    EXPECT_EQ(slots[55], const_cast<int32_t*>(record.nextRequestId));
    EXPECT_EQ(slots[98], reinterpret_cast<void*>(record.ArrayLength));
    // A few services through the record.
    Value v = Value::Real(2.5);
    // 2.5 becomes 2; rounding halves up would give 3.
    EXPECT_EQ(record.ValueInt32(v.p()), 2);
    EXPECT_EQ(record.KindOf(v.p()), KIND_REAL);
    // A value that is not an array gives -1, which no array can have as its length.
    EXPECT_EQ(record.ArrayLength(v.p()), -1);
    Value s;
    record.StructCreate(s.p());
    record.StructAddReal(s.p(), "speed", 3);
    ASSERT_NE(record.StructGetMember(s.p(), "speed"), nullptr);
    EXPECT_EQ(record.StructGetMember(s.p(), "speed")->real, 3);
    EXPECT_EQ(record.StructGetMember(s.p(), "none"), nullptr);
    char encoded[16];
    EXPECT_TRUE(record.Base64Encode("hey", 3, encoded, sizeof encoded));
    EXPECT_STREQ(encoded, "aGV5");
    // Three bytes encode to four characters, and the terminator makes five, so a buffer of 4 is
    // refused.
    EXPECT_FALSE(record.Base64Encode("hey", 3, encoded, 4));
    ConsoleCapture errors(ErrorConsole);
    record.DebugConsoleOutput("%s", "50% done\n");
    EXPECT_EQ(errors.text(), "50% done\n");
}

}  // namespace external_call_test
