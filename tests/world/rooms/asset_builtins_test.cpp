// Assets by name, the asset tags, calls of built-ins and scripts by index, and the order of the
// resource family's rows with and without the newer data format.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim/anim_chunk.h"
#include "anim/tag_store.h"
#include "core/array.h"
#include "core/console.h"
#include "core/game_file_cursor.h"
#include "gamedata/tags.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/fake_game.h"
#include "support/fake_world.h"
#include "support/value_fixtures.h"
#include "world/rooms/asset.h"
#include "world/rooms/asset_builtins.h"

using namespace fake_game;

namespace asset_builtins_test {

Value R(double x) { return Value::Real(x); }
Value S(const char* s) { return Value::Str(s); }
Value Texts(const std::vector<const char*>& texts) { return Test_Texts(texts); }

// The id starts at -1, so a name without a row reads as -1. The registration test below relies on
// this for the groups left out.
int32_t RowOf(const char* name)
{
    int32_t id = -1;
    Code_Function_Find(name, &id);
    return id;
}

// world_ is a member, so it is built before SetUp and destroyed after TearDown; the objects a test
// adds to it last through both.
class AssetBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The game comes first, then empty tag tables, so no tag from an earlier test can show up
        // in the lists compared below.
        Load();
        Tags_Reset();
        Resource_RegisterFunctions(true);
    }
    void TearDown() override
    {
        Tags_Reset();
        Unload();
    }
    FakeWorld world_;
};

TEST_F(AssetBuiltins, NamesFindTheFirstTableThatHoldsThem)
{
    world_.AddObject("o_enemy");
    world_.AddObject("scr_double");  // an object named like a script: the object wins
    // Objects are numbered in the order they were added, from 0, while a script's index is its
    // slot plus SCRIPT_ID_FIRST. An unknown or empty name gives -1 for both index and kind.
    const struct {
        const char* name;
        double index, kind;
    } cases[] = {
        {"o_enemy", 0, ASSET_OBJECT},
        {"scr_double", 1, ASSET_OBJECT},
        {"scr_calls", SCRIPT_ID_FIRST + kScriptScrCalls, ASSET_SCRIPT},
        {"fake_abs", SCRIPT_ID_FIRST + kScriptFakeAbs, ASSET_SCRIPT},  // a script stored without the prefix
        {"o_missing", -1, -1},
        {"", -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Test_Call("asset_get_index", {S(c.name)})->real, c.index) << c.name;
        EXPECT_EQ(Test_Call("asset_get_type", {S(c.name)})->real, c.kind) << c.name;
    }
    EXPECT_STREQ(Asset_GetName(0, ASSET_OBJECT), "o_enemy");
    EXPECT_STREQ(Asset_GetName(SCRIPT_ID_FIRST + kScriptScrCalls, ASSET_SCRIPT), "scr_calls");
    // Only objects 0 and 1 exist, so index 9 has no name; the lookup answers null instead of
    // reading past the table.
    EXPECT_EQ(Asset_GetName(9, ASSET_OBJECT), nullptr);
    EXPECT_EQ(Asset_GetName(0, ASSET_PARTICLE_SYSTEM), nullptr);
}

