// The link record of the compiled game: name resolution, code entries, the script table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/array.h"
#include "core/game_file_cursor.h"
#include "core/object.h"
#include "core/variable_names.h"
#include "gamedata/writer.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/variables.h"
#include "support/fake_game.h"

using namespace fake_game;

namespace runtime_code_link_test {

int32_t BuiltinVariableFind(const char* name) { return std::strcmp(name, "x") == 0 ? 0 : -1; }
const char* BuiltinVariableName(int32_t id) { return id == 0 ? "x" : nullptr; }

class CodeLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Variable_SetBuiltinLookup(&BuiltinVariableFind, &BuiltinVariableName);
        Load();
    }
    void TearDown() override
    {
        Unload();
        Code_Variable_SetBuiltinLookup(nullptr, nullptr);
    }
};

TEST_F(CodeLinkTest, ResolvesVariableNamesOnce)
{
    // The global block comes first, in table order, and names the global object's variables.
    const std::vector<CodeLinkVariable*> globals = {&varScoreTotal, &varLivesLeft, &varHp, &varPx};
    for (size_t i = 0; i < globals.size(); ++i) {
        EXPECT_EQ(globals[i]->id, 100000 + static_cast<int32_t>(i));
        EXPECT_STREQ(Code_Variable_GlobalName(static_cast<int32_t>(i)), globals[i]->name);
    }
    // A built-in variable name gives its row.
    EXPECT_EQ(varX.id, 0);
    // A further name gets an id of its own. Preparation has since added member names ("toString"),
    // and by-name access must still agree with the compiled code's id.
    EXPECT_GE(varLoopData.id, 100004);
    for (CodeLinkVariable* v : {&varScoreTotal, &varHp, &varLoopData}) {
        SCOPED_TRACE(v->name);
        EXPECT_EQ(Code_Variable_FindOrAdd(nullptr, v->name), v->id);
        EXPECT_EQ(Code_Variable_Find(v->name), v->id);
        EXPECT_STREQ(Code_Variable_GetName(nullptr, v->id), v->name);
    }
}

TEST_F(CodeLinkTest, ResolvesFunctionNamesAndEntryIds)
{
    EXPECT_EQ(fnFakeAdd.index, 0);  // built-in row
    // A script named like a built-in resolves as the script.
    EXPECT_EQ(fnFakeAbs.index, 100000 + kScriptFakeAbs);
    EXPECT_EQ(fnMissing.index, -1);
    // A code entry named like a script takes the script's id; others keep the built value.
    EXPECT_EQ(idScrDouble.index, 100000 + kScriptScrDouble);
    EXPECT_EQ(idPlayerCreate.index, 100000 + kPlayerCreate);
}

TEST_F(CodeLinkTest, GlobalInitCodeRanAtPreparation)
{
    RValue out;
    RValue_InitUnset(&out);
    ASSERT_TRUE(Variable_Global_GetValue(varScoreTotal.id, ARRAY_INDEX_WHOLE, &out, false, false));
    EXPECT_EQ(out.kind, KIND_REAL);
    EXPECT_EQ(out.real, 10.0);
}

TEST_F(CodeLinkTest, CodeEntriesFromTheLink)
{
    const int32_t before = Code_ListCount();
    const int32_t nothing = Code_Create(-1, 0);
    EXPECT_EQ(Code_Get(nothing), nullptr);
    const int32_t script = Code_Create(kScrDouble, 0);
    const int32_t event = Code_Create(kPlayerCreate, 0);
    const int32_t past = Code_Create(kEntryCount + 5, 0);
    EXPECT_EQ(script, nothing + 1);
    EXPECT_EQ(Code_ListCount(), before + 3);
    EXPECT_EQ(Code_Get(-1), nullptr);
    EXPECT_EQ(Code_Get(past + 1), nullptr);

    CCode* s = Code_Get(script);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "mvl_Script_scr_double");
    EXPECT_EQ(s->isScript, 1);
    EXPECT_EQ(s->kind, 1);
    EXPECT_EQ(s->constant.kind, KIND_UNSET);
    EXPECT_EQ(Code_Get(event)->isScript, 0);
    // An index past the link's entries makes an entry without name or code.
    EXPECT_EQ(Code_Get(past)->name, nullptr);
    EXPECT_EQ(Code_Get(past)->linkEntry, nullptr);

    // The method object is made once.
    QZObjectBase* m = s->GetMethodObject();
    EXPECT_EQ(s->GetMethodObject(), m);
    EXPECT_STREQ(m->className, "[[Method]]");
    EXPECT_EQ(m->prototype, MethodPrototype_Get());
    EXPECT_STREQ(MethodPrototype_Get()->className, "[[Method]]");

    Code_FreeTable();
    EXPECT_EQ(Code_ListCount(), before);
}

