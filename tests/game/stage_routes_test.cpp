// The stage segments of the whole-game route, each played alone, and one played by the other
// team: the stage's room entered with the state the run brings into it (the select's team, or
// dalix and x2, and the gauges, the stages before it won), the segment's key changes fed at their
// steps, and the stage won on the segment's last step, when the room changes to the stage select
// (stage 9: to the ending, with its screen and music). Each segment is played under two seeds of
// the random generator, since the run reaches the stage with the generator in another state. The
// select sections that pick a stage are played from the stage select.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "route/route_script.h"
#include "support/stage_run.h"

namespace stage_routes_test {

using namespace game;
using namespace stage_run;

// The seeds: the one `randomize` gives in the harness, and another.
constexpr uint32_t kSeeds[] = {GameHarness::kPinnedSeed, 977};

constexpr int kLastStage = 9;
constexpr int32_t kEndingRoom = 16, kEnding = 161, kEndingMusic = 69;

// The room a segment ends in: the stage select, or the ending after the last stage.
int32_t EndRoom(int stage) { return stage == kLastStage ? kEndingRoom : kSelectRoom; }

// The stage won: the stage select after a stage of its flag; the ending screen with its music.
void ExpectWon(int stage)
{
    EXPECT_EQ(GameHarness::CurrentRoom(), EndRoom(stage));
    if (stage != kLastStage) {
        EXPECT_TRUE(GameHarness::Global("clear")[stage].truthy());
        return;
    }
    EXPECT_EQ(GameHarness::Count(kEnding), 1);
    const Value primary = GameHarness::Var(GameHarness::First(stage_room::kAudio), "PrimaryTrack");
    ASSERT_TRUE(primary.isArray() && primary.length() >= 5);
    EXPECT_EQ(primary[4].real(), kEndingMusic) << "the current track";
}

// Feeds a route's key changes to the harness, the route's step 1 at frame `first`.
void Feed(ScriptRoom& run, const route::Script& script, int first)
{
    for (const route::KeyEvent& e : script.events) {
        if (e.down) run.KeyDown(first + e.step - 1, e.key);
        else run.KeyUp(first + e.step - 1, e.key);
    }
}

// A stage and the route file that plays its part, with the team it plays (the characters of the
// two members: 0 x, 1 sovek, 2 dalix, 3 x2).
struct Segment {
    int stage;
    const char* file;
    Team team = kDefaultTeam;
};
constexpr Segment kSegments[] = {
    {1, "stage1.route"},
    {6, "stage6.route"},
    {1, "stage1dalix.route", {2, 3}},
};

// The object of each character.
constexpr int32_t kCharacterObject[] = {97, 7, 9, 110};

TEST(StageRoutes, EachSegmentWinsItsStageOnItsLastStep)
{
    for (const Segment& s : kSegments) {
        const route::Script script = route::Load(std::string(ORV_ROUTE_DIR) + "/" + s.file);
        ASSERT_EQ(script.error, "") << s.file;
        ASSERT_FALSE(script.sections.empty()) << s.file;
        EXPECT_EQ(script.sections.front().name.rfind("stage" + std::to_string(s.stage), 0), 0u) << s.file;
        for (uint32_t seed : kSeeds) {
            SCOPED_TRACE(testing::Message() << s.file << ", seed " << seed);
            StageRun run(s.stage, seed, 0, s.team);
            Feed(run, script, run.first);
            // Until the room changes, and a little past the segment's end when it does not; each
            // character of the team plays some of it.
            int last = 0;
            std::set<int32_t> played;
            while (run.Frame() < run.At(script.steps + 60) && GameHarness::CurrentRoom() == kFirstStageRoom + s.stage) {
                run.Run(1);
                last = run.Frame() - run.first + 1;
                if (CInstance* me = GameHarness::First(kPlayer)) played.insert(Code(me, me)[v_object_index].i());
            }
            EXPECT_EQ(last, script.steps) << "the step of the room change";
            ExpectWon(s.stage);
            if (s.team != kDefaultTeam) {
                const std::set<int32_t> team{kCharacterObject[static_cast<int>(s.team[0])], kCharacterObject[static_cast<int>(s.team[1])]};
                EXPECT_EQ(played, team);
            }
        }
    }
}

// The select sections: from the select room's first step, with the stages before the chosen one
// won, the keys pick the stage and the default team; the room changes to the cutscene on the
// select section's last step and to the stage on the cutscene's.
constexpr Segment kSelects[] = {
    {1, "select1.route"},
    {2, "select2.route"},
    {3, "select3.route"},
    {4, "select4.route"},
    {5, "select5.route"},
    {6, "select6.route"},
    {7, "select7.route"},
    {8, "select8.route"},
    {9, "select9.route"},
};

TEST(StageRoutes, EachSelectSectionPicksItsStageAndTheDefaultTeam)
{
    for (const Segment& s : kSelects) {
        SCOPED_TRACE(s.file);
        const route::Script script = route::Load(std::string(ORV_ROUTE_DIR) + "/" + s.file);
        ASSERT_EQ(script.error, "");
        ASSERT_EQ(script.sections.size(), 2u);
        ScriptRoom run;
        stage_room::StartWithControllers(run);
        for (int k = 0; k < 9; ++k) global(v_clear)[k] = k < s.stage ? 1 : 0;
        const Code c(nullptr, nullptr);
        c.at(kInput)[v_key][kJumpBinding] = kJumpKey;
        ScriptRoom::Builtin("room_goto", {kSelectRoom});
        run.Run(1);
        const int first = run.Frame() + 1;
        Feed(run, script, first);
        int toCutscene = 0, toStage = 0;
        for (int step = 1; step <= script.steps + 60 && !toStage; ++step) {
            run.Run(1);
            if (!toCutscene && GameHarness::CurrentRoom() != kSelectRoom) toCutscene = step;
            if (GameHarness::CurrentRoom() == kFirstStageRoom + s.stage) toStage = step;
        }
        EXPECT_EQ(toCutscene, script.sections[0].length);
        EXPECT_EQ(toStage, script.steps);
        EXPECT_EQ(global(v_stage).real(), s.stage);
        EXPECT_EQ(global(v_role)[0].real(), 0);
        EXPECT_EQ(global(v_role)[1].real(), 1);
        EXPECT_FALSE(Error_Occurred()) << Error_GetLastText();
        for (int k = 0; k < 9; ++k) global(v_clear)[k] = 0;
    }
}

// Not a check but a look at a segment under any seed: it plays the route file and prints the
// player's state (and the boss's) every n steps. It runs only when asked:
//
//   ORV_REPLAY_ROUTE=tests/game/route/stage2.route ORV_REPLAY_STAGE=2 ORV_REPLAY_SEED=12345
//   ORV_REPLAY_LOG=500 ./build/test/test_game --source=stage_routes_test.cpp    (with those in the environment)
TEST(StageRoutes, ReplaysASegmentUnderASeedWhenAsked)
{
    const char* file = std::getenv("ORV_REPLAY_ROUTE");
    if (!file) GTEST_SKIP() << "ORV_REPLAY_ROUTE names no route";
    const auto env = [](const char* name, int fallback) { const char* v = std::getenv(name); return v ? std::atoi(v) : fallback; };
    const int stage = env("ORV_REPLAY_STAGE", 1), every = std::max(1, env("ORV_REPLAY_LOG", 500));
    const route::Script script = route::Load(file);
    ASSERT_EQ(script.error, "");
    StageRun run(stage, static_cast<uint32_t>(env("ORV_REPLAY_SEED", 1)));
    Feed(run, script, run.first);
    while (run.Frame() < run.At(script.steps + 60) && GameHarness::CurrentRoom() == kFirstStageRoom + stage) {
        run.Run(1);
        const int t = run.Frame() - run.first + 1;
        if (t % every != 0) continue;
        CInstance* p = GameHarness::First(stage_room::kPlayer);
        const Code c(p, p);
        std::printf("step %d: player (%.1f, %.1f) %s, health %.0f", t, p ? c[v_x].real() : 0, p ? c[v_y].real() : 0,
                    p && c[v_anim].get().isString() ? c[v_anim].get().text() : "", GameHarness::Global("hp")[GameHarness::Global("ri").i()].real());
        if (CInstance* s = GameHarness::First(stage_room::kStage)) {
            const Code k(s, s);
            if (k[v_boss].exists() && k.call(fn_instance_exists, k[v_boss]).truthy()) {
                const auto b = k.at(k[v_boss]);
                std::printf(" | boss (%.1f, %.1f) %s, health %.0f", b[v_x].real(), b[v_y].real(),
                            b[v_anim].get().isString() ? b[v_anim].get().text() : "", b[v_hp].real());
            }
        }
        std::printf("\n");
    }
    std::printf("stopped at step %d in room %d\n", run.Frame() - run.first + 1, GameHarness::CurrentRoom());
}

}  // namespace stage_routes_test
