// The select sections of the whole-game route, each played alone: the stage select entered as the
// run enters it after the stages before the chosen one were won, the section's keys fed at their
// steps, the select left for the cutscene room on its section's last step and the cutscene left for
// the stage's room on the last step of the file, with the stage and the default team chosen.
#include <gtest/gtest.h>

#include <string>

#include "route/route_script.h"
#include "support/stage_run.h"

namespace select_routes_test {

using namespace game;
using namespace stage_run;

constexpr int32_t kCutsceneRoom = 5;

struct SelectSection {
    int stage;
    const char* file;
};
constexpr SelectSection kSections[] = {
    {6, "select6.route"},
    {7, "select7.route"},
};

// The select room with the stages before `stage` won and the jump key the run rebinds.
class SelectRun : public ScriptRoom {
public:
    explicit SelectRun(int stage)
    {
        stage_room::StartWithControllers(*this);
        for (int k = 0; k < stage; ++k) global(v_clear)[k] = 1;
        const Code c(nullptr, nullptr);
        c.at(kInput)[v_key][kJumpBinding] = kJumpKey;
        Builtin("room_goto", {kSelectRoom});
        Run(1);
        first = Frame() + 1;
    }
    ~SelectRun() { EXPECT_FALSE(Error_Occurred()) << Error_GetLastText(); }

    int first = 0;
};

TEST(SelectRoutes, EachSectionPicksItsStageAndLeavesOnItsLastStep)
{
    for (const SelectSection& s : kSections) {
        SCOPED_TRACE(s.file);
        const route::Script script = route::Load(std::string(ORV_ROUTE_DIR) + "/" + s.file);
        ASSERT_EQ(script.error, "");
        ASSERT_EQ(script.sections.size(), 2u);
        EXPECT_EQ(script.sections[0].name, "select" + std::to_string(s.stage));
        EXPECT_EQ(script.sections[1].name, "cutscene" + std::to_string(s.stage));
        SelectRun run(s.stage);
        for (const route::KeyEvent& e : script.events) {
            if (e.down) run.KeyDown(run.first + e.step - 1, e.key);
            else run.KeyUp(run.first + e.step - 1, e.key);
        }
        // Each room is left on the last step of its section: the select after the first section,
        // the cutscene after the file.
        const int selectSteps = script.sections[0].length;
        run.Run(selectSteps - 1);
        EXPECT_EQ(GameHarness::CurrentRoom(), kSelectRoom);
        run.Run(1);
        EXPECT_EQ(GameHarness::CurrentRoom(), kCutsceneRoom);
        run.Run(script.steps - selectSteps - 1);
        EXPECT_EQ(GameHarness::CurrentRoom(), kCutsceneRoom);
        run.Run(1);
        EXPECT_EQ(GameHarness::CurrentRoom(), kFirstStageRoom + s.stage);
        EXPECT_EQ(GameHarness::Global("stage").real(), s.stage);
        EXPECT_EQ(GameHarness::Global("role")[0].real(), 0);
        EXPECT_EQ(GameHarness::Global("role")[1].real(), 1);
    }
}

}  // namespace select_routes_test
