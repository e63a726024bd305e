// The writer's sample games read back through both passes of the runner's reader.
#include <gtest/gtest.h>

#include <algorithm>

#include "anim/tag_store.h"
#include "anim/timeline.h"
#include "audio/sound.h"
#include "core/variable_names.h"
#include "gamedata/samples.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/event_handler.h"
#include "shell/extension.h"
#include "shell/game_file.h"
#include "shell/language.h"
#include "support/error_capture.h"
#include "world/motion/path.h"

namespace gamedata_samples_test {

// Loads sample games held in memory through both reader passes and checks the global tables they
// fill, such as code entries, timelines, tags and sounds. The fixture's Load opens the image with
// a hook that registers the sample builtins, then runs the passes. The tables are global, so the
// loops free each game before loading the next, and TearDown clears what remains. The hook clears
// the function table first, so repeated loads do not pile up entries.
void RegisterSampleBuiltins()
{
    Code_Function_Clear();
    for (int i = 0; i < gamedata::kSampleBuiltinCount; ++i) Code_Function_Add(gamedata::kSampleBuiltins[i], &Builtin_NoOp, -1, false);
}

class SamplesTest : public ::testing::Test {
protected:
    // Also runs after a failed ASSERT, which leaves the test body before its own GameFile_Free.
    void TearDown() override
    {
        GameFile_Free();
        Script_SetGlobalInitList(nullptr, 0);
        Script_Free();
        Code_Function_Clear();
        Code_Variable_Free();
    }
    bool Load(std::vector<uint8_t>& bytes)
    {
        GameFileLoadHooks hooks;
        hooks.registerBuiltins = &RegisterSampleBuiltins;
        GameFile_OpenImage(bytes, hooks);
        // The second pass runs only when the first succeeds, so false can come from either.
        return GameFile_ReadFirstPass() && LoadGameData();
    }
    ErrorScope errors{false};
};

TEST_F(SamplesTest, EverySampleLoadsThroughBothPasses)
{
    for (auto& [name, bytes] : gamedata::SampleGames()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Load(bytes)) << GameFile_Error();
        EXPECT_EQ(GameFile_Header().projectName, "Sample");
        EXPECT_EQ(GameFile_Header().roomOrder, (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(GameFile_CodeEntries().size(), 2u);
        EXPECT_EQ(GameFile_GlobalInitList(), (std::vector<int32_t>{0}));
        EXPECT_EQ(GameFile_Textures().size(), 2u);
        EXPECT_EQ(Extension_Find("sample_ext"), 0);
        EXPECT_EQ(g_Languages.languages.size(), 2u);
        EXPECT_EQ(Path_Count(), 1);
        EXPECT_EQ(Script_Count(), 3);
        // Asserted because the timeline at index 0 is dereferenced below.
        ASSERT_EQ(TimeLine_FindByName("tl_a"), 0);
        EXPECT_EQ(TagManager::GetAssets({"boss"}, -1).size(), 1u);
        ASSERT_NE(TagManager::GetTags(0, 0), nullptr);
        EXPECT_EQ(*TagManager::GetTags(0, 0)->tags.at(0), "sample");
        const CTimeLine& timeline = *TimeLine_Get(0);
        ASSERT_EQ(timeline.GetMomentCount(), 2);
        EXPECT_EQ(timeline.GetMomentTime(1), 30);
        ASSERT_NE(timeline.GetMomentEvent(0)->event->code, nullptr);
        EXPECT_EQ(timeline.GetMomentEvent(0)->event->code->codeIndex, 1);
        EXPECT_EQ(Audio_FindSoundByName("snd_b"), 2);
        // Slot 1 is empty but keeps its place, so snd_b is found at index 2.
        EXPECT_EQ(Audio_GetSound(1), nullptr);
        ASSERT_NE(Audio_GetSound(0), nullptr);
        EXPECT_NE(Audio_GetSound(0)->waveData, nullptr);
        GameFile_Free();
    }
}

TEST_F(SamplesTest, LargeGameLoads)
{
    std::vector<uint8_t> bytes = gamedata::LargeGame(1 << 20);
    // Within 20 percent of 1048576, so about 838861 to 1258291 bytes pass.
    EXPECT_NEAR(double(bytes.size()), double(1 << 20), 0.2 * (1 << 20));
    ASSERT_TRUE(Load(bytes)) << GameFile_Error();
    EXPECT_GT(GameFile_CodeEntries().size(), 4000u);
}

// The fuzzer starts from valid files of every size it may try: from a few kilobytes up to its
// length limit, no seed over it, each large seed a loadable game.
TEST_F(SamplesTest, FuzzSeedsSpanEverySizeUpToTheLengthLimit)
{
    size_t largest = 0, large = 0;
    for (auto& [name, bytes] : gamedata::FuzzSeeds()) {
        SCOPED_TRACE(name);
        EXPECT_LE(bytes.size(), gamedata::kFuzzMaxLength);
        largest = std::max(largest, bytes.size());
        // With start position 0, rfind can match only at the front, making this a prefix test; the
        // other seeds are checked for size alone.
        if (name.rfind("large_", 0) != 0) continue;
        ++large;
        ASSERT_TRUE(Load(bytes)) << GameFile_Error();
        GameFile_Free();
    }
    EXPECT_EQ(large, 5u);  // 4 KB, 16 KB, 64 KB, 256 KB, 1 MB
    EXPECT_GT(largest, gamedata::kFuzzMaxLength * 3 / 4);
}

}  // namespace gamedata_samples_test
