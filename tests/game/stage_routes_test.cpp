// The stage segments of the whole-game route, each played alone: the stage's room entered with
// the state the run brings into it (the select's team and gauges, the stages before it won), the
// segment's key changes fed at their steps, and the stage won on the segment's last step, when
// the room changes to the stage select. Each segment is played under two seeds of the random
// generator, since the run reaches the stage with the generator in another state.
#include <gtest/gtest.h>

#include <string>

#include "route/route_script.h"
#include "support/stage_run.h"

namespace stage_routes_test {

using namespace game;
using namespace stage_run;

// The seeds: the one `randomize` gives in the harness, and another.
constexpr uint32_t kSeeds[] = {GameHarness::kPinnedSeed, 977};

struct Segment {
    int stage;
    const char* file;
};
constexpr Segment kSegments[] = {
    {1, "stage1.route"},
    {6, "stage6.route"},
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
            EXPECT_EQ(GameHarness::CurrentRoom(), kSelectRoom);
            EXPECT_EQ(last, script.steps) << "the step of the room change";
            EXPECT_TRUE(GameHarness::Global("clear")[s.stage].truthy());
        }
    }
}

}  // namespace stage_routes_test
