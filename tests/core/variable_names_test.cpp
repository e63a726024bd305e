// Variable name tables: hashing, ids by name, loading and bounds checks.
#include "core/variable_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace variable_names_test {

// A stand-in for the built-in variable table: rows 0..2.
const char* const kBuiltins[] = {"x", "y", "speed"};
int32_t FindBuiltin(const char* name)
{
    for (int32_t i = 0; i < 3; ++i)
        if (std::strcmp(kBuiltins[i], name) == 0) return i;
    return -1;
}
const char* BuiltinName(int32_t id) { return (id >= 0 && id < 3) ? kBuiltins[id] : "<unknown built-in variable>"; }

class VariableNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Variable_SetBuiltinLookup(FindBuiltin, BuiltinName);
        Code_Variable_Init(0, 0, 0);
        Code_Variable_SetNewFormat(true);
    }
    void TearDown() override
    {
        Code_Variable_Free();
        Code_Variable_SetBuiltinLookup(nullptr, nullptr);
    }
};

TEST_F(VariableNamesTest, MurmurHashMatchesTheReferenceValues)
{
    // Reference values of MurmurHash3_x86_32 with seed 0.
    EXPECT_EQ(Murmur3_32("", 0, 0), 0u);
    EXPECT_EQ(Murmur3_32("a", 1, 0), 0x3c2569b2u);
    EXPECT_EQ(Murmur3_32("abcd", 4, 0), 0x43ed676au);
    EXPECT_EQ(Murmur3_32("hello", 5, 0), 0x248bfa47u);
    EXPECT_EQ(Murmur3_32("The quick brown fox jumps over the lazy dog", 43, 0), 0x2e4ff723u);
    EXPECT_EQ(StrKeyHash::Hash("a"), 0x3c2569b2);
}

TEST_F(VariableNamesTest, FindOrAddGivesOneIdPerNameAndBuiltinRowsForBuiltins)
{
    EXPECT_EQ(Code_Variable_FindOrAdd(nullptr, "speed"), 2);
    EXPECT_EQ(Code_Variable_Find("speed"), -1) << "a built-in name is not added";
    const int32_t hp = Code_Variable_FindOrAdd(nullptr, "hp");
    EXPECT_EQ(hp, VARIABLE_ID_FIRST);
    EXPECT_EQ(Code_Variable_FindOrAdd(nullptr, "hp"), hp);
    EXPECT_EQ(Code_Variable_FindOrAdd(nullptr, "mp"), hp + 1);
    EXPECT_EQ(Code_Variable_Find("mp"), hp + 1);
    EXPECT_STREQ(Code_Variable_GetName(nullptr, hp + 1), "mp");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, 1), "y");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, 99999), "<unknown built-in variable>");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, hp + 2), "<unknown variable>");
    EXPECT_EQ(Code_Variable_FindForObject(nullptr, "hp"), hp);
    EXPECT_EQ(Code_Variable_Find("never"), -1);

    // Many names: the map grows past its first 128 entries and keeps every id.
    std::vector<int32_t> ids;
    for (int i = 0; i < 300; ++i) ids.push_back(Code_Variable_FindOrAdd(nullptr, ("member_" + std::to_string(i)).c_str()));
    for (int i = 0; i < 300; ++i) {
        const std::string name = "member_" + std::to_string(i);
        EXPECT_EQ(Code_Variable_Find(name.c_str()), ids[i]);
        EXPECT_EQ(Code_Variable_GetName(nullptr, ids[i]), name);
    }
}

