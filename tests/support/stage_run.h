#pragma once
// A stage of the game's data file entered as a whole run enters it from the stage select: the
// persistent controllers (o_game, o_input, o_audio, o_view) made in a room of the test's own, the
// globals as the select and the cutscene leave them (the stage, the team, by default the select's
// default of x and sovek, the team's gauges full, no checkpoint, the stages before it won), the
// jump key rebound to I as the run rebinds it on the title's keyboard screen, the random generator
// seeded, then the stage's room. `first` is the frame of the stage room's first step. A script
// error fails the case.
#include <array>
#include <cstdint>

#include "game/code/code.h"
#include "game/link/entries.h"
#include "script/error_report.h"
#include "support/stage_room.h"

namespace stage_run {

using stage_room::kFirstStageRoom, stage_room::kSelectRoom, stage_room::kGame, stage_room::kInput, stage_room::kPlayer,
    stage_room::kStage;
// The jump binding (entry 5 of the input controller's keys) and the key the run gives it.
constexpr int kJumpBinding = 5;
constexpr int32_t kJumpKey = 73;  // I

using Team = std::array<double, 2>;
constexpr Team kDefaultTeam{0, 1};

class StageRun : public ScriptRoom {
public:
    // `born`: the checkpoint the stage starts from (0: its start, as the run enters it); `team`:
    // the characters of the two members (0 x, 1 sovek, 2 dalix, 3 x2).
    StageRun(int stage, uint32_t seed, double born = 0, Team team = kDefaultTeam)
    {
        stage_room::StartWithControllers(*this);
        const game::Code c(nullptr, nullptr);
        // The select: its own globals and the team's gauges; the cutscene clears the same two.
        game::global(game::v_stage) = stage;
        game::global(game::v_role) = game::Value::Array({team[0], team[1]});
        game::global(game::v_play) = 0;
        game::global(game::v_born_step) = born;
        for (int k = 0; k < stage; ++k) game::global(game::v_clear)[k] = 1;
        c.invoke(c.at(kGame)[game::v_reset_attr]);
        c.at(kInput)[game::v_key][kJumpBinding] = kJumpKey;
        Builtin("random_set_seed", {static_cast<double>(seed)});
        Builtin("room_goto", {kFirstStageRoom + stage});
        Run(1);
        first = Frame() + 1;
    }
    ~StageRun() { EXPECT_FALSE(Error_Occurred()) << Error_GetLastText(); }

    // The run's step of a step of the stage's section (0: the room's first step).
    int At(int sectionStep) const { return first + sectionStep; }

    int first = 0;
};

}  // namespace stage_run