TEST_F(AssetBuiltins, Tags)
{
    // o_enemy becomes object 0 and o_boss object 1; the calls below that pass a number and a kind
    // depend on these indices.
    world_.AddObject("o_enemy");
    world_.AddObject("o_boss");
    ConsoleCapture debug(DebugConsole);
    // The list repeats "enemy" and holds an empty text, yet the asset ends up with just "enemy"
    // and "ground". The result 1 means at least one tag was new.
    EXPECT_EQ(Test_Call("asset_add_tags", {S("o_enemy"), Texts({"enemy", "ground", "enemy", ""})})->real, 1);
    EXPECT_EQ(Test_Call("asset_add_tags", {S("o_enemy"), S("enemy")})->real, 0);  // carried already
    // An asset given by number needs its kind as a third argument, because the same number can be
    // an object, a sprite or something else.
    EXPECT_EQ(Test_Call("asset_add_tags", {R(1), S("enemy"), R(ASSET_OBJECT)})->real, 1);
    // No sprite 5 was set up: tags are kept under index and kind alone, so the asset need not
    // exist. A name that finds nothing, as in the next call, is refused with 0.
    EXPECT_EQ(Test_Call("asset_add_tags", {R(5), Texts({"enemy", "ground"}), R(ASSET_SPRITE)})->real, 1);
    EXPECT_EQ(Test_Call("asset_add_tags", {S("o_missing"), S("enemy")})->real, 0);
    EXPECT_EQ(Test_Text(Test_Call("asset_get_tags", {S("o_enemy")})), "[ \"enemy\",\"ground\" ]");
    EXPECT_EQ(Test_Call("asset_has_tags", {S("o_enemy"), Texts({"enemy", "ground"})})->real, 1);
    EXPECT_EQ(Test_Call("asset_has_tags", {S("o_enemy"), Texts({"enemy", "never"})})->real, 0);  // a tag nobody carried
    // o_boss carries "enemy" but not "ground": asking for all tags fails, while asking for any of
    // them succeeds.
    EXPECT_EQ(Test_Call("asset_has_tags", {S("o_boss"), Texts({"enemy", "ground"})})->real, 0);
    EXPECT_EQ(Test_Call("asset_has_any_tag", {S("o_boss"), Texts({"enemy", "ground"})})->real, 1);
    // Objects 0 and 1 carry "enemy" too, but the kind argument keeps them out; -1 in the next
    // query lifts that filter.
    EXPECT_EQ(Test_Text(Test_Call("tag_get_asset_ids", {S("enemy"), R(ASSET_SPRITE)})), "[ 5 ]");
    // Every kind, each asset once though it carries both tags.
    Value ids = Test_Call("tag_get_asset_ids", {Texts({"enemy", "ground"}), R(-1)});
    std::vector<double> found;
    for (int32_t i = 0; i < ids->arr->length; ++i) found.push_back(ids->arr->items[i].real);
    // The ids are sorted before comparing, so the test does not pin the order in which the query
    // collects them.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<double>{0, 1, 5}));
    // Non-string elements are skipped: the tags asked for are "ground" and "nothing".
    EXPECT_EQ(Test_Text(Test_Call("tag_get_assets", {Test_Array({S("ground"), R(7), S("nothing")})})), "[ \"o_enemy\" ]");
    EXPECT_EQ(Test_Call("asset_remove_tags", {S("o_enemy"), S("ground")})->real, 1);
    EXPECT_EQ(Test_Call("asset_remove_tags", {S("o_enemy"), S("ground")})->real, 0);
    // This empties o_boss, which is why the last query for "enemy" names o_enemy only.
    EXPECT_EQ(Test_Call("asset_clear_tags", {R(1), R(ASSET_OBJECT)})->real, 1);
    EXPECT_EQ(Test_Call("asset_clear_tags", {R(1), R(ASSET_OBJECT)})->real, 1);          // the entry stays, empty
    EXPECT_EQ(Test_Call("asset_clear_tags", {R(0), R(ASSET_SPRITE)})->real, 0);          // no entry
    EXPECT_EQ(Test_Text(Test_Call("tag_get_assets", {S("enemy")})), "[ \"o_enemy\" ]");  // sprites have no names yet

    EXPECT_EQ(Test_Call("asset_has_tags", {S("o_enemy"), R(3)})->real, 0);
    // This value has the array kind but a payload of 0. The call answers with an empty array and a
    // console line, not with an error.
    EXPECT_EQ(Test_Call("tag_get_assets", {Value::Of(KIND_ARRAY, 0)})->arr->length, 0);
    // The capture has been open since the start of the test, so this also proves that every
    // earlier call was silent, including the one that skipped the number 7.
    EXPECT_EQ(debug.text(),
              "asset_has_tag: parameter 2 should be string or array of strings\n"
              "tag_get_assets: array parameter 1 invalid\n");
}

// Removing a tag moves the asset's last tag into its place.
TEST_F(AssetBuiltins, RemovingMovesTheLastTagIntoTheGap)
{
    world_.AddObject("o_enemy");
    Test_Call("asset_add_tags", {S("o_enemy"), Texts({"a", "b", "c"})});
    EXPECT_EQ(Test_Call("asset_remove_tags", {S("o_enemy"), S("a")})->real, 1);
    // From a, b, c the removal of slot 0 puts c there and shortens the list to two, giving c, b.
    // Scripts can therefore not count on tags staying in the order they were added.
    EXPECT_EQ(Test_Text(Test_Call("asset_get_tags", {S("o_enemy")})), "[ \"c\",\"b\" ]");
}