TEST_F(VariableNamesTest, LoadingPrefersGlobalsThenTheMapThenBuiltins)
{
    // The link's global block: each name is loaded, then put on the global list.
    EXPECT_EQ(Code_Variable_LoadName("g_score", 1), VARIABLE_ID_FIRST);
    EXPECT_EQ(Code_Variable_AddGlobalName("g_score"), 0);
    EXPECT_EQ(Code_Variable_LoadName("g_lives", 1), VARIABLE_ID_FIRST + 1);
    EXPECT_EQ(Code_Variable_AddGlobalName("g_lives"), 1);
    // Loaded again (a repeated name), a global keeps its id: its slot position 1 would name a
    // built-in variable row.
    EXPECT_EQ(Code_Variable_LoadName("g_lives", 1), VARIABLE_ID_FIRST + 1);
    // A name put on the global list without being loaded gets an id of its own.
    EXPECT_EQ(Code_Variable_AddGlobalName("g_only_listed"), 2);
    EXPECT_EQ(Code_Variable_LoadName("g_only_listed", 1), VARIABLE_ID_FIRST + 2);
    EXPECT_EQ(Code_Variable_LoadName("x", 0), 0) << "a built-in row";
    const int32_t id = Code_Variable_LoadName("timer", 0);
    EXPECT_EQ(id, VARIABLE_ID_FIRST + 3);
    EXPECT_EQ(Code_Variable_LoadName("timer", 0), id);
    EXPECT_EQ(Code_Variable_Find("timer"), id);
    EXPECT_STREQ(Code_Variable_GlobalName(0), "g_score");
    EXPECT_EQ(Code_Variable_GlobalCount(), 3);

    Code_Variable_AddName("alias", 123456);
    EXPECT_EQ(Code_Variable_Find("alias"), 123456);

    // A reset forgets every name.
    const uint32_t epoch = Code_Variable_TablesEpoch();
    Code_Variable_Init(4, 4, 0);
    EXPECT_NE(Code_Variable_TablesEpoch(), epoch);
    EXPECT_EQ(Code_Variable_Find("timer"), -1);
    EXPECT_EQ(Code_Variable_GlobalCount(), 0);
    EXPECT_EQ(Code_Variable_FindOrAdd(nullptr, "fresh"), VARIABLE_ID_FIRST);

    // A reset to the sizes of the tables already there (a load's second pass) forgets as much.
    Code_Variable_Init(100, 100, 0);
    for (int i = 0; i < 150; ++i) Code_Variable_LoadName(("first_" + std::to_string(i)).c_str(), 0);
    Code_Variable_Init(100, 100, 0);
    EXPECT_EQ(Code_Variable_Find("first_0"), -1);
    EXPECT_EQ(Code_Variable_Find("first_149"), -1);
    EXPECT_EQ(Code_Variable_LoadName("second", 0), VARIABLE_ID_FIRST);
    EXPECT_STREQ(Code_Variable_GetName(nullptr, VARIABLE_ID_FIRST), "second");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, VARIABLE_ID_FIRST + 1), "<unknown variable>");
}

// Name texts fill several blocks; a reset keeps the blocks for the next names, and a table that
// outgrows them takes new ones. Every name keeps its own text through all of it.
TEST_F(VariableNamesTest, NameTextsSurviveBlocksReusedAfterAReset)
{
    auto name = [](const char* prefix, int i) { return std::string(prefix) + std::to_string(i) + "_padding_text"; };
    for (const auto& [prefix, count] : {std::pair{"first_", 30000}, std::pair{"second_", 60000}, std::pair{"third_", 5000}}) {
        SCOPED_TRACE(prefix);
        Code_Variable_Init(0, 0, 0);
        for (int i = 0; i < count; ++i) ASSERT_EQ(Code_Variable_LoadName(name(prefix, i).c_str(), 0), VARIABLE_ID_FIRST + i);
        for (int i = 0; i < count; ++i) {
            ASSERT_STREQ(Code_Variable_GetName(nullptr, VARIABLE_ID_FIRST + i), name(prefix, i).c_str());
            ASSERT_EQ(Code_Variable_Find(name(prefix, i).c_str()), VARIABLE_ID_FIRST + i);
        }
    }
    EXPECT_EQ(Code_Variable_Find(name("first_", 0).c_str()), -1);
}

