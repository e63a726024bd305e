// The stage segments of the whole-game route, each played alone: the stage's room entered with
// the state the run brings into it (the select's team and gauges, the stages before it won), the
// segment's key changes fed at their steps, and the stage won on the segment's last step, when
// the room changes to the stage select (stage 9: to the ending, with its screen and music). Each
// segment is played under two seeds of the random generator, since the run reaches the stage with
// the generator in another state. The select sections that pick a stage are played from the
// stage select.
#include <gtest/gtest.h>

#include <string>

#include "route/route_script.h"
#include "support/stage_run.h"

namespace stage_routes_test {

using namespace game;
using namespace stage_run;

// The seeds: the one `randomize` gives in the harness, and another.
constexpr uint32_t kSeeds[] = {GameHarness::kPinnedSeed, 977};

constexpr int kLastStage = 9;
constexpr int32_t kEndingRoom = 16, kEnding = 161, kCutsceneRoom = 5, kEndingMusic = 69;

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

struct Segment {
    int stage;
    const char* file;
};
constexpr Segment kSegments[] = {
    {1, "stage1.route"},
};

TEST(StageRoutes, EachSegmentWinsItsStageOnItsLastStep)
{
    for (const Segment& s : kSegments) {
        const route::Script script = route::Load(std::string(ORV_ROUTE_DIR) + "/" + s.file);
        ASSERT_EQ(script.error, "") << s.file;
        ASSERT_FALSE(script.sections.empty()) << s.file;
        EXPECT_EQ(script.sections.front().name.rfind("stage" + std::to_string(s.stage), 0), 0u) << s.file;
        for (uint32_t seed : kSeeds) {
            SCOPED_TRACE(testing::Message() << s.file << ", seed " << seed);
            StageRun run(s.stage, seed);
            for (const route::KeyEvent& e : script.events) {
                if (e.down) run.KeyDown(run.At(e.step - 1), e.key);
                else run.KeyUp(run.At(e.step - 1), e.key);
            }
            // Until the room changes, and a little past the segment's end when it does not.
            int last = 0;
            while (run.Frame() < run.At(script.steps + 60) && GameHarness::CurrentRoom() == kFirstStageRoom + s.stage) {
                run.Run(1);
                last = run.Frame() - run.first + 1;
            }
            EXPECT_EQ(last, script.steps) << "the step of the room change";
            ExpectWon(s.stage);
        }
    }
}

// The stage select entered with the stages before the picked one won, as the run comes back to
// it, with the jump key rebound; `first` is the select room's first step.
class SelectRun : public ScriptRoom {
public:
    explicit SelectRun(int won)
    {
        stage_room::StartWithControllers(*this);
        const Code c(nullptr, nullptr);
        for (int k = 0; k < won; ++k) global(v_clear)[k] = 1;
        c.at(kInput)[v_key][kJumpBinding] = kJumpKey;
        Builtin("room_goto", {kSelectRoom});
        Run(1);
        first = Frame() + 1;
    }
    ~SelectRun() { EXPECT_FALSE(Error_Occurred()) << Error_GetLastText(); }
    int first = 0;
};

// A select section and its cutscene section: the cutscene room on the select section's last step,
// the stage's room on the cutscene's last step, with the picked stage and the default team.
TEST(StageRoutes, EachSelectSectionPicksItsStage)
{
    const Segment selects[] = {{1, "select1.route"}, {9, "select9.route"}};
    for (const Segment& s : selects) {
        SCOPED_TRACE(s.file);
        const route::Script script = route::Load(std::string(ORV_ROUTE_DIR) + "/" + s.file);
        ASSERT_EQ(script.error, "");
        ASSERT_EQ(script.sections.size(), 2u);
        SelectRun run(s.stage);
        for (const route::KeyEvent& e : script.events) {
            if (e.down) run.KeyDown(run.first + e.step - 1, e.key);
            else run.KeyUp(run.first + e.step - 1, e.key);
        }
        const int32_t rooms[] = {kCutsceneRoom, kFirstStageRoom + s.stage};
        for (int i = 0; i < 2; ++i) {
            const route::Section& section = script.sections[i];
            run.Run(run.first + section.start + section.length - 3 - run.Frame());
            EXPECT_NE(GameHarness::CurrentRoom(), rooms[i]) << section.name << ", the step before its last";
            run.Run(1);
            EXPECT_EQ(GameHarness::CurrentRoom(), rooms[i]) << section.name << ", its last step";
        }
        EXPECT_EQ(GameHarness::Global("stage").real(), s.stage);
        EXPECT_EQ(GameHarness::Global("role")[0].real(), 0);
        EXPECT_EQ(GameHarness::Global("role")[1].real(), 1);
    }
}

}  // namespace stage_routes_test