TEST_F(AssetBuiltins, NoTextsAskedFor)
{
    EXPECT_TRUE(TagManager::AddTags(2, ASSET_ROOM, {"x"}));
    // The last argument asks for all tags when true and any when false. An empty request is met by
    // "all" and not by "any", but "all" still needs an entry: room 3 has none and fails.
    EXPECT_TRUE(TagManager::HasTags(2, ASSET_ROOM, {}, true));
    EXPECT_FALSE(TagManager::HasTags(2, ASSET_ROOM, {}, false));
    EXPECT_FALSE(TagManager::HasTags(3, ASSET_ROOM, {}, true));
    EXPECT_FALSE(TagManager::AddTags(-1, ASSET_ROOM, {"x"}));
}

std::vector<uint8_t> TagsFile(int32_t version)
{
    gamedata::Writer w;
    // Object 0 carries both tags and sound 3 only "loud". The version is the one thing that varies
    // between callers, so a refused file differs from a good one in nothing else.
    gamedata::WriteTags(w, {{"enemy", "loud"}, {{ASSET_OBJECT, 0, {"enemy", "loud"}}, {ASSET_SOUND, 3, {"loud"}}}, version});
    return w.Bytes();
}

// Reads the file's "TAGS" chunk; the reader's message ("" when it read).
std::string LoadTags(std::vector<uint8_t> bytes)
{
    // The image is built over the buffer of bytes, a by-value parameter that outlives it, so the
    // caller may pass a temporary.
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk chunk;
    for (GameFileChunkWalk walk(image); walk.Next(chunk);)
        if (chunk.tag == GameFile_Tag("TAGS")) Tags_LoadChunk(GameFileCursor(image, chunk));
    return image.Error();
}

// The "TAGS" chunk of our writer: the asset records under their keys, texts shared with the tags
// scripts add; another version leaves the tables empty with a console line.
TEST_F(AssetBuiltins, TagsChunk)
{
    // This object gets index 0, the index of the object record in TagsFile, so its name leads to
    // the tags read from the file.
    world_.AddObject("o_enemy");
    const auto load = [](int32_t version) { return LoadTags(TagsFile(version)); };
    ConsoleCapture debug(DebugConsole);
    EXPECT_EQ(load(1), "");
    EXPECT_EQ(Test_Text(Test_Call("asset_get_tags", {S("o_enemy")})), "[ \"enemy\",\"loud\" ]");
    EXPECT_EQ(Test_Text(Test_Call("tag_get_asset_ids", {S("loud"), R(ASSET_SOUND)})), "[ 3 ]");
    // The result 0 shows that the script's "loud" is matched with the "loud" that came from the
    // file, not stored as a second tag.
    EXPECT_EQ(Test_Call("asset_add_tags", {S("o_enemy"), S("loud")})->real, 0);
    // An unexpected version is not a read error, so the message stays empty. The tags of the first
    // load are gone as well, as the two empty arrays below show.
    EXPECT_EQ(load(2), "");
    EXPECT_EQ(debug.text(), "unknown TAGS_VERSION:2 expected:1\n");
    EXPECT_EQ(Test_Call("asset_get_tags", {S("o_enemy")})->arr->length, 0);
    EXPECT_EQ(Test_Call("tag_get_asset_ids", {S("loud"), R(-1)})->arr->length, 0);
}

// Every word of the file made huge: counts and offsets that run past the chunk end the read with a
// message naming the chunk, never a read outside the file.
TEST_F(AssetBuiltins, CorruptedTagsChunks)
{
    const std::vector<uint8_t> good = TagsFile(1);
    int refused = 0;
    // Each round spoils a single four-byte word of a fresh copy, so every failure comes from that
    // word alone.
    for (size_t at = 0; at + 4 <= good.size(); at += 4) {
        std::vector<uint8_t> bad = good;
        for (size_t k = 0; k < 4; ++k) bad[at + k] = 0xFF;
        const std::string message = LoadTags(bad);
        // Not every spoiled word has to be refused, so only messages that name the chunk are
        // counted and the test asks for at least one.
        if (message.find("TAGS") != std::string::npos) ++refused;
        // The answer is ignored: the query only walks whatever tables the damaged load left
        // behind, which must still be usable.
        TagManager::GetAssets({"enemy", "loud"}, -1);
    }
    EXPECT_GT(refused, 0);
}

