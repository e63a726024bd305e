#pragma once
// A stage room of the game's data file entered as the game enters it: the persistent controllers
// (o_game, o_input, o_audio, o_view) made in a room of the test's own, the globals set (the
// checkpoint, the stages already won), then the stage room. The stage controller's Create has run
// when the constructor returns; its arrival alarm is off unless asked for. A body of the player's
// family without events of its own (`body`) stands wherever a case puts it. A script error fails
// the case.
#include <functional>
#include <initializer_list>
#include <ostream>
#include <utility>

#include "game/code/code.h"
#include "game/link/entries.h"
#include "script/error_report.h"
#include "support/script_room.h"

namespace stage_room {

constexpr int32_t kGame = 150, kInput = 120, kAudio = 57, kView = 47, kStage = 138, kPlayer = 172;
constexpr int32_t kFirstStageRoom = 6;  // r_stage0; r_stage9 is 15
constexpr int32_t kSelectRoom = 4;

inline bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }

// The controller's four camera limits.
struct Limits {
    double minX, maxX, minY, maxY;
    bool operator==(const Limits&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Limits& l)
{
    return o << "{" << l.minX << ", " << l.maxX << ", " << l.minY << ", " << l.maxY << "}";
}

// The persistent controllers placed in the case's own room, and the game started there.
inline void StartWithControllers(ScriptRoom& room)
{
    room.Put(kGame);
    room.Put(kInput);
    room.Put(kAudio);
    room.Put(kView);
    room.Begin();
    Error_ResetState();  // o_view finds no application surface on the null GPU
}

class StageRoom : public ScriptRoom {
public:
    explicit StageRoom(int stage, double born = 0, std::initializer_list<int> won = {}, bool arrival = false,
                       GRDeviceBackend backend = GRDeviceBackend::kNull)
        : ScriptRoom(backend)
    {
        body = AddObject("t_body", kPlayer);
        for (auto [type, sub] : {std::pair{0, 0}, {3, 0}, {3, 1}, {12, 0}}) On(body, type, sub);
        StartWithControllers(*this);
        Enter(stage, born, won, arrival);
    }
    ~StageRoom() { EXPECT_FALSE(Error_Occurred()) << Error_GetLastText(); }

    // Goes to the stage's room with the checkpoint and the stages won set.
    void Enter(int stage, double born, std::initializer_list<int> won = {}, bool arrival = false)
    {
        game::global(game::v_born_step) = born;
        for (int k : won) game::global(game::v_clear)[k] = 1;
        Builtin("room_goto", {kFirstStageRoom + stage});
        Run(1);
        EXPECT_EQ(CurrentRoom(), kFirstStageRoom + stage);
        if (!arrival) Ctl()[game::v_alarm][0] = -1;
    }

    // A body of the player's family at (x, y) with what the stages read of a character: in the air,
    // 8 pixels either side of its origin, walking at 1.5, moving at its full rate.
    game::Value MakeBody(double x, double y) const
    {
        const game::Value b = Builtin("instance_create_depth", {x, y, 0, body});
        const game::Code t(nullptr, nullptr);
        const auto at = t.at(b);
        at[game::v_anim_event] = 3, at[game::v_hw] = 8, at[game::v_walk_spd] = 1.5, at[game::v_xspd_rate] = 1, at[game::v_yspd] = 0;
        return b;
    }

    // The stage controller.
    static game::Code Ctl()
    {
        CInstance* c = First(kStage);
        EXPECT_NE(c, nullptr);
        return game::Code(c, c);
    }
    static void Handoff()
    {
        game::Code(nullptr, nullptr).with(kStage, [](game::Code& s) { s.call(game::fn_event_user, 0); });
    }
    static game::Value Create(double x, double y, int32_t object)
    {
        return game::Code(nullptr, nullptr).run(mvl_Script_create, x, y, object);
    }
    static double CamX() { return game::Code(nullptr, nullptr).run(mvl_Script_cam_x).real(); }
    static double CamY() { return game::Code(nullptr, nullptr).run(mvl_Script_cam_y).real(); }
    static void SetCam(double x, double y) { game::Code(nullptr, nullptr).run(mvl_Script_cam_set_pos, x, y); }
    static Limits CamLimits()
    {
        const game::Code c = Ctl();
        return {c[game::v_min_x].real(), c[game::v_max_x].real(), c[game::v_min_y].real(), c[game::v_max_y].real()};
    }
    static void SetCamLimits(const Limits& l)
    {
        const game::Code c = Ctl();
        c[game::v_min_x] = l.minX, c[game::v_max_x] = l.maxX, c[game::v_min_y] = l.minY, c[game::v_max_y] = l.maxY;
    }
    // Steps run until `done` holds (at most `limit`); the steps run.
    int RunUntil(const std::function<bool()>& done, int limit)
    {
        int n = 0;
        while (!done() && n < limit) Run(1), ++n;
        return n;
    }
    // The camera held at (x, y): the controller's limits pinned there.
    static void HoldCam(double x, double y)
    {
        const game::Code c = Ctl();
        c[game::v_min_x] = x;
        c[game::v_max_x] = x;
        c[game::v_min_y] = y;
        c[game::v_max_y] = y;
        SetCam(x, y);
    }

    int32_t body = -1;
};

}  // namespace stage_room