TEST_F(VariableNamesTest, LegacyFlatListAndFormatSelection)
{
    EXPECT_EQ(Code_Variable_FindOrAddLegacy("y"), 1);
    const int32_t a = Code_Variable_FindOrAddLegacy("old_a");
    const int32_t b = Code_Variable_FindOrAddLegacy("old_b");
    EXPECT_EQ(a, VARIABLE_ID_FIRST);
    EXPECT_EQ(b, VARIABLE_ID_FIRST + 1);
    EXPECT_EQ(Code_Variable_FindOrAddLegacy("old_a"), a) << "an existing name adds nothing";
    EXPECT_EQ(Code_Variable_FindOrAddLegacy("old_c"), VARIABLE_ID_FIRST + 2);

    Code_Variable_FindOrAdd(nullptr, "new_name");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, VARIABLE_ID_FIRST + 1), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, VARIABLE_ID_FIRST), "new_name");
    Code_Variable_SetNewFormat(false);
    EXPECT_STREQ(Code_Variable_GetName(nullptr, VARIABLE_ID_FIRST + 1), "old_b");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, VARIABLE_ID_FIRST + 3), "<unknown variable>");
}

TEST_F(VariableNamesTest, FindByKindOnlyBindsVariableKinds)
{
    const int32_t id = Code_Variable_FindOrAdd(nullptr, "debug_var");
    struct Case {
        const char* name;
        int32_t kind;
        int32_t expected;
    };
    const Case cases[] = {
        {"debug_var", 0, id}, {"debug_var", 1, id}, {"debug_var", 2, id}, {"debug_var", 4, id},
        {"debug_var", 3, -1}, {"debug_var", 5, -1}, {"speed", 3, 2},      {"unknown", 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Code_Variable_FindByKind(c.name, c.kind), c.expected) << c.name << " " << c.kind;
}

// Builds a code locals table and its string area the way the functions chunk lays them out.
struct LocalsFixture {
    std::vector<uint8_t> image;
    std::vector<uint8_t> table;

    uint32_t Text(const char* s)
    {
        const uint32_t at = static_cast<uint32_t>(image.size());
        image.insert(image.end(), s, s + std::strlen(s) + 1);
        return at;
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) table.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};

TEST_F(VariableNamesTest, CodeLocalsTableIsReadWithBoundsChecks)
{
    LocalsFixture f;
    f.image.push_back(0);  // offset 0 is never a name
    const uint32_t code1 = f.Text("mvl_Script_move");
    const uint32_t arguments = f.Text("arguments");
    const uint32_t dx = f.Text("dx");
    const uint32_t code2 = f.Text("mvl_Object_o_x_Create_0");
    f.U32(2);
    f.U32(2);
    f.U32(code1);
    f.U32(0);
    f.U32(arguments);
    f.U32(1);
    f.U32(dx);
    f.U32(0);
    f.U32(code2);

    ASSERT_TRUE(Code_Variable_LoadLocals(f.table.data(), f.table.size(), f.image.data(), f.image.size()));
    const CodeLocals* move = Code_Variable_FindLocals("mvl_Script_move");
    ASSERT_NE(move, nullptr);
    ASSERT_EQ(move->count, 2);
    EXPECT_STREQ(move->names[0], "arguments");
    EXPECT_STREQ(move->names[1], "dx");
    ASSERT_NE(Code_Variable_FindLocals("mvl_Object_o_x_Create_0"), nullptr);
    EXPECT_EQ(Code_Variable_FindLocals("mvl_Object_o_x_Create_0")->count, 0);

    // Truncated tables, a count the table cannot hold and names outside the image all fail and
    // keep the table loaded before.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{10}, f.table.size() - 1})
        EXPECT_FALSE(Code_Variable_LoadLocals(f.table.data(), cut, f.image.data(), f.image.size())) << cut;
    LocalsFixture bad = f;
    bad.table[0] = 0xFF;
    bad.table[3] = 0x7F;
    EXPECT_FALSE(Code_Variable_LoadLocals(bad.table.data(), bad.table.size(), bad.image.data(), bad.image.size()));
    bad = f;
    bad.table[18] = 0xFF;  // the first local's name offset
    EXPECT_FALSE(Code_Variable_LoadLocals(bad.table.data(), bad.table.size(), bad.image.data(), bad.image.size()));
    bad = f;
    bad.image.back() = 'x';  // the last name loses its terminator
    EXPECT_FALSE(Code_Variable_LoadLocals(bad.table.data(), bad.table.size(), bad.image.data(), bad.image.size()));
    EXPECT_NE(Code_Variable_FindLocals("mvl_Script_move"), nullptr);
}

}  // namespace variable_names_test