TEST_F(AssetBuiltins, TagReports)
{
    // Two checks are told apart here. A lone number is a valid count for asset_clear_tags, so it
    // fails on the missing kind, while asset_add_tags with one argument already fails on the
    // count.
    const struct {
        const char* name;
        std::vector<Value> args;
        const char* message;
    } cases[] = {
        {"asset_add_tags", {R(5), S("enemy")}, "asset_add_tags() - asset type argument is required"},
        {"asset_add_tags", {R(5)}, "asset_add_tags() - wrong number of arguments"},
        {"asset_remove_tags", {R(5), S("a")}, "asset_remove_tags() - asset type argument is required"},
        {"asset_has_tags", {S("x"), S("a"), R(1), R(2)}, "asset_has_tag() - wrong number of arguments"},
        {"asset_has_any_tag", {R(0), S("a")}, "asset_has_any_tag() - asset type argument is required"},
        {"asset_clear_tags", {R(0)}, "asset_clear_tags() - asset type argument is required"},
        {"asset_clear_tags", {}, "asset_clear_tags() - wrong number of arguments"},
        {"asset_get_tags", {R(0)}, "asset_get_tags() - asset type argument is required"},
        {"tag_get_asset_ids", {S("a")}, "tag_get_asset_ids() - wrong number of arguments"},
        {"tag_get_assets", {S("a"), R(1)}, "tag_get_assets() - wrong number of arguments"},
    };
    for (const auto& c : cases) EXPECT_EQ(CaughtMessage([&] { Test_Call(c.name, c.args); }), c.message) << c.name;
}

TEST_F(AssetBuiltins, ScriptCallsByIndex)
{
    // Both kinds of index go through the same call: a script's lies at SCRIPT_ID_FIRST plus its
    // slot, a built-in's is its row in the function table.
    const double scrDouble = SCRIPT_ID_FIRST + kScriptScrDouble;
    const double fakeAdd = fnFakeAdd.index;
    EXPECT_EQ(Test_Call("script_execute", {R(scrDouble), R(21)})->real, 42);
    EXPECT_EQ(Test_Call("script_execute", {R(fakeAdd), R(1), R(2), R(3)})->real, 6);
    EXPECT_EQ(Test_Call("script_execute", {R(fakeAdd)})->real, 0);
    // The third argument is the first element to pass and the fourth how many. From offset 1 the
    // sum is 2 + 3 = 5; from offset 0 with a count of 2 it is 1 + 2 = 3.
    EXPECT_EQ(Test_Call("script_execute_ext", {R(fakeAdd), Test_Array({R(1), R(2), R(3)}), R(1)})->real, 5);
    EXPECT_EQ(Test_Call("script_execute_ext", {R(fakeAdd), Test_Array({R(1), R(2), R(3)}), R(0), R(2)})->real, 3);
    // A negative count passes no elements, so the sum is 0, as in the call without arguments
    // above.
    EXPECT_EQ(Test_Call("script_execute_ext", {R(fakeAdd), Test_Array({R(1), R(2)}), R(1), R(-4)})->real, 0);
    EXPECT_EQ(Test_Call("script_execute_ext", {R(scrDouble), Test_Array({R(4)})})->real, 8);

    EXPECT_EQ(CaughtMessage([&] { Test_Call("script_execute", {R(-5)}); }), "Trying to execute non-existing script.");
    EXPECT_EQ(CaughtMessage([&] { Test_Call("script_execute", {R(SCRIPT_ID_FIRST + 99)}); }), "Trying to execute non-existing script.");
    EXPECT_EQ(CaughtMessage([&] {
                  // The array has three elements. The range in the message runs to 3, the length
                  // itself, so 4 is the first offset refused.
                  Test_Call("script_execute_ext", {R(fakeAdd), Test_Array({R(1), R(2), R(3)}), R(4)});
              }),
              "array base offset 4 is out of range 0..3");
    EXPECT_EQ(CaughtMessage([&] {
                  Test_Call("script_execute_ext", {R(fakeAdd), R(5)});
              }),
              "script_execute_ext : argument 2 is not an array");

    // A script is found both by its bare slot and by its slot plus SCRIPT_ID_FIRST.
    EXPECT_EQ(Test_Call("script_exists", {R(kScriptScrDouble)})->real, 1);
    EXPECT_EQ(Test_Call("script_exists", {R(scrDouble)})->real, 1);
    EXPECT_EQ(Test_Call("script_exists", {R(SCRIPT_ID_FIRST + 50)})->real, 0);
    EXPECT_EQ(Test_Call("script_get_name", {R(SCRIPT_ID_FIRST)}).Text(), "fake_abs");
    EXPECT_EQ(Test_Call("script_get_name", {R(scrDouble)}).Text(), "scr_double");
    EXPECT_EQ(Test_Call("script_get_name", {R(-1)}).Text(), "<undefined>");
    EXPECT_EQ(Test_Call("script_get_name", {R(fakeAdd)}).Text(), "fake_add");
    // The count is one past the last row, so this is the lowest function index without a name; a
    // negative index gets a different text.
    EXPECT_EQ(Test_Call("script_get_name", {R(Code_Function_Count())}).Text(), "<unknown>");
    Value method;
    // A method has no index of its own; its name comes from the script it was made from.
    Method_FromFunction(method.v, CodeLink_Get()->entries[kScrCalls].script, nullptr);
    EXPECT_EQ(Test_Call("script_get_name", {method}).Text(), "scr_calls");
    EXPECT_EQ(Test_Call("script_get_name", {Test_Method(nullptr)})->kind, KIND_UNDEFINED);  // a method without a name
}

