#pragma once
// An arena for the cases of the bosses: the player room's controllers and test character, a floor
// of ground tops whose top row is `floor`, walls of solids on both sides, and the camera held at
// (camX, camY). The character stands on the floor at x `px` (0: none) and ignores hits, so the
// boss's body never ends the case. Bosses are made as their stage makes them: created, facing
// left with their health (Boss), or with their own health (Make), and started with `work`. An
// arena may hold a placeholder stage controller (a child of o_stage without events of its own)
// that counts the hand-offs (user event 0) it receives in `g_handoffs`.
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/player_room.h"

namespace boss_room {

constexpr int32_t kGround = 185;
constexpr int32_t kSolid = 66;
constexpr int32_t kBuster = 116;
constexpr int32_t kSpark = 131;

struct Arena {
    int32_t width = 640, height = 480;
    double left = 0, right = 640;  // the walls stand just outside: [left - 16, left) and [right, right + 16)
    double floor = 200;
    double camX = 0, camY = 0;
    bool controller = false;
};

inline int g_handoffs = 0;

inline const game::Code kCode(nullptr, nullptr);

inline std::string Anim(const game::Code::Target& t) { return t[game::v_anim].get().text(); }
inline double Time() { return GameHarness::Global("time").real(); }
inline bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }
// Game code with the instance as self.
inline game::Code Self(const game::Value& inst) { return game::Code(reinterpret_cast<CInstance*>(kCode.at(inst).object()), nullptr); }
inline game::Value First(int32_t object) { return game::Value::Object(reinterpret_cast<QZObjectBase*>(GameHarness::First(object))); }
// point_direction in double precision: degrees counter-clockwise from the x axis, y down, [0, 360).
inline double Direction(double x1, double y1, double x2, double y2)
{
    const double d = std::atan2(y1 - y2, x2 - x1) * 180 / M_PI;
    return d < 0 ? d + 360 : d;
}

// The instances of an object that appear, each once, in the order they were made.
class NewOnes {
public:
    explicit NewOnes(int32_t object) : object_(object) {}
    // Those made since the last look (all there are at the first).
    std::vector<game::Code::Target> Take()
    {
        std::map<double, QZObjectBase*> fresh;
        kCode.with(object_, [&](game::Code& i) {
            if (seen_.insert(i[game::v_id].real()).second) fresh[i[game::v_id].real()] = reinterpret_cast<QZObjectBase*>(i.self);
        });
        std::vector<game::Code::Target> out;
        for (const auto& [id, obj] : fresh) out.emplace_back(obj);
        return out;
    }

private:
    int32_t object_;
    std::set<double> seen_;
};

class BossRoom : public player_room::PlayerRoom {
public:
    explicit BossRoom(double px = 60, const Arena& a = {}) : PlayerRoom(GRDeviceBackend::kNull, a.width, a.height), arena(a)
    {
        g_handoffs = 0;
        if (a.controller) {
            const int32_t ctl = AddObject("t_controller", player_room::kStage);
            for (auto [type, sub] : {std::pair{0, 0}, {2, 0}, {2, 11}, {3, 2}, {8, 0}, {8, 64}}) On(ctl, type, sub);
            On(ctl, 7, 10, [](CInstance*) { ++g_handoffs; });
            Put(ctl);
        }
        for (double x = a.left; x < a.right; x += 16) Put(kGround, static_cast<float>(x), static_cast<float>(a.floor));
        for (double y = a.floor - 8; y >= a.camY - 8; y -= 8) {
            Put(kSolid, static_cast<float>(a.left - 16), static_cast<float>(y));
            Put(kSolid, static_cast<float>(a.right), static_cast<float>(y));
        }
        if (px > 0) id = Put(character, static_cast<float>(px), static_cast<float>(a.floor - 1));
        Start();
        if (id >= 0) ScriptRoom::As(id)[game::v_miss] = 1;
        const game::Code::Target stage = kCode.at(player_room::kStage);
        stage[game::v_min_x] = a.camX;
        stage[game::v_max_x] = a.camX;
        stage[game::v_min_y] = a.camY;
        stage[game::v_max_y] = a.camY;
        kCode.run(mvl_Script_cam_set_pos, a.camX, a.camY);
    }
    // A boss as the stages of bosses 00 to 04 bring it in: facing left, with its health.
    game::Value Boss(int32_t object, double x, double hp = 30) const
    {
        const game::Value b = Make(object, x, arena.floor);
        kCode.at(b)[game::v_image_xscale] = -1;
        kCode.at(b)[game::v_hp] = hp;
        return b;
    }
    static game::Value Make(int32_t object, double x, double y) { return Create(x, y, object); }
    static void Work(const game::Value& boss) { kCode.invoke(kCode.at(boss)[game::v_work]); }
    // A still player shot of damage `ap` on the point (x, y).
    static game::Value ShotAt(double x, double y, double ap = 1)
    {
        const game::Value s = Create(x, y, kBuster);
        kCode.at(s)[game::v_speed] = 0;
        kCode.at(s)[game::v_ap] = ap;
        return s;
    }
    // Runs until the target is in `state` (at most `limit` steps); the steps run.
    int RunUntil(const game::Code::Target& t, const std::string& state, int limit = 400)
    {
        int n = 0;
        while (Anim(t) != state && n < limit) Run(1), ++n;
        return n;
    }
    game::Value Character() const { return id >= 0 ? game::Value::Object(reinterpret_cast<QZObjectBase*>(Inst(id))) : game::Value(); }

    Arena arena;
    int32_t id = -1;
};

}  // namespace boss_room
