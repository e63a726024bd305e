// The texture-group list built-ins over a "TGIN" chunk written by our writer: each list of a known
// group, an empty array for an unknown one, and the message for a wrong argument count.
#include <gtest/gtest.h>

#include "core/gc.h"
#include "gamedata/tables.h"
#include "gfx/texture_builtins.h"
#include "gfx/texture_group.h"
#include "script/builtins.h"
#include "support/builtin_call.h"

namespace texture_builtins_test {

// Writes a chunk of two texture groups with the project's own writer, loads it through the same
// chunk walk and loader calls as a data file's, and then asks the built-ins for the lists by group
// name. Loading fills global tables, so TearDown clears them, and the collection at the end takes
// the arrays the built-ins returned.
class TextureGroupLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Function_Clear();
        Code_Function_AddRows(GR_TextureBuiltinRows());
        // The four lists of "tg_ext" all differ (textures 1 and 2, sprites 3 and 4, font 1,
        // tileset 7), so a built-in that read the wrong list would fail.
        gamedata::WriteTextureGroups(w, {{"__QZ__default", std::nullopt, std::nullopt, 0, {0}, {}, {}, {}},
                                         {"tg_ext", "", ".png", 1, {1, 2}, {3, 4}, {1}, {7}}});
        bytes = w.Bytes();
        image = std::make_unique<GameFileImage>(bytes.data(), bytes.size());
        GameFileChunkWalk walk(*image);
        GameFileChunk c;
        ASSERT_TRUE(walk.Next(c));
        ASSERT_TRUE(TextureGroup_LoadChunk(GameFileCursor(*image, c))) << image->Error();
    }
    void TearDown() override
    {
        TextureGroup_Clear();
        Code_Function_Clear();
        GC_FullCollect();
    }

    gamedata::Writer w;
    std::vector<uint8_t> bytes;
    // Declared after bytes and so destroyed before the memory it was built on.
    std::unique_ptr<GameFileImage> image;
};

TEST_F(TextureGroupLists, EachListOfAGroupAndEmptyForAnUnknownOne)
{
    const Value tg = Value::Str("tg_ext");
    EXPECT_EQ(Test_Text(Test_Call("texturegroup_get_textures", {tg})), Test_Text(Test_Reals({1, 2})));
    EXPECT_EQ(Test_Text(Test_Call("texturegroup_get_sprites", {tg})), Test_Text(Test_Reals({3, 4})));
    EXPECT_EQ(Test_Text(Test_Call("texturegroup_get_fonts", {tg})), Test_Text(Test_Reals({1})));
    EXPECT_EQ(Test_Text(Test_Call("texturegroup_get_tilesets", {tg})), Test_Text(Test_Reals({7})));
    EXPECT_EQ(Test_Text(Test_Call("texturegroup_get_sprites", {Value::Str("tg_nowhere")})), Test_Text(Test_Reals({})));
    // No argument and one too many give the same message, and the result is -1, unlike the empty
    // array for an unknown name.
    Test_ExpectReports({{"texturegroup_get_tilesets", {}, "texturegroup_get_tilesets() - needs the name of the texture group"},
                        {"texturegroup_get_textures", {tg, tg}, "texturegroup_get_textures() - needs the name of the texture group"}},
                       [](const ReportCase&, const Value& result) { EXPECT_EQ(result->real, -1); });
}

}  // namespace texture_builtins_test