// The row order is the function indices: the groups of the newer format are left out of older
// game data, and the later rows move down.
TEST(ResourceRegistration, NewerFormatGroupsAndRowOrder)
{
    // This test runs outside the fixture, and the function table is global, so rows left by other
    // tests must go before any are counted.
    Code_Function_Clear();
    Resource_RegisterFunctions(false);
    const int32_t older = Code_Function_Count();
    EXPECT_FALSE(Asset_IsNewFormat());
    for (const char* name : {"sequence_create", "fx_create", "texturegroup_load", "room_get_camera", "sprite_get_speed"})
        EXPECT_EQ(RowOf(name), -1) << name;
    // With the newer rows left out these two are neighbours; in the second half room_get_camera
    // takes the place after room_instance_clear.
    EXPECT_EQ(RowOf("asset_get_index"), RowOf("room_instance_clear") + 1);
    EXPECT_EQ(RowOf("timeline_exists"), RowOf("path_shift") + 1);
    EXPECT_EQ(RowOf("timeline_max_moment"), RowOf("object_exists") - 1);

    // Clearing again makes the second registration start from an empty table, so the two counts
    // can be compared.
    Code_Function_Clear();
    Resource_RegisterFunctions(true);
    EXPECT_TRUE(Asset_IsNewFormat());
    EXPECT_EQ(Code_Function_Count(), 211);
    // 66 of the 211 rows belong to the newer format, which leaves 145 for older game data. Adding
    // a row to the family means changing these numbers.
    EXPECT_EQ(older, 211 - 66);
    EXPECT_EQ(RowOf("room_get_camera"), RowOf("room_instance_clear") + 1);
    EXPECT_EQ(RowOf("tag_get_asset_ids"), RowOf("layer_fx_is_enabled") + 1);
    BuiltinRoutine a = nullptr, b = nullptr;
    // Two names may share one routine, so the rows are compared by their function pointers, not by
    // their indices.
    Code_Function_GetRow(RowOf("sprite_set_cache_size"), nullptr, &a, nullptr);
    Code_Function_GetRow(RowOf("sprite_get_tpe"), nullptr, &b, nullptr);
    EXPECT_EQ(a, b);
    Code_Function_Clear();
    // The format flag is global like the table, so it is put back for the tests that run
    // afterwards.
    Asset_SetNewFormat(false);
}

}  // namespace asset_builtins_test
