// The stage layouts of stages 1 to 6 as the route plays them: a ladder's foot stands on a floor, so
// that a character walking to the ladder does not drop through a gap under it.
#include <gtest/gtest.h>

#include <string>

#include "game/assets/stages.h"

namespace stage_layouts_test {

using game::assets::Span;
using game::assets::StageLayout;
using game::assets::StageLayouts;

bool IsFloor(const Span& s) { return s.kind == 'G' || s.kind == 'I' || s.kind == 'T'; }

TEST(StageLayouts, EveryLadderOfStages1To6StandsOnAFloor)
{
    int ladders = 0;
    for (int stage = 1; stage <= 6; ++stage) {
        const StageLayout& l = StageLayouts()[static_cast<size_t>(stage)];
        ASSERT_EQ(std::string(l.room), "r_stage" + std::to_string(stage));
        for (const Span& ladder : l.spans) {
            if (ladder.kind != 'L') continue;
            ++ladders;
            const int32_t x = ladder.x + ladder.w / 2, foot = ladder.y + ladder.h;
            bool floor = false;
            for (const Span& s : l.spans) floor = floor || (IsFloor(s) && s.y == foot && s.x <= x && x < s.x + s.w);
            EXPECT_TRUE(floor) << l.room << ": the ladder at x " << ladder.x << " has no floor at its foot (y " << foot << ")";
        }
    }
    EXPECT_EQ(ladders, 10);  // two in stage 3, two in stage 4, four in stage 5, two in stage 6
}

}  // namespace stage_layouts_test