TEST_F(CodeLinkTest, ScriptTableLookups)
{
    EXPECT_EQ(Script_Count(), kScriptCount);
    EXPECT_EQ(Script_Find("mvl_Script_scr_double"), kScriptScrDouble);
    EXPECT_EQ(Script_Find("scr_double"), -1);  // exact names only
    EXPECT_EQ(Script_FindFunction("scr_double"), 100000 + kScriptScrDouble);
    EXPECT_EQ(Script_FindFunction("fake_abs"), 100000 + kScriptFakeAbs);
    EXPECT_EQ(Script_FindFunction("nothing"), -1);
    EXPECT_STREQ(Script_GetName(kScriptScrDouble), "scr_double");
    EXPECT_STREQ(Script_GetName(100000 + kScriptFakeAbs), "fake_abs");
    EXPECT_STREQ(Script_GetName(kScriptCount), "<undefined>");
    EXPECT_TRUE(Script_Exists(100000 + kScriptPoint));
    EXPECT_FALSE(Script_Exists(kScriptCount));
    EXPECT_TRUE(Script_Get(kScriptPoint)->IsConstructor());
    EXPECT_EQ(Script_FindByFunction(CodeLink_Get()->entries[kPoint].script), Script_Get(kScriptPoint));

    // A later script of the same name wins; an empty slot has no record.
    const int32_t again = Script_Add("mvl_Script_scr_double", kScrDouble);
    const int32_t empty = Script_Add(nullptr, 0);
    EXPECT_EQ(Script_Find("mvl_Script_scr_double"), again);
    EXPECT_EQ(Script_Get(empty), nullptr);
    EXPECT_STREQ(Script_GetName(empty), "<undefined>");
}

TEST_F(CodeLinkTest, PreparationFailsForAScriptWithoutCode)
{
    Script_Add("mvl_Script_broken", kEntryCount + 3);
    const std::string message = CaughtMessage([] { Script_Prepare(); });
    EXPECT_EQ(message, "COMPILATION ERROR in Script: mvl_Script_broken\n");
}

TEST(CodeLinkSetUp, RefusesARecordThatWouldCallThroughNull)
{
    Error_SetVariableNamesLoaded(true);
    const auto init = [](CodeLinkRecord* r) {
        CodeLinkRecord_Init(r);
        static CodeLinkEntry bad[1] = {{"mvl_Script_no_function", nullptr, nullptr, nullptr}};
        r->entries = bad;
        r->codeEntryCount = 1;
        return false;
    };
    const std::string message = CaughtMessage([&] { CodeLink_SetUp(init); });
    EXPECT_EQ(message, "The compiled code link is incomplete and was not used");
    EXPECT_EQ(CodeLink_Get(), nullptr);
}

// The scripts chunk as our writer lays it out.
std::vector<uint8_t> ScriptsChunkFile(bool truncated)
{
    gamedata::Writer w;
    gamedata::Chunk c = w.AddChunk("SCPT");
    if (truncated) {
        c.U32(1000);  // a count whose offsets are not there
        return w.Bytes();
    }
    gamedata::Label first = w.NewLabel(), third = w.NewLabel();
    const gamedata::Label table[] = {first, gamedata::Label{}, third};
    c.OffsetList(table);
    c.Bind(first).String("mvl_Script_alpha").I32(4);
    c.Bind(third).String("mvl_Script_gamma").I32(static_cast<int32_t>(0x80000000u | 2));
    return w.Bytes();
}

bool LoadScriptsChunk(std::vector<uint8_t>& bytes, std::string* error)
{
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunkWalk walk(image);
    GameFileChunk chunk;
    while (walk.Next(chunk))
        if (chunk.tag == GameFile_Tag("SCPT")) {
            const bool ok = Script_Load(image, chunk);
            *error = image.Error();
            return ok;
        }
    return false;
}

TEST(ScriptLoad, ReadsTheScriptsChunk)
{
    Script_Init();
    std::vector<uint8_t> bytes = ScriptsChunkFile(false);
    std::string error;
    ASSERT_TRUE(LoadScriptsChunk(bytes, &error)) << error;
    ASSERT_EQ(Script_Count(), 3);
    EXPECT_STREQ(Script_GetName(0), "alpha");
    EXPECT_EQ(Script_Get(0)->codeIndex, 4);
    EXPECT_EQ(Script_Get(1), nullptr);
    EXPECT_TRUE(Script_Get(2)->IsConstructor());
    EXPECT_EQ(Script_Find("mvl_Script_gamma"), 2);
    Script_Free();

    bytes = ScriptsChunkFile(true);
    EXPECT_FALSE(LoadScriptsChunk(bytes, &error));
    EXPECT_NE(error.find("SCPT"), std::string::npos) << error;
    EXPECT_EQ(Script_Count(), 0);
    Script_Free();
}

}  // namespace runtime_code_link_test
